#include <QApplication>
#include <QScreen>
#include <QStyle>

#include "app/Application.h"
#include "app/MainForm.h"

int main(int argc, char* argv[]) {
    QApplication qapp(argc, argv);
    QApplication::setApplicationName(QString::fromLatin1(orvik::app::kApplicationTitle));

    orvik::app::Application app;
    auto& main = app.MainForm();
    // Centred on the desktop.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        main.move(screen->availableGeometry().center() - main.rect().center());
    }
    main.show();
    return QApplication::exec();
}

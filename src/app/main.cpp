#include <QApplication>
#include <QLibraryInfo>
#include <QSettings>
#include <QTranslator>

#include <memory>

#include "app/Application.h"
#include "app/MainForm.h"
#include "app/ServiceMode.h"
#include "files/StandardStreams.h"
#include "ui/Controls.h"

int main(int argc, char* argv[]) {
    orvik::files::OpenClosedStandardStreams();
    QApplication qapp(argc, argv);
    orvik::app::SetUpApplication();

    // Every text the operator sees is Russian, the standard dialogs' too
    // (file dialogs, message box buttons), whatever the system's language.
    QTranslator qtTexts;
    if (qtTexts.load(QStringLiteral("qtbase_ru"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTexts);

    orvik::app::Application app;
    {
        const std::unique_ptr<QSettings> settings(orvik::app::OpenProgramSettings());
        app.MainForm().SetServiceMode(orvik::app::ServiceModeWanted(QApplication::arguments(), *settings));
    }
    orvik::ui::CentreOnScreen(app.MainForm());
    app.MainForm().show();
    return QApplication::exec();
}

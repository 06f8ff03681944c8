#include <QApplication>

#include "app/Application.h"
#include "app/MainForm.h"
#include "ui/Controls.h"

int main(int argc, char* argv[]) {
    QApplication qapp(argc, argv);
    orvik::app::SetUpApplication();

    orvik::app::Application app;
    orvik::ui::CentreOnScreen(app.MainForm());
    app.MainForm().show();
    return QApplication::exec();
}

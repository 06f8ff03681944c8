#include <QApplication>
#include <QLibraryInfo>
#include <QMetaObject>
#include <QSettings>
#include <QTranslator>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

#include "app/Application.h"
#include "app/EndSignals.h"
#include "app/FolderLock.h"
#include "app/MainForm.h"
#include "app/ServiceMode.h"
#include "files/StandardStreams.h"
#include "files/FilePath.h"
#include "orvik/Version.h"
#include "ui/Controls.h"
#include "ui/Dialogs.h"
#include "ui/ProgramLog.h"

namespace {

constexpr const char* kUsage =
    "usage: orvik [--service]\n"
    "  the window program of the flow meter and of the LVTK unit; it keeps\n"
    "  its working files in the current folder\n"
    "  --service   the LVTK unit's services in the main window (the setting\n"
    "              \"service\" does the same for good)\n"
    "  --version   the program's name and version\n"
    "  --help      this text\n"
    "ORVIK_PORT_DIR: port N is $ORVIK_PORT_DIR/COM<N> (the simulator, a numbering\n"
    "of your own; Linux); ORVIK_TRACE: a file for a trace of every serial event;\n"
    "ORVIK_HISTORY_DIR: the history's folder; ORVIK_HISTORY=off: nothing kept;\n"
    "ORVIK_MANUAL_DIR: the manual's folder. The manual tells the rest (F1).\n";

// A text for standard output, without a window: it needs no display.
int Print(const char* text) {
    std::fputs(text, stdout);
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
}

}  // namespace

int main(int argc, char* argv[]) {
    // On Windows also the console of the command prompt the program was
    // started from, if any.
    orvik::files::OpenClosedStandardStreams();
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0)
        return Print((std::string("orvik ") + orvik::kVersion + "\n").c_str());
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) return Print(kUsage);
    QApplication qapp(argc, argv);
    orvik::app::SetUpApplication();
    orvik::ui::InstallProgramLog();
    orvik::ui::UseProportionalFont();

    // Every text the operator sees is Russian, the standard dialogs' too
    // (file dialogs, message box buttons), whatever the system's language.
    QTranslator qtTexts;
    if (qtTexts.load(QStringLiteral("qtbase_ru"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTexts);

    // The working files live in the current folder: a second copy started
    // there would overwrite and delete the first one's. It says so and ends
    // before it touches any of them.
    std::error_code ec;
    std::filesystem::path folder = std::filesystem::current_path(ec);
    if (ec) folder = ".";
    const std::optional<orvik::app::FolderLock> lock = orvik::app::FolderLock::Take(folder);
    if (!lock) {
        const QString text = QStringLiteral("В этой папке уже работает ОРВИК-01: ") +
                             QString::fromStdString(orvik::files::Utf8Name(folder));
        std::fprintf(stderr, "%s\n", text.toUtf8().constData());
        std::fflush(stderr);
        orvik::ui::SystemDialogs().Message(nullptr, orvik::ui::BoxKind::Error, text);
        return 1;
    }

    int status = 0;
    int endedBy = 0;
    {
        // Asked by the system to end, the program ends as a close ends it:
        // a running operation stopped, every window's loop left, and
        // everything the windows hold put away as they go. Caught from
        // before the windows exist (the drivers' socket comes with the main
        // window); the signal is taken in the windows' event loop, and the
        // loops are left from there too, so none starts after it.
        orvik::app::Application* running = nullptr;
        const orvik::app::EndSignals ending([&running](int) {
            if (running != nullptr) running->MainForm().btnStopClick();
            QMetaObject::invokeMethod(
                qApp, [] { QApplication::exit(1); }, Qt::QueuedConnection);
        });
        orvik::app::Application app;
        running = &app;
        {
            const std::unique_ptr<QSettings> settings(orvik::app::OpenProgramSettings());
            app.MainForm().SetServiceMode(orvik::app::ServiceModeWanted(QApplication::arguments(), *settings));
        }
        orvik::ui::CentreOnScreen(app.MainForm());
        app.MainForm().show();
        status = QApplication::exec();
        endedBy = ending.Caught();
        running = nullptr;
    }
    // Then it ends by that signal, as it would have without the catch.
    orvik::app::EndWithSignal(endedBy);
    return status;
}

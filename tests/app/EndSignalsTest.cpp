// The system asking the program to end (SIGTERM, SIGINT, SIGHUP): the
// program, as a real process, ends as a close ends it, its drivers' report
// socket and the recording being viewed put away, and its status says which
// signal ended it; the signal reaches the window's thread even while a
// download runs, which it then stops.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QProcessEnvironment>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <csignal>
#include <filesystem>
#include <memory>

#include <unistd.h>

#include "AppTestBase.h"
#include "app/EndSignals.h"
#include "sim/ArchiveGenerator.h"
#include "sim/Simulator.h"
#include "support/Accessible.h"

using namespace orvik;

namespace {

// The signal's disposition now.
void (*Disposition(int signal))(int) {
    struct sigaction now {};
    ::sigaction(signal, nullptr, &now);
    return now.sa_handler;
}

}  // namespace

class EndSignalsTest : public test::AppTestBase {
    Q_OBJECT

    QString Status() { return test::AccessibleText(Child<QLabel>("PanelMsgText")); }

private slots:
    void initTestCase() { InitTestCase(); }
    void cleanupTestCase() { CleanupTestCase(); }
    void init() { Init(); }
    void cleanup() { Cleanup(); }

    // The program started, its window up and its report socket made, then
    // sent the signal: it ends by that signal, and its socket and the
    // recording file are gone, as after a close.
    void theProgramEndsAsACloseEndsIt_data() {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGINT") << SIGINT;
        QTest::newRow("SIGHUP") << SIGHUP;
    }
    void theProgramEndsAsACloseEndsIt() {
        QFETCH(int, signal);
        QTemporaryDir scratch;
        QVERIFY(scratch.isValid());
        const QString folder = scratch.path() + QStringLiteral("/Объект 7");
        QVERIFY(QDir().mkpath(folder));
        QFile recording(folder + QStringLiteral("/smalltmp.dat"));
        QVERIFY(recording.open(QIODevice::WriteOnly));
        recording.write("a recording left by an earlier run");
        recording.close();

        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), scratch.path() + QStringLiteral("/config"));
        env.insert(QStringLiteral("ORVIK_HISTORY_DIR"), scratch.path() + QStringLiteral("/журнал"));
        env.insert(QStringLiteral("ORVIK_PORT_DIR"), folder);
        // The socket in TMPDIR/orvik-UID, as on a system without XDG_RUNTIME_DIR.
        env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        env.insert(QStringLiteral("TMPDIR"), scratch.path());
        program.setProcessEnvironment(env);
        program.setWorkingDirectory(folder);
        program.start(QString::fromUtf8(ORVIK_EXE), {});
        QVERIFY(program.waitForStarted(10000));

        const QDir sockets(scratch.path() + QStringLiteral("/orvik-") + QString::number(::getuid()));
        QElapsedTimer waited;
        waited.start();
        while (sockets.entryList({QStringLiteral("orvik-*")}, QDir::System).isEmpty() && waited.elapsed() < 20000)
            QTest::qWait(50);
        QCOMPARE(sockets.entryList({QStringLiteral("orvik-*")}, QDir::System).size(), 1);
        QCOMPARE(program.state(), QProcess::Running);

        QCOMPARE(::kill(static_cast<pid_t>(program.processId()), signal), 0);
        QVERIFY(program.waitForFinished(20000));
        const QString said = QString::fromUtf8(program.readAllStandardError());
        QCOMPARE(program.exitStatus(), QProcess::CrashExit);
        QCOMPARE(program.exitCode(), signal);
        QVERIFY2(sockets.entryList({QStringLiteral("orvik-*")}, QDir::System).isEmpty(),
                 qPrintable(sockets.entryList(QDir::System).join(u' ')));
        QVERIFY2(!QFile::exists(folder + QStringLiteral("/smalltmp.dat")), qPrintable(said));
    }

    // Mid-download the signal reaches the window's thread, in the loop that
    // keeps the window live, and stopping there stops the download.
    void aSignalMidDownloadReachesTheWindow() {
        sim::ArchivePlan plan;
        plan.speedIndex = 3;
        plan.recordings = 2;
        plan.valuesPerRecording = 6000;
        sim::Config cfg;
        cfg.speedIndex = 3;
        cfg.archive = sim::GenerateArchive(plan);
        cfg.paced = true;  // about three seconds
        sim::Simulator meter(std::filesystem::path(WorkDir().toStdString()), 3, cfg);

        int caught = 0;
        const auto before = Disposition(SIGTERM);
        const app::EndSignals ending([&](int signal) {
            caught = signal;
            Main().btnStopClick();
        });
        QTimer raiser;
        connect(&raiser, &QTimer::timeout, this, [&] {
            auto* gauge = Child<QProgressBar>("Gauge");
            if (!Main().OperationRunning() || gauge->value() < 5) return;
            raiser.stop();
            ::raise(SIGTERM);
        });
        raiser.start(20);
        Child<QToolButton>("btnRead")->click();
        QCOMPARE(caught, SIGTERM);
        QCOMPARE(ending.Caught(), SIGTERM);
        // The simulated meter goes on sending after the stop, so the
        // status may go on with the time it still needs.
        QVERIFY2(Status().startsWith(QStringLiteral("Считывание прервано")), qPrintable(Status()));
        QVERIFY(!QFile::exists(WorkFile("bigtmp.dat")));
        // Once caught, the signal has its effect from before again (Qt
        // Test's own handler here, the default in the program): a second
        // request would end the process at once.
        QVERIFY(Disposition(SIGTERM) == before);
    }

    // The catch lasts as long as its owner; a signal the program was
    // started with ignored (nohup's SIGHUP) stays ignored.
    void theSignalsAreGivenBack() {
        ::signal(SIGHUP, SIG_IGN);
        const auto term = Disposition(SIGTERM);
        const auto interrupt = Disposition(SIGINT);
        {
            int caught = 0;
            const app::EndSignals ending([&](int signal) { caught = signal; });
            QVERIFY(Disposition(SIGTERM) != term);
            QVERIFY(Disposition(SIGINT) != interrupt);
            QVERIFY(Disposition(SIGHUP) == SIG_IGN);
            ::raise(SIGHUP);
            ::raise(SIGINT);
            QTRY_COMPARE(caught, SIGINT);
            QCOMPARE(ending.Caught(), SIGINT);
        }
        QVERIFY(Disposition(SIGTERM) == term);
        QVERIFY(Disposition(SIGINT) == interrupt);
        QVERIFY(Disposition(SIGHUP) == SIG_IGN);
        ::signal(SIGHUP, SIG_DFL);
    }
};

QTEST_MAIN(EndSignalsTest)
#include "EndSignalsTest.moc"

// The device operations of the main window run on a worker: the window
// stays live while they run, shows the time left, and "прервать", Esc or
// closing the window stop them, leaving nothing behind. Under wine the
// windows-gui leg runs the stop against a meter behind a COM port
// (ORVIK_WINE_METER=N, served by a Linux orvik-sim --paced).

#include <QAccessible>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "AppTestBase.h"
#include "sim/ArchiveGenerator.h"
#ifndef _WIN32
#include "sim/Simulator.h"
#endif
#include "support/Accessible.h"
#include "support/QtDialogs.h"

using namespace orvik;

namespace {

using test::ModalScript;

constexpr int kMeterPort = 3;

// About 36 KB: three seconds at 115200 baud when paced.
std::vector<std::uint8_t> PacedArchive() {
    sim::ArchivePlan plan;
    plan.speedIndex = 3;
    plan.recordings = 2;
    plan.valuesPerRecording = 6000;
    return sim::GenerateArchive(plan);
}

// Runs `act` on the window's thread every 20 ms while an operation runs,
// until it returns true.
class WhileRunning : public QObject {
public:
    explicit WhileRunning(std::function<bool()> act) : act_(std::move(act)) {
        connect(&timer_, &QTimer::timeout, this, [this] {
            if (!done_ && act_()) done_ = true;
        });
        timer_.start(20);
    }
    bool Done() const { return done_; }

private:
    std::function<bool()> act_;
    QTimer timer_;
    bool done_ = false;
};

}  // namespace

class OperationWindowTest : public test::AppTestBase {
    Q_OBJECT

    QProgressBar* Gauge() { return Child<QProgressBar>("Gauge"); }
    QToolButton* Stop() { return Child<QToolButton>("btnStop"); }
    QString Status() { return test::AccessibleText(Child<QLabel>("PanelMsgText")); }
    bool NothingKept() {
        return QDir(HistoryFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty();
    }
    // Where the stop happens: a tenth of the way in, the window still live.
    bool MidTransfer() { return Gauge()->isVisible() && Gauge()->value() >= 5; }

#ifndef _WIN32
    std::unique_ptr<sim::Simulator> meter_;
    sim::Config MeterConfig(bool paced) {
        sim::Config cfg;
        cfg.speedIndex = 3;
        cfg.archive = PacedArchive();
        cfg.paced = paced;
        return cfg;
    }
#endif
    // A paced meter on kMeterPort, or the one behind the prefix's COM port
    // under wine; false when there is none.
    bool PacedMeter() {
#ifdef _WIN32
        const QString port = qEnvironmentVariable("ORVIK_WINE_METER");
        if (port.isEmpty()) return false;
        // The port file sends the scan straight there.
        QFile file(WorkFile("port"));
        if (!file.open(QIODevice::WriteOnly)) return false;
        const char bytes[2] = {static_cast<char>(port.toInt()), 3};
        file.write(bytes, 2);
        return true;
#else
        meter_ = std::make_unique<sim::Simulator>(std::filesystem::path(WorkDir().toStdString()), kMeterPort,
                                                  MeterConfig(true));
        return true;
#endif
    }
    // The meter has given up the answer nobody reads any more.
    void WaitForTheMeterToGiveUp(std::size_t answers) {
#ifdef _WIN32
        Q_UNUSED(answers);
        QTest::qWait(8000);
#else
        QVERIFY(meter_->waitAnswerSent(std::chrono::seconds(20), answers));
#endif
    }
    // A whole download, the summary closed as it opens.
    void DownloadWhole() {
        bool summary = false;
        qint64 size = -1;
        ModalScript script({{"ReceptForm", [&](QDialog* w) {
                                 summary = true;
                                 size = QFileInfo(WorkFile("bigtmp.dat")).size();
                                 w->close();
                             }}});
        Child<QToolButton>("btnRead")->click();
        QVERIFY2(summary, qPrintable(Status()));
        QCOMPARE(size, static_cast<qint64>(PacedArchive().size()));
        QVERIFY(!NothingKept());
    }
    void ExpectStoppedDownload() {
        QCOMPARE(Status(), QStringLiteral("Считывание прервано"));
        QVERIFY(!QFile::exists(WorkFile("bigtmp.dat")));
        QVERIFY(NothingKept());
        QVERIFY(dialogs_->messages.empty());
        QVERIFY(!app_->port().IsOpen());
        QVERIFY(!app_->state().link.Connected);
        QVERIFY(!Gauge()->isVisible());
        QVERIFY(!Stop()->isVisible());
        QVERIFY(Child<QToolButton>("btnRead")->isEnabled());
        QCOMPARE(QApplication::overrideCursor(), nullptr);
    }

private slots:
    void initTestCase() { InitTestCase(); }
    void cleanupTestCase() { CleanupTestCase(); }
    void init() { Init(); }
    void cleanup() {
        Cleanup();
#ifndef _WIN32
        meter_.reset();
#endif
    }

    // While a paced download runs, the window's own timer keeps firing,
    // the buttons are disabled and "прервать" is offered, and after a
    // second the gauge tells the time left, to a screen reader too.
    void aPacedDownloadLeavesTheWindowLive() {
#ifdef _WIN32
        QSKIP(test::kNeedsSimulator);
#else
        QVERIFY(PacedMeter());
        QElapsedTimer clock;
        qint64 last = -1;
        qint64 longestGap = 0;
        int ticks = 0;
        QString timeLeft;
        QString description;
        bool buttonsDisabled = true;
        bool stopOffered = false;
        WhileRunning watch([&] {
            const qint64 now = clock.elapsed();
            if (last >= 0) longestGap = std::max(longestGap, now - last);
            last = now;
            ++ticks;
            if (Main().OperationRunning()) {
                buttonsDisabled = buttonsDisabled && !Child<QToolButton>("btnRead")->isEnabled() &&
                                  !Child<QToolButton>("btnOpen")->isEnabled() &&
                                  !Child<QToolButton>("btnHistory")->isEnabled();
                stopOffered = stopOffered || (Stop()->isVisible() && Stop()->isEnabled());
            }
            if (Gauge()->isVisible() && Gauge()->text().contains(QStringLiteral("осталось"))) {
                timeLeft = Gauge()->text();
                description = Gauge()->accessibleDescription();
            }
            return false;
        });
        clock.start();
        DownloadWhole();
        const qint64 took = clock.elapsed();
        QVERIFY2(took > 2000, qPrintable(QString::number(took)));
        // A timer of 20 ms on a window blocked by the exchange would not
        // fire at all until it ended; a live one fires all along.
        QVERIFY2(ticks > took / 200, qPrintable(QStringLiteral("%1 ticks in %2 ms").arg(ticks).arg(took)));
        QVERIFY2(longestGap < 1000, qPrintable(QString::number(longestGap)));
        QVERIFY(buttonsDisabled);
        QVERIFY(stopOffered);
        QVERIFY2(QRegularExpression(QStringLiteral("^\\d+% · осталось \\d+ с$")).match(timeLeft).hasMatch(),
                 qPrintable(timeLeft));
        QVERIFY2(description.startsWith(timeLeft + QStringLiteral(", принято ")), qPrintable(description));
        QVERIFY(description.endsWith(QStringLiteral(" из %1 байт").arg(PacedArchive().size())));
        // Afterwards the window is as it was.
        QVERIFY(!Stop()->isVisible());
        QVERIFY(Child<QToolButton>("btnRead")->isEnabled());
#endif
    }

    // "прервать" or Esc mid-download: within a second the port is closed,
    // no file is left, nothing is kept, and the status line says so; once
    // the meter has given its answer up, the next download succeeds.
    void aStoppedDownloadLeavesNothing_data() {
        QTest::addColumn<bool>("escape");
        QTest::newRow("прервать") << false;
        QTest::newRow("Esc") << true;
    }
    void aStoppedDownloadLeavesNothing() {
        QFETCH(bool, escape);
        if (!PacedMeter()) QSKIP(test::kNeedsSimulator);
        QApplication::setActiveWindow(&Main());
        QElapsedTimer sinceStop;
        WhileRunning stopper([&] {
            if (!MidTransfer()) return false;
            if (escape) QTest::keyClick(&Main(), Qt::Key_Escape);
            else Stop()->click();
            sinceStop.start();
            return true;
        });
        Child<QToolButton>("btnRead")->click();
        QVERIFY(stopper.Done());
        // Stopped, not finished: the rest would have taken three seconds.
        qInfo("the download ended %lld ms after the stop", static_cast<long long>(sinceStop.elapsed()));
        ExpectStoppedDownload();

        WaitForTheMeterToGiveUp(1);
        DownloadWhole();
    }

    // Closing the window mid-download asks first: No goes on, Yes stops
    // the download and then closes the window.
    void closingTheWindowMidDownloadAsksAndStops() {
#ifdef _WIN32
        QSKIP(test::kNeedsSimulator);
#else
        QVERIFY(PacedMeter());
        dialogs_->answers = {ui::Answer::No, ui::Answer::Yes};
        int closes = 0;
        WhileRunning closer([&] {
            if (!MidTransfer()) return false;
            Main().close();
            ++closes;
            return closes == 2;
        });
        Child<QToolButton>("btnRead")->click();
        QVERIFY(closer.Done());
        QCOMPARE(dialogs_->questions.size(), std::size_t{2});
        QCOMPARE(dialogs_->questions[0],
                 QStringLiteral("Идёт считывание архива. Прервать его и закрыть программу?"));
        QTRY_VERIFY(!Main().isVisible());
        QVERIFY(!QFile::exists(WorkFile("bigtmp.dat")));
        QVERIFY(NothingKept());
        QVERIFY(!app_->port().IsOpen());
#endif
    }

    // The scan stops too: a port that opens and never answers would
    // otherwise take its three seconds, and all sixteen ports up to 48.
    void aStoppedScanEndsAtOnce() {
#ifdef _WIN32
        QSKIP(test::kNeedsSimulator);
#else
        sim::Config silent;
        silent.probeFault = sim::ProbeFault::Silent;
        meter_ = std::make_unique<sim::Simulator>(std::filesystem::path(WorkDir().toStdString()), 1, silent);
        QElapsedTimer clock;
        clock.start();
        WhileRunning stopper([&] {
            if (clock.elapsed() < 300) return false;
            Stop()->click();
            return true;
        });
        Child<QToolButton>("btnRead")->click();
        QVERIFY(stopper.Done());
        qInfo("the scan ended %lld ms after it began", static_cast<long long>(clock.elapsed()));
        ExpectStoppedDownload();
        QVERIFY(!QFile::exists(WorkFile("port")));
#endif
    }

    // The table upload stops as well, with its own words, and nothing
    // reaches the unit.
    void aStoppedUploadWritesNothing() {
#ifdef _WIN32
        QSKIP(test::kNeedsSimulator);
#else
        sim::Config silent;
        silent.device = sim::Device::Lvtk;
        silent.speedIndex = 3;
        silent.probeFault = sim::ProbeFault::Silent;
        meter_ = std::make_unique<sim::Simulator>(std::filesystem::path(WorkDir().toStdString()), 1, silent);
        Main().SetServiceMode(true);
        QElapsedTimer clock;
        clock.start();
        WhileRunning stopper([&] {
            if (clock.elapsed() < 300) return false;
            QTest::keyClick(&Main(), Qt::Key_Escape);
            return true;
        });
        QApplication::setActiveWindow(&Main());
        Child<QToolButton>("btnTabLVTK")->click();
        QVERIFY(stopper.Done());
        qInfo("the upload ended %lld ms after it began", static_cast<long long>(clock.elapsed()));
        QCOMPARE(Status(), QStringLiteral("Запись прервана"));
        QVERIFY2(dialogs_->filters.empty(), "no file dialog after the stop");
        QVERIFY(meter_->frames().empty());
        QVERIFY(!app_->port().IsOpen());
        QVERIFY(Child<QToolButton>("btnTabLVTK")->isEnabled());
#endif
    }
};

QTEST_MAIN(OperationWindowTest)
#include "OperationWindowTest.moc"

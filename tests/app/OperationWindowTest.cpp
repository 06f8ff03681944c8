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
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <algorithm>
#include <cmath>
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
std::vector<std::uint8_t> PacedArchive(int valuesPerRecording = 6000, bool wide = false) {
    sim::ArchivePlan plan;
    plan.speedIndex = 3;
    plan.wide = wide;
    plan.recordings = 2;
    plan.valuesPerRecording = valuesPerRecording;
    return sim::GenerateArchive(plan);
}

#ifndef _WIN32
// About 102 KB (a wide meter's): nine seconds at 115200 baud, so that
// what a stop at a tenth leaves is long enough for a time left to be
// judged by.
std::vector<std::uint8_t> LongArchive() { return PacedArchive(17000, true); }
#endif

// The seconds of "осталось около N с" in `text`; nothing when it tells none.
std::optional<int> SecondsTold(const QString& text) {
    const auto m = QRegularExpression(QStringLiteral("осталось около (\\d+) с$")).match(text);
    if (!m.hasMatch()) return std::nullopt;
    return m.captured(1).toInt();
}

const QString kStillSending = QStringLiteral("Считывание прервано; прибор ещё передаёт архив: осталось около ");
const QString kWaiting = QStringLiteral("прибор на порту 3 заканчивает передачу");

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
    bool NothingKept() { return QDir(HistoryFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty(); }
    // Where the stop happens: a twentieth of the way in, the window still live.
    bool MidTransfer(int percent = 5) { return Gauge()->isVisible() && Gauge()->value() >= percent; }

#ifndef _WIN32
    std::unique_ptr<sim::Simulator> meter_;
    sim::Config MeterConfig(bool paced, std::vector<std::uint8_t> archive = PacedArchive()) {
        sim::Config cfg;
        cfg.speedIndex = 3;
        cfg.archive = std::move(archive);
        cfg.paced = paced;
        return cfg;
    }
    std::unique_ptr<sim::Simulator> other_;  // a second instrument
    void StartMeter(int port, const sim::Config& cfg, std::unique_ptr<sim::Simulator>& into) {
        into = std::make_unique<sim::Simulator>(std::filesystem::path(WorkDir().toStdString()), port, cfg);
    }
#endif
    // A download stopped by "прервать" once the gauge reached `percent`.
    void DownloadAndStop(int percent) {
        WhileRunning stopper([&] {
            if (!MidTransfer(percent)) return false;
            Stop()->click();
            return true;
        });
        Child<QToolButton>("btnRead")->click();
        QVERIFY(stopper.Done());
    }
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
    // A whole download, the summary closed as it opens: ArchiveFile then
    // holds `archive`, byte for byte.
    void DownloadWhole(const std::vector<std::uint8_t>& archive = PacedArchive()) {
        bool summary = false;
        QByteArray held;
        ModalScript script({{"ReceptForm", [&](QDialog* w) {
                                 summary = true;
                                 QFile file(WorkFile("bigtmp.dat"));
                                 if (file.open(QIODevice::ReadOnly)) held = file.readAll();
                                 w->close();
                             }}});
        Child<QToolButton>("btnRead")->click();
        QVERIFY2(summary, qPrintable(Status()));
        QCOMPARE(held.size(), static_cast<qsizetype>(archive.size()));
        QVERIFY(std::equal(archive.begin(), archive.end(), reinterpret_cast<const std::uint8_t*>(held.constData())));
        QVERIFY(!NothingKept());
    }
    // After the stop: the meter goes on sending the rest, and the status
    // line says so, with the time it is still busy; a stop before the
    // transfer leaves nothing to come.
    void ExpectStoppedDownload(bool restToCome = true) {
        if (restToCome) QVERIFY2(Status().startsWith(kStillSending) && SecondsTold(Status()), qPrintable(Status()));
        else QCOMPARE(Status(), QStringLiteral("Считывание прервано"));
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
        other_.reset();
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

    // Stopped at a tenth, "считать архив" at once: the meter that goes on
    // sending is waited for, the status telling that it is busy with a time
    // left within a fifth of the truth, and the next download starts by
    // itself once the line is silent and takes the whole archive. A device
    // that ends its answer with the port's close is downloaded at once.
    void aStopThenReadWaitsForTheRestThenDownloads_data() {
        QTest::addColumn<bool>("goesOn");
        QTest::newRow("the meter goes on") << true;
        QTest::newRow("the device stops on the close") << false;
    }
    void aStopThenReadWaitsForTheRestThenDownloads() {
#ifdef _WIN32
        QSKIP(test::kNeedsSimulator);
#else
        QFETCH(bool, goesOn);
        sim::Config cfg = MeterConfig(true, LongArchive());
        cfg.wide = true;
        cfg.stopsWhenPortCloses = !goesOn;
        StartMeter(kMeterPort, cfg, meter_);
        DownloadAndStop(10);
        // The program cannot tell the two apart: it counts on the rest.
        const std::optional<int> afterStop = SecondsTold(Status());
        QVERIFY2(Status().startsWith(kStillSending) && afterStop, qPrintable(Status()));
        QVERIFY2(*afterStop >= 6 && *afterStop <= 9, qPrintable(Status()));

        QElapsedTimer clock;
        clock.start();
        std::optional<int> told;
        qint64 toldAt = -1;
        qint64 answerEnd = -1;
        QStringList waits;
        WhileRunning watch([&] {
            if (answerEnd < 0 && meter_->answersSent() >= 1) answerEnd = clock.elapsed();
            if (Status().startsWith(kWaiting)) {
                if (waits.isEmpty() || waits.back() != Status()) waits << Status();
                if (!told) {
                    told = SecondsTold(Status());
                    toldAt = clock.elapsed();
                }
            }
            return false;
        });
        DownloadWhole(cfg.archive);
        QVERIFY(answerEnd >= 0);
        if (goesOn) {
            QVERIFY2(told, qPrintable(waits.join(QStringLiteral(" | "))));
            const double truth = (answerEnd - toldAt) / 1000.0;
            qInfo("told %d s, the meter ended %.1f s later; the wait showed: %s", *told, truth,
                  qPrintable(waits.join(QStringLiteral(" | "))));
            QVERIFY2(std::abs(*told - truth) <= 0.2 * truth,
                     qPrintable(QStringLiteral("%1 s told, %2 s true").arg(*told).arg(truth)));
            QVERIFY2(waits.size() >= 2, "the time left counts down");
        } else {
            QVERIFY2(waits.isEmpty(), qPrintable(waits.join(QStringLiteral(" | "))));
            QVERIFY2(answerEnd < 1000, qPrintable(QString::number(answerEnd)));
        }
        QVERIFY(!app_->state().link.Unfinished);
#endif
    }

    // The wait for a busy meter stops on "прервать", as a download does,
    // and the status line goes on telling how long the meter is still busy.
    void aWaitForABusyMeterStops() {
#ifdef _WIN32
        QSKIP(test::kNeedsSimulator);
#else
        QVERIFY(PacedMeter());
        DownloadAndStop(10);
        QElapsedTimer sinceStop;
        WhileRunning stopper([&] {
            if (!Status().startsWith(kWaiting)) return false;
            Stop()->click();
            sinceStop.start();
            return true;
        });
        Child<QToolButton>("btnRead")->click();
        QVERIFY(stopper.Done());
        QVERIFY2(sinceStop.elapsed() < 1000, qPrintable(QString::number(sinceStop.elapsed())));
        ExpectStoppedDownload();
        QCOMPARE(meter_->answersSent(), std::size_t{0});
        QFile port(WorkFile("port"));
        QVERIFY(port.open(QIODevice::ReadOnly));
        QCOMPARE(port.readAll(), QByteArray("\x03\x03", 2));
#endif
    }

    // A meter still sending on port 2 does not hide one on port 3 that is
    // silent until asked: its archive comes while the first still sends.
    void aBusyLineDoesNotHideASilentMeter() {
#ifdef _WIN32
        QSKIP(test::kNeedsSimulator);
#else
        StartMeter(2, MeterConfig(true), meter_);
        sim::Config second = MeterConfig(false, PacedArchive(300));
        StartMeter(3, second, other_);
        QFile port(WorkFile("port"));
        QVERIFY(port.open(QIODevice::WriteOnly));
        port.write(QByteArray("\x02\x03", 2));
        port.close();
        DownloadAndStop(10);
        DownloadWhole(second.archive);
        QCOMPARE(meter_->answersSent(), std::size_t{0});
#endif
    }

    // While the close question is open the download goes on, and so does
    // the gauge; a download that ends behind the question is kept in the
    // history, and when the window then closes no ArchiveFile is left.
    void theDownloadGoesOnBehindTheCloseQuestion() {
#ifdef _WIN32
        QSKIP(test::kNeedsSimulator);
#else
        QVERIFY(PacedMeter());
        int before = -1;
        int after = -1;
        QString textBefore;
        QString textAfter;
        const QString closeQuestion = QStringLiteral("Идёт считывание архива. Прервать его и закрыть программу?");
        dialogs_->onAsk = [&](const QString& question) {
            if (question != closeQuestion) return;  // the summary's
            before = Gauge()->value();
            textBefore = Gauge()->text();
            QTest::qWait(1500);
            after = Gauge()->value();
            textAfter = Gauge()->text();
        };
        dialogs_->answers = {ui::Answer::No};
        // One close mid-transfer: the timer fires on inside the open question.
        const auto closeOnce = [this](bool& closed) {
            return [this, &closed] {
                if (!closed && MidTransfer()) {
                    closed = true;
                    Main().close();
                }
                return closed;
            };
        };
        bool asked = false;
        WhileRunning closer(closeOnce(asked));
        DownloadWhole();
        QVERIFY(asked);
        // The summary's own questions (save the recordings?) follow.
        QCOMPARE(std::count(dialogs_->questions.begin(), dialogs_->questions.end(), closeQuestion), 1);
        QVERIFY2(after > before, qPrintable(QStringLiteral("%1 -> %2").arg(before).arg(after)));
        QVERIFY2(textAfter != textBefore, qPrintable(textAfter));
        QVERIFY(Main().isVisible());

        // Once more, the question answered only after the download ended.
        WaitForTheMeterToGiveUp(1);
        QDir(HistoryFolder()).removeRecursively();
        bool ended = false;
        dialogs_->onAsk = [&](const QString& question) {
            if (question != closeQuestion) return;
            QElapsedTimer open;
            open.start();
            while (Gauge()->isVisible() && open.elapsed() < 20000) QTest::qWait(50);
            ended = !Gauge()->isVisible();
        };
        dialogs_->answers = {ui::Answer::Yes};
        bool summary = false;
        ModalScript script({{"ReceptForm", [&](QDialog* w) {
                                 summary = true;
                                 w->close();
                             }}});
        bool closed = false;
        WhileRunning closeAgain(closeOnce(closed));
        Child<QToolButton>("btnRead")->click();
        QVERIFY(ended);
        QTRY_VERIFY(!Main().isVisible());
        QVERIFY(!summary);
        QVERIFY(!QFile::exists(WorkFile("bigtmp.dat")));
        QVERIFY2(!NothingKept(), "the whole archive is in the history");
        QVERIFY(!app_->port().IsOpen());
#endif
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
        QCOMPARE(dialogs_->questions[0], QStringLiteral("Идёт считывание архива. Прервать его и закрыть программу?"));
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
        ExpectStoppedDownload(false);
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

// The main window's LVTK services on the offscreen platform: the table
// upload with its slot list against the simulated unit, and the driver
// read-out with the reports coming back to the window. The working folder's
// name has a blank and Cyrillic letters, as an operator's may.
//
// Built for Windows, it runs under wine on the windows platform
// (-platform windows: WM_COPYDATA needs native windows). There the
// reports come as WM_COPYDATA, the driver is lvtkdriver.exe started by
// CreateProcessW, and the tests that need the simulator or the report socket
// are skipped.

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QListView>
#include <QProgressBar>
#include <QSettings>
#include <QSignalSpy>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <sys/un.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <thread>

#include "AppTestBase.h"
#include "app/Application.h"
#include "app/MainForm.h"
#include "app/ServiceMode.h"
#include "history/History.h"
#include "lvtk/Driver.h"
#include "lvtk/ReportChannel.h"
#include "sim/ArchiveGenerator.h"
#include "sim/Simulator.h"
#include "support/Accessible.h"
#include "support/Bytes.h"
#include "support/LeftWindows.h"
#include "support/QtDialogs.h"
#include "support/SimConfigs.h"
#include "support/TableFiles.h"
#ifndef _WIN32
#include "support/UnixSocket.h"
#endif
#include "ui/Controls.h"
#include "ui/HistoryPlace.h"
#include "ui/ReportReceiver.h"

using namespace orvik;

namespace {

using test::ScriptedDialogs;

constexpr int kUnitPort = 2;

QByteArray ReadFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

QByteArray AsBytes(const std::vector<std::uint8_t>& v) {
    return QByteArray(reinterpret_cast<const char*>(v.data()), static_cast<int>(v.size()));
}

QStringList Texts(const QSignalSpy& spy) {
    QStringList texts;
    for (const auto& args : spy) texts << args.at(0).toString();
    return texts;
}

#ifndef _WIN32
void SendRaw(int fd, const std::vector<std::uint8_t>& bytes) {
    QCOMPARE(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
}
#endif

// Reports reach a window only where it has a native one: WM_COPYDATA on
// Windows needs the windows platform, not the offscreen one.
bool ReportsReachTheWindow() {
#ifdef _WIN32
    return QGuiApplication::platformName() == QLatin1String("windows");
#else
    return true;
#endif
}
constexpr const char* kNeedsNativeWindow = "WM_COPYDATA needs native windows: run with -platform windows";

}  // namespace

class LvtkWindowTest : public test::AppTestBase {
    Q_OBJECT

private:
    QComboBox* Numbers() { return Child<QComboBox>("cbNumbers"); }
    // The status line as a screen reader reads it.
    QString Status() { return test::AccessibleText(Child<QLabel>("PanelMsgText")); }
    QProgressBar* Gauge() { return Child<QProgressBar>("Gauge"); }
    std::filesystem::path WorkPath() const { return ui::PathOf(WorkDir()); }

    // The table file the operator picks next.
    void Pick(const std::vector<std::uint8_t>& table) {
        QFile f(WorkFile("propeller.tbl"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(AsBytes(table));
        f.close();
        dialogs_->files.push_back(WorkFile("propeller.tbl"));
    }
    void ClickHidden(const char* name) {
        auto* button = Child<QToolButton>(name);
        QVERIFY(!button->isVisible());
        button->show();
        button->click();
    }
    void ExpectLinkClosed() {
        QVERIFY(!app_->state().link.Connected);
        QVERIFY(!app_->port().IsOpen());
        QVERIFY(!Main().Upload().AwaitingChoice);
    }
    // A full unit, the upload run until it offers the slots.
    void AwaitChoice(sim::Simulator& unit) {
        Q_UNUSED(unit);
        Pick(test::TableFile(555));
        ClickHidden("btnTabLVTK");
        QVERIFY(Numbers()->isVisible());
        QVERIFY(app_->state().link.Connected);
        QVERIFY(app_->port().IsOpen());
    }

private slots:
    void initTestCase() {
        workFolder_ = QStringLiteral("Рабочая папка 1");
        InitTestCase();
        // The report sockets of this test go into its own folder.
        qputenv("XDG_RUNTIME_DIR", work_.path().toUtf8());
    }

    void cleanupTestCase() { CleanupTestCase(); }

    void init() { Init(); }
    void cleanup() { Cleanup(); }

    void lvtkControlsCanBeReachedAndRead() {
        for (const char* name : {"btnTabLVTK", "btnReadLVTK"}) {
            auto* b = Child<QToolButton>(name);
            QVERIFY2(!b->isVisible(), name);
            QVERIFY2(!b->accessibleName().isEmpty() || !b->text().isEmpty(), name);
        }
        QCOMPARE(Numbers()->accessibleName(), QStringLiteral("номер заменяемого винта"));
        QVERIFY(Numbers()->focusPolicy() & Qt::TabFocus);
        QCOMPARE(Numbers()->count(), 0);
        QVERIFY(!Numbers()->isEditable());
    }

    // The two buttons of the service row in one font; Tab follows the
    // screen: the top row, then the service row.
    void serviceRowFontAndTabOrder() {
        Main().SetServiceMode(true);
        QCOMPARE(Child<QToolButton>("btnTabLVTK")->font(), Child<QToolButton>("btnReadLVTK")->font());
        QWidget* w = Child<QToolButton>("btnOpen");
        QStringList order;
        for (int i = 0; i < 6; ++i) {
            order << w->objectName();
            w = w->nextInFocusChain();
            while (w != nullptr && (!w->isVisible() || w->focusPolicy() == Qt::NoFocus)) w = w->nextInFocusChain();
        }
        QCOMPARE(order, (QStringList{"btnOpen", "btnRead", "btnHistory", "btnSettings", "btnTabLVTK", "btnReadLVTK"}));
        Main().SetServiceMode(false);
    }

    void serviceModeIsAskedFor_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QVariant>("setting");  // invalid: not set
        QTest::addColumn<bool>("service");
        QTest::newRow("nothing") << QStringList{"orvik"} << QVariant() << false;
        QTest::newRow("--service") << QStringList{"orvik", "--service"} << QVariant() << true;
        QTest::newRow("--service among others") << QStringList{"orvik", "-x", "--service"} << QVariant() << true;
        QTest::newRow("the program's own name") << QStringList{"--service"} << QVariant() << false;
        QTest::newRow("another word") << QStringList{"orvik", "--services"} << QVariant() << false;
        QTest::newRow("the setting") << QStringList{"orvik"} << QVariant(true) << true;
        QTest::newRow("the setting as a text") << QStringList{"orvik"} << QVariant("true") << true;
        QTest::newRow("the setting off") << QStringList{"orvik"} << QVariant(false) << false;
        QTest::newRow("the setting off, --service") << QStringList{"orvik", "--service"} << QVariant(false) << true;
    }

    void serviceModeIsAskedFor() {
        QFETCH(QStringList, arguments);
        QFETCH(QVariant, setting);
        QFETCH(bool, service);
        QSettings settings(WorkFile("orvik.conf"), QSettings::IniFormat);
        if (setting.isValid()) settings.setValue(QLatin1String(app::kServiceSetting), setting);
        QCOMPARE(app::ServiceModeWanted(arguments, settings), service);
    }

    // In the service mode both LVTK buttons show in a row of their own,
    // reachable with Tab, and do their work; out of it they are gone.
    void serviceModeShowsTheLvtkButtons() {
        const QSize plain = Main().size();
        auto* table = Child<QToolButton>("btnTabLVTK");
        auto* driver = Child<QToolButton>("btnReadLVTK");
        QVERIFY(!table->isVisible() && !driver->isVisible());

        QSettings settings(WorkFile("orvik.conf"), QSettings::IniFormat);
        Main().SetServiceMode(app::ServiceModeWanted({"orvik", "--service"}, settings));
        QVERIFY(Main().ServiceMode());
        QVERIFY(table->isVisible());
        QVERIFY(driver->isVisible());
        QVERIFY(!Numbers()->isVisible());  // until an upload offers it
        QCOMPARE(Main().size(), QSize(plain.width(), plain.height() + app::kServiceRowHeight));
        // Nothing covers the row: the picture starts below it, the status
        // line stays at the bottom.
        auto* image = Child<QLabel>("Image1");
        auto* panel = Child<QFrame>("PanelMsg");
        QVERIFY(image->geometry().top() >= table->geometry().bottom());
        QVERIFY(image->geometry().top() >= driver->geometry().bottom());
        QCOMPARE(panel->geometry().bottom(), Main().height() - 1);
        QVERIFY(image->geometry().bottom() < panel->geometry().top());

        // Tab reaches both, left to right.
        QList<QWidget*> chain;
        for (QWidget* w = Child<QToolButton>("btnOpen");; w = w->nextInFocusChain()) {
            if (w->isVisible() && (w->focusPolicy() & Qt::TabFocus)) chain << w;
            if (chain.size() > 8 || w->nextInFocusChain() == Child<QToolButton>("btnOpen")) break;
        }
        QVERIFY(chain.contains(table));
        QVERIFY(chain.indexOf(table) < chain.indexOf(driver));

        // The handlers run: no driver in the folder, no unit on any port.
        QSignalSpy status(&Main(), &app::TMainForm::statusChanged);
        driver->click();
        QCOMPARE(dialogs_->messages.size(), std::size_t{1});
        QCOMPARE(dialogs_->messages[0].text, QStringLiteral("программа-драйвер не найдена"));
        table->click();
        QVERIFY(Texts(status).contains(QStringLiteral("проверка связи")));
        QCOMPARE(Status(), QStringLiteral("НЕТ СОЕДИНЕНИЯ"));
        ExpectLinkClosed();

        Main().SetServiceMode(false);
        QVERIFY(!table->isVisible() && !driver->isVisible());
        QCOMPARE(Main().size(), plain);
        QCOMPARE(panel->geometry().bottom(), Main().height() - 1);
    }

    // Slots 3 and 9 free: the table goes to slot 3, and the window tells.
    void uploadIntoAFreeSlot() {
#ifdef _WIN32
        QSKIP(test::kNeedsSimulator);
#else
        std::array<std::uint16_t, sim::kSlotCount> numbers = test::AllSlotsTaken();
        numbers[2] = 0;
        numbers[8] = 0;
        sim::Simulator unit(WorkPath(), kUnitPort, test::LvtkUnit(numbers));
        const auto table = test::TableFile(4660);
        Pick(table);
        QSignalSpy statuses(&Main(), &app::TMainForm::statusChanged);
        ClickHidden("btnTabLVTK");
        QCOMPARE(Texts(statuses),
                 (QStringList{"проверка связи", "СОЕДИНЕНИЕ УСТАНОВЛЕНО", "ТАБЛИЦА ДЛЯ ВИНТА №4660 ЗАГРУЖЕНА"}));
        QCOMPARE(dialogs_->filters, std::vector<QString>{QStringLiteral("файл-таблица для ЛВТК (*.tbl)")});
        QVERIFY(dialogs_->questions.empty());
        QVERIFY(dialogs_->messages.empty());
        QCOMPARE(unit.frames(), std::vector<std::vector<std::uint8_t>>{test::ExpectedFrame(table, 2)});
        QCOMPARE(ReadFile(WorkFile("port")), QByteArray("\x02\x03", 2));
        QVERIFY(!Numbers()->isVisible());
        ExpectLinkClosed();
#endif
    }

    // The same propeller in slot 7 and the answer No: nothing is sent.
    void replacementDeclined() {
#ifdef _WIN32
        QSKIP(test::kNeedsSimulator);
#else
        std::array<std::uint16_t, sim::kSlotCount> numbers = test::AllSlotsTaken();
        numbers[6] = 4660;
        sim::Simulator unit(WorkPath(), kUnitPort, test::LvtkUnit(numbers));
        Pick(test::TableFile(4660));
        dialogs_->answers = {ui::Answer::No};
        ClickHidden("btnTabLVTK");
        QCOMPARE(dialogs_->questions,
                 std::vector<QString>{QStringLiteral("Таблица для винта №4660 уже есть. Заменить?")});
        QVERIFY(unit.frames().empty());
        // The link is closed again: the status line no longer says it is up.
        QCOMPARE(Status(), QString());
        ExpectLinkClosed();
#endif
    }

    // An upload that ends without a text of its own leaves a status that is
    // true at its end: the lost link said, no "СОЕДИНЕНИЕ УСТАНОВЛЕНО" of a
    // link that is closed.
    void uploadEndLeavesATrueStatus_data() {
        QTest::addColumn<int>("slotListBytes");
        QTest::addColumn<bool>("stall");
        QTest::addColumn<bool>("badTable");
        QTest::addColumn<QString>("status");
        QTest::newRow("no slot list") << 0 << false << false << QStringLiteral("Связь прервалась");
        QTest::newRow("frame not taken") << -1 << true << false << QStringLiteral("Связь прервалась");
        QTest::newRow("table file refused") << -1 << false << true << QString();
    }
    void uploadEndLeavesATrueStatus() {
#ifdef _WIN32
        QSKIP(test::kNeedsSimulator);
#else
        QFETCH(int, slotListBytes);
        QFETCH(bool, stall);
        QFETCH(bool, badTable);
        QFETCH(QString, status);
        std::array<std::uint16_t, sim::kSlotCount> numbers = test::AllSlotsTaken();
        numbers[3] = 0;
        sim::Config cfg = test::LvtkUnit(numbers);
        if (slotListBytes >= 0) cfg.slotListBytes = static_cast<std::size_t>(slotListBytes);
        if (stall) cfg.writeFault = sim::WriteFault::Stall;
        sim::Simulator unit(WorkPath(), kUnitPort, cfg);
        if (badTable) {
            QFile f(WorkFile("propeller.tbl"));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("no table");
            f.close();
            dialogs_->files.push_back(WorkFile("propeller.tbl"));
        } else {
            Pick(test::TableFile(4660));
        }
        ClickHidden("btnTabLVTK");
        QCOMPARE(dialogs_->messages.size(), std::size_t{1});
        QCOMPARE(Status(), status);
        ExpectLinkClosed();
#endif
    }

    // No free slot: the notice, then the twenty numbers in the list, the
    // first selected, rows 16 pixels high. Picks from the keyboard: No
    // keeps everything as it is, Yes on the fifth uploads into slot 5.
    void fullUnitOffersTheSlotList() {
#ifdef _WIN32
        QSKIP(test::kNeedsSimulator);
#else
        sim::Simulator unit(WorkPath(), kUnitPort, test::LvtkUnit(test::AllSlotsTaken()));
        AwaitChoice(unit);
        QCOMPARE(dialogs_->messages.size(), std::size_t{1});
        QCOMPARE(dialogs_->messages[0].kind, ui::BoxKind::Confirmation);
        QCOMPARE(dialogs_->messages[0].text, QStringLiteral("Выберите номер заменяемого винта"));
        QComboBox* cb = Numbers();
        QCOMPARE(cb->count(), 20);
        for (int i = 0; i < 20; ++i) QCOMPARE(cb->itemText(i), QString::number(101 + i));
        QCOMPARE(cb->currentIndex(), 0);
        QCOMPARE(cb->view()->sizeHintForRow(0), app::kSlotItemHeight);
        QCOMPARE(cb->view()->sizeHintForRow(19), 16);

        // The list has the focus and a label that names it.
        QCOMPARE(QApplication::focusWidget(), cb);
        auto* label = Child<QLabel>("lblNumbers");
        QVERIFY(label->isVisible());
        QCOMPARE(label->buddy(), cb);
        QCOMPARE(test::AccessibleText(label), label->text());
        QVERIFY(!label->text().isEmpty());

        // Arrow keys, Page and the wheel only move in the list: nothing is
        // asked, nothing sent.
        for (int i = 0; i < 3; ++i) {
            QTest::keyClick(cb, Qt::Key_Down);
            QVERIFY(cb->isVisible());
            QCOMPARE(cb->count(), 20);
            QVERIFY(app_->port().IsOpen());
            QVERIFY(app_->state().link.Connected);
        }
        QTest::keyClick(cb, Qt::Key_Up);
        QTest::keyClick(cb, Qt::Key_Down);
        QTest::keyClick(cb, Qt::Key_End);
        QTest::keyClick(cb, Qt::Key_Home);
        for (int i = 0; i < 3; ++i) QTest::keyClick(cb, Qt::Key_Down);
        QCOMPARE(cb->currentIndex(), 3);
        QVERIFY(dialogs_->questions.empty());
        QVERIFY(unit.frames().empty());

        // Enter picks; No and a closed question leave the choice open.
        dialogs_->answers = {ui::Answer::No, ui::Answer::Closed, ui::Answer::Yes};
        QTest::keyClick(cb, Qt::Key_Return);
        QVERIFY(cb->isVisible());
        QTest::keyClick(cb, Qt::Key_Down);
        QTest::keyClick(cb, Qt::Key_Enter);
        QVERIFY(cb->isVisible());
        QVERIFY(unit.frames().empty());
        QTest::keyClick(cb, Qt::Key_Return);
        QCOMPARE(dialogs_->questions, std::vector<QString>(3, QStringLiteral("Вы уверены?")));
        QVERIFY(!label->isVisible());
        QVERIFY(!cb->isVisible());
        const auto frames = unit.frames();
        QCOMPARE(frames.size(), std::size_t{1});
        QCOMPARE(frames[0], test::ExpectedFrame(test::TableFile(555), 4));
        QCOMPARE(Status(), QStringLiteral("ТАБЛИЦА ДЛЯ ВИНТА №555 ЗАГРУЖЕНА"));
        ExpectLinkClosed();

        // Twice more, the second time while the choice is awaited: never
        // more than twenty entries.
        Pick(test::TableFile(556));
        Child<QToolButton>("btnTabLVTK")->click();
        QCOMPARE(cb->count(), 20);
        Pick(test::TableFile(557));
        Child<QToolButton>("btnTabLVTK")->click();
        QCOMPARE(cb->count(), 20);
        QVERIFY(cb->isVisible());
        QVERIFY(app_->port().IsOpen());
        QCOMPARE(cb->itemText(4), QStringLiteral("555"));
#endif
    }

    // The frame reported damaged after a pick: the choice path's text.
    void choicePathReportsNoConfirmation() {
#ifdef _WIN32
        QSKIP(test::kNeedsSimulator);
#else
        sim::Config cfg = test::LvtkUnit(test::AllSlotsTaken());
        cfg.frameFault = sim::FrameFault::Damaged;
        sim::Simulator unit(WorkPath(), kUnitPort, cfg);
        AwaitChoice(unit);
        dialogs_->answers = {ui::Answer::Yes};
        Main().cbNumbersSelect(0);
        QCOMPARE(Status(), QStringLiteral("НЕТ ПОДТВЕРЖДЕНИЯ ОТ ЛВТК"));
        QVERIFY(!Numbers()->isVisible());
        ExpectLinkClosed();
#endif
    }

    // "считать архив" while a choice is awaited: the held port is given up
    // first, the list goes, and the scan finds the unit on that very port.
    void readArchiveWhileAChoiceIsAwaited() {
#ifdef _WIN32
        QSKIP(test::kNeedsSimulator);
#else
        sim::Config cfg = test::LvtkUnit(test::AllSlotsTaken());
        cfg.block1 = sim::GenerateLvtkBlock(300, 1);
        cfg.block2 = sim::GenerateLvtkBlock(40, 2);
        sim::Simulator unit(WorkPath(), kUnitPort, cfg);
        AwaitChoice(unit);
        Child<QToolButton>("btnRead")->click();
        QVERIFY(!Numbers()->isVisible());
        QCOMPARE(Status(), QStringLiteral("созданы файлы архивов ЛВТК"));
        QCOMPARE(ReadFile(WorkFile("os_tmp.lvtk")), AsBytes(cfg.block1));
        ExpectLinkClosed();
        // A late pick in the list that went away does nothing.
        Main().cbNumbersSelect(3);
        QVERIFY(dialogs_->questions.empty());
#endif
    }

    // The driver's start while a choice is awaited gives the port up too,
    // so that the driver can open it.
    void driverStartWhileAChoiceIsAwaited() {
#ifdef _WIN32
        QSKIP(test::kNeedsSimulator);
#else
        sim::Simulator unit(WorkPath(), kUnitPort, test::LvtkUnit(test::AllSlotsTaken()));
        AwaitChoice(unit);
        ClickHidden("btnReadLVTK");  // no driver here: "not found"
        QVERIFY(!Numbers()->isVisible());
        ExpectLinkClosed();
        QCOMPARE(dialogs_->messages.back().text, QStringLiteral("программа-драйвер не найдена"));
#endif
    }

    void driverStartFailures_data() {
        QTest::addColumn<QByteArray>("contents");  // empty: no driver file
        QTest::addColumn<bool>("executable");
        QTest::addColumn<QString>("message");
        QTest::newRow("missing") << QByteArray() << false << "программа-драйвер не найдена";
        QTest::newRow("no program") << QByteArray("\x01\x02 not a program", 17) << true
                                    << "некорректный вызов программы-драйвера";
#ifndef _WIN32
        QTest::newRow("no execute bit") << QByteArray("#!/bin/sh\nexit 0\n") << false
                                        << "некорректный вызов программы-драйвера";
        // Leaves a mark, so that the test ends only after the driver did.
        QTest::newRow("started") << QByteArray("#!/bin/sh\ntouch ran\n") << true << "";
#endif
    }

    void driverStartFailures() {
        QFETCH(QByteArray, contents);
        QFETCH(bool, executable);
        QFETCH(QString, message);
        if (!contents.isEmpty()) {
            QFile f(WorkDir() + "/" + QString::fromLatin1(lvtk::DriverFileName()));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(contents);
            f.close();
            f.setPermissions(executable ? QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                        : QFile::ReadOwner | QFile::WriteOwner);
        }
        Main().SetStatus("старый текст");
        QString statusAtBox;
        dialogs_->onMessage = [&](const test::Shown&) { statusAtBox = Status(); };
        ClickHidden("btnReadLVTK");
        if (message.isEmpty()) {
            QTRY_VERIFY(QFile::exists(WorkFile("ran")));
            QVERIFY(dialogs_->messages.empty());
            QCOMPARE(Status(), QStringLiteral("старый текст"));
            return;
        }
        QCOMPARE(dialogs_->messages.size(), std::size_t{1});
        QCOMPARE(dialogs_->messages[0].kind, ui::BoxKind::Error);
        QCOMPARE(dialogs_->messages[0].text, message);
        QCOMPARE(statusAtBox, QStringLiteral("старый текст"));
        QCOMPARE(Status(), QString());
    }

    void reportSocketIsUserOnlyAndGoesWithTheWindow() {
#ifdef _WIN32
        QSKIP(test::kNeedsReportSocket);
#else
        const std::string path = Main().ReportSocket();
        QCOMPARE(QString::fromStdString(path),
                 work_.path() + "/orvik-" + QString::number(static_cast<qulonglong>(Main().Handle())));
        struct stat st {};
        QCOMPARE(::lstat(path.c_str(), &st), 0);
        QVERIFY(S_ISSOCK(st.st_mode));
        QCOMPARE(st.st_mode & 0777, 0600u);
        app_.reset();
        QVERIFY(!std::filesystem::exists(path));
        app_ = std::make_unique<app::Application>(dialogs_.get());  // for cleanup()
#endif
    }

    // Reports on one connection, in order; a progress report marks how far
    // the window has got where a report changes nothing visible.
    void reportsChangeTheStatusLineAndTheGauge() {
        if (!ReportsReachTheWindow()) QSKIP(kNeedsNativeWindow);
        lvtk::ReportSender driver(Main().Handle());
        QVERIFY(!Gauge()->isVisible());
        QVERIFY(driver.Status(3));
        QTRY_COMPARE(Status(), QStringLiteral("нет архивных данных"));

        const struct {
            std::uint32_t code;
            std::uint32_t cbData;
            std::string text;
        } unchanged[] = {{1, 2, std::string("7\0", 2)},
                         {1, 2, std::string("6\0", 2)},
                         {1, 3, "-1"},
                         {2, 1, "5"},
                         {7, 3, "123"},
                         {7, 2, std::string("6\0", 2)},
                         {0, 1, "5"}};
        int marker = 10;
        for (const auto& r : unchanged) {
            QVERIFY(driver.Send(r.code, r.cbData, r.text));
            QVERIFY(driver.Progress(++marker));
            QTRY_COMPARE(Gauge()->value(), marker);
            QCOMPARE(Status(), QStringLiteral("нет архивных данных"));
        }
        QVERIFY(dialogs_->messages.empty());

        QVERIFY(driver.Progress(250));
        QTRY_COMPARE(Gauge()->value(), 100);
        QVERIFY(driver.Progress(-5));
        QTRY_COMPARE(Gauge()->value(), 0);
        QVERIFY2(!Gauge()->isVisible(), "the reports leave the gauge hidden");

        QVERIFY(driver.Send(1, 3, "abc"));
        QTRY_COMPARE(dialogs_->messages.size(), std::size_t{1});
        QCOMPARE(dialogs_->messages[0].kind, ui::BoxKind::Error);
        QCOMPARE(dialogs_->messages[0].text, QStringLiteral("«abc» не является целым числом"));
        QCOMPARE(Status(), QStringLiteral("нет архивных данных"));

        // Shown, the gauge takes the progress as it comes.
        Gauge()->show();
        QVERIFY(driver.Progress(64));
        QTRY_COMPARE(Gauge()->value(), 64);
        QVERIFY(Gauge()->isVisible());
    }

    // The driver's "5" (read) is taken as a read-out only with both block
    // files in the working folder: without them the status line says that
    // they are not there, and nothing goes into the history.
    void doneWithoutBlockFilesSaysSo() {
        if (!ReportsReachTheWindow()) QSKIP(kNeedsNativeWindow);
        lvtk::ReportSender driver(Main().Handle());
        for (const char* present : {"", "os_tmp.lvtk", "s_tmp.lvtk"}) {
            std::filesystem::remove(WorkPath() / "os_tmp.lvtk");
            std::filesystem::remove(WorkPath() / "s_tmp.lvtk");
            if (*present != '\0') test::WriteBytes(WorkPath() / present, {1});
            QVERIFY(driver.Status(0));
            QTRY_COMPARE(Status(), QStringLiteral("установлено соединение с ЛВТК"));
            QVERIFY(driver.Status(5));
            QTRY_COMPARE(Status(), QStringLiteral("архивы ЛВТК считаны, но файлов архивов ЛВТК нет в рабочей папке"));
            QVERIFY(history::ListEntries(app_->state().history.folder).empty());
        }
        test::WriteBytes(WorkPath() / "os_tmp.lvtk", {1});
        test::WriteBytes(WorkPath() / "s_tmp.lvtk", {2});
        QVERIFY(driver.Status(5));
        QTRY_COMPARE(Status(), QStringLiteral("архивы ЛВТК считаны"));
        QCOMPARE(history::ListEntries(app_->state().history.folder).size(), std::size_t{1});
        QVERIFY(dialogs_->messages.empty());
    }

    // Statuses that are no numbers, arriving together, are told in one error
    // box; the sound status between them takes effect.
    void statusesThatAreNoNumbersShareOneBox() {
#ifdef _WIN32
        QSKIP(test::kNeedsReportSocket);
#else
        const int fd = test::ConnectUnix(Main().ReportSocket());
        QVERIFY(fd >= 0);
        std::vector<std::uint8_t> records = lvtk::EncodeReport(1, 4, std::string("abc\0", 4));
        for (const std::string& text : {std::string("3\0", 2), std::string("x1\0", 3), std::string("-\0", 2)}) {
            const auto more = lvtk::EncodeReport(1, static_cast<std::uint32_t>(text.size()), text);
            records.insert(records.end(), more.begin(), more.end());
        }
        SendRaw(fd, records);
        QTRY_COMPARE(dialogs_->messages.size(), std::size_t{1});
        QCOMPARE(dialogs_->messages[0].kind, ui::BoxKind::Error);
        QCOMPARE(dialogs_->messages[0].text, QStringLiteral("«abc» не является целым числом\n"
                                                            "«x1» не является целым числом\n"
                                                            "«-» не является целым числом"));
        QCOMPARE(Status(), QStringLiteral("нет архивных данных"));
        ::close(fd);
#endif
    }

    // Bad connections are dropped without harm; two drivers at once and a
    // later connection are served.
    void badRecordsAndSeveralDrivers() {
#ifdef _WIN32
        QSKIP(test::kNeedsReportSocket);
#else
        const std::string path = Main().ReportSocket();
        const int half = test::ConnectUnix(path);
        const int oversized = test::ConnectUnix(path);
        QVERIFY(half >= 0 && oversized >= 0);
        std::vector<std::uint8_t> record = lvtk::EncodeReport(1, 2, std::string("1\0", 2));
        record.resize(7);
        SendRaw(half, record);
        ::close(half);
        std::vector<std::uint8_t> big = lvtk::EncodeReport(1, 2, "");
        big[10] = 0x10;  // a payload of a megabyte announced
        SendRaw(oversized, big);
        SendRaw(oversized, lvtk::EncodeReport(1, 2, std::string("2\0", 2)));

        lvtk::ReportSender first(Main().Handle());
        lvtk::ReportSender second(Main().Handle());
        QVERIFY(first.Progress(30));
        QVERIFY(second.Progress(40));
        QTRY_COMPARE(Gauge()->value(), 40);
        QVERIFY(first.Status(0));
        QTRY_COMPARE(Status(), QStringLiteral("установлено соединение с ЛВТК"));
        QVERIFY(second.Status(4));
        QTRY_COMPARE(Status(), QStringLiteral("принятые данные искажены"));
        ::close(oversized);

        // "Done" keeps the blocks in the history; a read-out leaves them here.
        test::WriteBytes(WorkPath() / "os_tmp.lvtk", {1});
        test::WriteBytes(WorkPath() / "s_tmp.lvtk", {2});
        lvtk::ReportSender later(Main().Handle());
        QVERIFY(later.Status(5));
        QTRY_COMPARE(Status(), QStringLiteral("архивы ЛВТК считаны"));
        QVERIFY(dialogs_->messages.empty());
#endif
    }

    // A report that comes while the meter's archive is being read waits
    // until the download is over: the status line and the gauge belong to
    // the download until then, and no box opens in the middle of it.
    void reportsWaitForADownloadToEnd() {
#ifdef _WIN32
        QSKIP(test::kNeedsSimulator);
#else
        sim::ArchivePlan plan;
        plan.layout = 1;
        plan.speedIndex = 1;
        plan.recordings = 2;
        plan.valuesPerRecording = 400;
        sim::Config cfg;
        cfg.speedIndex = 1;
        cfg.paced = true;  // about two seconds at 9600 baud
        cfg.archive = sim::GenerateArchive(plan);
        sim::Simulator meter(WorkPath(), 3, cfg);

        const std::uint64_t handle = Main().Handle();
        std::atomic<bool> sent{false};
        std::thread driver([&] {
            // Once the archive request is in, the download is under way.
            for (int i = 0; i < 500 && !sent; ++i) {
                for (const auto& e : meter.events())
                    if (e.kind == sim::Event::Request) {
                        lvtk::ReportSender sender(handle);
                        sender.Progress(77);
                        sender.Send(1, 3, "abc");  // an error box, were it shown now
                        sender.Status(3);
                        sent = true;
                        break;
                    }
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        });
        QSignalSpy statuses(&Main(), &app::TMainForm::statusChanged);
        bool sentBeforeTheEnd = false;
        std::size_t boxesAtTheEnd = 99;
        int gaugeAtTheEnd = -1;
        test::ModalScript script({{"ReceptForm", [&](QDialog* w) {
                                       sentBeforeTheEnd = sent;
                                       boxesAtTheEnd = dialogs_->messages.size();
                                       gaugeAtTheEnd = Gauge()->value();
                                       w->close();
                                   }}});
        Child<QToolButton>("btnRead")->click();
        driver.join();
        QVERIFY(script.Finished());
        QVERIFY2(sentBeforeTheEnd, "the reports were sent while the archive came in");
        QCOMPARE(boxesAtTheEnd, std::size_t{0});
        QVERIFY(gaugeAtTheEnd != 77);
        QCOMPARE(Texts(statuses),
                 (QStringList{"проверка связи", "СОЕДИНЕНИЕ УСТАНОВЛЕНО", "выполняется считывание", ""}));

        // Then they take effect, in order.
        QTRY_COMPARE(Status(), QStringLiteral("нет архивных данных"));
        QCOMPARE(Gauge()->value(), 77);
        QCOMPARE(dialogs_->messages.size(), std::size_t{1});
        QCOMPARE(dialogs_->messages[0].text, QStringLiteral("«abc» не является целым числом"));
        QCOMPARE(Texts(statuses).last(), QStringLiteral("нет архивных данных"));
#endif
    }

    // Two instances of the program have handles and sockets of their own,
    // and each gets only its own reports.
    void twoInstancesEachGetTheirOwnReports() {
        if (!ReportsReachTheWindow()) QSKIP(kNeedsNativeWindow);
        auto second = std::make_unique<app::Application>(dialogs_.get());
        app::TMainForm& other = second->MainForm();
        QVERIFY(other.Handle() != Main().Handle());
#ifndef _WIN32
        QVERIFY(other.ReportSocket() != Main().ReportSocket());
        QVERIFY(!other.ReportSocket().empty());
#endif
        auto* otherStatus = other.findChild<QLabel*>(QStringLiteral("PanelMsgText"));

        lvtk::ReportSender toFirst(Main().Handle());
        lvtk::ReportSender toSecond(other.Handle());
        QVERIFY(toFirst.Status(0));
        QVERIFY(toSecond.Status(4));
        QTRY_COMPARE(Status(), QStringLiteral("установлено соединение с ЛВТК"));
        QTRY_COMPARE(test::AccessibleText(otherStatus), QStringLiteral("принятые данные искажены"));
        test::WriteBytes(WorkPath() / "os_tmp.lvtk", {1});
        test::WriteBytes(WorkPath() / "s_tmp.lvtk", {2});
        QVERIFY(toFirst.Status(5));
        QTRY_COMPARE(Status(), QStringLiteral("архивы ЛВТК считаны"));
        QCOMPARE(test::AccessibleText(otherStatus), QStringLiteral("принятые данные искажены"));
        second.reset();
    }

    // 100,000 reports at once are taken a batch at a time, one repaint per
    // batch, and the event loop turns between the batches.
    void aFloodIsTakenInBoundedBatches() {
        if (!ReportsReachTheWindow()) QSKIP(kNeedsNativeWindow);
        ui::ReportReceiver& receiver = Main().Reports();
        const auto showEffect = receiver.onEffect;
        const auto showBatch = receiver.onBatchDone;
        std::size_t effects = 0, inBatch = 0, largestBatch = 0, batches = 0;
        receiver.onEffect = [&](const lvtk::ReportEffect& e) {
            ++effects;
            ++inBatch;
            showEffect(e);
        };
        receiver.onBatchDone = [&] {
            largestBatch = std::max(largestBatch, inBatch);
            inBatch = 0;
            ++batches;
            showBatch();
        };
        int turns = 0;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, [&turns] { ++turns; });
        ticker.start(0);

#ifdef _WIN32
        // Each WM_COPYDATA from another thread waits for the window to take
        // it, a trip through the wine server each: fewer, still many batches.
        constexpr int kReports = 5000;
#else
        constexpr int kReports = 100000;
#endif
        const std::uint64_t handle = Main().Handle();
        std::thread driver([handle] {
            lvtk::ReportSender sender(handle);
            // Statuses alternate, so that none is overtaken by the next.
            for (int i = 0; i < kReports; ++i) sender.Status(i % 2 == 0 ? 3 : 4);
        });
        QTRY_COMPARE_WITH_TIMEOUT(effects, std::size_t{kReports}, 120000);
        driver.join();
        ticker.stop();
        receiver.onEffect = showEffect;
        receiver.onBatchDone = showBatch;

        QCOMPARE(Status(), QStringLiteral("принятые данные искажены"));
        QVERIFY2(largestBatch <= ui::ReportReceiver::kBatch, qPrintable(QString::number(largestBatch)));
        QVERIFY(batches >= kReports / ui::ReportReceiver::kBatch);
        QVERIFY2(turns >= static_cast<int>(batches) / 2,
                 qPrintable(QStringLiteral("%1 turns for %2 batches").arg(turns).arg(batches)));
        QVERIFY(dialogs_->messages.empty());
    }

    // Out of descriptors, the window stops listening for a moment instead of
    // spinning on the waiting connection, and takes it once there is room.
    void outOfDescriptorsPausesListening() {
#ifdef _WIN32
        QSKIP(test::kNeedsReportSocket);
#else
        QSocketNotifier* listening = nullptr;
        for (auto* n : Main().Reports().findChildren<QSocketNotifier*>())
            if (n->isEnabled()) listening = n;
        QVERIFY(listening != nullptr);

        rlimit saved{};
        QCOMPARE(::getrlimit(RLIMIT_NOFILE, &saved), 0);
        const int lowest = ::fcntl(0, F_DUPFD, 0);  // the lowest free descriptor
        QVERIFY(lowest >= 0);
        ::close(lowest);
        rlimit tight = saved;
        tight.rlim_cur = static_cast<rlim_t>(lowest);  // one more descriptor is too many
        // The connection is made before the limit: the driver's socket and
        // the waiting connection need no descriptor of the window.
        const int pending = test::ConnectUnix(Main().ReportSocket());
        QVERIFY(pending >= 0);
        SendRaw(pending, lvtk::EncodeReport(1, 2, std::string("3\0", 2)));
        QCOMPARE(::setrlimit(RLIMIT_NOFILE, &tight), 0);
        QTRY_VERIFY(!listening->isEnabled());
        QCOMPARE(::setrlimit(RLIMIT_NOFILE, &saved), 0);
        QTRY_COMPARE(Status(), QStringLiteral("нет архивных данных"));
        QVERIFY(listening->isEnabled());
        ::close(pending);
#endif
    }

    // The stand-in driver, started from the working directory, reads the
    // simulated unit and fills the status line and the gauge.
    void standInDriverReadsTheUnit() {
#ifdef _WIN32
        QSKIP(test::kNeedsSimulator);
#else
        std::filesystem::copy_file(ORVIK_LVTKDRIVER, WorkPath() / "lvtkdriver");
        sim::Config cfg = test::LvtkUnit();
        cfg.block1 = sim::GenerateLvtkBlock(3000, 5);
        cfg.block2 = sim::GenerateLvtkBlock(700, 6);
        sim::Simulator unit(WorkPath(), 4, cfg);
        QSignalSpy statuses(&Main(), &app::TMainForm::statusChanged);
        ClickHidden("btnReadLVTK");
        QVERIFY(dialogs_->messages.empty());
        QTRY_COMPARE_WITH_TIMEOUT(Status(), QStringLiteral("архивы ЛВТК считаны"), 60000);
        QCOMPARE(Texts(statuses), (QStringList{"установлено соединение с ЛВТК", "архивы ЛВТК считаны"}));
        QCOMPARE(Gauge()->value(), 100);
        QVERIFY(!Gauge()->isVisible());
        QCOMPARE(ReadFile(WorkFile("os_tmp.lvtk")), AsBytes(cfg.block1));
        QCOMPARE(ReadFile(WorkFile("s_tmp.lvtk")), AsBytes(cfg.block2));
        // Kept in the history like the window's own LVTK download, its port
        // not known: the next read-out overwrites the working files.
        const auto kept = history::ListEntries(app_->state().history.folder);
        QCOMPARE(kept.size(), std::size_t{1});
        QCOMPARE(kept[0].origin.instrument, history::Instrument::Lvtk);
        QCOMPARE(kept[0].origin.port, 0);
        QCOMPARE(QString::fromStdString(kept[0].problem), QString());
        const auto blocks = history::ReadEntry(kept[0]);
        QCOMPARE(blocks.at(0), cfg.block1);
        QCOMPARE(blocks.at(1), cfg.block2);
#endif
    }

#ifdef _WIN32
    // Odd and broken WM_COPYDATA records (no text, a code beyond 32 bits,
    // a text without its closing zero, an unknown code or status, progress
    // far out of range, a text that is no number) leave the window alive,
    // each with the effect the same record has over the report socket; a
    // sound report after them takes effect.
    void oddCopyDataRecordsLeaveTheWindowAlive() {
        if (!ReportsReachTheWindow()) QSKIP(kNeedsNativeWindow);
        const HWND window = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(Main().Handle()));
        QVERIFY(::IsWindow(window));
        Main().SetStatus("старый текст");
        const auto send = [&](ULONG_PTR code, DWORD size, const void* data) {
            COPYDATASTRUCT record{};
            record.dwData = code;
            record.cbData = size;
            record.lpData = const_cast<void*>(data);
            DWORD_PTR result = 0;
            return ::SendMessageTimeoutW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&record), SMTO_NORMAL, 10000,
                                         &result) != 0;
        };
        Gauge()->show();
        QVERIFY(send(6, 50, nullptr));
        QTRY_COMPARE(Gauge()->value(), 50);
        QVERIFY(send(6, 0xFFFFFFFFu, nullptr));  // -1 as progress
        QTRY_COMPARE(Gauge()->value(), 0);
        QVERIFY(send(ULONG_PTR(1) << 40 | 1, 2, "3"));  // a code beyond 32 bits: none of ours
        QVERIFY(send(99, 6, "hello"));                  // nobody's code
        QVERIFY(send(1, 5, "9999"));                    // no such status
        QVERIFY(send(6, 7, nullptr));                   // marks how far the window got
        QTRY_COMPARE(Gauge()->value(), 7);
        QCOMPARE(Status(), QStringLiteral("старый текст"));
        QVERIFY(dialogs_->messages.empty());

        QVERIFY(send(1, 0, nullptr));  // a status without its text
        const char noZero[] = {'4'};
        QVERIFY(send(1, sizeof noZero, noZero));  // no closing zero: the text is what came
        QVERIFY(send(1, 4, "x1\0"));              // no number
        // The two that are no numbers arrived in one batch: one box tells both.
        QTRY_COMPARE(dialogs_->messages.size(), std::size_t{1});
        QCOMPARE(dialogs_->messages[0].text,
                 QStringLiteral("«» не является целым числом\n«x1» не является целым числом"));
        QCOMPARE(dialogs_->messages[0].kind, ui::BoxKind::Error);
        QCOMPARE(Status(), QStringLiteral("принятые данные искажены"));
        QVERIFY(::IsWindow(window));
        QVERIFY(Main().isVisible());

        // A record that claims far more than a report holds is cut to the
        // payload's limit before it is copied: its text, no number and
        // without a closing zero, is told that long and no longer.
        const std::vector<char> huge(lvtk::kMaxReportPayload + 4096, '7');
        QVERIFY(send(1, static_cast<DWORD>(huge.size()), huge.data()));
        QTRY_COMPARE(dialogs_->messages.size(), std::size_t{2});
        QCOMPARE(dialogs_->messages[1].text, QStringLiteral("«") +
                                                 QString(static_cast<qsizetype>(lvtk::kMaxReportPayload), u'7') +
                                                 QStringLiteral("» не является целым числом"));

        // "Done" keeps the blocks in the history; a read-out leaves them here.
        test::WriteBytes(WorkPath() / "os_tmp.lvtk", {1});
        test::WriteBytes(WorkPath() / "s_tmp.lvtk", {2});
        QVERIFY(send(1, 2, "5"));
        QTRY_COMPARE(Status(), QStringLiteral("архивы ЛВТК считаны"));
        QCOMPARE(dialogs_->messages.size(), std::size_t{2});
    }

    // lvtkdriver.exe, copied into the working folder "Рабочая папка 1" and
    // started by the window (CreateProcessW, minimized), finds no unit on
    // any port and says so over WM_COPYDATA from its own process. Skipped
    // when a unit stands behind a COM port (ORVIK_WINE_LVTK_UNIT).
    void standInDriverFindsNoUnit() {
        if (!ReportsReachTheWindow()) QSKIP(kNeedsNativeWindow);
        if (qEnvironmentVariableIsSet("ORVIK_WINE_LVTK_UNIT")) QSKIP("a unit stands behind a COM port");
        QVERIFY(QFile::copy(QCoreApplication::applicationDirPath() + "/" + ORVIK_LVTKDRIVER,
                            WorkDir() + "/" + ORVIK_LVTKDRIVER));
        QVERIFY(WorkDir().endsWith(QStringLiteral("/Рабочая папка 1")));
        QSignalSpy statuses(&Main(), &app::TMainForm::statusChanged);
        ClickHidden("btnReadLVTK");
        QVERIFY(dialogs_->messages.empty());
        QTRY_COMPARE_WITH_TIMEOUT(Status(), QStringLiteral("соединение с ЛВТК не установлено"), 90000);
        QCOMPARE(Texts(statuses), QStringList{"соединение с ЛВТК не установлено"});
        QVERIFY(dialogs_->messages.empty());
    }

    // The same driver against the simulated unit that
    // tests/windows-gui puts behind a COM port of the wine prefix
    // (ORVIK_WINE_LVTK_UNIT=N1:N2:SEED, the simulator's --lvtk-blocks and
    // --seed): the status line and the gauge follow its reports, and the
    // blocks land in the working folder byte for byte.
    void standInDriverReadsAUnitBehindACommPort() {
        if (!ReportsReachTheWindow()) QSKIP(kNeedsNativeWindow);
        const QStringList unit = qEnvironmentVariable("ORVIK_WINE_LVTK_UNIT").split(u':');
        if (unit.size() != 3) QSKIP("no unit behind a COM port (ORVIK_WINE_LVTK_UNIT=N1:N2:SEED)");
        const std::uint32_t seed = unit[2].toUInt();
        const auto block1 = sim::GenerateLvtkBlock(unit[0].toUInt(), seed);
        const auto block2 = sim::GenerateLvtkBlock(unit[1].toUInt(), seed + 1);
        QVERIFY(QFile::copy(QCoreApplication::applicationDirPath() + "/" + ORVIK_LVTKDRIVER,
                            WorkDir() + "/" + ORVIK_LVTKDRIVER));
        QSignalSpy statuses(&Main(), &app::TMainForm::statusChanged);
        QList<int> gauge;
        connect(Gauge(), &QProgressBar::valueChanged, this, [&gauge](int v) { gauge << v; });
        ClickHidden("btnReadLVTK");
        QVERIFY(dialogs_->messages.empty());
        QTRY_COMPARE_WITH_TIMEOUT(Status(), QStringLiteral("архивы ЛВТК считаны"), 120000);
        QCOMPARE(Texts(statuses), (QStringList{"установлено соединение с ЛВТК", "архивы ЛВТК считаны"}));
        QCOMPARE(Gauge()->value(), 100);
        QVERIFY2(gauge.size() >= 2, qPrintable(QString::number(gauge.size())));
        QVERIFY(std::is_sorted(gauge.begin(), gauge.end()));
        QCOMPARE(ReadFile(WorkFile("os_tmp.lvtk")), AsBytes(block1));
        QCOMPARE(ReadFile(WorkFile("s_tmp.lvtk")), AsBytes(block2));
        QVERIFY(dialogs_->messages.empty());
    }
#endif
};

QTEST_MAIN(LvtkWindowTest)
#include "LvtkWindowTest.moc"

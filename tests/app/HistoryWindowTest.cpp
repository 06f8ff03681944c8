// The download history in the program: downloads from the simulator kept
// once, the history window with its filter, "открыть" (the summary window on
// a copy) and "удалить", damaged entries, and a history that cannot be
// written, on the offscreen platform.

#include <QSettings>
#include <QAccessible>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <map>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

#include "AppTestBase.h"
#include "app/HistoryKeeping.h"
#include "history/History.h"
#include "sim/Simulator.h"
#include "support/Bytes.h"
#include "support/Process.h"
#include "views/HistoryForm.h"
#include "views/ReceptForm.h"
#include "ui/Guard.h"
#include "ui/ProgramLog.h"

using namespace orvik;

namespace {

namespace fs = std::filesystem;
using test::Click;
using test::ModalScript;

// Some helpers serve only the downloads, which a Windows build skips.
[[maybe_unused]] QByteArray ReadFile(const QString& path) {
    QFile f(path);
    // A file that can't be opened reads as empty, just like an empty file. Two missing files would
    // therefore compare equal, so a test that compares saved files also has to check that there is
    // something in them.
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

// The length is passed along, so zero bytes inside an archive don't cut it short, and the result
// is a copy that no longer depends on the vector. That allows a temporary, such as what ReadBytes
// returns, to be passed straight in.
[[maybe_unused]] QByteArray AsBytes(const std::vector<std::uint8_t>& v) {
    return QByteArray(reinterpret_cast<const char*>(v.data()), static_cast<qsizetype>(v.size()));
}

// Every cell of a summary grid, the header row first.
QStringList GridTexts(QDialog* recept) {
    auto* grid = recept->findChild<QTableWidget*>(QStringLiteral("HeadingTable"));
    QStringList texts;
    // Without a grid the list is empty, so a caller's check of the size or of the texts fails
    // instead of the helper crashing on a null pointer.
    if (grid == nullptr) return texts;
    for (int c = 0; c < grid->columnCount(); ++c) texts << grid->horizontalHeaderItem(c)->text();
    // A cell without an item adds an empty text, not nothing. The list thus has columns × (rows +
    // 1) texts: 9 columns and 4 recordings give 9 * 5 = 45, and a text's place in the list tells
    // its row and column.
    for (int r = 0; r < grid->rowCount(); ++r)
        for (int c = 0; c < grid->columnCount(); ++c)
            texts << (grid->item(r, c) ? grid->item(r, c)->text() : QString());
    return texts;
}

// Clicks a button once the script's step has returned: a window it opens
// runs a loop of its own, in which the script's next step must run.
void Later(QDialog* w, const char* name) {
    // The window is the timer's context, so the click is dropped if the window is destroyed first.
    // Only the pointer `name` is captured, not the text, so it has to outlive this call; a string
    // literal does.
    QTimer::singleShot(0, w, [w, name] { Click(w, name); });
}

// `row` counts from 1, like the recording numbers in the summary's questions, while the grid
// counts from 0: row 2 selects grid row 1. The QVERIFY leaves this helper only; the test that
// called it goes on, marked as failed.
[[maybe_unused]] void SelectRow(QDialog* recept, int row) {
    auto* grid = recept->findChild<QTableWidget*>(QStringLiteral("HeadingTable"));
    QVERIFY(grid != nullptr);
    grid->setCurrentCell(row - 1, 0);
}

// The seed is what sets two archives apart, so a test that needs several entries gives each its
// own seed. The speed index is the one Meter() sets on the simulator and Keep() writes into the
// entry's origin.
sim::ArchivePlan Plan(std::uint32_t seed, int recordings = 4) {
    sim::ArchivePlan plan;
    plan.layout = 2;
    plan.speedIndex = 1;
    plan.recordings = recordings;
    plan.valuesPerRecording = 500;
    plan.seed = seed;
    return plan;
}

}  // namespace

// Each test drives the program's own windows. Answers and file names are queued in dialogs_ before
// the click that will ask for them, and the steps of a ModalScript run inside the named window
// while the click() that opened it has not yet returned. What a step reads is therefore often put
// into locals and compared afterwards, once the windows are closed.
class HistoryWindowTest : public test::AppTestBase {
    Q_OBJECT

    fs::path History() const { return ui::PathOf(HistoryFolder()); }
    fs::path WorkPath() const { return ui::PathOf(work_.path()); }
    views::THistoryForm& HistoryForm() { return app_->HistoryForm(); }
    QTableView* Table(QDialog* w) { return w->findChild<QTableView*>(QStringLiteral("HistoryTable")); }
    // The summary window and the history window both name their status label PanelMsgText, so this
    // serves either of them. The label isn't checked for null: the window passed must have one.
    QString StatusOf(QDialog* w) { return w->findChild<QLabel*>(QStringLiteral("PanelMsgText"))->text(); }

    // The meter on port 3 at 9600 baud with a generated archive.
#ifndef _WIN32
    std::unique_ptr<sim::Simulator> Meter(const std::vector<std::uint8_t>& archive) {
        // The caller holds the simulator for as long as downloads are to reach it. As the port is
        // always 3, a test that wants another archive on it lets go of the first simulator before
        // making the second.
        sim::Config cfg;
        cfg.speedIndex = 1;
        cfg.archive = archive;
        return std::make_unique<sim::Simulator>(WorkPath(), 3, cfg);
    }
#endif
    // "считать архив"; the summary window runs `inSummary` and closes with
    // "Нет для всех".
    void Download(const std::function<void(QDialog*)>& inSummary = {}) {
        // Queued before the click because the question comes while the summary is closing, which
        // is still inside click() below. Without an answer waiting, the close question would have
        // nothing to take.
        dialogs_->answers.push_back(ui::Answer::NoToAll);
        ModalScript script({{"ReceptForm", [&](QDialog* w) {
                                 if (inSummary) inSummary(w);
                                 w->close();
                             }}});
        // Returns only after the summary has closed, so `inSummary` may capture the caller's
        // locals by reference, and what it stored there is ready as soon as Download() returns.
        Child<QToolButton>("btnRead")->click();
        // Fails when the summary never came up. Without this check a download that opened no
        // window would pass unnoticed, as the assertions inside the step would simply not have
        // run.
        QVERIFY(script.Finished());
    }
    // A kept archive, as a download would have kept it.
    void Keep(const std::vector<std::uint8_t>& archive, int second) {
        // The archive goes through a file because KeepMeterArchive takes a path. The file is
        // removed afterwards, so that the next call starts from a fresh one and nothing is left in
        // the work folder.
        const fs::path source = WorkPath() / "source.dat";
        test::WriteBytes(source, archive);
        history::Origin o;
        o.port = 5;
        o.speedIndex = 1;
        // The entry is named after this moment: second 3 gives "2026-12-01_10-00-03". The history
        // window lists the newest first, so the entry with the highest second is row 0, and the
        // tests choose rows by that. Each call within a test uses a different second.
        o.time = history::Moment{2026, 12, 1, 10, 0, second};
        history::KeepMeterArchive(History(), source, o);
        fs::remove(source);
    }
    // A kept meter archive is two files, its .dat and its .info, so a history of one entry counts
    // 2. The folder has to exist: the iterator throws when it doesn't.
    std::size_t FileCount() const {
        std::size_t n = 0;
        for (const auto& e : fs::directory_iterator(History())) n += e.is_directory() ? 0 : 1;  // claims apart
        return n;
    }

private slots:
    void initTestCase() { InitTestCase(); }
    void cleanupTestCase() { CleanupTestCase(); }
    // Qt Test runs init() and cleanup() around each test function and, where there is a _data
    // function, around each of its rows, so the rows don't share what init() sets up.
    void init() { Init(); }
    void cleanup() { Cleanup(); }

    // Where the program keeps the history, when nothing names it: the same
    // folder that orvik-export finds.
    void theFolderIsTheProgramsDataFolder() {
        // The running program was built while ORVIK_HISTORY_DIR named the test's folder. The
        // variable is taken away only after this, so that the lookup below has to find the default
        // place.
        QCOMPARE(app_->state().history.folder, History());
        QVERIFY(app_->state().history.keeping);
        qunsetenv("ORVIK_HISTORY_DIR");
#ifndef _WIN32  // Windows has its own data folder (%APPDATA%), named by no variable of ours
        const QByteArray oldXdg = qgetenv("XDG_DATA_HOME");
        // A Cyrillic folder name, so the comparisons below also cover a path that isn't plain
        // ASCII.
        qputenv("XDG_DATA_HOME", (home_.path() + QStringLiteral("/данные")).toUtf8());
#endif
        const ui::HistoryPlace place = ui::FindHistoryPlace();
        // Named with the system's separators.
        QCOMPARE(ui::NameOf(place.folder),
                 QDir::toNativeSeparators(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
                                          QStringLiteral("/history")));
        // The core library's own answer must be the same folder. It is asked here, while
        // XDG_DATA_HOME still points to the test's folder; after the variable is put back the two
        // would be looked up under different conditions.
        QCOMPARE(place.folder, history::DefaultFolder());
#ifndef _WIN32
        QCOMPARE(ui::NameOf(place.folder), home_.path() + QStringLiteral("/данные/OrvikPortativUSB/history"));
        // A null array means the variable was not set at all, so it is removed again and not left
        // behind as an empty one.
        if (oldXdg.isNull()) qunsetenv("XDG_DATA_HOME");
        else qputenv("XDG_DATA_HOME", oldXdg);
#endif
        test::SetFileNameVariable("ORVIK_HISTORY_DIR", HistoryFolder());
    }

    // The setting "history/folder" names a folder for good (a share of
    // several workstations); ORVIK_HISTORY_DIR still comes first.
    void theFolderSetting() {
#ifdef _WIN32
        QSKIP(test::kNeedsSimulator);
#else
        const QString conf = home_.path() + QStringLiteral("/config/orvik/orvik.conf");
        QDir().mkpath(home_.path() + QStringLiteral("/config/orvik"));
        const QString shared = home_.path() + QStringLiteral("/общая папка/журнал");
        {
            // The inner block matters: QSettings may hold a value back until it is destroyed, and
            // the lookups below read the file itself.
            QSettings settings(conf, QSettings::IniFormat);
            settings.setValue(QStringLiteral("history/folder"), shared);
        }
        // Three lookups, each with one source fewer: variable and setting, setting alone, neither.
        // Expected are the variable's folder, the shared one and the default. They are compared
        // only after the variable is back and the file is gone, because a failing QCOMPARE leaves
        // the test at once and would skip the tidying up.
        const ui::HistoryPlace named = ui::FindHistoryPlace();
        qunsetenv("ORVIK_HISTORY_DIR");
        const ui::HistoryPlace chosen = ui::FindHistoryPlace();
        QFile::remove(conf);
        const ui::HistoryPlace fallback = ui::FindHistoryPlace();
        test::SetFileNameVariable("ORVIK_HISTORY_DIR", HistoryFolder());
        QCOMPARE(ui::NameOf(named.folder), HistoryFolder());
        QCOMPARE(ui::NameOf(chosen.folder), shared);
        QCOMPARE(ui::NameOf(fallback.folder),
                 QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/history"));

        // A download goes into the chosen folder.
        QVERIFY(QFile(conf).open(QIODevice::WriteOnly));
        {
            QSettings settings(conf, QSettings::IniFormat);
            settings.setValue(QStringLiteral("history/folder"), shared);
        }
        qunsetenv("ORVIK_HISTORY_DIR");
        // The old program is destroyed before the new one is built; assigning alone would have
        // both alive for a moment. The new one takes its history folder while it is being built,
        // so the variable can be set again and the settings file removed before the download,
        // which still goes to the shared folder.
        app_.reset();
        app_ = std::make_unique<app::Application>(dialogs_.get());
        test::SetFileNameVariable("ORVIK_HISTORY_DIR", HistoryFolder());
        QFile::remove(conf);
        const auto archive = sim::GenerateArchive(Plan(1));
        auto meter = Meter(archive);
        Download();
        QCOMPARE(history::ListEntries(ui::PathOf(shared)).size(), std::size_t{1});
        // The folder named by the variable must stay empty, although the variable is set again by
        // the time of the download: the program keeps to the folder it found at its start.
        QCOMPARE(history::ListEntries(History()).size(), std::size_t{0});
#endif
    }

    // The setting as the window writes it (the file on Linux, the registry
    // on Windows) is the folder of the window and of orvik-export alike:
    // the command keeps into it and lists it, and says so.
    void theSettingIsTheToolsFolderToo() {
        const QString shared = home_.path() + QStringLiteral("/общая папка/журнал отдела");
        ui::SaveHistorySettings(shared, true);
        // A failing check returns from the test at once, so the setting is put back by a
        // destructor, which runs on every way out. It saves no folder and leaves keeping switched
        // on. On Windows the setting lives in the registry and would otherwise reach the tests
        // after this one.
        struct Restore {
            ~Restore() { ui::SaveHistorySettings(std::nullopt, true); }
        } restore;
        qunsetenv("ORVIK_HISTORY_DIR");
        const ui::HistoryPlace place = ui::FindHistoryPlace();
        // The same question put to the core library instead of the ui layer. Both are asked while
        // the variable is unset, and it is set again before the first comparison can end the test.
        const history::FolderChoice core = history::ChooseFolder();
        test::SetFileNameVariable("ORVIK_HISTORY_DIR", HistoryFolder());
        QCOMPARE(ui::NameOf(place.folder), QDir::toNativeSeparators(shared));
        QVERIFY(place.source == history::FolderSource::Setting);
        QCOMPARE(core.folder, place.folder);

        const fs::path archive = ui::PathOf(work_.path() + QStringLiteral("/с объекта.dat"));
        test::WriteBytes(archive, sim::GenerateArchive(Plan(8)));
        // This process has the variable set again, so the command is given an empty one. An empty
        // value must count as none: the check of the listing below expects the folder to come from
        // the setting.
        const std::map<std::string, std::string> env{{"ORVIK_HISTORY_DIR", ""}};
        // The archive is named relative to the work folder, and its name has a space and Cyrillic
        // letters, so the command line has to carry both. The speed index is the one the archive
        // was generated with.
        const test::RunResult added = test::RunProgram(
            {ORVIK_EXPORT_EXE, "history", "add", "с объекта.dat", "--speed-index", "1"}, WorkPath(), env);
        QVERIFY2(added.exitCode == 0, added.err.c_str());
        const test::RunResult listed = test::RunProgram({ORVIK_EXPORT_EXE, "history"}, WorkPath(), env);
        QVERIFY2(listed.exitCode == 0, listed.err.c_str());
        // The folder and where it came from are told on standard error, the list itself on
        // standard output, so a script can read the list without the remark.
        const QString said = QString::fromUtf8(listed.err.c_str());
        QVERIFY2(said.contains(QStringLiteral("папка журнала считываний ") + QDir::toNativeSeparators(shared) +
                               QStringLiteral(" (настройка history/folder)")),
                 qPrintable(said));
        // One line for each entry and no heading: a single newline means a single entry.
        QCOMPARE(std::count(listed.out.begin(), listed.out.end(), '\n'), 1);
        QVERIFY2(
            QString::fromUtf8(listed.out.c_str()).contains(QStringLiteral("\tok\t") + QDir::toNativeSeparators(shared)),
            listed.out.c_str());
        const auto kept = history::ListEntries(place.folder);
        // Checked before kept[0] is used, since a failure here returns from the test.
        QCOMPARE(kept.size(), std::size_t{1});
        // ReadEntry gives the entry's blocks in order. A meter's archive has one, at index 0; an
        // ЛВТК entry has two.
        QCOMPARE(AsBytes(history::ReadEntry(kept[0])[0]), AsBytes(test::ReadBytes(archive)));
        QCOMPARE(history::ListEntries(History()).size(), std::size_t{0});
    }

    void theSwitches_data() {
        QTest::addColumn<QByteArray>("env");
        QTest::addColumn<bool>("setting");
        QTest::addColumn<bool>("keeping");
        QTest::newRow("on") << QByteArray() << true << true;
        // Either switch alone turns the history off: here the setting says on and the variable
        // wins. An empty `env` in the other rows means that the variable isn't set, not that it is
        // set to nothing.
        QTest::newRow("ORVIK_HISTORY=off") << QByteArray("off") << true << false;
        QTest::newRow("setting off") << QByteArray() << false << false;
    }
    void theSwitches() {
#ifdef _WIN32
        QSKIP(test::kNeedsSimulator);
#else
        QFETCH(QByteArray, env);
        QFETCH(bool, setting);
        QFETCH(bool, keeping);
        // The settings file where the README says it is.
        const QString conf = home_.path() + QStringLiteral("/config/orvik/orvik.conf");
        QDir().mkpath(home_.path() + QStringLiteral("/config/orvik"));
        {
            // The file is closed at the end of this block, which writes it out before the new
            // program reads it.
            QFile f(conf);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(setting ? "[history]\nenabled=true\n" : "[history]\nenabled=false\n");
        }
        // The variable and the settings file exist only while the program is being built. The
        // download further down happens with both gone, so its result shows that the choice made
        // at the start lasts.
        if (!env.isEmpty()) qputenv("ORVIK_HISTORY", env);
        app_.reset();
        app_ = std::make_unique<app::Application>(dialogs_.get());
        QFile::remove(conf);
        qunsetenv("ORVIK_HISTORY");
        QCOMPARE(app_->state().history.keeping, keeping);

        const auto archive = sim::GenerateArchive(Plan(1));
        auto meter = Meter(archive);
        Download();
        // With the history off a download still succeeds, leaves no entry and raises no message
        // box: being switched off is not an error.
        QCOMPARE(history::ListEntries(History()).size(), keeping ? std::size_t{1} : std::size_t{0});
        QVERIFY(dialogs_->messages.empty());
        // The history window opens even when nothing is being kept, and its status line says that
        // the history is off, so an empty list isn't taken for lost entries.
        if (!keeping) {
            ModalScript script({{"HistoryForm", [&](QDialog* w) {
                                     QVERIFY(StatusOf(w).startsWith(QStringLiteral("журнал считываний отключен")));
                                     w->close();
                                 }}});
            Child<QToolButton>("btnHistory")->click();
            QVERIFY(script.Finished());
        }
#endif
    }

    // A download keeps one entry; the same archive downloaded again adds
    // none, another one adds its own.
    void aDownloadIsKeptOnce() {
#ifdef _WIN32
        QSKIP(test::kNeedsSimulator);
#else
        const auto archive = sim::GenerateArchive(Plan(7));
        auto meter = Meter(archive);
        // Set up before the first download, so it records what the main window says during both;
        // neither may mention the history when keeping goes well.
        QSignalSpy statuses(&Main(), &app::TMainForm::statusChanged);
        bool keptBeforeTheSummary = false;
        // This runs while the summary is open, so the flag is true only if the entry was already
        // written when the window came up. It is checked after the window has closed.
        Download([&](QDialog*) { keptBeforeTheSummary = history::ListEntries(History()).size() == 1; });
        QVERIFY(keptBeforeTheSummary);
        Download();
        auto entries = history::ListEntries(History());
        QCOMPARE(entries.size(), std::size_t{1});
        // Two files, .dat and .info: the second download added no entry and left no stray file
        // behind.
        QCOMPARE(FileCount(), std::size_t{2});
        const history::Entry& e = entries[0];
        QCOMPARE(e.problem, std::string());
        QCOMPARE(e.origin.instrument, history::Instrument::Meter);
        // The port and the speed come from how Meter() set up the simulator, and the 4 recordings
        // from Plan()'s default, so the entry must have recorded the real download and not some
        // preset values.
        QCOMPARE(e.origin.port, 3);
        QCOMPARE(e.origin.speedIndex, 1);
        QCOMPARE(e.origin.wide, false);
        QCOMPARE(e.recordings, 4);
        QCOMPARE(AsBytes(history::ReadEntry(e)[0]), AsBytes(archive));
        for (const auto& args : statuses) QVERIFY(!args.at(0).toString().contains(QStringLiteral("журнал")));
        QVERIFY(dialogs_->messages.empty());
        QVERIFY(!QFile::exists(WorkFile("bigtmp.dat")));

        // The first simulator is let go before another takes the same port 3.
        meter.reset();
        auto other = Meter(sim::GenerateArchive(Plan(8)));
        Download();
        QCOMPARE(history::ListEntries(History()).size(), std::size_t{2});
#endif
    }

    void theLvtkBlocksAreKept() {
#ifdef _WIN32
        QSKIP(test::kNeedsSimulator);
#else
        sim::Config cfg;
        cfg.device = sim::Device::Lvtk;
        cfg.speedIndex = 3;
        cfg.block1 = sim::GenerateLvtkBlock(300, 1);
        cfg.block2 = sim::GenerateLvtkBlock(40, 2);
        sim::Simulator unit(WorkPath(), 2, cfg);
        // Reading an ЛВТК opens no summary window: the result is told in the main window's status
        // line. So there is no ModalScript here, and no close question to answer.
        Child<QToolButton>("btnRead")->click();
        QCOMPARE(Child<QLabel>("PanelMsgText")->text(), QStringLiteral("созданы файлы архивов ЛВТК"));
        // The same two blocks are read again, which must not add a second entry.
        Child<QToolButton>("btnRead")->click();
        const auto entries = history::ListEntries(History());
        QCOMPARE(entries.size(), std::size_t{1});
        QCOMPARE(entries[0].origin.instrument, history::Instrument::Lvtk);
        QCOMPARE(entries[0].origin.port, 2);
        const auto blocks = history::ReadEntry(entries[0]);
        QCOMPARE(AsBytes(blocks[0]), AsBytes(cfg.block1));
        QCOMPARE(AsBytes(blocks[1]), AsBytes(cfg.block2));
        // "открыть" tells where the two blocks are.
        ModalScript script({{"HistoryForm", [&](QDialog* w) {
                                 QCOMPARE(Table(w)->model()->rowCount(), 1);
                                 // The columns used in these tests are 0 the time, 1 the
                                 // instrument, 2 the port, 3 the size in bytes, 4 the number of
                                 // recordings and 6 the state.
                                 QCOMPARE(Table(w)->model()->index(0, 1).data().toString(), QStringLiteral("ЛВТК"));
                                 // A direct click, not Later(): for an ЛВТК entry only a message
                                 // is shown, which dialogs_ records without opening a window, so
                                 // the click returns and the step can close the history window
                                 // itself.
                                 Click(w, "btnOpen");
                                 w->close();
                             }}});
        Child<QToolButton>("btnHistory")->click();
        QVERIFY(script.Finished());
        QCOMPARE(dialogs_->messages.size(), std::size_t{1});
        // The text must name the file of the second block; files[0] is the first one.
        QVERIFY(dialogs_->messages[0].text.contains(ui::NameOf(entries[0].files[1])));
#endif
    }

    // Download, close with "Нет для всех", then open the archive from the
    // history: the same grid, and row 2 saved gives the same bytes as saved
    // from the download. The entry itself stays as it was.
    void openShowsTheSameGridAndSavesTheSameBytes() {
#ifdef _WIN32
        QSKIP(test::kNeedsSimulator);
#else
        const auto archive = sim::GenerateArchive(Plan(11, 5));
        auto meter = Meter(archive);
        const QString fromDownload = work_.path() + QStringLiteral("/из считывания №2.orv");
        const QString fromHistory = work_.path() + QStringLiteral("/из журнала №2.orv");
        QStringList gridOfDownload;
        Download([&](QDialog* w) {
            // The grid is read before anything is saved, so that it is in the same state as the
            // grid read from the history further down.
            gridOfDownload = GridTexts(w);
            SelectRow(w, 2);
            // The file name has to be queued before the click, which asks for it straight away.
            dialogs_->files.push_back(fromDownload);
            Click(w, "btnSave");
        });
        QVERIFY(QFile::exists(fromDownload));
        const auto entry = history::ListEntries(History()).at(0);
        // The entry's two files are read before the history window opens it, to be compared byte
        // for byte at the end. The summary is meant to work on a copy, so neither opening nor
        // saving may alter them.
        const QByteArray entryBytes = ReadFile(ui::NameOf(entry.files[0]));
        const QByteArray infoBytes = ReadFile(ui::NameOf(entry.info));

        QStringList gridOfHistory;
        QString historyTitle;
        int rows = 0;
        // The archive was downloaded at speed index 1. Another value here makes the grids differ
        // if the summary took the speed from the link instead of the entry. The check near the end
        // wants 3 still there: opening an old archive must not change the link.
        app_->state().link.SpeedIndex = 3;  // what a later probe may have left
        dialogs_->answers.push_back(ui::Answer::NoToAll);
        // The history window appears twice because it stays open beneath the summary. The first
        // step only schedules the click and returns, the second works in the summary, and the
        // third closes the history window once the summary is gone.
        ModalScript script({
            {"HistoryForm",
             [&](QDialog* w) {
                 historyTitle = w->windowTitle();
                 rows = Table(w)->model()->rowCount();
                 Later(w, "btnOpen");
             }},
            {"ReceptForm",
             [&](QDialog* w) {
                 gridOfHistory = GridTexts(w);
                 SelectRow(w, 2);
                 dialogs_->files.push_back(fromHistory);
                 Click(w, "btnSave");
                 w->close();
             }},
            {"HistoryForm", [](QDialog* w) { w->close(); }},
        });
        Child<QToolButton>("btnHistory")->click();
        QVERIFY(script.Finished());
        QCOMPARE(historyTitle, QStringLiteral("Журнал считываний"));
        QCOMPARE(rows, 1);
        QCOMPARE(gridOfHistory, gridOfDownload);
        // 9 columns by the heading and 5 recordings, 54 texts. This also rules out two empty
        // lists, which would have passed the comparison above.
        QCOMPARE(gridOfHistory.size(), 9 * 6);
        QCOMPARE(ReadFile(fromHistory), ReadFile(fromDownload));
        // ReadFile gives an empty array for a missing file, so without this check two saves that
        // both failed would count as equal.
        QVERIFY(!ReadFile(fromHistory).isEmpty());
        // The close questions ran: "Нет для всех" answered the first.
        QCOMPARE(dialogs_->questions.back(), QStringLiteral("Файл №1 не был сохранен. Сохранить?"));
        QCOMPARE(ReadFile(ui::NameOf(entry.files[0])), entryBytes);
        QCOMPARE(ReadFile(ui::NameOf(entry.info)), infoBytes);
        QCOMPARE(FileCount(), std::size_t{2});
        // The working copies made for the summary must be gone once it has closed, after a
        // download and after opening from the history alike.
        QVERIFY(!QFile::exists(WorkFile("bigtmp.dat")));
        QVERIFY(!QFile::exists(WorkFile("smalltmp.dat")));
        QCOMPARE(app_->state().link.SpeedIndex, 3);
        QVERIFY(dialogs_->messages.empty());
#endif
    }

    // Answered No, the entry stays; answered Yes, it goes with both its files. The same button is
    // pressed twice on the same selection, so the answer is the only thing that differs.
    void deleteAsksFirst() {
        Keep(sim::GenerateArchive(Plan(1)), 1);
        Keep(sim::GenerateArchive(Plan(2)), 2);
        std::vector<int> rowsSeen;
        dialogs_->answers = {ui::Answer::No, ui::Answer::Yes};
        ModalScript script({{"HistoryForm", [&](QDialog* w) {
                                 QTableView* table = Table(w);
                                 // Rows run from the newest down, so of the entries at seconds 1
                                 // and 2, row 1 is the one at second 1. The question and the entry
                                 // left over are checked against that.
                                 table->setCurrentIndex(table->model()->index(1, 0));  // the older
                                 Click(w, "btnDelete");
                                 rowsSeen.push_back(table->model()->rowCount());
                                 Click(w, "btnDelete");
                                 rowsSeen.push_back(table->model()->rowCount());
                                 QCOMPARE(StatusOf(w), QStringLiteral("считываний: 1"));
                                 w->close();
                             }}});
        Child<QToolButton>("btnHistory")->click();
        QVERIFY(script.Finished());
        // Two rows after No, one after Yes.
        QCOMPARE(rowsSeen, (std::vector<int>{2, 1}));
        QCOMPARE(dialogs_->questions.size(), std::size_t{2});
        QCOMPARE(dialogs_->questions[0], QStringLiteral("Удалить из журнала архив, считанный 2026-12-01 10:00:01?"));
        const auto left = history::ListEntries(History());
        QCOMPARE(left.size(), std::size_t{1});
        QCOMPARE(left[0].name, std::string("2026-12-01_10-00-02"));
        // The .dat and .info of the entry that is left: nothing of the deleted one remains.
        QCOMPARE(FileCount(), std::size_t{2});
    }

    // A truncated entry is told in its row when the window opens; one whose
    // bytes changed when it is opened; the others open as before.
    void damagedEntriesAreToldAndTheOthersOpen() {
        Keep(sim::GenerateArchive(Plan(1)), 1);
        Keep(sim::GenerateArchive(Plan(2)), 2);
        Keep(sim::GenerateArchive(Plan(3)), 3);
        // A changed length shows without reading the contents, so this entry is already marked
        // when the window opens. The one below keeps its length and has a single bit flipped,
        // which only shows when its contents are read on opening. Hence "повреждено: 1" at the
        // start, although two are damaged.
        fs::resize_file(History() / "2026-12-01_10-00-03.dat", 1000);
        {
            auto bytes = test::ReadBytes(History() / "2026-12-01_10-00-02.dat");
            bytes[500] ^= 0x01;
            test::WriteBytes(History() / "2026-12-01_10-00-02.dat", bytes);
        }
        QString statusAtStart, stateOfTruncated, stateOfChanged;
        QStringList grid;
        ModalScript script({
            {"HistoryForm",
             [&](QDialog* w) {
                 QTableView* table = Table(w);
                 // Read before anything is opened, as opening the changed entry marks its row too.
                 statusAtStart = StatusOf(w);
                 stateOfTruncated = table->model()->index(0, 6).data().toString();
                 table->setCurrentIndex(table->model()->index(1, 0));
                 // Opening a damaged entry ends in an error box recorded by dialogs_, with no
                 // summary window, so a direct click returns. Only the whole entry, further down,
                 // needs Later().
                 Click(w, "btnOpen");  // the changed one: an error box
                 stateOfChanged = table->model()->index(1, 6).data().toString();
                 table->setCurrentIndex(table->model()->index(0, 0));
                 Click(w, "btnOpen");  // the truncated one: an error box
                 // Row 2 is the oldest, the entry at second 1, which was left untouched.
                 table->setCurrentIndex(table->model()->index(2, 0));
                 Later(w, "btnOpen");  // the whole one
             }},
            {"ReceptForm",
             [&](QDialog* w) {
                 grid = GridTexts(w);
                 w->close();
             }},
            {"HistoryForm", [](QDialog* w) { w->close(); }},
        });
        Child<QToolButton>("btnHistory")->click();
        QVERIFY(script.Finished());
        QCOMPARE(statusAtStart, QStringLiteral("считываний: 3, повреждено: 1"));
        QVERIFY2(stateOfTruncated.startsWith(QStringLiteral("повреждена: файл 2026-12-01_10-00-03.dat: 1000 байт")),
                 qPrintable(stateOfTruncated));
        QCOMPARE(stateOfChanged, QStringLiteral("повреждена: содержимое файлов изменилось"));
        // One box for each damaged entry, in the order they were opened: the changed one first,
        // then the truncated one. The whole entry adds none.
        QCOMPARE(dialogs_->messages.size(), std::size_t{2});
        QCOMPARE(dialogs_->messages[0].kind, ui::BoxKind::Error);
        QCOMPARE(dialogs_->messages[0].text,
                 QStringLiteral("Запись журнала 2026-12-01_10-00-02 повреждена: содержимое файлов изменилось"));
        QVERIFY(dialogs_->messages[1].text.startsWith(QStringLiteral("Запись журнала 2026-12-01_10-00-03 повреждена")));
        // The heading and 4 recordings in 9 columns: the whole entry opens completely after two
        // failures in the same window.
        QCOMPARE(grid.size(), 9 * 5);
        QVERIFY(!QFile::exists(WorkFile("bigtmp.dat")));
    }

    // A history folder that cannot be read is told in the status line, not
    // shown as an empty history; a data file without its .info and a FIFO
    // named as an entry are listed as damaged and the window stays usable.
    void aFolderThatCannotBeReadIsTold() {
#ifdef _WIN32
        QSKIP(test::kNeedsSimulator);
#else
        const fs::path loop = ui::PathOf(home_.path()) / "петля";
        // A link that points to itself. Any path through it fails with the system's error for too
        // many symbolic links, which differs from a folder that merely isn't there yet and would
        // rightly count as an empty history.
        fs::create_symlink("петля", loop);
        test::SetFileNameVariable("ORVIK_HISTORY_DIR", ui::NameOf(loop / "журнал"));
        // The program is rebuilt while the variable names the unreadable folder and keeps that
        // choice, so the variable can be set back straight away for what follows.
        app_.reset();
        app_ = std::make_unique<app::Application>(dialogs_.get());
        test::SetFileNameVariable("ORVIK_HISTORY_DIR", HistoryFolder());
        QString unreadable;
        {
            ModalScript script({{"HistoryForm", [&](QDialog* w) {
                                     unreadable = StatusOf(w);
                                     w->close();
                                 }}});
            Child<QToolButton>("btnHistory")->click();
            QVERIFY(script.Finished());
        }
        fs::remove(loop);
        QVERIFY2(unreadable.startsWith(QStringLiteral("журнал считываний не читается: ")), qPrintable(unreadable));
        // The reason must be the system's own for the loop of links, so the operator learns why
        // the folder can't be read and not merely that it can't.
        QVERIFY2(unreadable.contains(QStringLiteral("символических ссылок")), qPrintable(unreadable));

        app_.reset();
        app_ = std::make_unique<app::Application>(dialogs_.get());
        // This keep also creates the history folder, so it has to come before the files written
        // into it by hand below.
        Keep(sim::GenerateArchive(Plan(1)), 1);
        // Left behind an hour ago by a keep cut short; and a readable
        // archive whose .info is lost.
        const auto anHourAgo = fs::file_time_type::clock::now() - std::chrono::hours(1);
        test::WriteBytes(History() / "2026-12-01_10-00-05.dat", {1, 2, 3});
        // The age decides how a .dat without its .info is listed: an hour old, it is a damaged
        // entry; written just now, as at second 7 below, it counts as still being written.
        fs::last_write_time(History() / "2026-12-01_10-00-05.dat", anHourAgo);
        Keep(sim::GenerateArchive(Plan(2)), 4);
        fs::remove(History() / "2026-12-01_10-00-04.info");
        // Set back in time for the same reason; otherwise this archive, only just kept, would be
        // taken for one still being written.
        fs::last_write_time(History() / "2026-12-01_10-00-04.dat", anHourAgo);
        // Opening a FIFO for reading normally waits until somebody writes to it. If the list
        // simply opened whatever ends in .info, the window would hang here.
        QCOMPARE(::mkfifo((History() / "2026-12-01_10-00-06.info").c_str(), 0600), 0);
        // A keep under way on another workstation: written just now.
        test::WriteBytes(History() / "2026-12-01_10-00-07.dat", {1, 2, 3});
        QString status;
        int rows = 0;
        QStringList rowOfWriting, rowOfLost;
        QVariant colourOfWriting, colourOfLost;
        {
            ModalScript script({{"HistoryForm", [&](QDialog* w) {
                                     status = StatusOf(w);
                                     const QAbstractItemModel* m = Table(w)->model();
                                     rows = m->rowCount();
                                     for (int c = 0; c < m->columnCount(); ++c) {
                                         rowOfWriting << m->index(0, c).data().toString();
                                         rowOfLost << m->index(3, c).data().toString();
                                     }
                                     // An invalid colour means the view's ordinary one. An entry
                                     // still being written must not look like a fault, while a
                                     // damaged one is red.
                                     colourOfWriting = m->index(0, 6).data(Qt::ForegroundRole);
                                     colourOfLost = m->index(3, 6).data(Qt::ForegroundRole);
                                     w->close();
                                 }}});
            Child<QToolButton>("btnHistory")->click();
            QVERIFY(script.Finished());
        }
        // Newest first, the rows are the seconds 7, 6, 5, 4 and 1. Damaged are the FIFO at 6, the
        // leftover at 5 and the archive without its .info at 4; 7 is being written and 1 is whole.
        // That makes 5 entries, 3 damaged and 1 being written, and explains why rows 0 and 3 are
        // read above.
        QCOMPARE(status, QStringLiteral("считываний: 5, повреждено: 3, записывается: 1"));
        QCOMPARE(rows, 5);
        QCOMPARE(rowOfWriting.at(0), QStringLiteral("2026-12-01 10:00:07"));
        QCOMPARE(rowOfWriting.at(6), QStringLiteral("записывается"));
        QVERIFY(!colourOfWriting.isValid());
        // The archive without its .info opens again, but shows no port it
        // would have to guess.
        QCOMPARE(rowOfLost.at(0), QStringLiteral("2026-12-01 10:00:04"));
        QCOMPARE(rowOfLost.at(1), QStringLiteral("ОРВИК-01"));
        // The port was recorded only in the lost .info, so its cell stays empty.
        QCOMPARE(rowOfLost.at(2), QString());
        QVERIFY2(rowOfLost.at(6).startsWith(QStringLiteral("повреждена: нет сведений о записи")),
                 qPrintable(rowOfLost.at(6)));
        QCOMPARE(colourOfLost.value<QColor>(), QColor(Qt::red));
#endif
    }

    // A history that cannot be written: the download and the summary window
    // work as ever, and the status line says so once.
    void anUnwritableHistoryNeverFailsTheDownload_data() {
        QTest::addColumn<bool>("regularFile");
        QTest::newRow("a regular file where the folder should be") << true;
        QTest::newRow("a folder without write permission") << false;
    }
    void anUnwritableHistoryNeverFailsTheDownload() {
#ifdef _WIN32
        QSKIP(test::kNeedsSimulator);
#else
        QFETCH(bool, regularFile);
        if (regularFile) {
            // A regular file at this path keeps the folder from being created. In the other case
            // the folder is there and can be listed, but nothing can be added to it.
            test::WriteText(History(), "no folder");
        } else {
            // Permissions don't hold root back, so the download would be kept after all and the
            // checks below would fail for no fault of the program.
            if (::geteuid() == 0) QSKIP("root writes into any folder");
            fs::create_directories(History());
            fs::permissions(History(), fs::perms::owner_read | fs::perms::owner_exec);
        }
        const auto archive = sim::GenerateArchive(Plan(3));
        auto meter = Meter(archive);
        // Set up before the download, because the message is counted over the whole of it.
        QSignalSpy statuses(&Main(), &app::TMainForm::statusChanged);
        QStringList grid;
        QString statusInSummary;
        Download([&](QDialog* w) {
            // The grid is complete although keeping failed, since the summary doesn't depend on
            // the history.
            grid = GridTexts(w);
            statusInSummary = StatusOf(w);
        });
        QCOMPARE(grid.size(), 9 * 5);
        // The summary window itself tells it, with the reason, before
        // anything is lost; closing offers to save the archive first.
        QVERIFY2(statusInSummary.startsWith(QString::fromUtf8(app::kNotKeptText) + QStringLiteral(": ")),
                 qPrintable(statusInSummary));
        QVERIFY2(statusInSummary.contains(HistoryFolder()), qPrintable(statusInSummary));
        QVERIFY(!dialogs_->questions.empty());
        // The question about the whole archive has to come before those about single recordings;
        // here it is the one that meets the "Нет для всех" queued by Download().
        QCOMPARE(dialogs_->questions.front(), views::TReceptForm::ArchiveNotKeptQuestion());
        int told = 0;
        // Each equal text adds one. The main window's message is the bare text, whereas the
        // summary's has the reason after it, and it must come exactly once in the whole download.
        for (const auto& args : statuses) told += args.at(0).toString() == QString::fromUtf8(app::kNotKeptText);
        QCOMPARE(told, 1);
        QVERIFY(dialogs_->messages.empty());
        QVERIFY(!QFile::exists(WorkFile("bigtmp.dat")));

        // The history window says it once, in its status line.
        ModalScript script({{"HistoryForm", [&](QDialog* w) {
                                 QVERIFY2(StatusOf(w).contains(QStringLiteral("журнал")), qPrintable(StatusOf(w)));
                                 QCOMPARE(Table(w)->model()->rowCount(), 0);
                                 w->close();
                             }}});
        Child<QToolButton>("btnHistory")->click();
        QVERIFY(script.Finished());
        QVERIFY(dialogs_->messages.empty());
#endif
    }

    // An archive the history could not keep is saved from the summary's
    // close question, whole; and the next download's summary says nothing
    // of the last one (neither "not kept" nor "сохранено").
    void anArchiveNotKeptIsSavedOnClosing() {
#ifdef _WIN32
        QSKIP(test::kNeedsSimulator);
#else
        // A file where the folder should be, so keeping the archive fails.
        test::WriteText(History(), "no folder");
        const auto archive = sim::GenerateArchive(Plan(4));
        auto meter = Meter(archive);
        const QString saved = work_.path() + QStringLiteral("/архив с объекта.dat");
        // Yes to the archive's question, a file for it; then no to all.
        dialogs_->answers = {ui::Answer::Yes, ui::Answer::NoToAll};
        dialogs_->files.push_back(saved);
        QString statusAtClose;  // after the archive's save
        ModalScript script({{"ReceptForm", [&](QDialog* w) {
                                 // The questions are asked and the archive is saved inside
                                 // close(). The window is only hidden by it, not destroyed, so its
                                 // status line can still be read on the next line.
                                 w->close();
                                 statusAtClose = StatusOf(w);
                             }}});
        Child<QToolButton>("btnRead")->click();
        QVERIFY(script.Finished());
        // The saved file is the whole archive as the meter sent it, byte for byte, not a single
        // recording.
        QCOMPARE(AsBytes(test::ReadBytes(ui::PathOf(saved))), AsBytes(archive));
        QCOMPARE(dialogs_->questions.size(), std::size_t{2});
        QCOMPARE(dialogs_->questions[0], views::TReceptForm::ArchiveNotKeptQuestion());
        QCOMPARE(statusAtClose, QStringLiteral("сохранено: ") + saved);
        QVERIFY(!QFile::exists(WorkFile("bigtmp.dat")));

        // The history can be written again: the next summary starts empty.
        fs::remove(History());
        // A text the window would never show, so that the empty string expected below proves that
        // the step ran and read the line.
        QString statusOfNext = QStringLiteral("not read");
        Download([&](QDialog* w) { statusOfNext = StatusOf(w); });
        QCOMPARE(statusOfNext, QString());
        // The file in the folder's place is gone, so the same archive, refused before, is now kept
        // and the folder is created for it.
        QCOMPARE(history::ListEntries(History()).size(), std::size_t{1});
#endif
    }

    // The summary's status line tells only its own showing: a recording
    // saved from the last download's summary is not told in the next.
    void theSummarySaysNothingOfTheLastDownload() {
#ifdef _WIN32
        QSKIP(test::kNeedsSimulator);
#else
        const auto archive = sim::GenerateArchive(Plan(6));
        auto meter = Meter(archive);
        QString afterSave;
        Download([&](QDialog* w) {
            dialogs_->files.push_back(work_.path() + QStringLiteral("/запись 1.orv"));
            Click(w, "btnSave");
            // Read in the same step, right after the save. It shows that there really was a
            // message which the next summary could have carried over.
            afterSave = StatusOf(w);
        });
        QVERIFY2(afterSave.startsWith(QStringLiteral("сохранено: ")), qPrintable(afterSave));
        QString next = QStringLiteral("not read");
        // A second download in the same program, so whatever the summary window remembers from its
        // first showing would turn up here.
        Download([&](QDialog* w) { next = StatusOf(w); });
        QCOMPARE(next, QString());
#endif
    }

    // A fault of the program tells where its details are, and never sends
    // the operator to the download history ("журнал") for them: standard
    // error on Linux, the program's log file on Windows, where a program
    // without a console writes nothing there.
    void internalErrorsSayWhereTheDetailsAre() {
        ui::InstallProgramLog();
        QString shown;
        // The message has to match exactly. Qt Test also fails the test if it never comes, so this
        // checks that the details were written as well as keeping them out of the test's output.
        QTest::ignoreMessage(QtCriticalMsg, "orvik: internal error: a fault of the program");
        // RunGuarded returns false because the function threw. The exception goes no further, and
        // the text meant for the operator lands in `shown`; the exception's own words go to the
        // log only.
        QVERIFY(!ui::RunGuarded(
            nullptr, *dialogs_, [] { throw std::logic_error("a fault of the program"); }, &shown));
        QCOMPARE(shown, ui::InternalErrorText());
        QVERIFY2(shown.startsWith(QStringLiteral("Внутренняя ошибка программы. Подробности записаны ")),
                 qPrintable(shown));
        QVERIFY2(!shown.contains(QStringLiteral("журнал")), qPrintable(shown));
#ifdef _WIN32
        const QString log = ui::ProgramLogFile();
        QVERIFY(!log.isEmpty());
        QCOMPARE(shown, QStringLiteral("Внутренняя ошибка программы. Подробности записаны в файл ") + log +
                            QStringLiteral("."));
        QVERIFY2(ReadFile(log).contains("a fault of the program"), qPrintable(log));
#else
        // No log file is named here, so the text has to point to the standard error stream
        // instead.
        QVERIFY(ui::ProgramLogFile().isEmpty());
        QCOMPARE(shown, QStringLiteral("Внутренняя ошибка программы. Подробности записаны в стандартный поток ошибок "
                                       "программы (вывод в терминале)."));
#endif
    }

    // The filter looks at every text of a row, in any letter case, and
    // answers at once.
    void filterNarrowsTheRows() {
        Keep(sim::GenerateArchive(Plan(1)), 1);
        Keep(sim::GenerateArchive(Plan(2)), 2);
        // Second 33, unlike 1 and 2, has no zero in the tens place, so the filter "10:00:0" can
        // tell it from the other two.
        Keep(sim::GenerateArchive(Plan(3)), 33);
        QList<int> counts;
        QString status;
        ModalScript script({{"HistoryForm", [&](QDialog* w) {
                                 auto* edit = w->findChild<QLineEdit*>(QStringLiteral("edFilter"));
                                 QTableView* table = Table(w);
                                 counts << table->model()->rowCount();
                                 // Typed key by key, and the rows are counted straight after: the
                                 // filter has to work without Enter and without a delay.
                                 QTest::keyClicks(edit, QStringLiteral("10:00:0"));
                                 counts << table->model()->rowCount();
                                 edit->clear();
                                 // keyClicks handles Latin characters only, so each Cyrillic
                                 // letter is sent as an unknown key that carries its text. The
                                 // letters are small while the table shows "ОРВИК-01", which tests
                                 // the case.
                                 for (const QChar c : QStringLiteral("орвик"))
                                     QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(c),
                                                         Qt::NoModifier);
                                 counts << table->model()->rowCount();
                                 edit->setText(QStringLiteral("10:00:33"));
                                 counts << table->model()->rowCount();
                                 status = StatusOf(w);
                                 edit->setText(QStringLiteral("ЛВТК"));
                                 counts << table->model()->rowCount();
                                 // With no row shown there is nothing to open, so the button must
                                 // be disabled.
                                 QVERIFY(!w->findChild<QToolButton*>(QStringLiteral("btnOpen"))->isEnabled());
                                 w->close();
                             }}});
        Child<QToolButton>("btnHistory")->click();
        QVERIFY(script.Finished());
        // In turn: no filter, 3; "10:00:0" fits seconds 01 and 02, 2; "орвик" fits every meter, 3;
        // "10:00:33" fits one; "ЛВТК" fits none, 0. The status text was read while one row was
        // showing, and it still counts all 3 entries.
        QCOMPARE(counts, (QList<int>{3, 2, 3, 1, 0}));
        QCOMPARE(status, QStringLiteral("считываний: 3, показано: 1"));

        // Shown again, the window starts with an empty filter and every entry.
        QString filterText = QStringLiteral("not read");
        // No row count is ever -1, so the 3 expected below can only come from the step itself. The
        // last filter left no rows, so a filter carried over would show here as 0.
        int rows = -1;
        ModalScript again({{"HistoryForm", [&](QDialog* w) {
                                filterText = w->findChild<QLineEdit*>(QStringLiteral("edFilter"))->text();
                                rows = Table(w)->model()->rowCount();
                                w->close();
                            }}});
        Child<QToolButton>("btnHistory")->click();
        QVERIFY(again.Finished());
        QCOMPARE(filterText, QString());
        QCOMPARE(rows, 3);
    }

    // What a screen reader reads: the cells, the buttons, the filter and the
    // status line; every control reachable by Tab.
    void theWindowReadsOverAccessibility() {
        const auto archive = sim::GenerateArchive(Plan(5));
        Keep(archive, 9);
        QStringList cells;
        QStringList names;
        QString status;
        QList<QWidget*> focusChain;
        ModalScript script({{"HistoryForm", [&](QDialog* w) {
                                 QAccessibleInterface* table = QAccessible::queryAccessibleInterface(Table(w));
                                 names << table->text(QAccessible::Name);
                                 QAccessibleTableInterface* t = table->tableInterface();
                                 // The cells are read through the accessible table, as a screen
                                 // reader would, and not from the model, so a cell that is only
                                 // painted would come out empty.
                                 for (int c = 0; c < t->columnCount(); ++c) {
                                     QAccessibleInterface* cell = t->cellAt(0, c);
                                     cells << cell->text(QAccessible::Name);
                                 }
                                 for (const char* n : {"btnOpen", "btnDelete", "edFilter"})
                                     names << QAccessible::queryAccessibleInterface(w->findChild<QWidget*>(n))
                                                  ->text(QAccessible::Name);
                                 {
                                     QAccessibleInterface* a = QAccessible::queryAccessibleInterface(
                                         w->findChild<QLabel*>(QStringLiteral("PanelMsgText")));
                                     status = a->text(QAccessible::Name);
                                 }
                                 // A control counts only if Tab can reach it, so the 4 expected
                                 // below means that none of these was left out.
                                 for (const char* n : {"btnOpen", "btnDelete", "edFilter", "HistoryTable"}) {
                                     auto* c = w->findChild<QWidget*>(n);
                                     if (c->focusPolicy() & Qt::TabFocus) focusChain << c;
                                 }
                                 w->close();
                             }}});
        Child<QToolButton>("btnHistory")->click();
        QVERIFY(script.Finished());
        QCOMPARE(names, (QStringList{"Журнал считываний", "открыть", "удалить", "фильтр"}));
        // Seven columns; the checks that follow go by their order.
        QCOMPARE(cells.size(), 7);
        QCOMPARE(cells[0], QStringLiteral("2026-12-01 10:00:09"));
        QCOMPARE(cells[1], QStringLiteral("ОРВИК-01"));
        QCOMPARE(cells[2], QStringLiteral("5"));
        // The size is shown with spaces between groups of digits, which are taken out before it is
        // compared with the plain number.
        QCOMPARE(cells[3].remove(QLatin1Char(' ')), QString::number(archive.size()));
        QCOMPARE(cells[4], QStringLiteral("4"));
        QVERIFY(!cells[5].isEmpty());
        // The state of an entry with nothing wrong is an empty cell, so a screen reader says
        // something there only when there is something to tell.
        QCOMPARE(cells[6], QString());
        QCOMPARE(status, QStringLiteral("считываний: 1"));
        QCOMPARE(focusChain.size(), 4);
    }
};

QTEST_MAIN(HistoryWindowTest)
#include "HistoryWindowTest.moc"

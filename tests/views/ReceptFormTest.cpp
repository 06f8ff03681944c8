// The archive summary window on the offscreen platform: the grid, the
// selection with the mouse and the keyboard, saving recordings, the close
// questions and the end of the working files.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLocale>
#include <QMessageBox>
#include <QTimer>
#include <QAbstractButton>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QToolButton>
#include <QtTest>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "archive/ArchiveReader.h"
#include "sim/ArchiveGenerator.h"
#include "support/Bytes.h"
#include "support/Process.h"
#include "support/LeftWindows.h"
#include "support/QtDialogs.h"
#include "support/TempDir.h"
#include "ui/AppState.h"
#include "ui/Controls.h"
#include "ui/FileNames.h"
#include "views/ReceptForm.h"
#include "views/SaveNames.h"

using namespace orvik;
using test::Bytes;

Q_DECLARE_METATYPE(std::vector<orvik::ui::Answer>)

namespace {

// Recording i of an archive, as the meter's directory places it; the copy
// stops at the end of the archive, as the extraction does.
Bytes Recording(const Bytes& archive, int speedIndex, bool wide, int i) {
    const DirectoryFormat format = DirectoryFormatFor(speedIndex, wide);
    const DecodedDirectory dir = DecodeDirectory(archive.data(), archive.size(), format);
    const auto offset = static_cast<std::size_t>(dir.directory.address(i) - format.DirectoryBase);
    const std::size_t end =
        i < dir.directory.count
            ? std::min(archive.size(), static_cast<std::size_t>(dir.directory.address(i + 1) - format.DirectoryBase))
            : archive.size();
    return Bytes(archive.begin() + static_cast<std::ptrdiff_t>(offset),
                 archive.begin() + static_cast<std::ptrdiff_t>(end));
}

sim::ArchivePlan Plan(int layout, int recordings, int speedIndex = 2, bool wide = false, int values = 40) {
    sim::ArchivePlan plan;
    plan.layout = layout;
    plan.recordings = recordings;
    plan.speedIndex = speedIndex;
    plan.wide = wide;
    plan.valuesPerRecording = values;
    return plan;
}

QString Question(int i) { return QStringLiteral("Файл №%1 не был сохранен. Сохранить?").arg(i); }

}  // namespace

class ReceptFormTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<test::TempDir> dir_;
    std::unique_ptr<test::ScriptedDialogs> dialogs_;
    std::unique_ptr<ui::AppState> state_;
    std::unique_ptr<views::TReceptForm> form_;
    // What the view loop saw each time it ran: ViewMode and RecordingFile.
    std::vector<std::pair<int, Bytes>> views_;
    Bytes archive_;
    int speedIndex_ = 2;
    bool wide_ = false;

    QTableWidget* Grid() { return form_->findChild<QTableWidget*>(QStringLiteral("HeadingTable")); }
    QString Cell(int row, int column) {
        const QTableWidgetItem* item = Grid()->item(row - 1, column);
        return item ? item->text() : QString();
    }
    QString Header(int column) { return Grid()->horizontalHeaderItem(column)->text(); }
    std::string File(const char* name) const { return dir_->File(name); }
    Bytes RecordingFile() { return test::ReadBytes(state_->files.RecordingFile); }
    Bytes Rec(int i) { return Recording(archive_, speedIndex_, wide_, i); }

    // Puts `archive` in ArchiveFile as a download from a meter at
    // `speedIndex` leaves it, and shows the window on it.
    void Show(const Bytes& archive, int speedIndex = 2, bool wide = false) {
        archive_ = archive;
        speedIndex_ = speedIndex;
        wide_ = wide;
        test::WriteBytes(state_->files.ArchiveFile, archive);
        state_->link.SpeedIndex = static_cast<std::uint8_t>(speedIndex);
        state_->link.WideAddresses = wide;
        form_->show();
        QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    }
    void ShowPlan(const sim::ArchivePlan& plan) { Show(sim::GenerateArchive(plan), plan.speedIndex, plan.wide); }

    void Key(Qt::Key key, int times = 1) {
        for (int i = 0; i < times; ++i) QTest::keyClick(Grid(), key);
    }

private slots:
    // Every window of the program went with its owner.
    void cleanupTestCase() {
        const QStringList left = test::LeftWindows();
        QVERIFY2(left.isEmpty(), qPrintable(left.join(QStringLiteral(", "))));
    }

    void init() {
        dir_ = std::make_unique<test::TempDir>("orvik-recept-");
        dialogs_ = std::make_unique<test::ScriptedDialogs>();
        state_ = std::make_unique<ui::AppState>();
        state_->files = files::WorkingFiles::In(dir_->path().string());
        state_->dialogs = dialogs_.get();
        form_ = std::make_unique<views::TReceptForm>(*state_);
        views_.clear();
        form_->SetViewLoop([this] {
            views_.emplace_back(state_->view.ViewMode, RecordingFile());
            state_->view.ViewMode = ui::kViewLeave;
        });
    }

    void cleanup() {
        if (form_->isVisible()) form_->close();
        form_.reset();
        dir_.reset();
    }

    void windowAndControls() {
        QCOMPARE(form_->windowTitle(), QStringLiteral("Краткие сведения о считанном архиве"));
        const std::vector<std::pair<const char*, const char*>> buttons = {
            {"btnSave", "сохранить файл"}, {"btnHead", "заголовок"}, {"btnText", "таблица"}, {"btnGraph", "график"}};
        const int xs[] = {4, 29, 54, 76};
        for (std::size_t i = 0; i < buttons.size(); ++i) {
            auto* b = form_->findChild<QToolButton*>(QString::fromLatin1(buttons[i].first));
            QVERIFY(b != nullptr);
            QCOMPARE(b->toolTip(), QString::fromUtf8(buttons[i].second));
            QCOMPARE(b->accessibleName(), QString::fromUtf8(buttons[i].second));
            QVERIFY(!b->icon().isNull());
            QVERIFY(b->focusPolicy() & Qt::TabFocus);
            QCOMPARE(b->x(), xs[i]);
        }
        QCOMPARE(Grid()->columnCount(), 9);
        QCOMPARE(Grid()->selectionBehavior(), QAbstractItemView::SelectRows);
        QCOMPARE(Grid()->selectionMode(), QAbstractItemView::ContiguousSelection);
        QCOMPARE(Grid()->horizontalHeader()->sectionResizeMode(0), QHeaderView::Interactive);
        QCOMPARE(views::TReceptForm::SaveDialogFilter(), QStringLiteral("файлы данных \"ОРВИК-01\" (*.orv)"));
    }

    // The whole archive of one recording: one row, and the recording runs
    // from its address to the end of the archive.
    void oneRecording() {
        ShowPlan(Plan(1, 1));
        QCOMPARE(Grid()->rowCount(), 1);
        QCOMPARE(Cell(1, 0), QStringLiteral("1"));
        QCOMPARE(Header(1), QStringLiteral("Объект"));
        QCOMPARE(Cell(1, 1), QStringLiteral("..."));
        QCOMPARE(RecordingFile(), Rec(1));
        QCOMPARE(RecordingFile().size(), std::size_t{27 + 40 * 3});
        QCOMPARE(state_->view.CurrentRecording, 1);
        QCOMPARE(state_->view.HeadingLayout, 1);
        QCOMPARE(int(state_->view.ValueFirstByte), 2);
        QVERIFY(dialogs_->messages.empty());
    }

    // A 1000-hour recording of a large volume: the grid shows both texts
    // whole, the duration with all its hours and the volume with its unit.
    void longDurationAndLargeVolumeShowWhole() {
        Bytes archive = sim::GenerateArchive(Plan(3, 2));
        const DirectoryFormat format = DirectoryFormatFor(2, false);
        const DecodedDirectory dir = DecodeDirectory(archive.data(), archive.size(), format);
        const auto at = static_cast<std::size_t>(dir.directory.address(1) - format.DirectoryBase);
        // About 862954.64 cubic metres with three decimals; 60000 minutes.
        const std::uint8_t volume[4] = {0x90, 0x9C, 0x6F, 0x33};
        for (std::size_t k = 0; k < 4; ++k) archive[at + k] = volume[k];
        archive[at + 4] = 0x60;
        archive[at + 5] = 0xEA;
        archive[at + 6] = 0x00;
        archive[at + 7] = 0x00;
        archive[at + 12] = static_cast<std::uint8_t>(archive[at + 12] & ~0xC0);  // volume in m3
        Show(archive);
        QCOMPARE(Cell(1, 3), QStringLiteral("1000:00:00"));
        // Ten digits, three of them decimals, and the unit.
        QVERIFY2(QRegularExpression(QStringLiteral("^86295\\d\\D\\d{3} м3$")).match(Cell(1, 8)).hasMatch(),
                 qPrintable(Cell(1, 8)));
        // And the grid shows them whole: each column is as wide as its texts.
        for (int c = 0; c < 9; ++c) {
            for (int r = 1; r <= 2; ++r) {
                const int text = Grid()->fontMetrics().horizontalAdvance(Cell(r, c));
                QVERIFY2(Grid()->columnWidth(c) >= text, qPrintable(Cell(r, c)));
            }
        }
    }

    void layout2NamesTheWellColumn() {
        ShowPlan(Plan(2, 4, 3, true));
        QCOMPARE(Header(1), QStringLiteral("№ скважины"));
        QCOMPARE(state_->view.HeadingLayout, 2);
        for (int r = 1; r <= 4; ++r) {
            const HeadingBytes h = [&] {
                HeadingBytes b{};
                const Bytes rec = Rec(r);
                std::copy(rec.begin(), rec.begin() + 27, b.begin());
                return b;
            }();
            const unsigned well = h[24] | (h[25] << 8) | (unsigned{h[26]} << 16);
            QCOMPARE(Cell(r, 1), well == 0 ? QStringLiteral("...") : QString::number(well));
        }
    }

    // The grid says what `orvik-export summary` says of the same archive,
    // cell for cell, for every layout and directory format.
    void gridEqualsTheCommandLineSummary_data() {
        QTest::addColumn<int>("layout");
        QTest::addColumn<int>("speedIndex");
        QTest::addColumn<bool>("wide");
        for (int layout = 1; layout <= 3; ++layout) {
            QTest::addRow("layout %d, 9600", layout) << layout << 1 << false;
            QTest::addRow("layout %d, narrow", layout) << layout << 2 << false;
            QTest::addRow("layout %d, wide", layout) << layout << 3 << true;
        }
    }

    void gridEqualsTheCommandLineSummary() {
        QFETCH(int, layout);
        QFETCH(int, speedIndex);
        QFETCH(bool, wide);
        sim::ArchivePlan plan = Plan(layout, 7, speedIndex, wide, 25);
        plan.seed = static_cast<std::uint32_t>(layout * 10 + speedIndex);
        ShowPlan(plan);
        // A copy of the archive: the window deletes its own on closing.
        const std::string copy = File("copy.dat");
        test::WriteBytes(copy, archive_);
        std::vector<std::string> argv{ORVIK_EXPORT_EXE,
                                      "summary",
                                      copy,
                                      "--speed-index",
                                      std::to_string(speedIndex),
                                      "--decimal-separator",
                                      QLocale::system().decimalPoint().toStdString()};
        if (wide) argv.push_back("--wide");
        const test::RunResult run = test::RunProgram(argv, dir_->path());
        QCOMPARE(run.exitCode, 0);
        // Lines end in CR LF where the command prints them on Windows.
        const QStringList lines =
            QString::fromStdString(run.out).split(QRegularExpression(QStringLiteral("\r?\n")), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), Grid()->rowCount() + 1);
        const QStringList header = lines[0].split(u'\t');
        for (int c = 0; c < 9; ++c) QCOMPARE(Header(c), header[c]);
        for (int r = 1; r <= Grid()->rowCount(); ++r) {
            const QStringList cells = lines[r].split(u'\t');
            QCOMPARE(cells.size(), 9);
            for (int c = 0; c < 9; ++c) QCOMPARE(Cell(r, c), cells[c]);
        }
    }

    // Row 3, chosen with the keyboard, is extracted and saved; the saved
    // file is recording 3 to the byte, and closing asks only about the
    // other recordings.
    void saveRowThree() {
        ShowPlan(Plan(3, 5));
        Key(Qt::Key_Down, 2);
        QCOMPARE(Grid()->currentRow(), 2);
        QCOMPARE(state_->view.CurrentRecording, 3);
        QCOMPARE(RecordingFile(), Rec(3));

        const std::string target = File("third.orv");
        dialogs_->files.push_back(QString::fromStdString(target));
        test::Click(form_.get(), "btnSave");
        QCOMPARE(test::ReadBytes(target), Rec(3));
        QCOMPARE(dialogs_->suffixes, std::vector<QString>{QStringLiteral("orv")});
        QCOMPARE(dialogs_->filters.back(), views::TReceptForm::SaveDialogFilter());
        QVERIFY(form_->Saved(3));
        QVERIFY(!form_->Saved(1));
        QCOMPARE(QApplication::overrideCursor(), nullptr);

        form_->close();
        QCOMPARE(dialogs_->questions, (std::vector<QString>{Question(1), Question(2), Question(4), Question(5)}));
        QCOMPARE(test::ReadBytes(target), Rec(3));
    }

    // A save to "Запись №1.orv" in a folder "Объект 7": the file is found
    // by that name (through the wide calls on Windows), holds recording 1 to
    // the byte, and the row counts as saved.
    QString Status() { return form_->findChild<ui::StatusPanel*>(QStringLiteral("PanelMsg"))->Text(); }

    // The save dialog proposes "Запись N", the object and the start's day
    // and month, in characters every system takes; the status line then
    // says what was saved.
    void saveProposesANameAndSaysSo() {
        ShowPlan(Plan(3, 3));
        Key(Qt::Key_Down);
        const std::string target = File("вторая.orv");
        dialogs_->files.push_back(QString::fromStdString(target));
        test::Click(form_.get(), "btnSave");
        QCOMPARE(dialogs_->proposed.size(), std::size_t{1});
        const QString proposed = dialogs_->proposed[0];
        const QStringList start = Cell(2, 2).split(u'/');
        QString want = QStringLiteral("Запись 2");
        if (Cell(2, 1) != QStringLiteral("...")) want += u' ' + views::SafeFileName(Cell(2, 1));
        want += u' ' + start[0] + u'.' + start[1] + QStringLiteral(".orv");
        QCOMPARE(proposed, want);
        QCOMPARE(test::ReadBytes(test::Utf8Path(target)), Rec(2));
        QCOMPARE(Status(), QStringLiteral("сохранено: ") + QString::fromStdString(target));
    }

    // What a proposed name keeps and what it makes a blank.
    void safeFileNames_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << QStringLiteral("Запись 3 КНС №224 25.02")
                               << QStringLiteral("Запись 3 КНС №224 25.02");
        QTest::newRow("refused") << QStringLiteral("a/b\\c:d*e?f\"g<h>i|j") << QStringLiteral("a b c d e f g h i j");
        QTest::newRow("control and runs") << QStringLiteral("a\tb  \nc") << QStringLiteral("a b c");
        QTest::newRow("ends") << QStringLiteral(" .x. ") << QStringLiteral("x");
        QTest::newRow("empty") << QString() << QString();
    }
    void safeFileNames() {
        QFETCH(QString, text);
        QFETCH(QString, name);
        QCOMPARE(views::SafeFileName(text), name);
    }

    // Rows 2 to 5 marked with Shift: one folder choice, each marked
    // recording under its own proposed name, no save dialog; an existing
    // file is replaced only on Yes. The current row's recording is back in
    // RecordingFile.
    void saveMarkedRows() {
        ShowPlan(Plan(1, 6));
        Key(Qt::Key_Down);
        for (int i = 0; i < 3; ++i) QTest::keyClick(Grid(), Qt::Key_Down, Qt::ShiftModifier);
        QCOMPARE(Grid()->selectionModel()->selectedRows().size(), 4);
        const QString folder = QString::fromStdString(File("записи"));
        QVERIFY(QDir().mkpath(folder));
        dialogs_->folders.push_back(folder);
        QString third;
        test::Click(form_.get(), "btnSave");
        QCOMPARE(dialogs_->folderChoices, 1);
        QVERIFY(dialogs_->proposed.empty());
        const QStringList saved = QDir(folder).entryList(QDir::Files, QDir::Name);
        QCOMPARE(saved.size(), 4);
        for (int i = 2; i <= 5; ++i) {
            const QStringList mine = saved.filter(QRegularExpression(QStringLiteral("^Запись %1 .*\\.orv$").arg(i)));
            QCOMPARE(mine.size(), 1);
            QCOMPARE(test::ReadBytes(test::Utf8Path(ui::FileNameOf(folder + u'/' + mine[0]))), Rec(i));
            QVERIFY(form_->Saved(i));
            if (i == 3) third = mine[0];
        }
        QVERIFY(!form_->Saved(1));
        QVERIFY(!form_->Saved(6));
        QCOMPARE(RecordingFile(), Rec(5));
        QVERIFY(Status().startsWith(QStringLiteral("сохранено: ")));
        QVERIFY(Status().contains(third));

        // Again: each file is there; No keeps them, Yes to the second replaces it.
        test::WriteBytes(test::Utf8Path(ui::FileNameOf(folder + u'/' + third)), Bytes{1, 2, 3});
        dialogs_->folders.push_back(folder);
        dialogs_->answers = {ui::Answer::No, ui::Answer::No, ui::Answer::No, ui::Answer::No};
        test::Click(form_.get(), "btnSave");
        QCOMPARE(dialogs_->questions.size(), std::size_t{4});
        QCOMPARE(test::ReadBytes(test::Utf8Path(ui::FileNameOf(folder + u'/' + third))), (Bytes{1, 2, 3}));
        dialogs_->questions.clear();
        dialogs_->folders.push_back(folder);
        dialogs_->answers = {ui::Answer::No, ui::Answer::Yes, ui::Answer::No, ui::Answer::No};
        test::Click(form_.get(), "btnSave");
        QCOMPARE(test::ReadBytes(test::Utf8Path(ui::FileNameOf(folder + u'/' + third))), Rec(3));
        QCOMPARE(RecordingFile(), Rec(5));
        // A cancelled folder choice saves nothing.
        test::Click(form_.get(), "btnSave");
        QCOMPARE(dialogs_->folderChoices, 4);
    }

    // Enter on a row and a double click open the row's heading view; Ctrl+S
    // saves like "сохранить файл"; Enter on a focused button presses it.
    void keyboardOpensAndSaves() {
        ShowPlan(Plan(1, 3));
        Key(Qt::Key_Down);
        Key(Qt::Key_Return);
        QCOMPARE(views_.size(), std::size_t{1});
        QCOMPARE(views_[0].first, int(ui::kViewHeading));
        QCOMPARE(views_[0].second, Rec(2));
        const QRect third = Grid()->visualRect(Grid()->model()->index(2, 1));
        QTest::mouseDClick(Grid()->viewport(), Qt::LeftButton, Qt::NoModifier, third.center());
        QCOMPARE(views_.size(), std::size_t{2});
        QCOMPARE(views_[1].second, Rec(3));

        QTest::keyClick(Grid(), Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(dialogs_->filters.size(), std::size_t{1});
        auto* graph = form_->findChild<QToolButton*>(QStringLiteral("btnGraph"));
        graph->setFocus();
        QTest::keyClick(graph, Qt::Key_Return);
        QCOMPARE(views_.size(), std::size_t{3});
        QCOMPARE(views_[2].first, int(ui::kViewChart));
    }

    void saveUnderCyrillicNames() {
        ShowPlan(Plan(2, 3));
        const QString folder = QString::fromStdString(dir_->path().string()) + QStringLiteral("/Объект 7");
        QVERIFY(QDir().mkpath(folder));
        const QString target = folder + QStringLiteral("/Запись №1.orv");
        dialogs_->files.push_back(target);
        test::Click(form_.get(), "btnSave");
        QVERIFY(dialogs_->messages.empty());
        QVERIFY(form_->Saved(1));
        QFile saved(target);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        const Bytes expected = Rec(1);
        QCOMPARE(saved.readAll(),
                 QByteArray(reinterpret_cast<const char*>(expected.data()), static_cast<qsizetype>(expected.size())));
        QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{QStringLiteral("Запись №1.orv")});
        dialogs_->answers = {ui::Answer::NoToAll};
        form_->close();
    }

    void mouseSelectsARow() {
        ShowPlan(Plan(2, 4));
        const QRect cell = Grid()->visualRect(Grid()->model()->index(3, 2));
        QTest::mouseClick(Grid()->viewport(), Qt::LeftButton, {}, cell.center());
        QCOMPARE(state_->view.CurrentRecording, 4);
        QCOMPARE(RecordingFile(), Rec(4));
        QVERIFY(Grid()->selectionModel()->isRowSelected(3, {}));
    }

    void pageAndHomeAndEndKeys() {
        ShowPlan(Plan(1, 50, 2, false, 2));
        Key(Qt::Key_End);
        QCOMPARE(state_->view.CurrentRecording, 50);
        QCOMPARE(RecordingFile(), Rec(50));
        Key(Qt::Key_Home);
        QCOMPARE(state_->view.CurrentRecording, 1);
        Key(Qt::Key_PageDown);
        QVERIFY(state_->view.CurrentRecording > 2);
        QCOMPARE(RecordingFile(), Rec(state_->view.CurrentRecording));
        Key(Qt::Key_Up);
        QCOMPARE(RecordingFile(), Rec(state_->view.CurrentRecording));
    }

    void noToAllEndsTheQuestions() {
        ShowPlan(Plan(2, 3));
        dialogs_->answers = {ui::Answer::NoToAll};
        form_->close();
        QCOMPARE(dialogs_->questions, std::vector<QString>{Question(1)});
        QVERIFY(dialogs_->filters.empty());
        QVERIFY(!form_->isVisible());
    }

    // Yes, then a cancelled save dialog: the same recording is asked about
    // again (here answered No). Yes with a file name saves the recording
    // asked about, not the selected one.
    void yesThenCancelledSaveDialog() {
        ShowPlan(Plan(1, 3));
        const std::string target = File("second.orv");
        dialogs_->answers = {ui::Answer::Yes, ui::Answer::No, ui::Answer::Yes, ui::Answer::No};
        dialogs_->files = {QString(), QString::fromStdString(target)};
        form_->close();
        QCOMPARE(dialogs_->questions, (std::vector<QString>{Question(1), Question(1), Question(2), Question(3)}));
        QVERIFY(!form_->Saved(1));
        QVERIFY(form_->Saved(2));
        QVERIFY(!form_->Saved(3));
        QCOMPARE(test::ReadBytes(test::Utf8Path(target)), Rec(2));
        QVERIFY(!std::filesystem::exists(File("bigtmp.dat")));
        QVERIFY(!std::filesystem::exists(File("smalltmp.dat")));
    }

    // "Отмена" in a close question, or the question closed (Esc, its close
    // box), at the first or a later recording: the window stays open, both
    // working files stay, nothing is saved, and the selected row's recording
    // is back in RecordingFile; a later close asks again from the start.
    void cancelKeepsTheWindowOpen_data() {
        QTest::addColumn<std::vector<ui::Answer>>("answers");
        QTest::newRow("Отмена at once") << std::vector<ui::Answer>{ui::Answer::Cancel};
        QTest::newRow("Esc at once") << std::vector<ui::Answer>{ui::Answer::Closed};
        QTest::newRow("Нет, then Отмена") << std::vector<ui::Answer>{ui::Answer::No, ui::Answer::Cancel};
        QTest::newRow("Да, Отмена in the dialog, then Esc")
            << std::vector<ui::Answer>{ui::Answer::Yes, ui::Answer::Closed};
    }
    void cancelKeepsTheWindowOpen() {
        QFETCH(std::vector<ui::Answer>, answers);
        ShowPlan(Plan(1, 3));
        Key(Qt::Key_Down);
        QCOMPARE(RecordingFile(), Rec(2));
        dialogs_->answers = {answers.begin(), answers.end()};
        form_->close();
        QVERIFY(form_->isVisible());
        QCOMPARE(dialogs_->questions.size(), answers.size());
        QVERIFY(std::filesystem::exists(File("bigtmp.dat")));
        QCOMPARE(RecordingFile(), Rec(2));
        for (int i = 1; i <= 3; ++i) QVERIFY(!form_->Saved(i));
        QVERIFY(dialogs_->messages.empty());
        // Asked again, No to All: now it closes.
        dialogs_->questions.clear();
        dialogs_->answers = {ui::Answer::NoToAll};
        form_->close();
        QCOMPARE(dialogs_->questions, std::vector<QString>{Question(1)});
        QVERIFY(!form_->isVisible());
        QVERIFY(!std::filesystem::exists(File("bigtmp.dat")));
    }

    // The real close question: "Да", "Нет", "Нет для всех", "Отмена"; Esc
    // and the close box give Cancel. Other questions keep Esc as No and
    // have "Нет" focused.
    void realQuestionEscMeansCancel_data() {
        QTest::addColumn<bool>("withNoToAll");
        QTest::addColumn<bool>("byCloseBox");
        QTest::addColumn<int>("expected");
        QTest::newRow("close question, Esc") << true << false << int(ui::Answer::Cancel);
        QTest::newRow("close question, close box") << true << true << int(ui::Answer::Cancel);
        QTest::newRow("yes/no question, Esc") << false << false << int(ui::Answer::No);
    }
    void realQuestionEscMeansCancel() {
        QFETCH(bool, withNoToAll);
        QFETCH(bool, byCloseBox);
        QFETCH(int, expected);
        QStringList buttons;
        QString defaultButton;
        bool wideEnough = false;
        QTimer::singleShot(100, this, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr) return;
            for (QAbstractButton* b : box->buttons()) buttons << b->text();
            if (!withNoToAll && box->defaultButton() != nullptr) defaultButton = box->defaultButton()->text();
            wideEnough =
                box->width() >=
                QFontMetrics(QApplication::font("QMdiSubWindowTitleBar")).horizontalAdvance(box->windowTitle()) +
                    ui::kTitleBarExtra;
            if (byCloseBox) box->close();
            else QTest::keyClick(box, Qt::Key_Escape);
        });
        ui::SystemDialogs real;
        const ui::Answer answer = real.Ask(nullptr, Question(1), withNoToAll);
        QCOMPARE(int(answer), expected);
        buttons.sort();
        QStringList want{QStringLiteral("Да"), QStringLiteral("Нет")};
        if (withNoToAll) want << QStringLiteral("Нет для всех") << QStringLiteral("Отмена");
        want.sort();
        QCOMPARE(buttons, want);
        // A plain question (replace a propeller table, delete an entry)
        // has "Нет" as the button Enter presses.
        if (!withNoToAll) QCOMPARE(defaultButton, QStringLiteral("Нет"));
        // Wide enough for its title beside the title bar's icon and buttons.
        QVERIFY(wideEnough);
    }

    void everythingSavedAsksNothing() {
        ShowPlan(Plan(3, 2));
        dialogs_->files = {QString::fromStdString(File("a.orv")), QString::fromStdString(File("b.orv"))};
        test::Click(form_.get(), "btnSave");
        Key(Qt::Key_Down);
        test::Click(form_.get(), "btnSave");
        form_->close();
        QVERIFY(dialogs_->questions.empty());
        QCOMPARE(test::ReadBytes(File("a.orv")), Rec(1));
        QCOMPARE(test::ReadBytes(File("b.orv")), Rec(2));
    }

    void closingDeletesBothWorkingFiles() {
        ShowPlan(Plan(2, 2));
        QVERIFY(std::filesystem::exists(File("bigtmp.dat")));
        QVERIFY(std::filesystem::exists(File("smalltmp.dat")));
        form_->close();
        QVERIFY(!std::filesystem::exists(File("bigtmp.dat")));
        QVERIFY(!std::filesystem::exists(File("smalltmp.dat")));
        QVERIFY(dialogs_->messages.empty());
    }

    // The archive cannot be deleted (something else stands at its name by
    // now): the recording file still goes, and the failure is told once.
    void closingTriesBothDeletions() {
        ShowPlan(Plan(2, 2));
#ifdef _WIN32
        // Another program that holds the archive open (without sharing its
        // deletion) keeps it from being deleted.
        std::ifstream holder(std::filesystem::path(File("bigtmp.dat")), std::ios::binary);
        QVERIFY(holder.is_open());
#else
        // A folder with something in it where the archive was.
        std::filesystem::remove(File("bigtmp.dat"));
        std::filesystem::create_directory(File("bigtmp.dat"));
        test::WriteText(File("bigtmp.dat") + "/inside", "x");
#endif
        form_->close();
        QVERIFY(!std::filesystem::exists(File("smalltmp.dat")));
        QCOMPARE(dialogs_->messages.size(), std::size_t{1});
        QCOMPARE(dialogs_->messages[0].kind, ui::BoxKind::Error);
        QVERIFY2(dialogs_->messages[0].text.contains(QStringLiteral("bigtmp.dat")),
                 qPrintable(dialogs_->messages[0].text));
#ifdef _WIN32
        holder.close();
#endif
        std::filesystem::remove_all(File("bigtmp.dat"));
    }

    // A second download in the same run: the grid, the saved flags and the
    // selection start afresh.
    void secondShowingStartsAfresh() {
        ShowPlan(Plan(1, 4));
        Key(Qt::Key_Down);
        dialogs_->files = {QString::fromStdString(File("x.orv"))};
        test::Click(form_.get(), "btnSave");
        Key(Qt::Key_Down);
        QVERIFY(form_->Saved(2));
        dialogs_->answers = {ui::Answer::NoToAll};
        form_->close();

        sim::ArchivePlan second = Plan(3, 3);
        second.seed = 99;
        dialogs_->questions.clear();
        ShowPlan(second);
        QCOMPARE(Grid()->rowCount(), 3);
        QCOMPARE(Grid()->currentRow(), 0);
        QCOMPARE(state_->view.CurrentRecording, 1);
        QCOMPARE(RecordingFile(), Rec(1));
        QCOMPARE(state_->view.HeadingLayout, 3);
        for (int i = 1; i <= 3; ++i) QVERIFY(!form_->Saved(i));
        form_->close();
        QCOMPARE(dialogs_->questions, (std::vector<QString>{Question(1), Question(2), Question(3)}));
    }

    // A copy that cannot be made is reported, and the recording stays
    // unsaved; an existing file of that name stays as it was.
    void failedCopyIsReportedAndNotSaved() {
        ShowPlan(Plan(2, 2));
        dialogs_->files = {QString::fromStdString(File("missing-folder/rec.orv"))};
        test::Click(form_.get(), "btnSave");
        QCOMPARE(dialogs_->messages.size(), std::size_t{1});
        QCOMPARE(dialogs_->messages[0].kind, ui::BoxKind::Error);
        QVERIFY(dialogs_->messages[0].text.contains(QStringLiteral("missing-folder")));
        QVERIFY(!form_->Saved(1));
        QCOMPARE(QApplication::overrideCursor(), nullptr);
        form_->close();
        QCOMPARE(dialogs_->questions, (std::vector<QString>{Question(1), Question(2)}));
    }

    // An archive cut short inside recording 1: its save is refused with the
    // recording and the missing length, before any file is asked for, and
    // an existing file of the chosen name stays as it was.
    void savingARecordingCutShortIsRefused() {
        const Bytes whole = sim::GenerateArchive(Plan(2, 2));
        test::WriteBytes(state_->files.ArchiveFile, whole);
        ArchiveReader reader;
        reader.ReadDirectory(state_->files.ArchiveFile, 2, false);
        const RecordingSpan span = reader.RecordingRange(1);
        reader.Close();
        const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(span.offset + span.length - 10));
        Show(cut);
        dialogs_->messages.clear();  // recording 2's heading lies past the end
        test::WriteBytes(File("saved.orv"), Bytes{1, 2, 3});
        dialogs_->files = {QString::fromStdString(File("saved.orv"))};
        test::Click(form_.get(), "btnSave");
        QCOMPARE(dialogs_->messages.size(), std::size_t{1});
        QCOMPARE(dialogs_->messages[0].kind, ui::BoxKind::Error);
        QVERIFY2(dialogs_->messages[0].text.contains(QStringLiteral("запись 1 обрывается: не хватает 10 байт")),
                 qPrintable(dialogs_->messages[0].text));
        QCOMPARE(dialogs_->files.size(), std::size_t{1});
        QCOMPARE(test::ReadBytes(File("saved.orv")), (Bytes{1, 2, 3}));
        QVERIFY(!form_->Saved(1));
        dialogs_->files.clear();
    }

    // The working files themselves, by name or through a link, are refused
    // as targets; nothing is lost.
    void savingOntoAWorkingFileIsRefused() {
        ShowPlan(Plan(3, 2));
        std::error_code ec;
        std::filesystem::create_symlink(File("bigtmp.dat"), File("link.orv"), ec);
#ifdef _WIN32
        // A symbolic link takes a privilege on Windows that wine does not
        // grant; a hard link is the other way to the same file.
        if (ec) std::filesystem::create_hard_link(File("bigtmp.dat"), File("link.orv"), ec);
#endif
        QVERIFY2(!ec, ec.message().c_str());
        dialogs_->files = {QString::fromStdString(File("smalltmp.dat")), QString::fromStdString(File("link.orv"))};
        test::Click(form_.get(), "btnSave");
        test::Click(form_.get(), "btnSave");
        QCOMPARE(dialogs_->messages.size(), std::size_t{2});
        for (const auto& m : dialogs_->messages) QCOMPARE(m.text, views::TReceptForm::WorkingFileRefusal());
        QCOMPARE(RecordingFile(), Rec(1));
        QCOMPARE(test::ReadBytes(File("bigtmp.dat")), archive_);
        QVERIFY(!form_->Saved(1));
    }

    // An archive whose directory holds no recording: the header row alone;
    // nothing is extracted, the buttons say there is nothing, closing asks
    // nothing.
    void archiveWithoutRecordings() {
        ShowPlan(Plan(2, 0));
        QCOMPARE(Grid()->rowCount(), 0);
        QCOMPARE(Header(0), QStringLiteral("№ файла"));
        QCOMPARE(Header(8), QStringLiteral("Объем сумм."));
        QVERIFY(!std::filesystem::exists(File("smalltmp.dat")));
        for (const char* name : {"btnSave", "btnHead", "btnText", "btnGraph"}) test::Click(form_.get(), name);
        QCOMPARE(dialogs_->messages.size(), std::size_t{4});
        for (const auto& m : dialogs_->messages) {
            QCOMPARE(m.kind, ui::BoxKind::Confirmation);
            QCOMPARE(m.text, QStringLiteral("Нет данных"));
        }
        QVERIFY(views_.empty());
        form_->close();
        QVERIFY(dialogs_->questions.empty());
        QVERIFY(!std::filesystem::exists(File("bigtmp.dat")));
    }

    // An address past the end of the archive: one error box, and the window
    // opens with the rows filled until then.
    void preparationFailureIsReportedOnce() {
        Bytes archive = sim::GenerateArchive(Plan(2, 3));
        archive[2] = 0xFF;  // recording 2 at 0xFF.. + 202: far past the end
        archive[3] = 0x7F;
        Show(archive);
        QCOMPARE(dialogs_->messages.size(), std::size_t{1});
        QCOMPARE(dialogs_->messages[0].kind, ui::BoxKind::Error);
        QVERIFY(form_->isVisible());
        QCOMPARE(Grid()->rowCount(), 3);
        QVERIFY(!Cell(1, 2).isEmpty());
        QVERIFY(Cell(2, 2).isEmpty());
        QCOMPARE(Cell(3, 0), QStringLiteral("3"));
        QCOMPARE(RecordingFile(), Rec(1));
    }

    // The view buttons run the view loop with their ViewMode, on the
    // selected recording; the window stays open.
    void viewButtonsRunTheViews() {
        ShowPlan(Plan(3, 3));
        Key(Qt::Key_Down);
        test::Click(form_.get(), "btnGraph");
        test::Click(form_.get(), "btnText");
        test::Click(form_.get(), "btnHead");
        QCOMPARE(views_.size(), std::size_t{3});
        QCOMPARE(views_[0].first, int(ui::kViewChart));
        QCOMPARE(views_[1].first, int(ui::kViewTable));
        QCOMPARE(views_[2].first, int(ui::kViewHeading));
        for (const auto& v : views_) QCOMPARE(v.second, Rec(2));
        QCOMPARE(state_->view.HeadingLayout, 3);
        QVERIFY(form_->isVisible());
    }
};

QTEST_MAIN(ReceptFormTest)
#include "ReceptFormTest.moc"

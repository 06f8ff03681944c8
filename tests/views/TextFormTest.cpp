// The text report window on the offscreen platform: both presentations,
// the deferred filling, the navigation and the end of a recording opened
// from disk, the export (compared with orvik-export), printing into a PDF,
// selecting and copying with the keyboard and the mouse, and the report read
// through the accessibility interfaces.

#include <QAccessible>
#include <sys/stat.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPrinter>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "archive/Cp1251.h"
#include "archive/Heading.h"
#include "archive/Records.h"
#include "export/FiguresText.h"
#include "export/ReportLines.h"
#include "files/FileError.h"
#include "files/FilePath.h"
#include "files/SameFile.h"
#include "support/Accessible.h"
#include "support/Bytes.h"
#include "support/Headings.h"
#include "support/LeftWindows.h"
#include "support/Process.h"
#include "support/QtDialogs.h"
#include "support/RussianLocale.h"
#include "support/SampleRecordings.h"
#include "support/TempDir.h"
#include "support/WindowsSkips.h"
#include "ui/AppState.h"
#include "ui/Controls.h"
#include "ui/FileNames.h"
#include "views/ReportView.h"
#include "views/TextForm.h"

using namespace orvik;
using test::Bytes;
using test::HeadingOnly;
using test::kSampleLayout1;
using test::kSampleLayout2;
using test::kSampleLayout3;

namespace {

// `count` layout 2 records of the value 50.0 after the kSampleLayout2 heading.
Bytes Layout2WithRecords(int count) {
    // HeadingOnly gives the sample's heading without its own records, so the count passed in is
    // exactly the number of records in the result. Zero is valid and leaves a recording without
    // data.
    Bytes bytes = HeadingOnly(kSampleLayout2);
    // A layout 2 record is three bytes: the upper three of a little-endian float, with the lowest
    // byte dropped. 50.0 is 0x42480000, stored as 00 00 48 42, so what remains is 00 48 42.
    for (int i = 0; i < count; ++i) bytes.insert(bytes.end(), {0x00, 0x48, 0x42});
    return bytes;
}

// The expected texts are built from counted blanks because the report places its columns by
// character position. One blank too many anywhere fails the whole-line comparisons.
QString Spaces(int n) { return QString(n, QLatin1Char(' ')); }
// A heading value starts at column 52. For "12345" the line is 57 characters long, which is why
// the mouse test drags to column 57 of that line.
QString Value(const QString& field) { return Spaces(52) + field; }
// The time is 14 characters long, as in "31.12 23:58:00", so the value begins at column 18 + 14 +
// 33 = 65. Callers pass the value already padded on the left, for example "      50" with eight
// characters.
QString Row(const QString& time, const QString& value) { return Spaces(18) + time + Spaces(33) + value; }
// Asked on each call and not fixed to a point or a comma, because the heading text of layout 3 and
// the figures follow the locale the test runs under.
QString Separator() { return QString(QChar(ui::SystemDecimalSeparator())); }

// Each of the eight fields takes three lines: a blank one, the label and the value. That makes 24
// lines, with the labels at 1, 4, 7 and so on up to 22, which the style check finds as i % 3 == 1.
// Both lists must hold at least eight entries.
QStringList HeadingLines(const QStringList& labels, const QStringList& fields) {
    QStringList lines;
    for (int i = 0; i < 8; ++i) lines << QString() << labels[i] << Value(fields[i]);
    return lines;
}

// The list is built on the first call and then shared by reference, which works because nothing in
// it depends on the decimal separator. The start 31/12 23:58 is just before New Year, so the rows
// of this sample run into the next year.
const QStringList& Layout2Heading() {
    static const QStringList lines =
        HeadingLines({"     № скважины:", "     Начало регистрации (день/месяц/час:минута):",
                      "     Длительность регистрации, ч:м:с :", "     Период регистрации:", "     Максимальный расход:",
                      "     Тип жидкости:", "     Диаметр трубопровода:", "     Объем:"},
                     {"12345", "31/12/23:58", "01:30:00", "60 c", "50 л/с", "диз. топливо", "100    мм", "0 л"});
    // The unit letters matter in these comparisons: the layout 2 flow unit ends in a Cyrillic
    // letter, the one of layout 3 in the similar-looking Latin letter. Retyping either string on
    // the wrong keyboard makes the test fail with two texts that look alike.
    return lines;
}

// Unlike the layout 2 list, this one is returned by value and built anew each time, with the
// separator of the moment in three of its fields. The blanks after the liquid's name are part of
// the expected text, so trimming them would break the comparison.
QStringList Layout3Heading() {
    return HeadingLines(
        {"     объект:", "     Начало регистрации (день/месяц/год/час:минута):",
         "     Длительность регистрации, ч:м:с :", "     Период регистрации:", "     Максимальный расход:",
         "     Тип жидкости:", "     Диаметр трубопровода:", "     Объем:"},
        {"скважина №7", "25/12/07-14:30", "2:05:07", "600 c", "50" + Separator() + "0 л/c", "мазут       ",
         "100" + Separator() + "0 мм", "1234" + Separator() + "5 л"});
}

QStringList TableHeader(const QString& unit) {
    return {QString(), "      Дата и время измерения,       Измеренное значение,",
            "      месяц/день/час-мин:сек                 " + unit};
}

// The period is 60 s and the first row stands at the start time itself, so four records give
// 23:58, 23:59, 00:00 and 00:01, with the date changing on the way. The values are shown without
// decimals: 2.5 becomes 3 and -2.5 becomes -3, rounded away from zero.
const QStringList& Layout2Rows() {
    static const QStringList rows = {Row("31.12 23:58:00", "      50"), Row("31.12 23:59:00", "       3"),
                                     Row("01.01 00:00:00", "      -3"), Row("01.01 00:01:00", " Q>Qmax")};
    // The last record is a marker and not a number, so its text stands in the value column where
    // the other rows have a figure.
    return rows;
}

// Here the first row comes one period after the start: 14:30 plus 600 s gives 14:40, and the fifth
// row is 15:20. The values are expected with a point under any locale, although the heading of the
// same report uses Separator().
const QStringList& Layout3Rows() {
    static const QStringList rows = {Row("25.12 14:40:00", "    12.3"), Row("25.12 14:50:00", " Q>Qmax"),
                                     Row("25.12 15:00:00", " Q<-Qmax"), Row("25.12 15:10:00", "     0.1"),
                                     Row("25.12 15:20:00", "    -0.0")};
    // The sign stays on a value that is shown as zero, so "-0.0" is the expected text and not a
    // slip.
    return rows;
}

// A file name as the windows show it: with the system's separators.
QString Shown(QString name) {
#ifdef _WIN32
    // The file dialogs and the tests work with forward slashes, while the window shows names with
    // backslashes on Windows. Expected messages therefore go through here before they are
    // compared.
    name.replace(u'/', u'\\');
#endif
    // On other systems the name comes back unchanged, so the same expectation can be written for
    // both.
    return name;
}

}  // namespace

// Qt Test runs each private slot as a test, once per row where a slot with the suffix _data
// supplies rows; initTestCase, cleanupTestCase, init and cleanup are called by it around them. A
// test writes the working recording file, shows the window through Show or ShowTable, queues the
// answers to coming dialogs in dialogs_, presses buttons, and then looks at the view, the state
// and the files. Fixture objects are new for each test and each row.
class TextFormTest : public QObject {
    Q_OBJECT

private:
    // Holds all files of one test, among them the working recording and archive. It is the first
    // member to be made and the last to go, since the state names files inside it.
    std::unique_ptr<test::TempDir> dir_;
    // Stands in for the file, message and printer dialogs. `files` is a queue of names to answer
    // with, and an empty queue means the operator cancelled; `messages`, `filters` and `suffixes`
    // record what the window asked for; `pdfFile` is where the printer writes, and empty means no
    // printer.
    std::unique_ptr<test::ScriptedDialogs> dialogs_;
    // Shared between the test and the window: the test sets the mode and the known layout here
    // before showing, and reads back the next mode and the detected layout afterwards. It keeps a
    // plain pointer to dialogs_, so dialogs_ must outlive it.
    std::unique_ptr<ui::AppState> state_;
    // Built on *state_ and destroyed before it. A test may show and close this one object several
    // times, which is how leftovers of an earlier showing are found.
    std::unique_ptr<views::TTextForm> form_;

    // The child widgets are found by object name, so renaming one in the window breaks the tests
    // at run time and not when compiling. The result is null when no child of that name and type
    // exists.
    views::ReportView* View() { return form_->findChild<views::ReportView*>(QStringLiteral("RichEdit")); }
    // The single-shot timer behind the deferred filling: active means that the table's rows are
    // still to come.
    QTimer* Timer() { return form_->findChild<QTimer*>(QStringLiteral("Timer")); }
    // A hidden button is found too, so a test for absence from the screen has to ask isVisible()
    // and not compare with null.
    QToolButton* Button(const char* name) { return form_->findChild<QToolButton*>(QString::fromLatin1(name)); }
    QString Status() {
        // As a screen reader reads it.
        return test::AccessibleText(form_->findChild<QLabel*>(QStringLiteral("PanelMsgText")));
    }
    // Gives a full path inside the test's folder without creating anything.
    std::string File(const char* name) const { return dir_->File(name); }
    // The status line shows this folder when the recording is neither a downloaded one nor has the
    // name of an opened file, so many tests compare Status() with it.
    QString WorkDir() const { return QString::fromStdString(state_->files.WorkDir); }

    // Replaces the working file the window reads when it is shown. Closing the window may delete
    // that file, so a test that shows the window a second time has to call this again first.
    void WriteRecording(const Bytes& bytes) { test::WriteBytes(state_->files.RecordingFile, bytes); }

    // Shows the window as the view loop would (without its modal loop).
    void Show(std::uint8_t mode) {
        // The mode must be set before show(), because the window reads it while opening and puts
        // it back to kViewLeave. From then on the field means what comes after this window, and a
        // plain close leaves the views.
        state_->view.ViewMode = mode;
        form_->show();
        // A failing QVERIFY in a helper only returns from the helper: the test is marked as failed
        // but its next lines still run. Waiting for the exposed window also handles events, so the
        // time spent here counts towards the fill delay.
        QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    }
    // Shows the table and waits until its rows are there.
    void ShowTable() {
        // Both conditions are needed. A single-shot timer is already inactive when its timeout is
        // delivered, so the timer alone would not tell that the filling has ended; the waiting
        // text disappears only then. An error during the filling ends the wait as well, as in
        // aStartThatIsNoDateStopsTheFilling.
        Show(ui::kViewTable);
        QTRY_VERIFY_WITH_TIMEOUT(
            !Timer()->isActive() && Status() != QStringLiteral("Выполняется подготовка данных, ждите..."), 5000);
    }

    // The report as a screen reader reads it.
    QString AccessibleText() {
        // Reading through the accessibility interface and not from the view's own lines checks two
        // things in one comparison: what the report holds and what a screen reader gets.
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(View());
        // The marker text makes a comparison fail with a readable reason; dereferencing a null
        // interface would end the whole test program.
        if (iface == nullptr || iface->textInterface() == nullptr) return QStringLiteral("<not accessible>");
        QAccessibleTextInterface* text = iface->textInterface();
        // The end offset is exclusive, so this range covers the whole report, newlines between
        // lines included.
        return text->text(0, text->characterCount());
    }
    // Blank lines are kept by the split, so an index into the result equals the line number in the
    // view. A newline after the last line would show up as one extra empty entry.
    QStringList ShownLines() { return AccessibleText().split(QLatin1Char('\n')); }

    // Runs the command line export on the same file with the separator the window uses. The year
    // 2023 has to match the one set in initTestCase; otherwise a recording without a year in its
    // heading could get different dates from the two programs.
    test::RunResult RunExport(const std::string& recording, const std::string& out) {
        return test::RunProgram({ORVIK_EXPORT_EXE, "text", recording, out, "--decimal-separator",
                                 Separator().toStdString(), "--year", "2023"},
                                dir_->path());
    }

private slots:
    // A layout 2 heading has day and month but no year, so the program takes the year from its
    // clock. Fixing it at 2023 makes the results repeatable: 29 February is then no date, and a
    // recording from 31.12 ends in 2024.
    void initTestCase() { SetClockYear(2023); }
    // Every window of the program went with its owner.
    void cleanupTestCase() {
        // Lifts the fixed year again before the check for leftover windows, so this happens even
        // when that check fails and returns.
        SetClockYear(std::nullopt);
        const QStringList left = test::LeftWindows();
        QVERIFY2(left.isEmpty(), qPrintable(left.join(QStringLiteral(", "))));
    }

    // Runs before each test and before each data row. The order follows the dependencies: the
    // folder, the dialogs, the state that refers to both, and at last the window that refers to
    // the state.
    void init() {
        dir_ = std::make_unique<test::TempDir>("orvik-textform-");
        dialogs_ = std::make_unique<test::ScriptedDialogs>();
        state_ = std::make_unique<ui::AppState>();
        // Places the working files into the temporary folder, so nothing outside it is read or
        // deleted by the window.
        state_->files = files::WorkingFiles::In(dir_->path().string());
        state_->dialogs = dialogs_.get();
        form_ = std::make_unique<views::TTextForm>(*state_);
    }

    // Also runs after a failed test, so it must cope with a window still open or a table still
    // being filled. Objects go in the reverse of the order in init.
    void cleanup() {
        // The window goes first because it still uses the state and, through it, the dialogs.
        // Override cursors form a stack in Qt, so the loop after it pops until none is left; one
        // kept from a failed test would make the cursor checks of the following tests fail as
        // well.
        form_.reset();
        while (QApplication::overrideCursor() != nullptr) QApplication::restoreOverrideCursor();
        // Only after the window is gone can the state be released, and only after the state the
        // dialogs it points to.
        state_.reset();
        dialogs_.reset();
        dir_.reset();
    }

    void controls() {
        WriteRecording(kSampleLayout2);
        // In the heading presentation btnHeading is hidden and btnText is shown, so the loop over
        // the buttons meets both visible and hidden ones.
        Show(ui::kViewHeading);
        // Seven picture buttons in this order, each with its hint shown and
        // read as its accessible name.
        std::vector<const char*> names = {"btnPrint", "btnHeading", "btnText",   "btnGraph",
                                          "btnClose", "btnSave",    "btnSavePdf"};
        // The two lists run in parallel: hints[i] belongs to names[i]. A new button needs an entry
        // at the same place in both.
        std::vector<const char*> hints = {"печать",  "заголовок",           "таблица",        "график",
                                          "закрыть", "сохранить как текст", "сохранить в PDF"};
#ifdef ORVIK_XLSX
        names.push_back("btnSaveExcel");
        hints.push_back("сохранить в Excel");
#endif
        // Starts below any position, so the first visible button passes even at x = 0.
        int left = -1;
        for (std::size_t i = 0; i < names.size(); ++i) {
            QToolButton* b = Button(names[i]);
            QVERIFY2(b != nullptr, names[i]);
            QCOMPARE(b->toolTip(), QString::fromUtf8(hints[i]));
            QCOMPARE(b->accessibleName(), QString::fromUtf8(hints[i]));
            QVERIFY(!b->icon().isNull());
            QVERIFY(b->focusPolicy() & Qt::TabFocus);
            // Only visible buttons are compared by position, each having to stand to the right of
            // the one before it; the layout leaves hidden ones out. Hints, names, icons and focus
            // are checked for hidden ones too.
            if (b->isVisible()) {
                QVERIFY2(b->x() > left, names[i]);
                left = b->x();
            }
        }
        views::ReportView* view = View();
        QVERIFY(view != nullptr);
        QCOMPARE(view->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        QCOMPARE(view->font().pixelSize(), 16);
        QCOMPARE(view->font().families().first(), QStringLiteral("Courier New"));
        // The second family serves systems without the first one. The columns are made of counted
        // blanks, so a fallback has to be a fixed-width font as well.
        QVERIFY(view->font().families().contains(QStringLiteral("Liberation Mono")));
        QCOMPARE(view->toolTip(), QStringLiteral("заголовок"));
        QVERIFY(view->focusPolicy() & Qt::TabFocus);
        // The text is 12 points, bold or regular, and the rows 8 points.
        QCOMPARE(view->StyleFont(LineStyle::Regular).pointSize(), 12);
        QVERIFY(!view->StyleFont(LineStyle::Regular).bold());
        QCOMPARE(view->StyleFont(LineStyle::Bold).pointSize(), 12);
        QVERIFY(view->StyleFont(LineStyle::Bold).bold());
        QCOMPARE(view->StyleFont(LineStyle::Small).pointSize(), 8);
        QVERIFY(!view->StyleFont(LineStyle::Small).bold());
        QCOMPARE(Timer()->interval(), 100);
        QVERIFY(Timer()->isSingleShot());
        QVERIFY(form_->findChild<QWidget*>(QStringLiteral("PanelBtn")) != nullptr);
        QVERIFY(form_->findChild<QWidget*>(QStringLiteral("PanelMsg")) != nullptr);
    }

    void opensMaximizedAsTheViewLoopShowsIt() {
        WriteRecording(kSampleLayout2);
        // Only the mode is set and Show() is not used, because exec() shows the window itself and
        // blocks until it is closed.
        state_->view.ViewMode = ui::kViewHeading;
        bool maximized = false;
        // The script must exist before exec() is entered, as nothing after that call runs until
        // the window closes. Its step looks at the window state and then presses the button that
        // ends the modal loop.
        test::ModalScript script({{"TextForm", [&](QDialog* w) {
                                       maximized = w->windowState() & Qt::WindowMaximized;
                                       test::Click(w, "btnClose");
                                   }}});
        form_->exec();
        // Makes sure the step really ran; without this, a window that closed for another reason
        // would only show up as `maximized` being false.
        QVERIFY(script.Finished());
        QVERIFY(maximized);
        QCOMPARE(script.seen.size(), std::size_t{1});
        QVERIFY2(script.seen[0].startsWith(QStringLiteral("Краткие сведения — ")), qPrintable(script.seen[0]));
        QCOMPARE(state_->view.ViewMode, ui::kViewLeave);
    }

    void headingPresentation() {
        WriteRecording(kSampleLayout2);
        // Zero means the layout is not known yet. The window works it out from the heading bytes
        // and stores 2 below, where the other views can find it.
        state_->view.HeadingLayout = 0;  // opened from disk: the window decides
        Show(ui::kViewHeading);
        QVERIFY2(form_->windowTitle().startsWith(QStringLiteral("Краткие сведения — ")),
                 qPrintable(form_->windowTitle()));
        QCOMPARE(ShownLines(), Layout2Heading());
        QCOMPARE(View()->Lines().LineCount(), 24u);
        for (std::uint64_t i = 0; i < 24; ++i)
            QCOMPARE(View()->Lines().Style(i), i % 3 == 1 ? LineStyle::Bold : LineStyle::Regular);
        QVERIFY(!Button("btnHeading")->isVisible());
        QVERIFY(Button("btnText")->isVisible());
        for (const char* name : {"btnPrint", "btnGraph", "btnClose", "btnSave"})
            QVERIFY2(Button(name)->isVisible(), name);
        // The heading needs no deferred work, so neither the timer nor the wait cursor may be left
        // on.
        QVERIFY(!Timer()->isActive());
        QCOMPARE(Status(), WorkDir());
        QCOMPARE(QApplication::overrideCursor(), nullptr);
        // Showing the window uses up the requested mode. Unless a navigation button sets another
        // one, the views end with this window.
        QCOMPARE(state_->view.ViewMode, ui::kViewLeave);
        QCOMPARE(state_->view.HeadingLayout, 2);
        QCOMPARE(state_->view.ValueFirstByte, 2);
        QCOMPARE(View()->Caret(), (TextPos{0, 0}));
        // Nothing is filled later.
        QTest::qWait(250);
        QCOMPARE(View()->Lines().LineCount(), 24u);
        QVERIFY(dialogs_->messages.empty());
    }

    // The two rows differ in more than the recording: layout 2 is passed as unknown and must be
    // detected, while layout 3 is passed as already known. The expected totals are 24 + 3 + 4 = 31
    // and 24 + 3 + 5 = 32 lines.
    void tablePresentation_data() {
        QTest::addColumn<Bytes>("recording");
        QTest::addColumn<int>("knownLayout");  // 0: decided by the window
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<int>("valueFirstByte");
        QTest::newRow("layout 2") << kSampleLayout2 << 0 << (Layout2Heading() + TableHeader("л/с") + Layout2Rows())
                                  << 2;
        QTest::newRow("layout 3") << kSampleLayout3 << 3 << (Layout3Heading() + TableHeader("л/c") + Layout3Rows())
                                  << 1;
    }

    void tablePresentation() {
        QFETCH(Bytes, recording);
        QFETCH(int, knownLayout);
        QFETCH(QStringList, lines);
        QFETCH(int, valueFirstByte);
        WriteRecording(recording);
        // Has to be set before Show(), since the window consults it while opening.
        state_->view.HeadingLayout = knownLayout;
        Show(ui::kViewTable);
        // Before the timer: the heading and the table header, the waiting
        // text and the hourglass.
        QVERIFY2(form_->windowTitle().startsWith(QStringLiteral("Табличное представление — ")),
                 qPrintable(form_->windowTitle()));
        // Everything from here to QTRY_VERIFY describes the state before the timer fires, so no
        // waiting or other event handling may be put in between.
        QVERIFY(Timer()->isActive());
        QCOMPARE(Status(), QStringLiteral("Выполняется подготовка данных, ждите..."));
        {
            const QString fault = test::StatusLineFault(form_->findChild<QLabel*>(QStringLiteral("PanelMsgText")));
            QVERIFY2(fault.isEmpty(), qPrintable(fault));
        }
        QVERIFY(QApplication::overrideCursor() != nullptr);
        QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
        // 24 heading lines and 3 header lines are there at once; the rows are what the timer adds.
        QCOMPARE(ShownLines(), lines.mid(0, 27));
        QCOMPARE(state_->view.ViewMode, ui::kViewLeave);
        QVERIFY(Button("btnHeading")->isVisible());
        QVERIFY(!Button("btnText")->isVisible());

        // The row count is asked as well as the timer, because the timer stops before the first
        // row exists.
        QTRY_VERIFY(!Timer()->isActive() && View()->Lines().RowCount() > 0);
        QCOMPARE(ShownLines(), lines);
        for (std::uint64_t i = 24; i < 27; ++i) QCOMPARE(View()->Lines().Style(i), LineStyle::Bold);
        for (std::uint64_t i = 27; i < View()->Lines().LineCount(); ++i)
            QCOMPARE(View()->Lines().Style(i), LineStyle::Small);
        QCOMPARE(Status(), WorkDir());
        QCOMPARE(QApplication::overrideCursor(), nullptr);
        // Filling must not move the reader: the caret, the selection and the scroll position are
        // still those of a freshly opened report.
        QCOMPARE(View()->Caret(), (TextPos{0, 0}));
        QVERIFY(!View()->HasSelection());
        QCOMPARE(View()->verticalScrollBar()->value(), 0);
        QCOMPARE(state_->view.ViewMode, ui::kViewLeave);
        QCOMPARE(int(state_->view.ValueFirstByte), valueFirstByte);
        QVERIFY(dialogs_->messages.empty());
    }

    void aStartThatIsNoDateStopsTheFilling() {
        // 29 February read in 2023.
        Bytes recording = kSampleLayout2;
        // Bytes 16 and 17 hold the start day and month of a layout 2 heading as decimal digits in
        // hex, so 0x29 and 0x02 are read as 29.02. The time of day is left as it was, hence
        // 23:58:00 in the message.
        recording[16] = 0x29;
        recording[17] = 0x02;
        WriteRecording(recording);
        ShowTable();
        QCOMPARE(dialogs_->messages.size(), 1u);
        QCOMPARE(dialogs_->messages[0].kind, ui::BoxKind::Error);
        QVERIFY2(dialogs_->messages[0].text.contains(QStringLiteral("29.02 23:58:00")),
                 qPrintable(dialogs_->messages[0].text));
        // The heading and the table header stay and no row is added: 24 + 3 = 27. The waiting text
        // and the wait cursor must still be taken back on this path.
        QCOMPARE(View()->Lines().LineCount(), 27u);
        QCOMPARE(Status(), WorkDir());
        QCOMPARE(QApplication::overrideCursor(), nullptr);
        QCOMPARE(state_->view.ViewMode, ui::kViewLeave);
    }

    // A layout 3 recording keeps the year its heading stores: started on
    // 29 February 2024, it fills the table in 2023 too.
    void aLayout3RecordingKeepsItsOwnYear() {
        Bytes recording = kSampleLayout3;
        // In layout 3 the start date begins one byte earlier and has a year: bytes 15, 16 and 17
        // are day, month and year, here 29.02.24. The clock year of 2023 would make the same day
        // invalid, so an empty message list shows that the stored year is used.
        recording[15] = 0x29;
        recording[16] = 0x02;
        recording[17] = 0x24;
        state_->view.HeadingLayout = 3;
        WriteRecording(recording);
        ShowTable();
        QVERIFY2(dialogs_->messages.empty(), dialogs_->messages.empty() ? "" : qPrintable(dialogs_->messages[0].text));
        // The first and the last of the five rows: one period after 14:30 is 14:40, and five
        // periods give 15:20. Finding both means the filling ran to its end.
        QVERIFY(ShownLines().join(QLatin1Char('\n')).contains(QStringLiteral("29.02 14:40:00")));
        QVERIFY(ShownLines().join(QLatin1Char('\n')).contains(QStringLiteral("29.02 15:20:00")));
    }

    void aRecordingThatCannotBeReadEndsTheViews() {
        // No RecordingFile at all: the error box, and the window closes by
        // itself: it leaves the views instead of staying open empty.
        state_->view.ViewMode = ui::kViewTable;
        // Show() is not used here, because it requires the window to appear on screen and this one
        // closes itself while opening.
        form_->show();
        QTRY_VERIFY(!form_->isVisible());
        QCOMPARE(dialogs_->messages.size(), 1u);
        QCOMPARE(dialogs_->messages[0].kind, ui::BoxKind::Error);
        QVERIFY(
            dialogs_->messages[0].text.startsWith(QString::fromUtf8(files::FileActionText(files::FileAction::Open))));
        QCOMPARE(state_->view.ViewMode, ui::kViewLeave);
        QVERIFY(!Timer()->isActive());
        QCOMPARE(QApplication::overrideCursor(), nullptr);
    }

    // Both ways to an empty table are covered: the buttons of the heading refuse to leave it,
    // while a table requested from outside opens with no rows.
    void noData() {
        WriteRecording(HeadingOnly(kSampleLayout2));
        Show(ui::kViewHeading);
        for (const char* button : {"btnText", "btnGraph"}) {
            // Cleared for each button, so the count of one below belongs to this click and not to
            // the previous one.
            dialogs_->messages.clear();
            test::Click(form_.get(), button);
            QCOMPARE(dialogs_->messages.size(), 1u);
            QCOMPARE(dialogs_->messages[0].kind, ui::BoxKind::Confirmation);
            QCOMPARE(dialogs_->messages[0].text, QStringLiteral("Нет данных"));
            QVERIFY2(form_->isVisible(), button);
            // A refused navigation must not leave the next mode behind, or closing the window
            // later would open the table or the chart after all.
            QCOMPARE(state_->view.ViewMode, ui::kViewLeave);
        }
        form_->close();
        // Entered as a table from elsewhere: the heading and the header, no rows.
        WriteRecording(HeadingOnly(kSampleLayout2));
        ShowTable();
        // The 27 lines of heading and header only. The filling runs here too, finds nothing to add
        // and still has to end the waiting state that ShowTable waits for.
        QCOMPARE(ShownLines(), Layout2Heading() + TableHeader("л/с"));
        dialogs_->messages.clear();
        test::Click(form_.get(), "btnGraph");
        QCOMPARE(dialogs_->messages.size(), 1u);
        QVERIFY(form_->isVisible());
    }

    // Every navigation works in the same way: the button stores the mode of the next view in the
    // state and closes this window, and the loop that shows the views reads it. Closing through
    // btnClose leaves kViewLeave there.
    void navigation_data() {
        QTest::addColumn<int>("shownAs");
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("nextMode");
        QTest::newRow("table to heading") << int(ui::kViewTable) << "btnHeading" << int(ui::kViewHeading);
        QTest::newRow("heading to table") << int(ui::kViewHeading) << "btnText" << int(ui::kViewTable);
        QTest::newRow("heading to chart") << int(ui::kViewHeading) << "btnGraph" << int(ui::kViewChart);
        QTest::newRow("table to chart") << int(ui::kViewTable) << "btnGraph" << int(ui::kViewChart);
        QTest::newRow("close") << int(ui::kViewHeading) << "btnClose" << int(ui::kViewLeave);
    }

    void navigation() {
        QFETCH(int, shownAs);
        QFETCH(QString, button);
        QFETCH(int, nextMode);
        WriteRecording(kSampleLayout2);
        // Show() and not ShowTable(), so in the table cases the button is pressed without waiting
        // for the rows; leaving must work in that state too.
        Show(static_cast<std::uint8_t>(shownAs));
        test::Click(form_.get(), button.toLatin1().constData());
        QVERIFY(!form_->isVisible());
        // Cast to int to match the column type of the test data.
        QCOMPARE(int(state_->view.ViewMode), nextMode);
        QVERIFY(dialogs_->messages.empty());
    }

    void statusLine_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("downloaded");
        QTest::newRow("heading, opened file") << int(ui::kViewHeading) << false;
        QTest::newRow("heading, downloaded") << int(ui::kViewHeading) << true;
        QTest::newRow("table, opened file") << int(ui::kViewTable) << false;
        QTest::newRow("table, downloaded") << int(ui::kViewTable) << true;
    }

    void statusLine() {
        QFETCH(int, mode);
        QFETCH(bool, downloaded);
        WriteRecording(kSampleLayout2);
        // The presence of an archive file is what marks a recording as downloaded from the device.
        // It is the only difference between the two cases, as CurrentRecording is set in both.
        if (downloaded) test::WriteBytes(state_->files.ArchiveFile, Bytes(300, 0));
        state_->view.CurrentRecording = 3;
        if (mode == ui::kViewTable) ShowTable();
        else Show(ui::kViewHeading);
        // With an archive the status line names the recording by its number, here 3. Without one
        // the number is ignored and the folder is shown.
        QCOMPARE(Status(), downloaded ? QStringLiteral("файл №3") : WorkDir());
    }

    // The working file is deleted only when the views are left for good and there is no archive to
    // take it from again. A move to another view must keep it, because that view reads the same
    // file. The column `deleted` is therefore !downloaded for the two ways of closing and false
    // for the three navigation buttons.
    void deletionOnClose_data() {
        QTest::addColumn<int>("shownAs");
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("downloaded");
        QTest::addColumn<bool>("deleted");
        for (const bool downloaded : {false, true}) {
            // Appended to each row name, since Qt Test needs names that tell the rows of the two
            // passes apart: five rows for each pass, ten in all.
            const char* from = downloaded ? ", downloaded" : ", opened file";
            QTest::addRow("btnClose%s", from) << int(ui::kViewHeading) << "btnClose" << downloaded << !downloaded;
            QTest::addRow("close box%s", from) << int(ui::kViewTable) << "" << downloaded << !downloaded;
            QTest::addRow("btnHeading%s", from) << int(ui::kViewTable) << "btnHeading" << downloaded << false;
            QTest::addRow("btnText%s", from) << int(ui::kViewHeading) << "btnText" << downloaded << false;
            QTest::addRow("btnGraph%s", from) << int(ui::kViewHeading) << "btnGraph" << downloaded << false;
        }
    }

    void deletionOnClose() {
        QFETCH(int, shownAs);
        QFETCH(QString, how);
        QFETCH(bool, downloaded);
        QFETCH(bool, deleted);
        WriteRecording(kSampleLayout2);
        if (downloaded) test::WriteBytes(state_->files.ArchiveFile, Bytes(300, 0));
        Show(static_cast<std::uint8_t>(shownAs));
        // An empty name stands for the window's own close box, which takes another way into the
        // window than the buttons do.
        if (how.isEmpty()) form_->close();
        else test::Click(form_.get(), how.toLatin1().constData());
        QVERIFY(!form_->isVisible());
        QCOMPARE(std::filesystem::exists(state_->files.RecordingFile), !deleted);
        // The archive itself is never removed by this window, whichever way it is closed.
        if (downloaded) QVERIFY(std::filesystem::exists(state_->files.ArchiveFile));
        QVERIFY(dialogs_->messages.empty());
    }

    // Hiding a window does not stop a QTimer, so the close has to do it. Otherwise the old filling
    // would add table rows to whatever the same window shows next.
    void aClosedWindowNeverFillsLater() {
        WriteRecording(kSampleLayout2);
        Show(ui::kViewTable);
        QVERIFY(Timer()->isActive());
        form_->close();
        QVERIFY(!Timer()->isActive());
        QCOMPARE(QApplication::overrideCursor(), nullptr);
        // Shown again as the heading before the old filling was due: it stays
        // the heading.
        WriteRecording(kSampleLayout2);
        Show(ui::kViewHeading);
        // Three times the fill delay, long enough for a timer left running from the first showing
        // to have fired.
        QTest::qWait(3 * views::TTextForm::kFillDelayMs);
        QCOMPARE(View()->Lines().LineCount(), 24u);
        QCOMPARE(Status(), WorkDir());
        QVERIFY(dialogs_->messages.empty());
    }

    // The file must not depend on what is on the screen, so the recordings are saved from the
    // heading as well as from the table. With 5000 records saved from the heading, the rows have
    // to come from the recording, as the view holds none of them.
    void exportGivesTheCommandsBytes_data() {
        QTest::addColumn<Bytes>("recording");
        QTest::addColumn<int>("mode");
        QTest::newRow("layout 1, table") << kSampleLayout1 << int(ui::kViewTable);
        QTest::newRow("layout 2, heading") << kSampleLayout2 << int(ui::kViewHeading);
        QTest::newRow("layout 2, table") << kSampleLayout2 << int(ui::kViewTable);
        QTest::newRow("layout 3, table") << kSampleLayout3 << int(ui::kViewTable);
        QTest::newRow("5000 records, heading") << Layout2WithRecords(5000) << int(ui::kViewHeading);
        QTest::newRow("no records") << HeadingOnly(kSampleLayout3) << int(ui::kViewTable);
    }

    void exportGivesTheCommandsBytes() {
        QFETCH(Bytes, recording);
        QFETCH(int, mode);
        WriteRecording(recording);
        if (mode == ui::kViewTable) ShowTable();
        else Show(ui::kViewHeading);
        const std::string target = File("report.txt");
        // Queued before the click, because the dialog is answered while the click is being
        // handled.
        dialogs_->files.push_back(QString::fromStdString(target));
        test::Click(form_.get(), "btnSave");
        QVERIFY(dialogs_->messages.empty());
        QCOMPARE(dialogs_->filters, std::vector<QString>{QStringLiteral("текстовые файлы (*.txt)")});
        QCOMPARE(dialogs_->suffixes, std::vector<QString>{QStringLiteral("txt")});
        QCOMPARE(QApplication::overrideCursor(), nullptr);

        const std::string byCommand = File("command.txt");
        // Both exports read the very same working file, which is still there because the window
        // has not been closed.
        const test::RunResult run = RunExport(state_->files.RecordingFile, byCommand);
        QCOMPARE(run.exitCode, 0);
        const Bytes window = test::ReadBytes(target);
        // The underline alone has 72 characters, so this rules out two outputs that agree only
        // because both are nearly empty.
        QVERIFY(window.size() > 72);
        // Compared as raw bytes, so encoding and line ends have to agree and not only the words.
        QVERIFY(window == test::ReadBytes(byCommand));
    }

    // "сохранить в Excel": the workbook of the whole recording, in a
    // Cyrillic folder with a blank, as orvik-export xlsx writes it (openpyxl
    // compares every cell of the two), reported in the status line; an
    // existing file is replaced, a cancelled choice writes nothing.
    void excelWorkbookIsTheCommands_data() {
        QTest::addColumn<Bytes>("recording");
        QTest::addColumn<int>("mode");
        // The command is given the year the window reads the times in: the
        // test's clock year, unless the heading holds one (layout 3).
        QTest::addColumn<QStringList>("year");
        // The file the operator opened, when it was one.
        QTest::addColumn<QString>("opened");
        QTest::newRow("layout 2, table") << kSampleLayout2 << int(ui::kViewTable) << QStringList{"--year", "2023"}
                                         << QString();
        QTest::newRow("layout 3, heading") << kSampleLayout3 << int(ui::kViewHeading) << QStringList{} << QString();
        QTest::newRow("no records") << HeadingOnly(kSampleLayout3) << int(ui::kViewTable) << QStringList{} << QString();
        QTest::newRow("an opened file") << kSampleLayout3 << int(ui::kViewTable) << QStringList{}
                                        << QStringLiteral("Объект 7/w1.orv");
    }

    void excelWorkbookIsTheCommands() {
#ifndef ORVIK_XLSX
        QSKIP("this build writes no Excel workbook");
#else
        QFETCH(Bytes, recording);
        QFETCH(int, mode);
        QFETCH(QString, opened);
        WriteRecording(recording);
        // Here the opened file is a name only and does not exist on disk; the data still comes
        // from the working file. The name decides what the title and the workbook call the
        // recording.
        if (!opened.isEmpty()) state_->view.OpenedFile = ui::FileNameOf(WorkDir() + u'/' + opened);
        if (mode == ui::kViewTable) ShowTable();
        else Show(ui::kViewHeading);
        // "Заголовок" names the recording as the title does: the opened
        // file, or the recording's number and object ("файл №N ..."), never
        // the working file.
        const QString title = form_->windowTitle();
        // The separator is a blank, a dash and a blank, so skipping 3 characters lands on the
        // first letter of the name.
        const QString name = title.mid(title.indexOf(QStringLiteral(" — ")) + 3);
        if (opened.isEmpty()) QVERIFY2(name.startsWith(QStringLiteral("файл №")), qPrintable(title));
        else QCOMPARE(name, QStringLiteral("w1.orv"));
        // Names with Cyrillic letters reach the file calls as paths made
        // from UTF-8, never as narrow text (Windows would read that in its
        // ANSI code page).
        std::filesystem::create_directory(files::FsPath(ui::FileNameOf(WorkDir() + QStringLiteral("/Объект 7"))));
        const QString target = WorkDir() + QStringLiteral("/Объект 7/Отчёт.xlsx");
        const std::filesystem::path targetPath = files::FsPath(ui::FileNameOf(target));
        // The older text lets the next two clicks be told apart: a cancelled choice must leave it
        // there, and a real one must replace it completely.
        test::WriteText(targetPath, "an older file");
        test::Click(form_.get(), "btnSaveExcel");  // cancelled
        QCOMPARE(test::ReadText(targetPath), std::string("an older file"));
        // From here on an answer is queued, so the same button now writes. The folder and file
        // names have Cyrillic letters and a blank on purpose.
        dialogs_->files.push_back(target);
        test::Click(form_.get(), "btnSaveExcel");
        QVERIFY(dialogs_->messages.empty());
        QCOMPARE(dialogs_->filters.back(), QStringLiteral("книги Excel (*.xlsx)"));
        QCOMPARE(dialogs_->suffixes.back(), QStringLiteral("xlsx"));
        QCOMPARE(QApplication::overrideCursor(), nullptr);
        QCOMPARE(Status(), QStringLiteral("сохранено: ") + Shown(target));
        const Bytes book = test::ReadBytes(targetPath);
        // A workbook is a ZIP archive, which begins with the letters P and K. This and the size
        // are the checks made of its content on Windows as well; the full comparison below needs a
        // Python tool.
        QVERIFY(book.size() > 1000 && book[0] == 'P' && book[1] == 'K');
        // Nothing else is left in the folder.
        QCOMPARE(QDir(WorkDir() + QStringLiteral("/Объект 7")).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("Отчёт.xlsx")});
#ifndef _WIN32
        const std::string byCommand = File("command.xlsx");
        QFETCH(QStringList, year);
        // The position of the arguments matters: index 3 is the output file and is replaced below
        // for the second run.
        std::vector<std::string> args{
            ORVIK_EXPORT_EXE,         "xlsx", state_->files.RecordingFile, byCommand, "--decimal-separator",
            Separator().toStdString()};
        for (const QString& a : year) args.push_back(a.toStdString());
        const test::RunResult run = test::RunProgram(args, dir_->path());
        QCOMPARE(run.exitCode, 0);
        // The command names the file it reads.
        const std::vector<std::string> names{"--names", name.toStdString(), "smalltmp.dat"};
        std::vector<std::string> same_args{ORVIK_PYTHON3, ORVIK_XLSX_CHECK, "same", ui::FileNameOf(target), byCommand};
        same_args.insert(same_args.end(), names.begin(), names.end());
        const test::RunResult same = test::RunProgram(same_args, dir_->path());
        QVERIFY2(same.exitCode == 0, (same.out + same.err).c_str());
        // Byte for byte the workbook of the C locale, whatever locale this
        // test runs in (ctest runs it under a Russian one too).
        const std::string inC = File("c-locale.xlsx");
        // Only the output changes; separator and year stay, so any difference between the
        // workbooks would have to come from the locale.
        args[3] = inC;
        QCOMPARE(test::RunProgram(args, dir_->path(), test::CLocaleEnvironment()).exitCode, 0);
        std::vector<std::string> bytes_args{ORVIK_PYTHON3, ORVIK_XLSX_CHECK, "bytes", ui::FileNameOf(target), inC};
        // The names are needed here too, since the two workbooks still call the recording
        // differently.
        bytes_args.insert(bytes_args.end(), names.begin(), names.end());
        const test::RunResult bytes = test::RunProgram(bytes_args, dir_->path());
        QVERIFY2(bytes.exitCode == 0, (bytes.out + bytes.err).c_str());
#endif
#endif
    }

    void cancelledExportLeavesTheFileAlone() {
        WriteRecording(kSampleLayout2);
        Show(ui::kViewHeading);
        const std::string existing = File("old.txt");
        // Written before the click, so that the file count at the end can show that a cancelled
        // export neither touches a file nor leaves a new one.
        test::WriteText(existing, "keep me");
        test::Click(form_.get(), "btnSave");  // no answer queued: cancelled
        // One recorded filter means that the dialog really was opened; without this the test would
        // also pass if the button did nothing.
        QCOMPARE(dialogs_->filters.size(), 1u);
        QCOMPARE(test::ReadText(existing), std::string("keep me"));
        QVERIFY(dialogs_->messages.empty());
        QCOMPARE(
            std::distance(std::filesystem::directory_iterator(dir_->path()), std::filesystem::directory_iterator()),
            2);  // the recording and the old file, nothing else
    }

    // Saving over a file that is being read would destroy the recording. The check therefore has
    // to recognise the file itself and not its spelling: the rows reach it by another path, a
    // symbolic link and a hard link. The archive and the file the operator opened are protected in
    // the same way.
    void exportRefusesTheFileItReads_data() {
        QTest::addColumn<QString>("target");
        QTest::newRow("the recording") << "smalltmp.dat";
        QTest::newRow("the recording, spelt another way") << "./sub/../smalltmp.dat";
        QTest::newRow("a symbolic link to it") << "link.txt";
        QTest::newRow("a hard link to it") << "hard.txt";
        QTest::newRow("the archive") << "bigtmp.dat";
        // The recording file the operator opened, which the working file is
        // a copy of.
        QTest::newRow("the opened recording file") << "Объект 7/запись 1.orv";
        QTest::newRow("the opened recording file, spelt another way") << "./Объект 7/../Объект 7/запись 1.orv";
    }

    void exportRefusesTheFileItReads() {
        QFETCH(QString, target);
        WriteRecording(kSampleLayout2);
        // Filled with one known value, so that even a partly overwritten archive is noticed at the
        // end.
        const Bytes archive(300, 0x5A);
        test::WriteBytes(state_->files.ArchiveFile, archive);
        // The spelling "./sub/../smalltmp.dat" only resolves if this folder exists.
        std::filesystem::create_directory(dir_->path() / "sub");
        std::error_code ec;
        // The error goes into `ec` and not into an exception, so the Windows branch can skip the
        // one row that needs the link and still run the others.
        std::filesystem::create_symlink(state_->files.RecordingFile, dir_->path() / "link.txt", ec);
#ifdef _WIN32
        // Making a symbolic link takes a privilege on Windows, which wine
        // does not grant.
        if (ec && target == QLatin1String("link.txt")) QSKIP("no symbolic links can be made here");
#else
        QVERIFY2(!ec, ec.message().c_str());
#endif
        std::filesystem::create_hard_link(state_->files.RecordingFile, dir_->path() / "hard.txt");
        // Built from UTF-8 literals, so the Cyrillic name becomes a path without passing through
        // the narrow encoding of the system.
        const std::filesystem::path opened = dir_->path() / std::filesystem::path(u8"Объект 7") / u8"запись 1.orv";
        std::filesystem::create_directory(opened.parent_path());
        // A separate file with the same content, not a link, so the window can only know it by the
        // name in OpenedFile.
        test::WriteBytes(opened, kSampleLayout2);
        state_->view.OpenedFile = ui::FileNameOf(WorkDir() + QStringLiteral("/Объект 7/запись 1.orv"));
        ShowTable();
        const QString path = WorkDir() + "/" + target;
        dialogs_->files.push_back(path);
        test::Click(form_.get(), "btnSave");
        QCOMPARE(dialogs_->messages.size(), 1u);
        QCOMPARE(dialogs_->messages[0].kind, ui::BoxKind::Error);
        // The message repeats the path as the operator chose it, not in a resolved form, so for a
        // link it names the link.
        QCOMPARE(dialogs_->messages[0].text, QString::fromUtf8(files::kSameFileRefusal) + ": " + Shown(path));
        // All three files are compared in full, whichever of them was the target.
        QVERIFY(test::ReadBytes(state_->files.RecordingFile) == kSampleLayout2);
        QVERIFY(test::ReadBytes(state_->files.ArchiveFile) == archive);
        QVERIFY(test::ReadBytes(opened) == kSampleLayout2);
        QCOMPARE(QApplication::overrideCursor(), nullptr);
    }

    void exportErrors() {
        WriteRecording(kSampleLayout2);
        ShowTable();
        // A folder that does not exist, and a target that is a folder.
        std::filesystem::create_directory(dir_->path() / "folder.txt");
        // Both targets must fail when the file is created, with the window still open and usable.
        // The list of messages is cleared for each, so one box per attempt is expected.
        for (const char* target : {"missing/report.txt", "folder.txt"}) {
            dialogs_->messages.clear();
            dialogs_->files.push_back(WorkDir() + "/" + target);
            test::Click(form_.get(), "btnSave");
            QCOMPARE(dialogs_->messages.size(), 1u);
            QCOMPARE(dialogs_->messages[0].kind, ui::BoxKind::Error);
            QVERIFY2(dialogs_->messages[0].text.startsWith(
                         QString::fromUtf8(files::FileActionText(files::FileAction::Create))),
                     qPrintable(dialogs_->messages[0].text));
            QVERIFY2(dialogs_->messages[0].text.contains(Shown(QString::fromLatin1(target))), target);
            QCOMPARE(QApplication::overrideCursor(), nullptr);
            QVERIFY(form_->isVisible());
        }
        // A missing folder is reported and not created on the way.
        QVERIFY(!std::filesystem::exists(dir_->path() / "missing"));

#ifndef _WIN32  // Windows has no FIFOs among its files
        // A FIFO: refused at once, where opening it would wait for a reader
        // for good.
        const std::string fifo = File("Отчёт в канал.txt");
        // Readable and writable for the owner only. The file exists before the export, so the
        // window has to look at its kind before opening it.
        QCOMPARE(::mkfifo(fifo.c_str(), 0600), 0);
        dialogs_->messages.clear();
        dialogs_->files.push_back(QString::fromStdString(fifo));
        test::Click(form_.get(), "btnSave");
        QCOMPARE(dialogs_->messages.size(), 1u);
        QCOMPARE(dialogs_->messages[0].kind, ui::BoxKind::Error);
        // The system's reason stands last in the message, in parentheses, which is why the
        // expected ending includes the closing one.
        QVERIFY2(dialogs_->messages[0].text.endsWith(
                     QString::fromUtf8(files::SystemErrorText(files::kNotARegularFile)) + ")"),
                 qPrintable(dialogs_->messages[0].text));
        // Still a FIFO: the export has not replaced it by a regular file either.
        QVERIFY(std::filesystem::is_fifo(fifo));
#endif
    }

    void exportOfAStartThatIsNoDateKeepsTheHeading() {
        Bytes recording = kSampleLayout2;
        // The same invalid start as in aStartThatIsNoDateStopsTheFilling. The heading presentation
        // opens without a message because it computes no row times; the error comes only when the
        // export reaches the first row.
        recording[16] = 0x29;
        recording[17] = 0x02;
        WriteRecording(recording);
        Show(ui::kViewHeading);
        const std::string target = File("report.txt");
        dialogs_->files.push_back(QString::fromStdString(target));
        test::Click(form_.get(), "btnSave");
        QCOMPARE(dialogs_->messages.size(), 1u);
        QCOMPARE(dialogs_->messages[0].kind, ui::BoxKind::Error);
        QVERIFY(dialogs_->messages[0].text.contains(QStringLiteral("29.02 23:58:00")));
        QCOMPARE(QApplication::overrideCursor(), nullptr);
        // Eight heading lines and the underline, each ended by CR LF.
        const std::string text = test::ReadText(target);
        QCOMPARE(std::count(text.begin(), text.end(), '\n'), 9);
        // The file ends directly after the underline of 72 characters, so no part of a row was
        // written before the error.
        QVERIFY(text.ends_with(std::string(72, '_') + "\r\n"));
    }

    void printsIntoAPdf() {
#ifdef _WIN32
        QSKIP(test::kNeedsPdfTools);
#else
        // Enough rows for more than one page.
        WriteRecording(Layout2WithRecords(300));
        ShowTable();
        const QString pdf = WorkDir() + "/report.pdf";
        // A non-empty name gives the window a printer that writes into this file.
        dialogs_->pdfFile = pdf;
        test::Click(form_.get(), "btnPrint");
        QVERIFY(dialogs_->messages.empty());
        QCOMPARE(QApplication::overrideCursor(), nullptr);
        QVERIFY(dialogs_->printer() != nullptr);
        // The job is named after the recording, as the window's title names it.
        const QString recordingName = form_->windowTitle().section(QStringLiteral(" — "), 1);
        QVERIFY(!recordingName.isEmpty());
        QCOMPARE(dialogs_->printer()->docName(), recordingName);
        QVERIFY(QFileInfo(pdf).size() > 0);

        const test::RunResult info = test::RunProgram({"pdfinfo", pdf.toStdString()}, dir_->path());
        // Exit code 127 is the usual one for a command that was not found, so a missing tool is
        // reported as such and not as a wrong page count.
        if (info.exitCode == 127) QFAIL("pdfinfo is missing: scripts/setup.sh installs poppler-utils");
        const QString infoText = QString::fromStdString(info.out);
        QVERIFY2(infoText.contains(QRegularExpression(
                     QStringLiteral("Title:\\s+") + QRegularExpression::escape(recordingName) + QStringLiteral("\n"))),
                 qPrintable(infoText));
        const QRegularExpressionMatch pages = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(infoText);
        QVERIFY(pages.hasMatch());
        const int pageCount = pages.captured(1).toInt();
        // The later check needs at least two pages; with one, the first page would be the last as
        // well.
        QVERIFY2(pageCount >= 2, qPrintable(infoText));

        // Gives the text of one page with runs of blanks collapsed. pdftotext spaces the columns
        // in its own way, so only the words and their order can be compared.
        auto page = [&](int n) {
            const test::RunResult r = test::RunProgram(
                {"pdftotext", "-f", std::to_string(n), "-l", std::to_string(n), "-layout", pdf.toStdString(), "-"},
                dir_->path());
            return QString::fromStdString(r.out).simplified();
        };
        // The first page begins with the first lines of the report, in order.
        const QString first = page(1);
        // Position just after the last match. Searching on from there proves the order, and a text
        // that is not found gives -1, which is below any value this can have.
        int at = 0;
        for (const QString& line :
             Layout2Heading() + TableHeader("л/с") + QStringList{Row("31.12 23:58:00", "      50")}) {
            const QString words = line.simplified();
            // A blank line would be found anywhere and prove nothing.
            if (words.isEmpty()) continue;
            const int found = first.indexOf(words, at);
            QVERIFY2(found >= at,
                     qPrintable(QStringLiteral("«%1» not in order on page 1: %2").arg(words, first.left(400))));
            at = found + static_cast<int>(words.size());
        }
        // The last row (300 minutes after the start) is on the last page only.
        const QString lastRow = Row("01.01 04:57:00", "      50").simplified();
        QVERIFY(!first.contains(lastRow));
        QVERIFY2(page(pageCount).contains(lastRow), qPrintable(page(pageCount).right(200)));
#endif
    }

    // "сохранить в PDF" writes the printout's pages: the same text on the
    // same pages as "печать" into a PDF, also with no printer installed,
    // replacing an older file whole and leaving nothing else behind.
    void savesThePrintoutAsAPdf() {
#ifdef _WIN32
        QSKIP(test::kNeedsPdfTools);
#else
        WriteRecording(Layout2WithRecords(300));
        ShowTable();
        auto text = [&](const QString& pdf) {
            const test::RunResult r =
                test::RunProgram({"pdftotext", "-layout", QFile::encodeName(pdf).toStdString(), "-"}, dir_->path());
            // qFatal and not QFAIL, because QFAIL returns without a value and this function has to
            // return a string.
            if (r.exitCode == 127) qFatal("pdftotext is missing: scripts/setup.sh installs poppler-utils");
            return QString::fromStdString(r.out);
        };
        const QString printed = WorkDir() + "/printed.pdf";
        dialogs_->pdfFile = printed;
        // The printout comes first and is the reference for the saved file in the loop below.
        test::Click(form_.get(), "btnPrint");
        QVERIFY(dialogs_->messages.empty());

        // Blanks and Cyrillic letters in the name check that it reaches the file calls unharmed;
        // encodeName turns it into the bytes the tool needs.
        const QString saved = WorkDir() + QStringLiteral("/отчёт за май.pdf");
        QFile old(saved);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("an older file");
        old.close();
        for (const bool printer : {true, false}) {
            // Even with a printer present the button must write to the chosen file and not through
            // the printer, so unused.pdf must not appear. In the second pass the empty name means
            // that no printer is installed, and the file replaced is the one from the first pass.
            dialogs_->pdfFile = printer ? WorkDir() + "/unused.pdf" : QString();
            dialogs_->files.push_back(saved);
            test::Click(form_.get(), "btnSavePdf");
            QVERIFY(dialogs_->messages.empty());
            QCOMPARE(dialogs_->filters.back(), QStringLiteral("файлы PDF (*.pdf)"));
            QCOMPARE(dialogs_->suffixes.back(), QStringLiteral("pdf"));
            QCOMPARE(QApplication::overrideCursor(), nullptr);
            const QString got = text(saved);
            // pdftotext ends each page with a form feed, so two of them mean at least two pages.
            QVERIFY(got.count(QChar('\f')) >= 2);
            // Titled with the recording's name.
            const test::RunResult info =
                test::RunProgram({"pdfinfo", QFile::encodeName(saved).toStdString()}, dir_->path());
            QVERIFY2(QString::fromStdString(info.out).contains(QRegularExpression(
                         QStringLiteral("Title:\\s+") +
                         QRegularExpression::escape(form_->windowTitle().section(QStringLiteral(" — "), 1)) +
                         QStringLiteral("\n"))),
                     info.out.c_str());
            // The page breaks are compared only while a printer is set, as for the printout
            // itself. Without one, the title, the number of pages and the first page are checked.
            if (printer) QCOMPARE(got, text(printed));
            // The first lines of the report open the first page.
            const QString first = got.left(got.indexOf(QChar('\f'))).simplified();
            int at = 0;
            for (const QString& line :
                 Layout2Heading() + TableHeader("л/с") + QStringList{Row("31.12 23:58:00", "      50")}) {
                const QString words = line.simplified();
                if (words.isEmpty()) continue;
                const int found = first.indexOf(words, at);
                QVERIFY2(found >= at, qPrintable(QStringLiteral("«%1» not in order: %2").arg(words, first.left(300))));
                // Works for the first line that is not blank only, as `at` is past zero from then
                // on.
                if (at == 0) QCOMPARE(found, 0);  // nothing before the report's first line
                at = found + static_cast<int>(words.size());
            }
        }
        QVERIFY(!QFile::exists(WorkDir() + "/unused.pdf"));
        // Only the files the test made: no temporary file is left.
        QStringList files = QDir(WorkDir()).entryList(QStringList{"*.pdf", "*.tmp", ".*"}, QDir::Files | QDir::Hidden);
        files.sort();
        QCOMPARE(files, (QStringList{"printed.pdf", QStringLiteral("отчёт за май.pdf")}));

        // Cancelled: nothing is written.
        QFile::remove(saved);
        // The queue of answers is empty again after the loop, so this click counts as cancelled.
        test::Click(form_.get(), "btnSavePdf");
        QVERIFY(!QFile::exists(saved));
        QVERIFY(dialogs_->messages.empty());
#endif
    }

    // "итоги" shows the figures by hour or by day in the report view, in
    // place of the values; saved as text and as a PDF as shown; pressed
    // again, the values return. Everything is reached by keyboard.
    void figureTable() {
        WriteRecording(kSampleLayout2);  // 50, 2.5, -2.5 l/s and a marker from 31.12 23:58
        Show(ui::kViewHeading);
        QVERIFY(!Button("btnFigures")->isVisible());  // the heading alone has no figures
        form_->close();                               // leaving the views takes the recording away
        WriteRecording(kSampleLayout2);
        ShowTable();
        // The pointer stays valid while the window lives; the button is a toggle, and this test
        // presses it once to enter the figures and once to return.
        QToolButton* figures = Button("btnFigures");
        QVERIFY(figures->isVisible());
        QCOMPARE(figures->toolTip(), QStringLiteral("итоги"));
        QCOMPARE(figures->accessibleName(), QStringLiteral("итоги"));
        QVERIFY(!figures->icon().isNull());
        for (QToolButton* b : {figures, Button("btnByHour"), Button("btnByDay")})
            QVERIFY(b->focusPolicy() & Qt::TabFocus);
        QVERIFY(!Button("btnByHour")->isVisible());

        // By keyboard: the button takes the focus and Space presses it.
        figures->setFocus();
        QTest::keyClick(figures, Qt::Key_Space);
        QVERIFY2(dialogs_->messages.empty(),
                 qPrintable(dialogs_->messages.empty() ? QString() : dialogs_->messages.front().text));
        QVERIFY(figures->isChecked());
        // The two grouping buttons appear only with the figures, and the first showing is by hour.
        QVERIFY(Button("btnByHour")->isVisible() && Button("btnByHour")->isChecked());
        QCOMPARE(Button("btnByDay")->accessibleName(), QStringLiteral("по суткам"));
        const QString sep(QChar(ui::SystemDecimalSeparator()));
        QStringList lines = ShownLines();
        // Found by text and not by a fixed line number; -1 would mean that the title is missing,
        // and 0 that the heading above it is gone.
        const int title = static_cast<int>(lines.indexOf(QStringLiteral("Итоги по часам")));
        QVERIFY2(title > 0, qPrintable(lines.join('\n')));
        // The records from 23:58 to 00:01 touch two clock hours, so two rows follow the title and
        // the column heads.
        QCOMPARE(lines.size(), title + 4);  // title, heads, two hours
        QVERIFY(lines[title + 1].contains(QStringLiteral("Объём, л")));
        // 23:00: 50 and 2.5 l/s for a minute each; 00:00: -2.5 and a marker.
        // Minimum and maximum keep every digit of their values, as the CSV
        // writes them (the display has no decimals here: 2.5 once read
        // "3"), volume and mean have two.
        const QStringList first = lines[title + 2].simplified().split(' ');
        // Two records, both with values: volume 50 × 60 + 2.5 × 60 = 3150 l and mean (50 + 2.5) /
        // 2 = 26.25 l/s. Then come the minimum and the maximum, each with its time, and the two
        // marker counts, both zero.
        QCOMPARE(first, (QStringList{"31.12", "23:00", "2", "2", "3150" + sep + "00", "26" + sep + "25",
                                     "2" + sep + "5", "23:59", "50", "23:58", "0", "0"}));
        // Two records but only one value, since the marker takes no part in the sums: volume -2.5
        // × 60 = -150, and minimum and maximum are the same record. The # stands for the decimal
        // separator and is replaced before comparing.
        QCOMPARE(lines[title + 3].simplified(),
                 QStringLiteral("01.01 00:00 2 1 -150#00 -2#50 -2#5 00:00 -2#5 00:00 1 0").replace('#', sep));
        QCOMPARE(Status(), WorkDir());

        QTest::keyClick(Button("btnByDay"), Qt::Key_Space);
        lines = ShownLines();
        QVERIFY(lines.contains(QStringLiteral("Итоги по суткам")));
        // By day the date has its year: 2023 from the fixed clock year, and 2024 for the records
        // after midnight.
        QVERIFY(lines[lines.size() - 2].simplified().startsWith(QStringLiteral("31.12.2023 2 2 3150")));
        QVERIFY(lines.last().simplified().startsWith(QStringLiteral("01.01.2024 2 1 -150")));

        // "сохранить как текст": the lines shown, Windows-1251, CR LF.
        const std::string target = File("итоги.txt");
        dialogs_->files.push_back(QString::fromStdString(target));
        test::Click(form_.get(), "btnSave");
        QVERIFY(dialogs_->messages.empty());
        std::string expected;
        // Taken from the lines on the screen, so while the figures are shown the saved text is the
        // view itself, unlike the export of the values with its own underlined heading.
        for (const QString& line : lines) expected += Utf8ToCp1251(line.toStdString()) + "\r\n";
        QCOMPARE(test::ReadText(test::Utf8Path(target)), expected);

#ifndef _WIN32
        // "сохранить в PDF": the table on the page.
        const QString pdf = WorkDir() + QStringLiteral("/итоги.pdf");
        dialogs_->files.push_back(pdf);
        test::Click(form_.get(), "btnSavePdf");
        QVERIFY(dialogs_->messages.empty());
        const test::RunResult r =
            test::RunProgram({"pdftotext", "-layout", QFile::encodeName(pdf).toStdString(), "-"}, dir_->path());
        if (r.exitCode == 127) QFAIL("pdftotext is missing: scripts/setup.sh installs poppler-utils");
        const QString printed = QString::fromStdString(r.out).simplified();
        QVERIFY2(printed.contains(QStringLiteral("Итоги по суткам")), qPrintable(printed));
        QVERIFY(printed.contains(QStringLiteral("01.01.2024 2 1 -150")));
#endif

        // Pressed again: the values return.
        QTest::keyClick(figures, Qt::Key_Space);
        QVERIFY(!figures->isChecked());
        QVERIFY(!Button("btnByDay")->isVisible());
        // The values come back through the same deferred filling as on opening, so their last row
        // has to be waited for.
        QTRY_VERIFY_WITH_TIMEOUT(ShownLines().last().contains(QStringLiteral("01.01 00:01:00")), 5000);
        QVERIFY(!ShownLines().contains(QStringLiteral("Итоги по суткам")));
    }

    // The figures' table is drawn, not built: what it prints (and saves as
    // a PDF), copies and saves as text is exactly the whole table, made
    // here from the recording on its own, line for line, for a small
    // recording and for one whose hourly table runs over several pages, by
    // hour and by day.
    void figureTableGoesOutWhole_data() {
        QTest::addColumn<Bytes>("recording");
        QTest::addColumn<bool>("byDay");
        QTest::addColumn<int>("pages");  // at least
        // 300 hours and 6 minutes from 31.12 23:58 at a minute: markers,
        // a value past the flow axis and flows of every width.
        Bytes long_ = HeadingOnly(kSampleLayout2);
        // 18006 records: 2 before midnight, then 300 full hours and 4 minutes. That gives 302
        // hourly rows, enough for several pages, but only 14 daily ones.
        for (int i = 0; i < 300 * 60 + 6; ++i) {
            // The cases are tried in order, so a marker wins over a number. The ordinary flows run
            // from -0.75 to 49.15; record 7000 falls under neither marker rule and gets 70, above
            // the maximum of 50.
            const Bytes value = i % 97 == 3   ? test::Above(2)
                                : i % 89 == 5 ? test::Below(2)
                                : i == 7000   ? test::Value(2, 70.0f)
                                              : test::Value(2, static_cast<float>(i % 500) / 10.0f - 0.75f);
            long_.insert(long_.end(), value.begin(), value.end());
        }
        QTest::newRow("small, by hour") << kSampleLayout2 << false << 1;
        QTest::newRow("small, by day") << kSampleLayout2 << true << 1;
        // The page numbers are lower limits, so a change of font or margins does not break the
        // test while the hourly table still fills three pages.
        QTest::newRow("pages, by hour") << long_ << false << 3;
        QTest::newRow("pages, by day") << long_ << true << 1;
    }

    void figureTableGoesOutWhole() {
#ifdef _WIN32
        QSKIP(test::kNeedsPdfTools);
#else
        QFETCH(Bytes, recording);
        QFETCH(bool, byDay);
        QFETCH(int, pages);
        WriteRecording(recording);
        ShowTable();
        // Space presses the toggle. The hourly grouping is the first one shown, so a second key is
        // needed only for the table by day.
        QTest::keyClick(Button("btnFigures"), Qt::Key_Space);
        if (byDay) QTest::keyClick(Button("btnByDay"), Qt::Key_Space);
        QVERIFY(dialogs_->messages.empty());

        // The whole table, from the recording alone.
        QStringList whole;
        {
            const std::string path = state_->files.RecordingFile;
            // The file is closed at the end of this block, before the window is asked to export
            // the same recording.
            const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
            QVERIFY(file != nullptr);
            const HeadingBytes heading = ReadRecordingHeading(file.get(), path);
            const int layout = DetectHeadingLayout(heading);
            const RecordSettings settings = ReadRecordSettings(heading, layout);
            auto figures = std::make_shared<RecordFigures>();
            ReadFigures(file.get(), settings, *figures, path);
            // The clock year 2023, the flow unit of the layout and the system's separator must be
            // those the window uses, or every row would differ.
            const FigureTableText table(
                figures, RecordClock(settings.Start, settings.SamplePeriod, 2023),
                static_cast<std::uint64_t>(settings.FirstTimeIndex),
                {settings.ValueDecimals, FlowUnitText(settings.FlowUnitCode, layout), ui::SystemDecimalSeparator()},
                byDay ? FigureGrouping::Day : FigureGrouping::Hour);
            for (const ReportLine& line :
                 HeadingBlockLines(DecodeHeading(heading, layout, ui::SystemDecimalSeparator()), layout))
                whole << QString::fromStdString(line.text);
            // Between the heading and the rows come a blank line, the title and the column heads.
            whole << QString() << QString::fromStdString(table.Title()) << QString::fromStdString(table.Heads());
            std::string row;
            for (std::uint64_t r = 0; r < table.Lengths().Count(); ++r) {
                table.Text(r, row);
                whole << QString::fromStdString(row);
            }
        }
        QCOMPARE(ShownLines(), whole);

        // Select all and copy.
        views::ReportView* view = View();
        // Key shortcuts go to the widget with the focus, which was a button until now.
        view->setFocus();
        QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), whole.join(QLatin1Char('\n')));

        // "сохранить как текст": Windows-1251, CR LF.
        const std::string saved = File("итоги.txt");
        dialogs_->files.push_back(QString::fromStdString(saved));
        test::Click(form_.get(), "btnSave");
        QVERIFY(dialogs_->messages.empty());
        std::string expected;
        for (const QString& line : whole) expected += Utf8ToCp1251(line.toStdString()) + "\r\n";
        QVERIFY(test::ReadText(test::Utf8Path(saved)) == expected);

        // "печать" and "сохранить в PDF": every line once, in order, page
        // after page (blanks as pdftotext lays them out aside).
        QStringList want;
        for (const QString& line : whole)
            if (!line.simplified().isEmpty()) want << line.simplified();
        const QString printed = WorkDir() + "/printed.pdf";
        dialogs_->pdfFile = printed;
        test::Click(form_.get(), "btnPrint");
        const QString savedPdf = WorkDir() + QStringLiteral("/итоги.pdf");
        dialogs_->files.push_back(savedPdf);
        test::Click(form_.get(), "btnSavePdf");
        QVERIFY(dialogs_->messages.empty());
        for (const QString& pdf : {printed, savedPdf}) {
            const test::RunResult r =
                test::RunProgram({"pdftotext", "-layout", QFile::encodeName(pdf).toStdString(), "-"}, dir_->path());
            if (r.exitCode == 127) QFAIL("pdftotext is missing: scripts/setup.sh installs poppler-utils");
            // A form feed follows the last page too, so the empty part after it is skipped and
            // does not count as a page.
            const QStringList pageTexts = QString::fromStdString(r.out).split(QChar('\f'), Qt::SkipEmptyParts);
            QVERIFY2(pageTexts.size() >= pages, qPrintable(QString::number(pageTexts.size())));
            QStringList got;
            for (const QString& page : pageTexts)
                for (const QString& line : page.split(QLatin1Char('\n')))
                    if (!line.simplified().isEmpty()) got << line.simplified();
            // Equality of the whole list also means that nothing is added: a column head repeated
            // on each page or a page number would appear as an extra line.
            QCOMPARE(got, want);
            // A page ends and the next one begins inside the table.
            if (pages > 1) {
                const QStringList second = pageTexts[1].split(QLatin1Char('\n'), Qt::SkipEmptyParts);
                QVERIFY(!second.isEmpty());
                // The title's index plus one is the line of the column heads, so anything greater
                // is a row. The second page thus begins in the middle of the table; without this
                // check a break placed before the table would pass too.
                QVERIFY2(want.indexOf(second.front().simplified()) > want.indexOf(QStringLiteral("Итоги по часам")) + 1,
                         qPrintable(second.front()));
            }
        }
#endif
    }

    void aPdfThatCannotBeWrittenIsReported() {
        WriteRecording(kSampleLayout2);
        Show(ui::kViewHeading);
        // The folder does not exist, so the failure comes from the file and not from the choice of
        // name.
        dialogs_->files.push_back(WorkDir() + "/missing/report.pdf");
        test::Click(form_.get(), "btnSavePdf");
        QCOMPARE(dialogs_->messages.size(), 1u);
        QCOMPARE(dialogs_->messages[0].kind, ui::BoxKind::Error);
        QVERIFY2(dialogs_->messages[0].text.contains(Shown(QStringLiteral("missing/report.pdf"))),
                 qPrintable(dialogs_->messages[0].text));
        QCOMPARE(QApplication::overrideCursor(), nullptr);
        QVERIFY(form_->isVisible());
        // As with the text export, the missing folder must not be created on the way.
        QVERIFY(!QFileInfo::exists(WorkDir() + "/missing"));
    }

    // The file dialogs give names with forward slashes on every system; the
    // status line and the boxes show them with the system's own separators
    // (backslashes on Windows): the file written, the file opened, the file
    // that could not be written.
    void namesAreShownWithTheSystemsSeparators() {
        WriteRecording(kSampleLayout2);
        // Turned into forward slashes first, so the names below have the form a file dialog would
        // give them on Windows as well.
        const QString folder = QDir::fromNativeSeparators(WorkDir()) + QStringLiteral("/Объект 7");
        QVERIFY(QDir().mkpath(folder));
        const QString opened = folder + QStringLiteral("/Запись №1.orv");
        // With the name of an opened file in the state, the status line shows that name in place
        // of the working folder.
        state_->view.OpenedFile = ui::FileNameOf(opened);
        Show(ui::kViewHeading);
        QCOMPARE(Status(), Shown(opened));

        const QString report = folder + QStringLiteral("/Отчёт.txt");
        dialogs_->files.push_back(report);
        test::Click(form_.get(), "btnSave");
        QVERIFY(dialogs_->messages.empty());
        QCOMPARE(Status(), QStringLiteral("сохранено: ") + Shown(report));

        // The folder in this path is never made, so both exports fail and their messages name the
        // file.
        const QString missing = folder + QStringLiteral("/нет такой папки/Отчёт");
        dialogs_->files.push_back(missing + QStringLiteral(".txt"));
        // Answers are used up in the order they were queued: the text export takes the first and
        // the PDF export the second. The pairs checked below depend on that order.
        dialogs_->files.push_back(missing + QStringLiteral(".pdf"));
        test::Click(form_.get(), "btnSave");
        test::Click(form_.get(), "btnSavePdf");
        QCOMPARE(dialogs_->messages.size(), 2u);
        for (const auto& [message, suffix] :
             {std::pair{dialogs_->messages[0], ".txt"}, std::pair{dialogs_->messages[1], ".pdf"}}) {
            QVERIFY2(message.text.contains(Shown(missing + QLatin1String(suffix))), qPrintable(message.text));
#ifdef _WIN32
            QVERIFY2(!message.text.contains(u'/'), qPrintable(message.text));
#endif
        }
        state_->view.OpenedFile.clear();
    }

    void printWithoutAPrinter() {
        WriteRecording(kSampleLayout2);
        // No file is set for the printer, which means that none is installed; the window has to
        // say so before it starts any printing.
        Show(ui::kViewHeading);
        test::Click(form_.get(), "btnPrint");
        QCOMPARE(dialogs_->messages.size(), 1u);
        QCOMPARE(dialogs_->messages[0].kind, ui::BoxKind::Error);
        QCOMPARE(dialogs_->messages[0].text, ui::NoPrinterText());
        QCOMPARE(QApplication::overrideCursor(), nullptr);
    }

    void printerThatCannotStart() {
        WriteRecording(kSampleLayout2);
        Show(ui::kViewHeading);
        // Here a printer exists, but its output file cannot be created, so the failure comes when
        // the printing starts and has a text of its own.
        dialogs_->pdfFile = WorkDir() + "/missing/report.pdf";
        test::Click(form_.get(), "btnPrint");
        QCOMPARE(dialogs_->messages.size(), 1u);
        QCOMPARE(dialogs_->messages[0].kind, ui::BoxKind::Error);
        QVERIFY(dialogs_->messages[0].text.startsWith(QStringLiteral("Не удалось напечатать отчёт")));
        QCOMPARE(QApplication::overrideCursor(), nullptr);
    }

    void selectAndCopyWithTheKeyboard() {
        WriteRecording(Layout2WithRecords(2000));
        ShowTable();
        views::ReportView* view = View();
        view->setFocus();
        const QStringList lines = ShownLines();
        // 24 heading lines, 3 header lines and 2000 rows.
        QCOMPARE(lines.size(), 27 + 2000);
        QClipboard* clipboard = QGuiApplication::clipboard();

        // Down to the first label, then the whole line with Shift+End.
        QTest::keyClick(view, Qt::Key_Down);
        QTest::keyClick(view, Qt::Key_End, Qt::ShiftModifier);
        QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(clipboard->text(), lines[1]);
        // Shift+Down and Shift+Left go on from there, over the newline.
        QTest::keyClick(view, Qt::Key_Down, Qt::ShiftModifier);
        QTest::keyClick(view, Qt::Key_Left, Qt::ShiftModifier);
        // Shift+Down keeps the column, 16, and Shift+Left takes one off, so 15 characters of the
        // value line are selected after the newline.
        QCOMPARE(view->SelectedText(), lines[1] + "\n" + lines[2].left(lines[1].size() - 1));
        // A plain arrow ends the selection.
        QTest::keyClick(view, Qt::Key_Right);
        QVERIFY(!view->HasSelection());

        // Ctrl+End goes to the very end and shows it; Shift+Home selects the
        // last row.
        QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(view->verticalScrollBar()->value(), view->verticalScrollBar()->maximum());
        QVERIFY(view->verticalScrollBar()->maximum() > 0);
        QTest::keyClick(view, Qt::Key_Home, Qt::ShiftModifier);
        QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(clipboard->text(), lines.last());
        // Record 2000 is 1999 minutes after 23:58: 2 minutes to midnight, 1440 for 1 January and
        // 557 more, which is 9 hours and 17 minutes on 2 January.
        QCOMPARE(lines.last(), Row("02.01 09:17:00", "      50"));

        // Page Up moves the caret and the view up by a page.
        const int bottom = view->verticalScrollBar()->value();
        QTest::keyClick(view, Qt::Key_PageUp);
        QVERIFY(view->verticalScrollBar()->value() < bottom);
        // The index of the last line is 27 + 1999 = 2026, so the caret must have left it together
        // with the view.
        QVERIFY(view->Caret().line < 27 + 1999);
        QTest::keyClick(view, Qt::Key_PageDown, Qt::ShiftModifier);
        QVERIFY(view->HasSelection());

        // Ctrl+Home back to the start; Shift+Right three times.
        QTest::keyClick(view, Qt::Key_Home, Qt::ControlModifier);
        QCOMPARE(view->verticalScrollBar()->value(), 0);
        QCOMPARE(view->Caret(), (TextPos{0, 0}));
        QTest::keyClick(view, Qt::Key_Down);
        for (int i = 0; i < 3; ++i) QTest::keyClick(view, Qt::Key_Right, Qt::ShiftModifier);
        QCOMPARE(view->SelectedText(), QStringLiteral("   "));

        // Select all and copy: every line, joined by newlines.
        QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(clipboard->text(), lines.join(QLatin1Char('\n')));
    }

    void selectWithTheMouseAndTheContextMenu() {
        WriteRecording(kSampleLayout2);
        ShowTable();
        views::ReportView* view = View();
        QWidget* viewport = view->viewport();
        const QStringList lines = ShownLines();
        // Gives the viewport point for a text position: one pixel right of the caret's left edge,
        // so a click is taken for this column, and halfway down the line. It holds for the current
        // scroll position, so it has to be asked again after scrolling.
        auto at = [&](std::uint64_t line, std::size_t column) {
            const QRect r = view->CaretRect(TextPos{line, column});
            return QPoint(r.left() + 1, r.center().y());
        };
        // Drag from the start of the label "№ скважины:" to the end of its value line.
        QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, at(1, 5));
        QTest::mouseMove(viewport, at(2, 57));
        QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, at(2, 57));
        QCOMPARE(view->SelectedText(), QStringLiteral("№ скважины:\n") + Value("12345"));
        // A shift-click moves the end of the selection.
        QTest::mouseClick(viewport, Qt::LeftButton, Qt::ShiftModifier, at(4, 11));
        QCOMPARE(view->SelectedText(), lines.mid(1, 3).join("\n").mid(5) + "\n     Начало");
        // A click alone ends it.
        QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, at(27, 20));
        QVERIFY(!view->HasSelection());
        QCOMPARE(view->Caret().line, 27u);
        // A double click selects a word.
        QTest::mouseDClick(viewport, Qt::LeftButton, Qt::NoModifier, at(27, 20));
        // The point belongs to the word and the blank ends it, so the date is selected without the
        // time.
        QCOMPARE(view->SelectedText(), QStringLiteral("31.12"));

        // The context menu copies the selection and selects everything.
        std::unique_ptr<QMenu> menu(view->CreateContextMenu(view));
        auto* copy = menu->findChild<QAction*>(QStringLiteral("actionCopy"));
        auto* all = menu->findChild<QAction*>(QStringLiteral("actionSelectAll"));
        QVERIFY(copy != nullptr && all != nullptr);
        QCOMPARE(copy->text(), QStringLiteral("Копировать"));
        QCOMPARE(all->text(), QStringLiteral("Выделить всё"));
        QVERIFY(copy->isEnabled());
        // Triggering the action directly avoids opening the menu, which would start an event loop
        // of its own.
        copy->trigger();
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("31.12"));
        all->trigger();
        QCOMPARE(view->SelectedText(), lines.join("\n"));
        // Equal ends make an empty selection. The menu takes its state when it is created, so a
        // new one is needed to see the copy action disabled.
        view->Select(TextPos{3, 0}, TextPos{3, 0});
        std::unique_ptr<QMenu> again(view->CreateContextMenu(view));
        QVERIFY(!again->findChild<QAction*>(QStringLiteral("actionCopy"))->isEnabled());
    }

    void accessibleText() {
        WriteRecording(kSampleLayout3);
        ShowTable();
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(View());
        QVERIFY(iface != nullptr);
        QCOMPARE(iface->role(), QAccessible::EditableText);
        QVERIFY(iface->state().readOnly);
        QVERIFY(iface->state().multiLine);
        // The name stays the same in the table presentation; it is the view's hint, not the title
        // of what is shown.
        QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("заголовок"));
        QAccessibleTextInterface* text = iface->textInterface();
        QVERIFY(text != nullptr);
        const QStringList lines = Layout3Heading() + TableHeader("л/c") + Layout3Rows();
        const QString whole = lines.join(QLatin1Char('\n'));
        // Newlines count as characters, one between each pair of lines and none after the last,
        // just as in the joined text. The offsets used below are therefore indexes into `whole`.
        QCOMPARE(text->characterCount(), int(whole.size()));
        QCOMPARE(text->text(0, text->characterCount()), whole);
        QCOMPARE(iface->text(QAccessible::Value), whole);
        QCOMPARE(text->cursorPosition(), 0);
        QCOMPARE(text->selectionCount(), 0);

        // One row, read as a line: its text and its newline.
        const int rowStart = int(whole.indexOf(Layout3Rows()[1]));
        int start = -1;
        int end = -1;
        // An offset in the middle of the row must still give the whole row. The newline belongs to
        // the line it ends, so the end offset is the row's length plus one after its start.
        QCOMPARE(text->textAtOffset(rowStart + 30, QAccessible::LineBoundary, &start, &end), Layout3Rows()[1] + "\n");
        QCOMPARE(start, rowStart);
        QCOMPARE(end, rowStart + int(Layout3Rows()[1].size()) + 1);
        // Line boundaries before and after are counted from the row that holds the offset, even
        // when the offset is its very first character.
        QCOMPARE(text->textAfterOffset(rowStart, QAccessible::LineBoundary, &start, &end), Layout3Rows()[2] + "\n");
        QCOMPARE(text->textBeforeOffset(rowStart, QAccessible::LineBoundary, &start, &end), Layout3Rows()[0] + "\n");
        // The last line has no newline after it.
        QCOMPARE(text->textAtOffset(int(whole.size()) - 1, QAccessible::LineBoundary, &start, &end),
                 Layout3Rows().last());
        // Words and characters.
        const int label = int(whole.indexOf(QStringLiteral("Период")));
        // Two letters into the word, and the whole word is still returned; the same interface
        // gives a single letter for the character boundary.
        QCOMPARE(text->textAtOffset(label + 2, QAccessible::WordBoundary, &start, &end), QStringLiteral("Период"));
        QCOMPARE(text->textAtOffset(label, QAccessible::CharBoundary, &start, &end), QStringLiteral("П"));

        // A selection made through the interface is the view's, and back.
        text->setSelection(0, rowStart, rowStart + 18 + 14);
        QCOMPARE(View()->SelectedText(), Spaces(18) + "25.12 14:50:00");
        int s = -1;
        int e = -1;
        text->selection(0, &s, &e);
        QCOMPARE(s, rowStart);
        QCOMPARE(e, rowStart + 32);
        // The caret stands at the end of the selection and not at its start.
        QCOMPARE(text->cursorPosition(), rowStart + 32);
        View()->SelectAll();
        text->selection(0, &s, &e);
        QCOMPARE(e - s, int(whole.size()));
        // Setting the caret also drops the selection made by SelectAll.
        text->setCursorPosition(5);
        QCOMPARE(text->selectionCount(), 0);
        QCOMPARE(View()->Caret(), (TextPos{1, 4}));

        // The heading presentation reads the same way.
        form_->close();
        WriteRecording(kSampleLayout3);
        Show(ui::kViewHeading);
        // The same view object now holds 24 lines instead of 32, so an interface that kept text or
        // offsets from the table would be noticed here.
        QCOMPARE(AccessibleText(), Layout3Heading().join(QLatin1Char('\n')));
    }
};

// Supplies main() with a QApplication, which the widgets need. The include after it has to stay:
// the class with Q_OBJECT is defined in a source file, so its generated code must be compiled
// together with it.
QTEST_MAIN(TextFormTest)
#include "TextFormTest.moc"

// The chart window, on the offscreen platform.

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPrinter>
#include <QRegularExpression>
#include <QShowEvent>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <limits>
#include <memory>
#include <string>

#include "analysis/Decimation.h"
#include "archive/Records.h"
#include "support/Accessible.h"
#include "support/Bytes.h"
#include "support/FigureRecordings.h"
#include "support/FocusMark.h"
#include "support/Headings.h"
#include "support/LeftWindows.h"
#include "support/Process.h"
#include "support/QtDialogs.h"
#include "support/WindowsSkips.h"
#include "ui/AppState.h"
#include "ui/Controls.h"
#include "ui/Dialogs.h"
#include "views/ChartView.h"
#include "views/GraphForm.h"
#include "views/TextForm.h"
#include "views/ViewLoop.h"

using namespace orvik;
using test::Above;
using test::Below;
using test::Bytes;
using test::Click;
using test::FloatBytes;
using test::HeadingValues;
using test::MakeHeading;
using test::ScriptedDialogs;
using test::Value;

namespace {

// Record dates take this year, whatever the clock says.
constexpr int kYear = 2023;
// Ten times the one-second interval of the form's timer, so a slow machine or the million-record
// test still finishes while a load that never ends fails the test.
constexpr int kLoadTimeoutMs = 10000;
// The form's own text, letter for letter. WaitLoaded() takes any other text as the end of loading,
// so if the form's wording changes and this does not, the wait no longer sees that loading is
// still going on.
const char* const kLoadingText = "Выполняется подготовка данных, ждите...";

// The records follow the heading in the order given, encoded by the heading's own layout, so
// heading and records agree. Out-of-range markers have no float value here; tests that need them
// append Above() and Below() to a heading themselves.
Bytes Recording(const HeadingValues& h, const std::vector<float>& values) {
    Bytes b = MakeHeading(h);
    for (const float v : values) test::Append(b, Value(h.layout, v));
    return b;
}

// A moment of kYear in the computer's local time, as the time axis counts.
double LocalMs(int day, int month, int hour, int minute, int second = 0, int year = kYear) {
    // A QDateTime made without a zone is local time, so the result depends on the zone in force at
    // the call. Whole milliseconds of this size fit a double exactly. QCOMPARE on doubles allows a
    // relative difference of about 1e-12, which at 1.7e12 ms is a millisecond or two.
    return static_cast<double>(QDateTime(QDate(year, month, day), QTime(hour, minute, second)).toMSecsSinceEpoch());
}

// Turns a time value into readable text, so that a failed comparison prints two dates instead of
// two thirteen-digit numbers. The cast drops any fraction of a millisecond.
QString Clock(double ms) {
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(ms)).toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
}

// The PDF page's size from its MediaBox: width and height in points.
QSizeF PdfPageSize(const QByteArray& pdf) {
    static const QRegularExpression box(
        QStringLiteral(R"(/MediaBox\s*\[\s*([\d.]+)\s+([\d.]+)\s+([\d.]+)\s+([\d.]+)\s*\])"));
    const QRegularExpressionMatch m = box.match(QString::fromLatin1(pdf));
    if (!m.hasMatch()) return {};
    return {m.captured(3).toDouble() - m.captured(1).toDouble(), m.captured(4).toDouble() - m.captured(2).toDouble()};
}

// Counts the show events that come from the window system.
class SpontaneousShows : public QObject {
public:
    // Read by restoringFromMinimizedDoesNotReload(), where exactly one such event has to arrive.
    int count = 0;
    // Returning false lets the event go on to the form, so that the form's own handling is tested
    // and not replaced. A show() called by the program is not spontaneous and is not counted.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Show && event->spontaneous()) ++count;
        return false;
    }
};

}  // namespace

class GraphFormTest : public QObject {
    Q_OBJECT

private:
    // The members are declared in the order they depend on one another, so that automatic
    // destruction goes backwards from the form to the directory, as cleanup() also does by hand.
    std::unique_ptr<QTemporaryDir> work_;
    // Stands in for message boxes, file dialogs and the printer. Tests queue answers in files,
    // name the printer's output in pdfFile and read what was reported from messages, which grows
    // over the whole test.
    std::unique_ptr<ScriptedDialogs> dialogs_;
    // Works in both directions: tests set the view mode, heading layout and recording number
    // before showing the form, and afterwards read what the form wrote back.
    std::unique_ptr<ui::AppState> state_;
    std::unique_ptr<views::TGraphForm> form_;

    views::TGraphForm& Form() { return *form_; }
    views::ChartView* Chart() { return form_->findChild<views::ChartView*>(QStringLiteral("Chart")); }
    // The points the line is drawn through, and how many.
    QList<QPointF> Drawn() { return Chart()->DrawnPoints(); }
    qsizetype DrawnCount() { return static_cast<qsizetype>(Chart()->DrawnIndices().size()); }
    // The ends of the time axis as drawn.
    QDateTime AxisStart() { return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(Chart()->TimeMin())); }
    QDateTime AxisEnd() { return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(Chart()->DrawnTimeMax())); }
    QTimer* Timer() { return form_->findChild<QTimer*>(QStringLiteral("Timer")); }
    QToolButton* Button(const char* name) { return form_->findChild<QToolButton*>(QString::fromLatin1(name)); }
    // The status line as a screen reader reads it.
    QString Status() { return test::AccessibleText(form_->findChild<QLabel*>(QStringLiteral("PanelMsgText"))); }
    QString WorkDir() const { return work_->path(); }
    QString RecordingFile() const { return QString::fromStdString(state_->files.RecordingFile); }

    void Write(const QString& path, const Bytes& bytes) { test::WriteBytes(path.toStdString(), bytes); }
    void WriteRecording(const Bytes& bytes) { Write(RecordingFile(), bytes); }

    // Shows the chart as the view loop does, with HeadingLayout decided.
    void ShowChart(int headingLayout) {
        state_->view.ViewMode = ui::kViewChart;
        state_->view.HeadingLayout = headingLayout;
        form_->show();
        QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    }
    // Waits for the deferred loading.
    void WaitLoaded() {
        QTRY_VERIFY_WITH_TIMEOUT(!Timer()->isActive() && Status() != QString::fromUtf8(kLoadingText), kLoadTimeoutMs);
        QVERIFY(Chart()->SeriesVisible());
    }
    void ShowAndLoad(const Bytes& recording, int headingLayout) {
        WriteRecording(recording);
        ShowChart(headingLayout);
        WaitLoaded();
    }

    // A point of the plot area, in the chart view's viewport, at the given
    // shares of its width and height.
    QPoint PlotPoint(double fx, double fy) {
        const QRectF plot = Chart()->PlotRect();
        return QPoint(qRound(plot.left() + fx * plot.width()), qRound(plot.top() + fy * plot.height()));
    }
    void Drag(QPoint from, QPoint to, Qt::MouseButton button = Qt::LeftButton) {
        QWidget* viewport = Chart();
        QTest::mousePress(viewport, button, {}, from);
        QTest::mouseMove(viewport, (from + to) / 2);
        QTest::mouseMove(viewport, to);
        QTest::mouseRelease(viewport, button, {}, to);
    }
    void ExpectFullScale(double t0, double tEnd, double flowEnd) {
        QCOMPARE(Chart()->TimeMin(), t0);
        QCOMPARE(Chart()->TimeMax(), tEnd);
        QCOMPARE(Chart()->FlowMin(), -flowEnd);
        QCOMPARE(Chart()->FlowMax(), flowEnd);
        QCOMPARE(AxisStart().toMSecsSinceEpoch(), static_cast<qint64>(t0));
    }

    // The lines of text pdftotext reads in the PDF file `pdf`, blanks
    // simplified; fails the test where pdftotext is missing.
    void PdfLines(const QString& pdf, QStringList& lines) {
        const test::RunResult text =
            test::RunProgram({"pdftotext", QFile::encodeName(pdf).toStdString(), "-"},
                             std::filesystem::path(QFile::encodeName(WorkDir()).toStdString()));
        if (text.exitCode == 127) QFAIL("pdftotext is missing: scripts/setup.sh installs poppler-utils");
        for (const QString& line : QString::fromStdString(text.out).split(u'\n', Qt::SkipEmptyParts))
            lines << line.simplified();
    }

    // A 200-record layout 2 recording with Qmax 50, loaded; returns t0.
    double LoadZoomable() {
        std::vector<float> values(200);
        // The amplitude of 40 stays below the Qmax of 50, so no record is out of range and the
        // flow axis ends at 60. With one record a minute, 200 records run from 10:00 to 13:20.
        for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<float>(40.0 * std::sin(i / 10.0));
        ShowAndLoad(Recording(HeadingValues{}, values), 2);
        return LocalMs(14, 12, 10, 0);
    }

private slots:
    // A heading carries day, month and time but no year. Pinning the program's year keeps the
    // expected dates the same in whatever year the tests run, and makes 29 February an invalid
    // start.
    void initTestCase() { SetClockYear(kYear); }
    // Every window of the program went with its owner.
    void cleanupTestCase() {
        // Given back before the check below, because QVERIFY2 leaves the function when it fails.
        SetClockYear(std::nullopt);
        const QStringList left = test::LeftWindows();
        QVERIFY2(left.isEmpty(), qPrintable(left.join(QStringLiteral(", "))));
    }

    // Builds from the bottom up: directory, dialogs, state, form. The form is constructed but not
    // shown, so tests of its initial state can look at it directly and others can prepare files
    // and state first.
    void init() {
        work_ = std::make_unique<QTemporaryDir>();
        QVERIFY(work_->isValid());
        dialogs_ = std::make_unique<ScriptedDialogs>();
        state_ = std::make_unique<ui::AppState>();
        // A plain pointer: dialogs_ stays the owner, and so must outlive the state and the form
        // that uses it.
        state_->dialogs = dialogs_.get();
        state_->files = files::WorkingFiles::In(work_->path().toStdString());
        form_ = std::make_unique<views::TGraphForm>(*state_);
    }

    void cleanup() {
        // A test may end with the window open. Closing it first takes the form through its normal
        // way out, which stops the timer and puts the cursor back.
        if (form_->isVisible()) form_->close();
        // The form goes first because it works on the state, and the state points to the dialogs.
        // The directory goes last, when no object is left that uses its files.
        form_.reset();
        state_.reset();
        dialogs_.reset();
        work_.reset();
        // The override cursor belongs to the whole application, so a wait cursor left behind would
        // carry over into the next test. The check stands last because a failure returns from here
        // and would skip the resets.
        QCOMPARE(QApplication::overrideCursor(), nullptr);
    }

    // --- The window and its controls --------------------------------------

    // A recording of more than a day shows the date on its time axis as
    // well as the time; within one day the time alone.
    void multiDayRangeShowsTheDate() {
        HeadingValues h;
        h.period = 3600;  // 170 hours: seven days
        ShowAndLoad(Recording(h, std::vector<float>(170, 10.0f)), 2);
        QCOMPARE(Chart()->TimeFormat(), QStringLiteral("dd.MM HH:mm"));
    }

    void windowAndControls() {
        QCOMPARE(Form().objectName(), QStringLiteral("GraphForm"));
        QCOMPARE(Form().windowTitle(), QStringLiteral("Графическое представление"));
        const char* names[] = {"btnPrint", "btnUndoZoom", "btnHeading", "btnText", "btnClose", "btnSavePdf"};
        const char* hints[] = {"печать", "масштаб 1:1", "заголовок", "таблица", "закрыть", "сохранить в PDF"};
        WriteRecording(Recording(HeadingValues{}, {1}));
        ShowChart(2);
        int left = -1;
        for (int i = 0; i < 6; ++i) {
            QToolButton* b = Button(names[i]);
            QVERIFY2(b != nullptr, names[i]);
            QCOMPARE(b->toolTip(), QString::fromUtf8(hints[i]));
            QVERIFY(!b->icon().isNull());
            if (i == 1) {
                QVERIFY(!b->isVisible());  // hidden at start
                b->show();
            }
            QVERIFY2(b->x() > left, names[i]);  // left to right in this order
            left = b->x();
            if (i == 1) b->hide();
        }
        QVERIFY(Form().findChild<QWidget*>(QStringLiteral("PanelMsg")) != nullptr);
        QVERIFY(Form().findChild<QWidget*>(QStringLiteral("PanelBtn")) != nullptr);
        QVERIFY(Timer()->isSingleShot());
        // The chart fills the window between the two panels.
        QVERIFY(Chart()->width() >= Form().width() - 4);
        WaitLoaded();
    }

    // Nothing is shown here: the interval is set on construction, while the counting starts with
    // the showing of the window.
    void timerStoppedUntilShown() {
        QVERIFY(!Timer()->isActive());
        QCOMPARE(Timer()->interval(), 1000);
    }

    // The chart's look, read off the picture it draws: white inside a black
    // frame, a bold 20-pixel Arial title in maroon, the line 2 pixels wide
    // in RGB(128, 0, 255) with a dot at every point and no labels on them,
    // the time axis along the bottom ("HH:mm:ss") and the flow axis on the
    // left with one decimal and no title, both with grid lines and axis
    // lines in RGB(128, 128, 255); no legend.
    void chartSettings() {
        const QFont title = Chart()->TitleFont();
        QVERIFY(title.bold());
        QCOMPARE(title.pixelSize(), 20);
        QCOMPARE(title.families().value(0), QStringLiteral("Arial"));
        QVERIFY(title.families().contains(QStringLiteral("Liberation Sans")));

        ShowAndLoad(Recording(HeadingValues{}, {15, 15, 15}), 2);
        Form().resize(900, 600);
        QCoreApplication::processEvents();
        const QImage shot = Chart()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QColor line(128, 0, 255), grid(128, 128, 255), maroon(128, 0, 0);
        const QRectF plot = Chart()->PlotRect();
        const auto colour = [&](double x, double y) { return QColor(shot.pixel(qRound(x), qRound(y))); };
        // Within a pixel of the place: lines at fractions of a pixel fall on
        // either side.
        const auto nearby = [&](double x, double y, const QColor& c) {
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    if (QColor(shot.pixel(qRound(x) + dx, qRound(y) + dy)) == c) return true;
            return false;
        };
        const auto rowsOf = [&](const QColor& c, int x, int fromY, int toY) {
            int n = 0;
            for (int y = fromY; y <= toY; ++y) n += QColor(shot.pixel(x, y)) == c;
            return n;
        };
        // The frame and the white inside it.
        QCOMPARE(colour(0, shot.height() / 2), QColor(Qt::black));
        QCOMPARE(colour(shot.width() - 1, shot.height() / 2), QColor(Qt::black));
        QCOMPARE(colour(3, shot.height() / 2), QColor(Qt::white));
        // The title in maroon above the plot.
        int titlePixels = 0;
        for (int y = 1; y < qRound(plot.top()); ++y)
            for (int x = 1; x < shot.width() - 1; ++x) titlePixels += QColor(shot.pixel(x, y)) == maroon;
        QVERIFY2(titlePixels > 50, qPrintable(QString::number(titlePixels)));
        // The line: two pixels high where it runs flat between two points,
        // a dot five pixels across on each point.
        const QPointF p0 = Chart()->PointPosition(0);
        const QPointF p1 = Chart()->PointPosition(1);
        const int between = qRound((p0.x() + p1.x()) / 2);
        QCOMPARE(rowsOf(line, between, qRound(plot.top()), qRound(plot.bottom()) - 1), 2);
        const int top = qRound(plot.top());
        const int bottom = qRound(plot.bottom()) - 1;
        QVERIFY2(rowsOf(line, qRound(p1.x()), top, bottom) >= 4,
                 qPrintable(QString::number(rowsOf(line, qRound(p1.x()), top, bottom))));
        QVERIFY(rowsOf(line, qRound(p1.x()), top, bottom) <= 6);
        QCOMPARE(DrawnCount(), 3);
        // The axes: time labels along the bottom, flow labels on the left.
        const auto timeTicks = Chart()->TimeTicks();
        QVERIFY(timeTicks.size() >= 2);
        static const QRegularExpression time(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d$"));
        for (const auto& tick : timeTicks) QVERIFY2(time.match(tick.text).hasMatch(), qPrintable(tick.text));
        QStringList flowLabels;
        for (const auto& tick : Chart()->FlowTicks()) flowLabels << tick.text;
        const QString sep(QChar(ui::SystemDecimalSeparator()));
        QStringList expected;
        for (int v = -60; v <= 60; v += 10) expected << QString::number(v) + sep + QStringLiteral("0");
        QCOMPARE(flowLabels, expected);
        // Text in black: its pixels dark grey to black.
        const auto blackIn = [&](const QRectF& area) {
            int n = 0;
            for (int y = qRound(area.top()); y < qRound(area.bottom()); ++y)
                for (int x = qRound(area.left()); x < qRound(area.right()); ++x) {
                    const QRgb p = shot.pixel(x, y);
                    n += qRed(p) < 90 && qGreen(p) < 90 && qBlue(p) < 90;
                }
            return n;
        };
        QVERIFY(blackIn(QRectF(plot.left(), plot.bottom() + 4, plot.width(), 16)) > 20);  // time labels
        QVERIFY(blackIn(QRectF(2, plot.top(), plot.left() - 6, plot.height())) > 20);     // flow labels
        // No title on the flow axis: nothing left of its labels.
        const QFontMetricsF metrics(Chart()->LabelFont());
        double widest = 0;
        for (const QString& label : flowLabels) widest = std::max(widest, metrics.horizontalAdvance(label));
        QCOMPARE(blackIn(QRectF(2, plot.top(), plot.left() - widest - 8 - 2, plot.height())), 0);
        // The grid at the ticks, and the axis lines, in the grid's colour.
        const double yOf20 = plot.top() + (60.0 - 20.0) / 120.0 * plot.height();
        QVERIFY(nearby(plot.left() + plot.width() * 0.9, yOf20, grid));
        const double tickX = plot.left() + (timeTicks[1].value - Chart()->TimeMin()) /
                                               (Chart()->DrawnTimeMax() - Chart()->TimeMin()) * plot.width();
        QVERIFY(nearby(tickX, plot.top() + plot.height() * 0.1, grid));
        QVERIFY(nearby(plot.left(), plot.top() + plot.height() * 0.33, grid));
        QVERIFY(nearby(plot.left() + plot.width() * 0.95, plot.bottom(), grid));
    }

    void opensMaximizedFromTheViewLoop() {
        WriteRecording(Recording(HeadingValues{}, {1, 2}));
        state_->view.ViewMode = ui::kViewChart;
        state_->view.HeadingLayout = 2;
        bool maximized = false;
        // Set up before exec(), which blocks in its own event loop until the window closes. The 50
        // ms are well short of the loading delay, so the window is looked at and closed before
        // anything is loaded. Capturing by reference is sound because exec() returns only after
        // the click.
        QTimer::singleShot(50, this, [&] {
            maximized = Form().isMaximized();
            Click(&Form(), "btnClose");
        });
        Form().exec();
        QVERIFY(maximized);
        QCOMPARE(state_->view.ViewMode, ui::kViewLeave);
    }

    void accessibleNamesAndKeyboard() {
        ShowAndLoad(Recording(HeadingValues{}, {1, 2, 3}), 2);
        const char* names[] = {"btnPrint", "btnHeading", "btnText", "btnClose", "btnSavePdf"};
        const char* hints[] = {"печать", "заголовок", "таблица", "закрыть", "сохранить в PDF"};
        for (int i = 0; i < 5; ++i) {
            QToolButton* b = Button(names[i]);
            QCOMPARE(b->accessibleName(), QString::fromUtf8(hints[i]));
            QAccessibleInterface* a = QAccessible::queryAccessibleInterface(b);
            QVERIFY(a != nullptr);
            QCOMPARE(a->text(QAccessible::Name), QString::fromUtf8(hints[i]));
            QVERIFY(b->focusPolicy() & Qt::TabFocus);
        }
        QCOMPARE(Button("btnUndoZoom")->accessibleName(), QStringLiteral("масштаб 1:1"));

        // The chart itself: reachable by Tab, and its drawn texts readable.
        QVERIFY(Chart()->focusPolicy() & Qt::TabFocus);
        QAccessibleInterface* chart = QAccessible::queryAccessibleInterface(Chart());
        QVERIFY(chart != nullptr);
        QCOMPARE(chart->text(QAccessible::Name), QStringLiteral("график"));
        const QString description = chart->text(QAccessible::Description);
        QVERIFY2(description.contains(QStringLiteral("Расход, м3/ч")), qPrintable(description));
        QVERIFY2(description.contains(QStringLiteral("с 14.12 10:00:00 по 14.12 10:03:00")), qPrintable(description));
        // Its numbers as the flow axis writes them.
        const QString sixty = QStringLiteral("60") + QChar(ui::SystemDecimalSeparator()) + QStringLiteral("0");
        QVERIFY2(description.contains(QStringLiteral("-") + sixty) && description.contains(sixty),
                 qPrintable(description));

        // Tab goes round the buttons and the chart.
        QApplication::setActiveWindow(&Form());
        QVERIFY(QTest::qWaitForWindowActive(&Form()));
        Button("btnPrint")->setFocus();
        QSet<QWidget*> reached;
        for (int i = 0; i < 8; ++i) {
            QVERIFY(QApplication::focusWidget() != nullptr);
            reached.insert(QApplication::focusWidget());
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        for (const char* name : names) QVERIFY2(reached.contains(Button(name)), name);
        QVERIFY(reached.contains(Chart()));

        // Where the keyboard is shows: on a button and on the chart, and
        // nowhere else.
        for (QWidget* focused : {static_cast<QWidget*>(Button("btnPrint")), static_cast<QWidget*>(Chart())}) {
            focused->setFocus();
            QTRY_VERIFY(focused->hasFocus());
            QVERIFY2(test::ShowsFocusMark(*Chart()) == (focused == Chart()), focused->objectName().toLatin1());
            QVERIFY(test::ShowsFocusMark(*Button("btnPrint")) == (focused != Chart()));
            QCOMPARE(test::FocusMarkPixels(*Button("btnText")), 0);
        }
    }

    // --- The reading cursor ------------------------------------------------

    // Hovering a point shows its time and flow as the value table writes
    // them, a marker's text for a marker; a ring marks the point; the status
    // line tells a screen reader; leaving the plot puts the file back.
    void readoutUnderThePointer_data() {
        QTest::addColumn<int>("layout");
        QTest::addColumn<int>("firstMinute");  // the first record's minute after 10:00
        QTest::newRow("layout 2") << 2 << 0;
        // Layout 3 dates each record one period after layout 2 does, so its first record stands at
        // 10:01.
        QTest::newRow("layout 3") << 3 << 1;
    }

    void readoutUnderThePointer() {
        QFETCH(int, layout);
        QFETCH(int, firstMinute);
        HeadingValues h;
        h.layout = layout;
        h.format = 0x20;  // two decimals, м3/ч
        Bytes b = MakeHeading(h);
        for (const float v : {20.5f, -30.25f}) test::Append(b, Value(layout, v));
        test::Append(b, Above(layout));
        test::Append(b, Below(layout));
        test::Append(b, Value(layout, 7.0f));
        ShowAndLoad(b, layout);
        const QString file = Status();
        const auto minute = [&](int i) {
            return QStringLiteral("14.12 10:%1:00").arg(firstMinute + i, 2, 10, QLatin1Char('0'));
        };
        const QStringList expected{minute(0) + "   20.50 м3/ч", minute(1) + "   -30.25 м3/ч", minute(2) + "   Q>Qmax",
                                   minute(3) + "   Q<-Qmax", minute(4) + "   7.00 м3/ч"};
        QSignalSpy moved(Chart(), &views::ChartView::cursorMoved);
        QWidget* viewport = Chart();
        auto* label = Form().findChild<QLabel*>(QStringLiteral("PanelMsgText"));
        QCOMPARE(test::AccessibleText(label), file);  // the status line is read by its text
        for (int i = 0; i < 5; ++i) {
            // A little to the side of the point, at another height: the
            // nearest in time counts.
            const QPointF at = Chart()->PointPosition(static_cast<std::size_t>(i));
            const int offsets[] = {3, -3, 3, -3, -3};  // towards the inside of the plot
            QTest::mouseMove(viewport, QPoint(qRound(at.x()) + offsets[i], PlotPoint(0.5, 0.1).y()));
            QCOMPARE(Chart()->CursorPoint(), qint64{i});
            QCOMPARE(Status(), expected[i]);
            QCOMPARE(test::AccessibleText(label), expected[i]);
        }
        QCOMPARE(moved.size(), 5);
        // The ring is drawn on the point.
        const QPointF last = Chart()->PointPosition(4);
        const QImage shot = Chart()->grab().toImage();
        const qreal ratio = shot.devicePixelRatio();
        QCOMPARE(shot.pixelColor((last * ratio).toPoint()), QColor(255, 220, 0));
        // Out of the plot: no cursor, the file's text again, no ring.
        QTest::mouseMove(viewport, QPoint(2, 2));
        QCOMPARE(Chart()->CursorPoint(), qint64{-1});
        QCOMPARE(Status(), file);
        QCOMPARE(test::AccessibleText(label), file);
        QVERIFY(Chart()->grab().toImage().pixelColor((last * ratio).toPoint()) != QColor(255, 220, 0));
    }

    // After a zoom with the mouse the readout is the point under the
    // pointer in the new range, not the one where the drag began (nor the
    // range's edge); it stays under the pointer while the range moves.
    void readoutAfterADragZoomIsUnderThePointer() {
        LoadZoomable();
        const QPoint from = PlotPoint(0.2, 0.2);
        const QPoint to = PlotPoint(0.6, 0.6);
        QTest::mouseMove(Chart(), from);
        const qint64 before = Chart()->CursorPoint();
        Drag(from, to);
        QTRY_VERIFY(Button("btnUndoZoom")->isVisible());
        QVERIFY(!Chart()->Animating());
        const auto underPointer = [&](QPoint at) {
            const QRectF plot = Chart()->PlotRect();
            const double ms = Chart()->TimeMin() +
                              (at.x() - plot.left()) * (Chart()->DrawnTimeMax() - Chart()->TimeMin()) / plot.width();
            return static_cast<qint64>(NearestPoint(Chart()->Points(), ms));
        };
        const qint64 expected = underPointer(to);
        QVERIFY2(expected != before, "the drag must end over another point than it began");
        QCOMPARE(Chart()->CursorPoint(), expected);
        QCOMPARE(Status(), Form().ReadoutText(static_cast<std::uint64_t>(expected)));
        // Moved along with the wheel, the pointer reads what is under it now.
        QWheelEvent on(to, Chart()->mapToGlobal(to), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                       Qt::NoScrollPhase, false);
        QApplication::sendEvent(Chart(), &on);
        QCOMPARE(Chart()->CursorPoint(), underPointer(to));
        QVERIFY(Chart()->CursorPoint() != expected);
        QCOMPARE(Status(), Form().ReadoutText(static_cast<std::uint64_t>(Chart()->CursorPoint())));
    }

    // Over the line the mouse pointer is an I-beam, elsewhere an arrow. The
    // moves go straight to the chart: a synthesized move to where the
    // pointer already is may be dropped on the way.
    void iBeamOverTheLine() {
        LoadZoomable();  // 40 sin(i / 10): never below -40, the axis to -60
        const auto hover = [this](QPointF at) {
            QMouseEvent move(QEvent::MouseMove, at, Chart()->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                             Qt::NoModifier);
            QApplication::sendEvent(Chart(), &move);
            return Chart()->cursor().shape();
        };
        const QPointF on = Chart()->PointPosition(57);
        QCOMPARE(hover(on), Qt::IBeamCursor);
        QCOMPARE(hover(QPointF(on.x(), PlotPoint(0.5, 0.97).y())), Qt::ArrowCursor);
        // Between two points, on the segment that joins them.
        QCOMPARE(hover((Chart()->PointPosition(100) + Chart()->PointPosition(101)) / 2), Qt::IBeamCursor);
        QCOMPARE(hover(QPointF(2, 2)), Qt::ArrowCursor);  // off the plot
    }

    // Left and Right step the cursor from point to point; the shown range
    // follows it when zoomed.
    void readoutByKeyboard() {
        // The range is 10:00 to 13:20 with a record a minute, so its middle, 11:40, is record 100.
        const double t0 = LoadZoomable();
        Chart()->setFocus();
        QTest::keyClick(Chart(), Qt::Key_Right);
        // The first press takes the point in the middle of the shown range.
        QCOMPARE(Chart()->CursorPoint(), qint64{100});
        QVERIFY2(Status().startsWith(QStringLiteral("14.12 11:40:00   ")), qPrintable(Status()));
        QTest::keyClick(Chart(), Qt::Key_Right);
        QCOMPARE(Chart()->CursorPoint(), qint64{101});
        QVERIFY2(Status().startsWith(QStringLiteral("14.12 11:41:00   ")), qPrintable(Status()));
        QTest::keyClick(Chart(), Qt::Key_Left);
        QTest::keyClick(Chart(), Qt::Key_Left);
        QCOMPARE(Chart()->CursorPoint(), qint64{99});
        QVERIFY(!Chart()->IsZoomed());
        // Zoomed in, stepping past the shown range moves the range along.
        QTest::keyClick(Chart(), Qt::Key_Plus);
        QTest::keyClick(Chart(), Qt::Key_Plus);
        const double shownMax = Chart()->TimeMax();
        // The number of presses that takes the cursor from record 99 to the first one past the
        // shown end. If the range ended at 12:05, that is 125 minutes after the start: 125 + 1 -
        // 99 = 27 presses, ending on record 126.
        const auto pastEnd = static_cast<int>((shownMax - t0) / 60000.0) + 1 - 99;
        for (int i = 0; i < pastEnd; ++i) QTest::keyClick(Chart(), Qt::Key_Right);
        QVERIFY(Chart()->TimeMax() > shownMax);
        // The range must have followed the cursor far enough to contain it, not merely have moved.
        const double x = Chart()->Points().X(static_cast<std::size_t>(Chart()->CursorPoint()));
        QVERIFY(x >= Chart()->TimeMin() && x <= Chart()->TimeMax());
        // Never past the ends.
        for (int i = 0; i < 250; ++i) QTest::keyClick(Chart(), Qt::Key_Right);
        // 250 presses are more than the 200 records, so the end is reached from any position and
        // the surplus presses must change nothing.
        QCOMPARE(Chart()->CursorPoint(), qint64{199});
        for (int i = 0; i < 250; ++i) QTest::keyClick(Chart(), Qt::Key_Left);
        QCOMPARE(Chart()->CursorPoint(), qint64{0});
        // On the way back the range follows the cursor to the left and stops at the start of the
        // recording.
        QCOMPARE(Chart()->TimeMin(), t0);
    }

    // --- Points, axes and title -------------------------------------------

    void pointTimesAndAxisEnds_data() {
        QTest::addColumn<int>("layout");
        QTest::addColumn<QList<double>>("times");
        const double t = LocalMs(14, 12, 10, 0);
        QTest::newRow("layout 1: from the start") << 1 << QList<double>{t, t + 60000, t + 120000};
        QTest::newRow("layout 2: from the start") << 2 << QList<double>{t, t + 60000, t + 120000};
        QTest::newRow("layout 3: one period after the start") << 3 << QList<double>{t + 60000, t + 120000, t + 180000};
    }
    void pointTimesAndAxisEnds() {
        QFETCH(int, layout);
        QFETCH(QList<double>, times);
        HeadingValues h;
        h.layout = layout;
        ShowAndLoad(Recording(h, {1.5f, -2.5f, 30.0f}), layout);
        const QList<QPointF> points = Drawn();
        QCOMPARE(points.size(), 3);
        const double ys[] = {1.5, -2.5, 30.0};
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(Clock(points[i].x()), Clock(times[i]));
            QCOMPARE(points[i].x(), times[i]);
            QCOMPARE(points[i].y(), ys[i]);
        }
        // Both layouts: from 10:00:00 to 10:03:00.
        const double t0 = LocalMs(14, 12, 10, 0);
        QCOMPARE(Chart()->TimeMin(), t0);
        QCOMPARE(Chart()->TimeMax(), t0 + 180000);
        QCOMPARE(AxisStart().toString(QStringLiteral("HH:mm:ss")), QStringLiteral("10:00:00"));
        QCOMPARE(AxisEnd().toString(QStringLiteral("HH:mm:ss")), QStringLiteral("10:03:00"));
        QCOMPARE(AxisStart().date(), QDate(kYear, 12, 14));
    }

    void flowAxisAndMarkers_data() {
        QTest::addColumn<int>("layout");
        QTest::newRow("3-byte records") << 2;
        QTest::newRow("4-byte records") << 3;
    }
    void flowAxisAndMarkers() {
        QFETCH(int, layout);
        HeadingValues h;
        h.layout = layout;
        Bytes b = MakeHeading(h);
        test::Append(b, Above(layout));
        test::Append(b, Below(layout));
        test::Append(b, Value(layout, 12.5f));
        test::Append(b, Value(layout, -50.0f));
        if (layout == 3) {
            test::Append(b, {0x00, 0x00, 0x80, 0x7F});  // +Inf
            test::Append(b, {0x00, 0x00, 0x80, 0xFF});  // -Inf
            test::Append(b, {0x00, 0x00, 0xC0, 0x7F});  // not a number
            test::Append(b, Value(3, 3e38f));           // beyond the axis's 60: no measurement
        }
        ShowAndLoad(b, layout);
        QCOMPARE(Chart()->FlowMin(), -60.0);
        QCOMPARE(Chart()->FlowMax(), 60.0);
        QCOMPARE(Chart()->FlowIncrement(), 10.0);
        QCOMPARE(Chart()->FlowIncrement(), 10.0);
        QCOMPARE(Chart()->FlowTickAnchor(), -60.0);
        QList<double> ys;
        for (const QPointF& p : Drawn()) ys.append(p.y());
        QList<double> expected{59.5, -59.5, 12.5, -50.0};
        // Infinities, a value that is not a number and one beyond the flow
        // axis lie where the markers do, by their sign.
        if (layout == 3) expected += QList<double>{59.5, -59.5, 59.5, 59.5};
        QCOMPARE(ys, expected);
    }

    void titles_data() {
        QTest::addColumn<int>("layout");
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("title");
        QTest::newRow("layout 2, 0x80: Cyrillic l/s") << 2 << 0x80 << QStringLiteral("Расход, л/с");
        QTest::newRow("layout 3, 0xC0: m3 per day") << 3 << 0xC0 << QStringLiteral("Расход, м3/сут");
        QTest::newRow("layout 1, 0x00: m3/h") << 1 << 0x00 << QStringLiteral("Расход, м3/ч");
        QTest::newRow("layout 1, 0x40: Latin c") << 1 << 0x40 << QStringLiteral("Расход, м3/c");
        QTest::newRow("layout 3, 0x80: Latin c") << 3 << 0x80 << QStringLiteral("Расход, л/c");
        QTest::newRow("layout 2, 0xF5: unit from bits 6-7") << 2 << 0xF5 << QStringLiteral("Расход, л/с");
    }
    void titles() {
        QFETCH(int, layout);
        QFETCH(int, format);
        QFETCH(QString, title);
        HeadingValues h;
        h.layout = layout;
        h.format = static_cast<std::uint8_t>(format);
        ShowAndLoad(Recording(h, {1}), layout);
        QCOMPARE(Chart()->Title(), title);
        // The "c" of these titles is Latin or Cyrillic as the unit has it.
        QCOMPARE(Chart()->Title().toUtf8(), title.toUtf8());
    }

    void headingLayoutDecidedWhenNotYetKnown() {
        HeadingValues h;
        h.layout = 3;
        h.format = 0xC0;
        ShowAndLoad(Recording(h, {7, 8}), 0);
        QCOMPARE(state_->view.HeadingLayout, 3);
        QCOMPARE(state_->view.ValueFirstByte, std::uint8_t{1});
        QCOMPARE(Chart()->Title(), QStringLiteral("Расход, м3/сут"));
        QCOMPARE(DrawnCount(), 2);
        QCOMPARE(Drawn().at(0).y(), 7.0);
        QCOMPARE(Drawn().at(0).x(), LocalMs(14, 12, 10, 1));
    }

    void recordingWithoutRecords() {
        Bytes b = MakeHeading(HeadingValues{});
        b.push_back(0x42);  // two bytes are no record
        b.push_back(0x42);
        ShowAndLoad(b, 2);
        QCOMPARE(DrawnCount(), 0);
        QCOMPARE(Chart()->Points().Size(), std::size_t{0});
        const double t0 = LocalMs(14, 12, 10, 0);
        QCOMPARE(Chart()->TimeMin(), t0);
        QCOMPARE(Chart()->TimeMax(), t0);
        // Drawn from the start; an axis of no width would lose its labels.
        QCOMPARE(AxisStart().toMSecsSinceEpoch(), static_cast<qint64>(t0));
        QVERIFY(AxisEnd() > AxisStart());
        QCOMPARE(Status(), QDir::toNativeSeparators(WorkDir()));
        QVERIFY(dialogs_->messages.empty());
    }

    void yearRollover() {
        HeadingValues h;
        h.day = 31;
        h.month = 12;
        h.hour = 23;
        h.minute = 58;
        ShowAndLoad(Recording(h, {1, 2, 3, 4, 5}), 2);
        const QList<QPointF> points = Drawn();
        QCOMPARE(points.size(), 5);
        QCOMPARE(Clock(points[0].x()), QStringLiteral("31.12.2023 23:58:00"));
        QCOMPARE(Clock(points[2].x()), QStringLiteral("01.01.2024 00:00:00"));
        QCOMPARE(Clock(points[4].x()), QStringLiteral("01.01.2024 00:02:00"));
        for (int i = 1; i < 5; ++i) QCOMPARE(points[i].x() - points[i - 1].x(), 60000.0);
        QVERIFY(Chart()->TimeMin() < Chart()->TimeMax());
        QCOMPARE(Clock(Chart()->TimeMax()), QStringLiteral("01.01.2024 00:03:00"));
    }

    void timesAcrossSummerTimeChange() {
        // The computer's clock moves from 02:00 to 03:00 in the night of 26
        // March 2023; the meter's clock does not. The points keep their even
        // spacing and order, and the axis starts at the meter's start time.
#ifdef _WIN32
        // A Windows program takes its zone from the system, and TZ set here
        // moves nothing (the C runtime would even misread a zone's name in
        // it): the test runs when the system's zone is one with Berlin's
        // change that night. Under wine that is the zone of TZ when wine
        // started the program (tests/windows-gui/test_windows_gui.py gives
        // TZ=Europe/Berlin); the variable itself is dropped.
        qunsetenv("TZ");
        _tzset();
        const auto offsetAt = [](int hourUtc) {
            return QDateTime(QDate(2023, 3, 26), QTime(hourUtc, 0), Qt::UTC).toLocalTime().offsetFromUtc();
        };
        if (offsetAt(0) != 3600 || offsetAt(1) != 7200) QSKIP(test::kNeedsTimeZone);
#else
        const QByteArray savedZone = qgetenv("TZ");
        qputenv("TZ", "Europe/Berlin");
        tzset();
#endif
        HeadingValues h;
        h.day = 26;
        h.month = 3;
        h.hour = 1;
        h.minute = 0;
        h.period = 600;
        ShowAndLoad(Recording(h, std::vector<float>(18, 5.0f)), 2);
        const QList<QPointF> points = Drawn();
        const QString startLabel = AxisStart().toString(QStringLiteral("dd.MM HH:mm:ss"));
        const QString lastLabel =
            QDateTime::fromMSecsSinceEpoch(qint64(points.last().x())).toString(QStringLiteral("HH:mm"));
#ifndef _WIN32
        if (savedZone.isNull()) qunsetenv("TZ");
        else qputenv("TZ", savedZone);
        tzset();
#endif
        QCOMPARE(points.size(), 18);
        for (int i = 1; i < points.size(); ++i) QCOMPARE(points[i].x() - points[i - 1].x(), 600000.0);
        QCOMPARE(startLabel, QStringLiteral("26.03 01:00:00"));
        QCOMPARE(points[0].x(), 1679788800000.0);  // 00:00 UTC: Berlin's offset was applied
        // The meter's 03:50 is labelled with the computer's summer time.
        QCOMPARE(lastLabel, QStringLiteral("04:50"));
    }

    void flowScaleFromDataWithoutUsableQmax_data() {
        QTest::addColumn<int>("layout");
        QTest::addColumn<float>("qmax");
        QTest::addColumn<bool>("withValues");
        QTest::addColumn<double>("axisEnd");
        const float nan = std::numeric_limits<float>::quiet_NaN();
        QTest::newRow("Qmax 0") << 2 << 0.0f << true << 30.0;
        QTest::newRow("Qmax negative") << 2 << -50.0f << true << 30.0;
        QTest::newRow("Qmax not a number") << 3 << nan << true << 30.0;
        QTest::newRow("Qmax 0, no records") << 2 << 0.0f << false << 1.0;
    }
    void flowScaleFromDataWithoutUsableQmax() {
        QFETCH(int, layout);
        QFETCH(float, qmax);
        QFETCH(bool, withValues);
        QFETCH(double, axisEnd);
        HeadingValues h;
        h.layout = layout;
        h.qmax = qmax;
        Bytes b = MakeHeading(h);
        if (withValues) {
            test::Append(b, Value(layout, 10));
            test::Append(b, Above(layout));
            test::Append(b, Value(layout, -25));
            test::Append(b, Below(layout));
        }
        ShowAndLoad(b, layout);
        QCOMPARE(Chart()->FlowMin(), -axisEnd);
        QCOMPARE(Chart()->FlowMax(), axisEnd);
        QCOMPARE(Chart()->FlowIncrement(), axisEnd / 5);
        QVERIFY(dialogs_->messages.empty());
        if (withValues) {
            QList<double> ys;
            for (const QPointF& p : Drawn()) ys.append(p.y());
            // Markers where a Qmax of 25 puts them: 1.19 x 25.
            QCOMPARE(ys, (QList<double>{10, 29.75, -25, -29.75}));
        }
        // The step returns to a fifth of the axis end after a zoom.
        QTest::keyClick(Chart(), Qt::Key_Plus);
        Drag(PlotPoint(0.2, 0.2), PlotPoint(0.6, 0.6));
        QTRY_VERIFY(Button("btnUndoZoom")->isVisible());
        Click(&Form(), "btnUndoZoom");
        QTRY_COMPARE(Chart()->FlowMax(), axisEnd);
        QCOMPARE(Chart()->FlowIncrement(), axisEnd / 5);
    }

    // --- Zoom ---------------------------------------------------------------

    // "масштаб 1:1" goes as soon as the chart is back at full scale, by
    // whatever way: Home, Backspace, a drag to the left.
    void undoZoomButtonHidesAtFullScale_data() {
        QTest::addColumn<int>("how");  // a key, or 0 for the drag
        QTest::newRow("Home") << int(Qt::Key_Home);
        QTest::newRow("Backspace") << int(Qt::Key_Backspace);
        QTest::newRow("drag to the left") << 0;
    }
    void undoZoomButtonHidesAtFullScale() {
        QFETCH(int, how);
        LoadZoomable();
        Chart()->setFocus();
        Drag(PlotPoint(0.2, 0.2), PlotPoint(0.6, 0.6));
        QTRY_VERIFY(Button("btnUndoZoom")->isVisible());
        if (how != 0) QTest::keyClick(Chart(), Qt::Key(how));
        else Drag(PlotPoint(0.6, 0.7), PlotPoint(0.2, 0.2));
        QTRY_VERIFY(!Chart()->IsZoomed());
        QTRY_VERIFY(!Button("btnUndoZoom")->isVisible());
    }

    void mouseGestures_data() {
        QTest::addColumn<QPointF>("from");
        QTest::addColumn<QPointF>("to");
        QTest::addColumn<bool>("zooms");
        QTest::newRow("right and down: zoom") << QPointF(0.2, 0.2) << QPointF(0.6, 0.7) << true;
        QTest::newRow("right and up: nothing") << QPointF(0.2, 0.7) << QPointF(0.6, 0.2) << false;
        QTest::newRow("a click: nothing") << QPointF(0.5, 0.5) << QPointF(0.5, 0.5) << false;
        QTest::newRow("left: back to full scale, nothing to undo") << QPointF(0.6, 0.7) << QPointF(0.2, 0.2) << false;
    }
    void mouseGestures() {
        QFETCH(QPointF, from);
        QFETCH(QPointF, to);
        QFETCH(bool, zooms);
        const double t0 = LoadZoomable();
        QSignalSpy zoomed(Chart(), &views::ChartView::zoomed);
        Drag(PlotPoint(from.x(), from.y()), PlotPoint(to.x(), to.y()));
        QTest::qWait(views::ChartView::kAnimationSteps * views::ChartView::kAnimationStepMs * 3);
        QCOMPARE(zoomed.size(), zooms ? 1 : 0);
        QCOMPARE(Button("btnUndoZoom")->isVisible(), zooms);
        if (!zooms) {
            ExpectFullScale(t0, t0 + 200 * 60000.0, 60);
            QCOMPARE(Chart()->FlowIncrement(), 10.0);
            return;
        }
        // The rectangle's share of the time and flow ranges.
        const double span = 200 * 60000.0;
        QVERIFY(qAbs(Chart()->TimeMin() - (t0 + 0.2 * span)) < 0.01 * span);
        QVERIFY(qAbs(Chart()->TimeMax() - (t0 + 0.6 * span)) < 0.01 * span);
        QVERIFY(qAbs(Chart()->FlowMax() - (60 - 0.2 * 120)) < 1.5);
        QVERIFY(qAbs(Chart()->FlowMin() - (60 - 0.7 * 120)) < 1.5);
    }

    // The line under the chart gives the figures of what is on screen:
    // the whole recording after opening, the shown half after a zoom, the
    // whole again after undoing it. A screen reader reads each new text as
    // the line's name.
    void figuresOfTheShownRange() {
        // Three hours of 10 m3/h a minute from 14.12 10:00, one decimal; 5
        // at 10:50, 20 at 11:40, markers at 10:20 and 12:50 (above) and
        // 11:30 (below).
        HeadingValues h;
        h.format = 0x10;
        Bytes recording = MakeHeading(h);
        for (int i = 0; i < 180; ++i) {
            if (i == 20 || i == 170) test::Append(recording, Above(2));
            else if (i == 90) test::Append(recording, Below(2));
            else test::Append(recording, Value(2, i == 50 ? 5.0f : i == 100 ? 20.0f : 10.0f));
        }
        auto* line = form_->findChild<QLabel*>(QStringLiteral("FiguresLine"));
        QVERIFY(line != nullptr);
        QVERIFY(line->accessibleName().isEmpty());  // no name of its own: its text is its name

        WriteRecording(recording);
        ShowChart(2);
        WaitLoaded();
        // "#" stands for the decimal separator of the windows.
        const auto numbers = [](QString text) {
            return text.replace(QLatin1Char('#'), QChar(ui::SystemDecimalSeparator()));
        };
        const QString whole = numbers(
            QStringLiteral("14.12 10:00 – 14.12 13:00 (3 ч): объём 29#58 м3; средний 10#03 м3/ч; мин 5 (10:50); "
                           "макс 20 (11:40); вне диапазона 3"));
        QCOMPARE(test::AccessibleText(line), whole);

        // "+" shows 10:45 to 12:15: records 45 to 135.
        Chart()->setFocus();
        QTest::keyClick(Chart(), Qt::Key_Plus);
        QVERIFY(Chart()->IsZoomed());
        const QString half =
            numbers(QStringLiteral("14.12 10:45 – 14.12 12:16 (1 ч 31 мин): объём 15#08 м3; средний 10#06 м3/ч; "
                                   "мин 5 (10:50); макс 20 (11:40); вне диапазона 1"));
        QCOMPARE(test::AccessibleText(line), half);

        // Moved on to the end: 11:30 to 13:00 leaves the 5 at 10:50 behind.
        for (int i = 0; i < 10; ++i) QTest::keyClick(Chart(), Qt::Key_Right, Qt::ShiftModifier);
        QCOMPARE(test::AccessibleText(line),
                 numbers(QStringLiteral("14.12 11:30 – 14.12 13:00 (1 ч 30 мин): объём 14#83 м3; средний 10#11 м3/ч; "
                                        "мин 10 (11:31); макс 20 (11:40); вне диапазона 2")));
        QTest::keyClick(Chart(), Qt::Key_Minus);
        QVERIFY(!Chart()->IsZoomed());
        QCOMPARE(test::AccessibleText(line), whole);
    }

    // A value the chart cannot show (1e30, and 60.5 past the axis's 60 at
    // Qmax 50) is counted invalid, not summed as flow. However long the
    // line, it never widens the window: cut short with "…" where the window
    // is narrow, it is whole in its tooltip and its accessible name.
    void figuresOfValuesBeyondTheAxis() {
        ShowAndLoad(test::RecordingWithValuesBeyondTheAxis(), 3);
        auto* line = form_->findChild<ui::StatusLabel*>(QStringLiteral("FiguresLine"));
        QVERIFY(line != nullptr);
        const QString sep(QChar(ui::SystemDecimalSeparator()));
        const QString whole = QStringLiteral("16.01 15:00 – 16.01 16:00 (1 ч): объём -3") + sep +
                              QStringLiteral("00 м3; средний -4") + sep +
                              QStringLiteral("50 м3/ч; мин -60 (15:40); макс 20 (15:50); вне диапазона 0; ошибочных 2");
        QCOMPARE(line->FullText(), whole);
        const int screen = Form().screen()->availableGeometry().width();
        QVERIFY2(Form().minimumSizeHint().width() <= screen,
                 qPrintable(QString::number(Form().minimumSizeHint().width())));
        QVERIFY(line->minimumSizeHint().width() < 100);

        Form().showNormal();
        Form().resize(360, 400);
        QTRY_VERIFY(line->text() != whole);
        QVERIFY(line->text().endsWith(QChar(0x2026)));
        QVERIFY(line->width() <= Form().width());
        QCOMPARE(line->toolTip(), whole);
        QCOMPARE(line->accessibleName(), whole);
        QCOMPARE(test::AccessibleText(line), whole);
        // Where it fits, it is shown whole and named by its text alone.
        QFont small = line->font();
        small.setPixelSize(5);
        line->setFont(small);
        Form().resize(screen, 400);
        QTRY_COMPARE(line->text(), whole);
        QVERIFY(line->toolTip().isEmpty());
        QVERIFY(line->accessibleName().isEmpty());
        QCOMPARE(test::AccessibleText(line), whole);
    }

    // The figures line and the flow axis' labels write numbers alike: with
    // the decimal separator of the system (the test runs under ru_RU too).
    void axisLabelsAndFiguresShareTheSeparator() {
        HeadingValues h;
        h.format = 0x10;
        ShowAndLoad(Recording(h, {10.25f, 12.5f, 20}), 2);
        const QChar separator(ui::SystemDecimalSeparator());
        const auto* line = form_->findChild<QLabel*>(QStringLiteral("FiguresLine"));
        static const QRegularExpression number(QStringLiteral("\\d([.,])\\d"));
        static const QRegularExpression mean(QStringLiteral("средний \\d+([.,])\\d"));
        const QRegularExpressionMatch inLine = mean.match(line->text());
        QVERIFY2(inLine.hasMatch(), qPrintable(line->text()));
        QCOMPARE(inLine.captured(1), QString(separator));
        for (const auto& tick : Chart()->FlowTicks()) {
            const QRegularExpressionMatch inLabel = number.match(tick.text);
            QVERIFY2(inLabel.hasMatch(), qPrintable(tick.text));
            QCOMPARE(inLabel.captured(1), inLine.captured(1));
        }
    }

    // A range without a valid value says so beside the markers it holds.
    void figuresWithoutValidValues() {
        HeadingValues h;
        Bytes recording = MakeHeading(h);
        for (int i = 0; i < 3; ++i) test::Append(recording, Above(2));
        ShowAndLoad(recording, 2);
        const auto* line = form_->findChild<QLabel*>(QStringLiteral("FiguresLine"));
        QCOMPARE(line->text(),
                 QStringLiteral("14.12 10:00 – 14.12 10:03 (3 мин): нет верных значений; вне диапазона 3"));
    }

    void undoZoomButtonRestoresScaleAndStep() {
        const double t0 = LoadZoomable();
        Drag(PlotPoint(0.1, 0.1), PlotPoint(0.5, 0.3));  // a flow range of 24
        QTRY_VERIFY(Button("btnUndoZoom")->isVisible());
        QVERIFY(Chart()->IsZoomed());
        // While zoomed, the flow axis chose its own step.
        QVERIFY(Chart()->FlowIncrement() != 10.0);
        QSignalSpy undone(Chart(), &views::ChartView::undoZoomed);
        Click(&Form(), "btnUndoZoom");
        QVERIFY(!Button("btnUndoZoom")->isVisible());
        QTRY_COMPARE(undone.size(), 1);
        ExpectFullScale(t0, t0 + 200 * 60000.0, 60);
        QCOMPARE(Chart()->FlowIncrement(), 10.0);
        QCOMPARE(Chart()->FlowTickAnchor(), -60.0);
        QVERIFY(!Chart()->IsZoomed());
    }

    // The button pressed while the zoom is still being animated: the zoom is
    // given up, and the button stays hidden at the full scale.
    void undoDuringTheZoomAnimation() {
        const double t0 = LoadZoomable();
        QSignalSpy zoomed(Chart(), &views::ChartView::zoomed);
        QSignalSpy undone(Chart(), &views::ChartView::undoZoomed);
        Drag(PlotPoint(0.1, 0.1), PlotPoint(0.5, 0.3));
        // Makes sure that the test is at the moment it is meant for. If the zoom had already
        // finished, the click below would be an ordinary undo.
        QVERIFY(Chart()->Animating());
        Button("btnUndoZoom")->show();  // as a zoom shows it; the click comes before the animation ends
        Click(&Form(), "btnUndoZoom");
        QTRY_COMPARE(undone.size(), 1);
        // Long enough for the abandoned zoom to have ended, so that a late zoomed signal, which
        // would bring the button back, would be caught.
        QTest::qWait(views::ChartView::kAnimationSteps * views::ChartView::kAnimationStepMs * 2);
        QCOMPARE(zoomed.size(), 0);
        QVERIFY(!Button("btnUndoZoom")->isVisible());
        ExpectFullScale(t0, t0 + 200 * 60000.0, 60);
        QCOMPARE(Chart()->FlowIncrement(), 10.0);
    }

    void dragToTheLeftUndoesZoomAndHidesButton() {
        const double t0 = LoadZoomable();
        Drag(PlotPoint(0.3, 0.3), PlotPoint(0.7, 0.6));
        QTRY_VERIFY(Button("btnUndoZoom")->isVisible());
        // Shows that the step had left 10, so that finding 10 again at the end proves that it was
        // restored.
        QVERIFY(Chart()->FlowIncrement() != 10.0);
        QSignalSpy undone(Chart(), &views::ChartView::undoZoomed);
        Drag(PlotPoint(0.7, 0.7), PlotPoint(0.3, 0.3));  // up and left
        QTRY_COMPARE(undone.size(), 1);
        ExpectFullScale(t0, t0 + 200 * 60000.0, 60);
        QCOMPARE(Chart()->FlowIncrement(), 10.0);
        QVERIFY(!Button("btnUndoZoom")->isVisible());  // nothing left to undo
    }

    void keyboardZoomAndPan() {
        const double t0 = LoadZoomable();
        const double tEnd = t0 + 200 * 60000.0;
        Chart()->setFocus();
        QTest::keyClick(Chart(), Qt::Key_Right, Qt::ShiftModifier);  // the whole recording is in view
        ExpectFullScale(t0, tEnd, 60);

        QTest::keyClick(Chart(), Qt::Key_Plus);
        QVERIFY(Button("btnUndoZoom")->isVisible());
        QCOMPARE(Chart()->TimeMax() - Chart()->TimeMin(), (tEnd - t0) / 2);
        QCOMPARE(Chart()->TimeMin(), t0 + (tEnd - t0) / 4);
        QCOMPARE(Chart()->FlowMax(), 60.0);  // the time axis alone

        // Shift or Ctrl with the arrows move the time range; the reading
        // cursor stays away.
        for (const Qt::KeyboardModifier modifier : {Qt::ShiftModifier, Qt::ControlModifier}) {
            const double before = Chart()->TimeMin();
            QTest::keyClick(Chart(), Qt::Key_Right, modifier);
            QVERIFY(Chart()->TimeMin() > before);
            QTest::keyClick(Chart(), Qt::Key_Left, modifier);
            QCOMPARE(Chart()->TimeMin(), before);
        }
        QCOMPARE(Chart()->CursorPoint(), -1);
        for (int i = 0; i < 20; ++i) QTest::keyClick(Chart(), Qt::Key_Left, Qt::ShiftModifier);
        QCOMPARE(Chart()->TimeMin(), t0);  // never past the start

        QSignalSpy undone(Chart(), &views::ChartView::undoZoomed);
        QTest::keyClick(Chart(), Qt::Key_Minus);  // back to the whole recording
        QCOMPARE(undone.size(), 1);
        ExpectFullScale(t0, tEnd, 60);

        for (const Qt::Key key : {Qt::Key_Home, Qt::Key_Backspace}) {
            QTest::keyClick(Chart(), Qt::Key_Plus);
            QTest::keyClick(Chart(), Qt::Key_Plus);
            QVERIFY(Chart()->IsZoomed());
            QTest::keyClick(Chart(), key);
            QTRY_VERIFY(!Chart()->IsZoomed());
            ExpectFullScale(t0, tEnd, 60);
        }
    }

    void wheelAndRightDragPanAlongTimeOnly() {
        const double t0 = LoadZoomable();
        Chart()->setFocus();
        QTest::keyClick(Chart(), Qt::Key_Plus);
        QTest::keyClick(Chart(), Qt::Key_Plus);
        const double min = Chart()->TimeMin();
        const double span = Chart()->TimeMax() - min;

        // Turning the wheel towards oneself goes on in time.
        const QPoint at = PlotPoint(0.5, 0.5);
        QWheelEvent towards(at, Chart()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                            Qt::NoScrollPhase, false);
        QApplication::sendEvent(Chart(), &towards);
        QCOMPARE(Chart()->TimeMin(), min + 0.1 * span);
        QCOMPARE(Chart()->FlowMin(), -60.0);
        QCOMPARE(Chart()->FlowMax(), 60.0);

        // Dragging with the right button moves the recording with the mouse,
        // however far up or down the mouse goes.
        const double before = Chart()->TimeMin();
        Drag(PlotPoint(0.6, 0.2), PlotPoint(0.4, 0.9), Qt::RightButton);
        QVERIFY(qAbs(Chart()->TimeMin() - (before + 0.2 * span)) < 0.01 * span);
        QCOMPARE(Chart()->FlowMin(), -60.0);
        QCOMPARE(Chart()->FlowMax(), 60.0);
        QVERIFY(!Button("btnUndoZoom")->isHidden());
        QVERIFY(Chart()->TimeMin() >= t0);
    }

    // --- Loading -------------------------------------------------------------

    void statusCursorAndViewModeWhileLoading() {
        WriteRecording(Recording(HeadingValues{}, {1, 2, 3}));
        ShowChart(2);
        QCOMPARE(state_->view.ViewMode, ui::kViewLeave);
        QVERIFY(Timer()->isActive());
        QCOMPARE(Status(), QString::fromUtf8(kLoadingText));
        {
            const QString fault = test::StatusLineFault(form_->findChild<QLabel*>(QStringLiteral("PanelMsgText")));
            QVERIFY2(fault.isEmpty(), qPrintable(fault));
        }
        QVERIFY(QApplication::overrideCursor() != nullptr);
        QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
        QVERIFY(!Chart()->SeriesVisible());
        QCOMPARE(DrawnCount(), 0);
        // The axes and the title are there before the points.
        QCOMPARE(Chart()->FlowMax(), 60.0);
        QCOMPARE(Chart()->Title(), QStringLiteral("Расход, м3/ч"));
        WaitLoaded();
        QCOMPARE(QApplication::overrideCursor(), nullptr);
        QCOMPARE(Status(), QDir::toNativeSeparators(WorkDir()));
        QCOMPARE(DrawnCount(), 3);
        QCOMPARE(state_->view.ViewMode, ui::kViewLeave);
    }

    // The presence of the archive file tells the form that the recording came from a download; its
    // content plays no part. The status line then gives the recording's number instead of the
    // directory.
    void statusNamesTheRecordingAfterADownload() {
        Write(QString::fromStdString(state_->files.ArchiveFile), Bytes{1, 2, 3});
        state_->view.CurrentRecording = 7;
        ShowAndLoad(Recording(HeadingValues{}, {1}), 2);
        QCOMPARE(Status(), QStringLiteral("файл №7"));
    }

    // The window is painted first, with its waiting text and no points;
    // the points are read on a turn of the event loop after that paint,
    // without waiting out the timer's second.
    void loadingFollowsTheFirstPaint() {
        WriteRecording(Recording(HeadingValues{}, {1, 2}));
        auto* label = form_->findChild<QLabel*>(QStringLiteral("PanelMsgText"));
        struct FirstPaint : QObject {
            views::ChartView* chart = nullptr;
            QLabel* label = nullptr;
            bool seen = false;
            QString text;
            std::size_t points = 0;
            bool eventFilter(QObject*, QEvent* event) override {
                if (event->type() == QEvent::Paint && !seen) {
                    seen = true;
                    text = label->text();
                    points = chart->Points().Size();
                }
                return false;
            }
        } first;
        first.chart = Chart();
        first.label = label;
        label->installEventFilter(&first);
        state_->view.ViewMode = ui::kViewChart;
        state_->view.HeadingLayout = 2;
        form_->show();
        QVERIFY(Timer()->isActive());  // pending, nothing read yet
        QCOMPARE(Chart()->Points().Size(), std::size_t{0});
        // Loaded long before the timer's own second would have passed.
        QTRY_VERIFY_WITH_TIMEOUT(DrawnCount() == 2, views::TGraphForm::kLoadDelayMs / 2);
        label->removeEventFilter(&first);
        QVERIFY(first.seen);
        QCOMPARE(first.text, QString::fromUtf8(kLoadingText));
        QCOMPARE(first.points, std::size_t{0});
        QVERIFY(!Timer()->isActive());
        QCOMPARE(Status(), QDir::toNativeSeparators(WorkDir()));
    }

    void showingTwicePlotsEachRecordOnce() {
        Write(QString::fromStdString(state_->files.ArchiveFile), Bytes{1});  // keeps the recording on close
        ShowAndLoad(Recording(HeadingValues{}, {1, 2, 3}), 2);
        Form().close();
        ShowChart(2);
        QCOMPARE(DrawnCount(), 0);  // cleared on showing
        WaitLoaded();
        QCOMPARE(DrawnCount(), 3);
        QCOMPARE(Chart()->Points().Size(), std::size_t{3});
    }

    // Closed, the window keeps the memory of the points it read: shown again
    // while the views last (back from the value table), the points go where
    // they were, each record once. Leaving the views gives it back.
    void memoryKeptWhileTheViewsLast() {
        Write(QString::fromStdString(state_->files.ArchiveFile), Bytes{1});  // keeps the recording on close
        std::vector<float> values(20000);
        for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<float>(i % 40);
        ShowAndLoad(Recording(HeadingValues{}, values), 2);
        const float* points = Form().Series().Points().y.data();
        Form().close();
        QCOMPARE(Chart()->Points().Size(), std::size_t{0});
        QCOMPARE(Form().Series().Points().Size(), std::size_t{0});
        QVERIFY(Form().Series().Points().y.capacity() >= values.size());
        ShowChart(2);
        WaitLoaded();
        QCOMPARE(Chart()->Points().Size(), values.size());
        QCOMPARE(Form().Series().Points().y.data(), points);
        QCOMPARE(Form().Series().Figures().Range(0, values.size()).max, 39.0f);
        Click(&Form(), "btnClose");
        QCOMPARE(state_->view.ViewMode, ui::kViewLeave);
        views::TTextForm text(*state_);
        views::RunViewLoop(*state_, text, Form());  // nothing more to show: the views end
        QCOMPARE(Form().Series().Points().y.capacity(), std::size_t{0});
        QCOMPARE(Chart()->Points().Size(), std::size_t{0});
    }

    void restoringFromMinimizedDoesNotReload() {
        ShowAndLoad(Recording(HeadingValues{}, {1, 2, 3}), 2);
        SpontaneousShows shows;
        Form().installEventFilter(&shows);
        Form().setWindowState(Qt::WindowMinimized);
        Form().setWindowState(Qt::WindowNoState);  // shown again, as the window system does it
        QVERIFY(Form().isVisible());
        QCOMPARE(shows.count, 1);
        QVERIFY(!Timer()->isActive());
        QCOMPARE(DrawnCount(), 3);
        QCOMPARE(Status(), QDir::toNativeSeparators(WorkDir()));
    }

    void closingBeforeLoadingNeverLoads() {
        WriteRecording(Recording(HeadingValues{}, {1, 2, 3}));
        // With an archive file present, closing keeps the recording. A timer that went on running
        // would thus find a readable file and load it, which the checks would notice.
        Write(QString::fromStdString(state_->files.ArchiveFile), Bytes{1});
        ShowChart(2);
        Form().close();
        QVERIFY(!Timer()->isActive());
        // Waits past the moment at which the timer would have fired.
        QTest::qWait(views::TGraphForm::kLoadDelayMs + 300);
        QCOMPARE(Chart()->Points().Size(), std::size_t{0});
        QVERIFY(dialogs_->messages.empty());
        QCOMPARE(QApplication::overrideCursor(), nullptr);
    }

    void invalidStartIsReportedAndWindowStaysUsable_data() {
        QTest::addColumn<int>("day");
        QTest::addColumn<int>("month");
        QTest::addColumn<QString>("startText");
        QTest::newRow("29 February of a common year") << 29 << 2 << QStringLiteral("29.02 10:00:00");
        QTest::newRow("day 0") << 0 << 5 << QStringLiteral("00.05 10:00:00");
        QTest::newRow("month 13") << 1 << 13 << QStringLiteral("01.13 10:00:00");
    }
    void invalidStartIsReportedAndWindowStaysUsable() {
        QFETCH(int, day);
        QFETCH(int, month);
        QFETCH(QString, startText);
        HeadingValues h;
        h.day = day;
        h.month = month;
        WriteRecording(Recording(h, {1, 2, 3}));
        ShowChart(2);
        QCOMPARE(dialogs_->messages.size(), std::size_t{1});
        QCOMPARE(dialogs_->messages[0].kind, ui::BoxKind::Error);
        QVERIFY2(dialogs_->messages[0].text.contains(startText), qPrintable(dialogs_->messages[0].text));
        QVERIFY(!Timer()->isActive());
        QCOMPARE(QApplication::overrideCursor(), nullptr);
        QTest::qWait(views::TGraphForm::kLoadDelayMs + 200);
        QCOMPARE(DrawnCount(), 0);
        QCOMPARE(Status(), QDir::toNativeSeparators(WorkDir()));
        // Usable: the keys and the mouse do no harm, and closing leaves the views.
        QTest::keyClick(Chart(), Qt::Key_Plus);
        Drag(PlotPoint(0.2, 0.2), PlotPoint(0.6, 0.6));
        QTest::qWait(300);
        QCOMPARE(state_->view.ViewMode, ui::kViewLeave);
        Click(&Form(), "btnClose");
        QVERIFY(!Form().isVisible());
        QVERIFY(!QFile::exists(RecordingFile()));
    }

    // A recording that cannot be read: the error, and the window closes by
    // itself rather than stay open empty.
    void ShowUnreadable() {
        // Does not go through ShowChart(), which waits for the window to be exposed; a window that
        // closes itself may never get that far.
        state_->view.ViewMode = ui::kViewChart;
        state_->view.HeadingLayout = 2;
        form_->show();
        QTRY_VERIFY(!form_->isVisible());
    }

    void missingRecordingIsReported() {
        ShowUnreadable();
        QCOMPARE(dialogs_->messages.size(), std::size_t{1});
        QCOMPARE(dialogs_->messages[0].kind, ui::BoxKind::Error);
        QVERIFY(dialogs_->messages[0].text.contains(QDir::toNativeSeparators(RecordingFile())));
        QVERIFY(!Timer()->isActive());
        QCOMPARE(state_->view.ViewMode, ui::kViewLeave);
    }

    void shortHeadingIsReported() {
        // Twenty bytes are fewer than the 27 that a layout 2 heading takes, so the file exists but
        // its heading cannot be read in full.
        WriteRecording(Bytes(20, 0));
        ShowUnreadable();
        QCOMPARE(dialogs_->messages.size(), std::size_t{1});
        QCOMPARE(dialogs_->messages[0].kind, ui::BoxKind::Error);
        QVERIFY(!Timer()->isActive());
    }

    // --- Navigation and closing -----------------------------------------------

    void navigationAndDeletion_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("downloaded");
        QTest::addColumn<int>("viewMode");
        QTest::addColumn<bool>("kept");
        QTest::newRow("btnClose, opened file: deleted") << "btnClose" << false << 3 << false;
        QTest::newRow("close box, opened file: deleted") << "closebox" << false << 3 << false;
        QTest::newRow("btnHeading, opened file: kept") << "btnHeading" << false << 1 << true;
        QTest::newRow("btnText, opened file: kept") << "btnText" << false << 0 << true;
        QTest::newRow("btnClose after a download: kept") << "btnClose" << true << 3 << true;
        QTest::newRow("close box after a download: kept") << "closebox" << true << 3 << true;
        QTest::newRow("btnText before loading: kept") << "btnText" << false << 0 << true;
    }
    void navigationAndDeletion() {
        QFETCH(QString, how);
        QFETCH(bool, downloaded);
        QFETCH(int, viewMode);
        QFETCH(bool, kept);
        if (downloaded) Write(QString::fromStdString(state_->files.ArchiveFile), Bytes{1});
        WriteRecording(Recording(HeadingValues{}, {1, 2}));
        ShowChart(2);
        if (!QByteArray(QTest::currentDataTag()).contains("before loading")) WaitLoaded();
        if (how == QStringLiteral("closebox")) Form().close();
        else Click(&Form(), how.toLatin1().constData());
        QVERIFY(!Form().isVisible());
        QCOMPARE(int{state_->view.ViewMode}, viewMode);
        QCOMPARE(QFile::exists(RecordingFile()), kept);
        QVERIFY(!Timer()->isActive());
        QCOMPARE(QApplication::overrideCursor(), nullptr);
    }

    // --- Printing --------------------------------------------------------------

    void printsLandscapeAndRestoresOrientation() {
        ShowAndLoad(Recording(HeadingValues{}, {1, 20, -30, 40}), 2);
        const QString pdf = WorkDir() + QStringLiteral("/chart.pdf");
        dialogs_->pdfFile = pdf;
        QPrinter* printer = dialogs_->DefaultPrinter();
        QCOMPARE(printer->pageLayout().orientation(), QPageLayout::Portrait);
        Click(&Form(), "btnPrint");
        QVERIFY(dialogs_->messages.empty());
        QFile file(pdf);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QVERIFY(bytes.startsWith("%PDF"));
        const QSizeF page = PdfPageSize(bytes);
        QVERIFY2(page.width() > page.height(),
                 qPrintable(QStringLiteral("%1 x %2").arg(page.width()).arg(page.height())));
        QCOMPARE(dialogs_->printer()->pageLayout().orientation(), QPageLayout::Portrait);
        // The window goes on as before.
        QCOMPARE(DrawnCount(), 4);
    }

    // The orientation is put back to what it was, not simply to portrait: a printer set to
    // landscape must stay so.
    void printsLandscapeFromLandscapeAndKeepsIt() {
        ShowAndLoad(Recording(HeadingValues{}, {1}), 2);
        dialogs_->pdfFile = WorkDir() + QStringLiteral("/chart.pdf");
        dialogs_->DefaultPrinter()->setPageOrientation(QPageLayout::Landscape);
        Click(&Form(), "btnPrint");
        QCOMPARE(dialogs_->printer()->pageLayout().orientation(), QPageLayout::Landscape);
    }

    // "сохранить в PDF": the printer's page turned to landscape, as printed,
    // with no printer too; the printer itself stays as it was.
    void savesTheChartAsALandscapePdf() {
#ifdef _WIN32
        QSKIP(test::kNeedsPdfTools);
#else
        ShowAndLoad(Recording(HeadingValues{}, {1, 20, -30, 40}), 2);
        const QString printed = WorkDir() + QStringLiteral("/printed.pdf");
        dialogs_->pdfFile = printed;
        Click(&Form(), "btnPrint");
        const QString saved = WorkDir() + QStringLiteral("/график расхода.pdf");
        auto read = [](const QString& path) {
            QFile file(path);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        for (const bool printer : {true, false}) {
            dialogs_->pdfFile = printer ? printed : QString();
            if (printer) QCOMPARE(dialogs_->DefaultPrinter()->pageLayout().orientation(), QPageLayout::Portrait);
            dialogs_->files.push_back(saved);
            Click(&Form(), "btnSavePdf");
            QVERIFY(dialogs_->messages.empty());
            const QByteArray bytes = read(saved);
            QVERIFY(bytes.startsWith("%PDF"));
            const QSizeF page = PdfPageSize(bytes);
            QVERIFY2(page.width() > page.height(),
                     qPrintable(QStringLiteral("%1 x %2").arg(page.width()).arg(page.height())));
            if (printer) {
                QCOMPARE(page, PdfPageSize(read(printed)));
                QCOMPARE(dialogs_->printer()->pageLayout().orientation(), QPageLayout::Portrait);
            }
            // The chart itself is on the page: its title and time labels.
            const test::RunResult text =
                test::RunProgram({"pdftotext", QFile::encodeName(saved).toStdString(), "-"},
                                 std::filesystem::path(QFile::encodeName(WorkDir()).toStdString()));
            if (text.exitCode == 127) QFAIL("pdftotext is missing: scripts/setup.sh installs poppler-utils");
            QVERIFY2(QString::fromStdString(text.out).contains(QStringLiteral("Расход, м3/ч")), text.out.c_str());
            // The file, and the print job, are titled with the recording's
            // name, as the window's title names it.
            const QString recordingName = Form().windowTitle().section(QStringLiteral(" — "), 1);
            QVERIFY(!recordingName.isEmpty());
            for (const QString& pdf : {saved, printed}) {
                const test::RunResult info =
                    test::RunProgram({"pdfinfo", QFile::encodeName(pdf).toStdString()},
                                     std::filesystem::path(QFile::encodeName(WorkDir()).toStdString()));
                QVERIFY2(QString::fromStdString(info.out).contains(
                             QRegularExpression(QStringLiteral("Title:\\s+") +
                                                QRegularExpression::escape(recordingName) + QStringLiteral("\n"))),
                         info.out.c_str());
            }
            QCOMPARE(dialogs_->printer()->docName(), recordingName);
        }
        QCOMPARE(DrawnCount(), 4);
#endif
    }

    // On paper the chart says which recording it is and when: a title line
    // over it with the recording and its first and last moment. Its labels
    // stay readable however wide the window was: at least 8 pt, measured
    // against the 12 pt title line in the words pdftotext finds.
    void pdfHasATitleLineAndLabelsReadableOnPaper() {
#ifdef _WIN32
        QSKIP(test::kNeedsPdfTools);
#else
        HeadingValues h;
        h.period = 3600;  // 200 hours: from 14.12 10:00 to 22.12 18:00
        ShowAndLoad(Recording(h, std::vector<float>(200, 10.0f)), 2);
        for (const QSize size : {QSize(640, 480), QSize(1900, 1000)}) {
            Form().resize(size);
            QCoreApplication::processEvents();
            const QString saved = WorkDir() + QStringLiteral("/график на бумаге.pdf");
            dialogs_->files.push_back(saved);
            Click(&Form(), "btnSavePdf");
            QVERIFY(dialogs_->messages.empty());
            const test::RunResult bbox =
                test::RunProgram({"pdftotext", "-bbox", QFile::encodeName(saved).toStdString(), "-"},
                                 std::filesystem::path(QFile::encodeName(WorkDir()).toStdString()));
            if (bbox.exitCode == 127) QFAIL("pdftotext is missing: scripts/setup.sh installs poppler-utils");
            struct Word {
                QString text;
                double top, height;
            };
            std::vector<Word> words;
            static const QRegularExpression wordPattern(QStringLiteral(
                "<word xMin=\"[^\"]*\" yMin=\"([^\"]*)\" xMax=\"[^\"]*\" yMax=\"([^\"]*)\">([^<]*)</word>"));
            for (auto it = wordPattern.globalMatch(QString::fromStdString(bbox.out)); it.hasNext();) {
                const auto m = it.next();
                words.push_back(
                    {m.captured(3), m.captured(1).toDouble(), m.captured(2).toDouble() - m.captured(1).toDouble()});
            }
            QVERIFY2(!words.empty(), bbox.out.c_str());
            const double titleTop = std::min_element(words.begin(), words.end(), [](const Word& a, const Word& b) {
                                        return a.top < b.top;
                                    })->top;
            QStringList title;
            double titleHeight = 0;
            for (const Word& w : words)
                if (std::abs(w.top - titleTop) < 1) {
                    title << w.text;
                    titleHeight = std::max(titleHeight, w.height);
                }
            QCOMPARE(title.join(u' '), Form().windowTitle().section(QStringLiteral(" — "), 1) +
                                           QStringLiteral(": с 14.12 10:00:00 по 22.12 18:00:00"));
            // The time axis spans days, so its labels carry the date.
            static const QRegularExpression date(QStringLiteral("^\\d\\d\\.12$"));
            int labels = 0;
            for (const Word& w : words) {
                if (std::abs(w.top - titleTop) < 1 || !date.match(w.text).hasMatch()) continue;
                ++labels;
                const double points = w.height / titleHeight * 12.0;
                QVERIFY2(
                    points >= 8.0,
                    qPrintable(
                        QStringLiteral("%1 at %2 pt from a window %3 wide").arg(w.text).arg(points).arg(size.width())));
            }
            QVERIFY2(labels >= 3, bbox.out.c_str());
        }
#endif
    }

    // The printout carries the figures of the range shown, under its title
    // line: zoomed to measure, the measurement goes on paper.
    void printoutCarriesTheFiguresLine() {
#ifdef _WIN32
        QSKIP(test::kNeedsPdfTools);
#else
        HeadingValues h;
        h.format = 0x10;
        std::vector<float> values(180, 10.0f);
        values[50] = 5.0f;
        values[100] = 20.0f;
        ShowAndLoad(Recording(h, values), 2);
        Chart()->setFocus();
        QTest::keyClick(Chart(), Qt::Key_Plus);
        // Whole on the page, however little of it the window shows.
        const auto* line = form_->findChild<ui::StatusLabel*>(QStringLiteral("FiguresLine"));
        const QString figures = line->FullText();
        QVERIFY(figures.contains(QStringLiteral("10:45")));
        const QString saved = WorkDir() + QStringLiteral("/измерение.pdf");
        dialogs_->files.push_back(saved);
        Click(&Form(), "btnSavePdf");
        QVERIFY(dialogs_->messages.empty());
        QStringList lines;
        PdfLines(saved, lines);
        if (QTest::currentTestFailed()) return;
        QVERIFY2(lines.size() >= 3, qPrintable(lines.join(u'\n')));
        QVERIFY2(lines[0].startsWith(Form().windowTitle().section(QStringLiteral(" — "), 1)), qPrintable(lines[0]));
        QCOMPARE(lines[1], figures.simplified());
        // The chart follows, its title among its texts.
        QVERIFY(lines.mid(2).contains(QStringLiteral("Расход, м3/ч")));
#endif
    }

    // Zoomed, the page shows the range on screen: the flow axis' labels and
    // the time axis' dates of the screen, no others.
    void printoutShowsTheZoomedRange() {
#ifdef _WIN32
        QSKIP(test::kNeedsPdfTools);
#else
        HeadingValues h;
        h.period = 900;  // a month of quarter hours
        std::vector<float> values(3000);
        for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<float>(40.0 * std::sin(i / 10.0));
        ShowAndLoad(Recording(h, values), 2);
        Form().resize(1200, 800);
        QCoreApplication::processEvents();
        Drag(PlotPoint(0.3, 0.05), PlotPoint(0.45, 0.9));
        QTRY_VERIFY(Button("btnUndoZoom")->isVisible());
        QVERIFY(!Chart()->Animating());
        const QString saved = WorkDir() + QStringLiteral("/участок.pdf");
        dialogs_->files.push_back(saved);
        Click(&Form(), "btnSavePdf");
        QVERIFY(dialogs_->messages.empty());
        QStringList words;
        PdfLines(saved, words);
        if (QTest::currentTestFailed()) return;
        static const QRegularExpression flow(QStringLiteral("^-?\\d+[.,]\\d$"));
        QStringList printed;
        for (const QString& w : words)
            if (flow.match(w).hasMatch()) printed << w;
        std::reverse(printed.begin(), printed.end());  // read from the top, listed from the bottom
        QStringList shown;
        for (const auto& tick : Chart()->FlowTicks()) shown << tick.text;
        QCOMPARE(printed, shown);
#endif
    }

    void noPrinterShowsTheErrorBox() {
        ShowAndLoad(Recording(HeadingValues{}, {1}), 2);
        dialogs_->pdfFile.clear();
        Click(&Form(), "btnPrint");
        QCOMPARE(dialogs_->messages.size(), std::size_t{1});
        QCOMPARE(dialogs_->messages[0].kind, ui::BoxKind::Error);
        QCOMPARE(dialogs_->messages[0].text, ui::NoPrinterText());
    }

    // --- Large recordings --------------------------------------------------------

    void millionPointsKeepTheirExtremes() {
        constexpr std::size_t kRecords = 1000000;
        constexpr std::size_t kSpike = 654321;
        constexpr std::size_t kDip = 123457;
        HeadingValues h;
        h.period = 1;
        Bytes b = MakeHeading(h);
        b.reserve(27 + 3 * kRecords);
        for (std::size_t i = 0; i < kRecords; ++i) {
            float v = static_cast<float>(10 + (i % 13));
            if (i == kSpike) v = 45.0f;
            if (i == kDip) v = -33.0f;
            test::Append(b, Value(2, v));
        }
        ShowAndLoad(b, 2);
        QCOMPARE(Chart()->Points().Size(), kRecords);
        const QList<QPointF> fed = Drawn();
        const int columns = qRound(Chart()->PlotRect().width());
        QVERIFY(columns > 100);
        QVERIFY2(static_cast<std::size_t>(fed.size()) <= MaxDecimatedPoints(columns),
                 qPrintable(QString::number(fed.size())));
        const double t0 = LocalMs(14, 12, 10, 0);
        QVERIFY(fed.contains(QPointF(t0 + 1000.0 * kSpike, 45.0)));
        QVERIFY(fed.contains(QPointF(t0 + 1000.0 * kDip, -33.0)));
        // Each column between the spikes keeps its lowest and highest value.
        const double width = (Chart()->TimeMax() - Chart()->TimeMin()) / columns;
        QList<double> lows(columns, 1e9), highs(columns, -1e9);
        for (const QPointF& p : fed) {
            const int c = std::min(columns - 1, static_cast<int>((p.x() - t0) / width));
            lows[c] = std::min(lows[c], p.y());
            highs[c] = std::max(highs[c], p.y());
        }
        for (int c = 1; c < columns - 1; ++c) {
            if (highs[c] < 0) continue;
            QVERIFY(lows[c] <= 10.0 || lows[c] == -33.0);
            QVERIFY(highs[c] >= 22.0);
        }

        // Zoomed far in, every real point of the range is there.
        Chart()->setFocus();
        for (int i = 0; i < 14; ++i) QTest::keyClick(Chart(), Qt::Key_Plus);
        const double from = Chart()->TimeMin();
        const double to = Chart()->TimeMax();
        const auto inside = static_cast<qsizetype>(std::floor((to - t0) / 1000) - std::ceil((from - t0) / 1000) + 1);
        QVERIFY(inside < columns);
        QCOMPARE(DrawnCount(), inside + 2);  // with a neighbour on each side
    }
};

// Supplies main() with the application object that the widgets need. The moc output is included
// after it because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(GraphFormTest)
#include "GraphFormTest.moc"

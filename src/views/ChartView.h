#pragma once
// The plot of the chart window, drawn by the window itself with QPainter:
// one line of flow against time, with its title, a time axis along the
// bottom and a flow axis on the left, their grid, and the mouse and keyboard
// handling of a zoom.
//
// The points of the line are the owner's (the chart window's ChartSeries
// keeps all points of a recording); the view only reads them. It draws only
// the few points per pixel column that draw the same line (DecimateColumns),
// picked again whenever the shown time range or the plot's width changes.
// So a million points open, zoom and pan at once, and a deep zoom still
// shows every real point. On screen the line is laid down column by column:
// a line whose x never goes back covers, in each pixel column, one run of
// pixels from its lowest to its highest point there, so the line costs one
// filled run per column however steep it is, where a stroked path of a
// thousand zigzags costs a hundred times more. On paper it is drawn as
// lines, so that it stays sharp at any resolution.
//
// What the program sets (the axis ranges and the flow step) is the full
// scale; the operator moves away from it and back:
//
//   mouse     drag with the left button to the right and down: zoom into
//             the rectangle (animated);
//             drag with the left button to the left (up and left, or down
//             and left): back to the full scale (animated);
//             drag with the right button, or turn the wheel: move along the
//             time axis (never along the flow axis), within the recording.
//   keyboard  "+" and "-": zoom the time axis in and out around its middle;
//             Shift (or Ctrl) with Left and Right: move along the time axis;
//             Home or Backspace: back to the full scale.
//
// The reading cursor marks one point of the line with a small ring: the
// point nearest in time to the mouse pointer over the plot (among all
// points, not only the drawn ones; it follows the pointer when the range
// moves under it), or, with the keyboard, Left and Right move it to the
// point before or after (the shown range follows it). Each move emits
// cursorMoved(); leaving the plot with the mouse, or new points, take it
// away (cursorMoved(-1)).
//
// Zooming in emits zoomed(); going back to the full scale emits
// undoZoomed(). While zoomed, the flow axis chooses its own step (a fixed
// step would leave a deep zoom without a single grid line); the owner sets
// its step again after undoZoomed().

#include <QColor>
#include <QFont>
#include <QList>
#include <QHash>
#include <QImage>
#include <QStaticText>
#include <QPointF>
#include <QRectF>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <vector>

#include "analysis/Decimation.h"

class QPainter;
class QRubberBand;

namespace orvik::views {

class ChartView final : public QWidget {
    Q_OBJECT
public:
    explicit ChartView(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {640, 400}; }
    QSize minimumSizeHint() const override { return {200, 150}; }

    // The look: white with a black frame, the title in maroon, the grid and
    // the axis lines in a light blue, the line 2 pixels wide in violet with a
    // dot at every point.
    static const QColor kLineColor;
    static const QColor kGridColor;
    static const QColor kTitleColor;
    static constexpr int kLineWidth = 2;
    static constexpr int kDotSize = 5;
    // The flow axis' labels carry one decimal ("####0.0").
    static constexpr int kFlowLabelDecimals = 1;
    // The flow axis' tick marks reach this far out of the plot and into it.
    static constexpr int kTickOutside = 3;
    static constexpr int kTickInside = 1;

    // The one line of the title.
    void SetTitle(const QString& title);
    QString Title() const { return title_; }
    const QFont& TitleFont() const { return titleFont_; }
    const QFont& LabelFont() const { return labelFont_; }
    // The decimal separator of the flow axis' labels.
    void SetDecimalSeparator(QChar separator);

    // The full scale of the time axis, in milliseconds since 1970 (labelled
    // in the computer's local time); the axis shows it at once.
    void SetTimeRange(double minMs, double maxMs);
    // The full scale of the flow axis; the lower value is the minimum.
    void SetFlowRange(double a, double b);
    // The step between the flow axis' grid lines, counted from its minimum;
    // 0 lets the axis choose. FlowIncrement() is the step in force, from
    // FlowTickAnchor() on.
    void SetFlowIncrement(double increment);
    double FlowIncrement() const;
    double FlowTickAnchor() const;

    // The points of the line, kept by the owner until it sets others
    // (nullptr: none), with the pyramid of their extremes when the owner has
    // one (the decimation then costs the same at any number of points).
    // After changing them, the owner calls PointsChanged().
    void SetPoints(const LinePoints* points, const RangeExtremes* extremes = nullptr);
    const LinePoints& Points() const;
    void PointsChanged();
    // A hidden line is neither drawn nor read by the pointer.
    void SetSeriesVisible(bool visible);
    bool SeriesVisible() const { return seriesVisible_; }

    // The points the line is drawn through now (none while it is hidden),
    // as indices into Points() and as (time, flow) pairs.
    const std::vector<std::size_t>& DrawnIndices() const;
    QList<QPointF> DrawnPoints() const;

    // The range shown now.
    double TimeMin() const { return shown_.timeMin; }
    double TimeMax() const { return shown_.timeMax; }
    double FlowMin() const { return shown_.flowMin; }
    double FlowMax() const { return shown_.flowMax; }
    bool IsZoomed() const;
    // The end of the time axis as drawn: a range of a single moment cannot
    // be drawn, so it is drawn as the minute that starts there.
    double DrawnTimeMax() const;

    // The time axis' label format: the time alone within one day, the day
    // and month too when the range runs over more than one.
    QString TimeFormat() const;
    // The labels of the axes as drawn, from left to right and from bottom
    // to top, with the moments and flows they stand at.
    struct Tick {
        double value;
        QString text;
    };
    std::vector<Tick> TimeTicks() const;
    std::vector<Tick> FlowTicks() const;

    // Back to the full scale, animated; emits undoZoomed() once there. A
    // zoom animation under way is abandoned (it emits no zoomed()).
    void UndoZoom();
    // Finishes a running zoom animation at once.
    void FinishAnimation();
    bool Animating() const { return animation_.isActive(); }

    // The point under the reading cursor, -1 for none; setting it to -1
    // takes the cursor away. SetCursorPoint emits cursorMoved() when it
    // changes.
    qint64 CursorPoint() const { return cursor_; }
    void SetCursorPoint(qint64 index);
    // Where a point of the line is drawn, in the view's coordinates.
    QPointF PointPosition(std::size_t index) const;
    // The plot area (inside the axes), in the view's coordinates.
    QRectF PlotRect() const;

    // Draws the chart into `target` of `painter` (a printer page), filling
    // it, with the axis labels at least kPrintLabelPoints high on paper
    // (the target's width in inches comes from the device's resolution);
    // the reading cursor and the focus mark are not drawn.
    void Render(QPainter& painter, const QRectF& target) const;
    static constexpr double kPrintLabelPoints = 9.0;
    static constexpr double kPrintMinWidth = 480.0;  // narrower lays the axes out badly
    // Day, month and time of a moment of the time axis, as the value table
    // writes a record's moment.
    static QString MomentText(double ms);

    // What the chart's own steps have cost since ResetStageTimes(), in
    // milliseconds: picking the points to draw, placing them on the plot
    // and laying down the line and its dots, the axes (their ticks, labels
    // and grid, the background and the title), and copying the picture onto
    // the screen. The benchmarks read them; whoever paints times the whole.
    struct StageTimes {
        double decimationMs = 0;
        double lineMs = 0;
        double axesMs = 0;
        double copyMs = 0;  // the picture onto the screen
    };
    const StageTimes& Stages() const { return stages_; }
    void ResetStageTimes() { stages_ = StageTimes{}; }

    // Steps and pace of the zoom animation.
    static constexpr int kAnimationSteps = 10;
    static constexpr int kAnimationStepMs = 20;

signals:
    void zoomed();
    void undoZoomed();
    void cursorMoved(qint64 index);
    // The time range shown changed: a zoom, its undoing, a move, a step of
    // an animation, or a new full scale.
    void timeRangeShown();
    // A paint of the view has ended (it is on its way to the screen).
    void painted();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void leaveEvent(QEvent* event) override;
    // The focus mark comes and goes with the keyboard focus.
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    struct Ranges {
        double timeMin = 0;
        double timeMax = 0;
        double flowMin = 0;
        double flowMax = 0;
        bool operator==(const Ranges&) const = default;
    };
    enum class Drag { None, Zoom, Pan };
    enum class AfterAnimation { Nothing, Zoomed, UndoZoomed };

    // Where everything goes on a chart of `size` (in the units it is drawn
    // in), and what its axes say.
    struct Layout {
        QRectF frame;
        QRectF title;
        QRectF plot;
        std::vector<Tick> timeTicks;
        std::vector<Tick> flowTicks;
    };
    Layout MakeLayout(const QSizeF& size) const;
    // The chart of `layout` drawn by `painter`, the line through `picked`
    // of Points(); `paper` draws the line as lines rather than pixel runs,
    // and the texts as they are rather than from the cache. Where `stamps`
    // is given, the line's runs and the places of its dots go there for the
    // caller to write into the picture, instead of being drawn.
    struct Stamps {
        std::vector<QRect> runs;
        std::vector<QPoint> dots;
    };
    void Draw(QPainter& painter, const Layout& layout, const std::vector<std::size_t>& picked, bool paper,
              Stamps* stamps = nullptr) const;
    void DrawAxes(QPainter& painter, const Layout& layout, bool paper) const;
    void DrawLine(QPainter& painter, const QRectF& plot, const std::vector<std::size_t>& picked, bool paper,
                  Stamps* stamps) const;
    // A label's text laid out once: the same labels come back at every
    // step of a move and at every showing of a recording.
    const QStaticText& LaidOut(const QString& text, const QFont& font) const;
    // The picture of the chart as the screen shows it, made again when
    // something in it changed.
    void MakePicture();
    void Invalidate();

    void Show(const Ranges& ranges);
    void AnimateTo(const Ranges& target, AfterAnimation after);
    void AnimationStep();
    void ZoomIn(const Ranges& target);
    void ZoomTimeBy(double factor);
    void PanTimeBy(double deltaMs);
    void DescribeForAccessibility();
    // The points to draw for the range shown now, picked when stale.
    void Pick() const;
    // The points to draw of the range from `timeMin` to `timeMax` on
    // `columns` pixel columns.
    void PickInto(double timeMin, double timeMax, int columns, std::vector<std::size_t>& out) const;
    int Columns() const;
    const Layout& ScreenLayout() const;
    // The flow label of a value.
    QString FlowText(double value) const;
    // The flow axis' step and anchor in force.
    double FlowStep() const;
    double FlowAnchor() const;
    // The cursor to the point nearest in time to a view x.
    void CursorToPointer(const QPoint& at);
    // Whether the line is drawn within a few pixels of `at`: the mouse
    // pointer is an I-beam there, as over a text one could read values from.
    bool OverLine(const QPoint& at) const;
    void ShowPointerShape(const QPoint& at);
    // The cursor `step` points on, the shown range moved to keep it in view.
    void MoveCursorBy(int step);
    // The view rectangle the cursor's ring takes, empty for none.
    QRect CursorRect() const;

    QString title_;
    QFont titleFont_;
    QFont labelFont_;
    QChar decimal_ = u'.';
    bool seriesVisible_ = true;

    const LinePoints* points_ = nullptr;
    const RangeExtremes* extremes_ = nullptr;
    // The points drawn, picked for `pickedFor_`.
    struct PickedFor {
        double timeMin = 0;
        double timeMax = 0;
        int columns = 0;
        bool operator==(const PickedFor&) const = default;
    };
    mutable std::vector<std::size_t> picked_;
    mutable PickedFor pickedFor_;
    mutable bool pickedStale_ = true;

    mutable Layout layout_;
    mutable bool layoutStale_ = true;
    QImage picture_;
    Stamps stamps_;
    mutable QHash<QString, QStaticText> laidOut_;
    bool pictureStale_ = true;
    QImage dot_;

    Ranges full_;
    Ranges shown_;
    double desiredIncrement_ = 0;

    QTimer animation_;
    int animationStep_ = 0;
    Ranges animationFrom_;
    Ranges animationTo_;
    AfterAnimation afterAnimation_ = AfterAnimation::Nothing;

    Drag drag_ = Drag::None;
    QPoint dragStart_;
    Ranges dragStartRanges_;
    QRubberBand* band_ = nullptr;
    qint64 cursor_ = -1;
    // The pointer over the view (the last place it was seen), and whether
    // the cursor is the pointer's (not the keyboard's).
    QPoint pointer_;
    bool pointerInside_ = false;
    bool cursorByPointer_ = false;
    bool iBeam_ = false;
    mutable StageTimes stages_;
};

}  // namespace orvik::views

#pragma once
// The plot of the chart window: one line series of flow against time on a
// time axis and a flow axis, with the mouse and keyboard handling of a zoom.
//
// The points of the line are the owner's (the chart window's ChartSeries
// keeps all points of a recording); the view only reads them. The series
// itself only ever holds the few points per pixel column that draw the same
// line (DecimateColumns), picked again whenever the shown time range or the
// plot's width changes. So a million points open, zoom and pan at once, and
// a deep zoom still shows every real point.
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
// points, not only the drawn ones), or, with the keyboard, Left and Right
// move it to the point before or after (the shown range follows it). Each
// move emits cursorMoved(); leaving the plot with the mouse, or new points,
// take it away (cursorMoved(-1)).
//
// Zooming in emits zoomed(); going back to the full scale emits
// undoZoomed(). While zoomed, the flow axis chooses its own step (a fixed
// step would leave a deep zoom without a single grid line); the owner sets
// its step again after undoZoomed().

#include <QChartView>
#include <QList>
#include <QPointF>
#include <QTimer>

#include <vector>

#include "analysis/Decimation.h"

class QDateTimeAxis;
class QLineSeries;
class QPainter;
class QRubberBand;
class QValueAxis;

namespace orvik::views {

class ChartView final : public QChartView {
    Q_OBJECT
public:
    explicit ChartView(QWidget* parent = nullptr);

    QLineSeries* Series() const { return series_; }
    QDateTimeAxis* TimeAxis() const { return timeAxis_; }
    QValueAxis* FlowAxis() const { return flowAxis_; }

    // The one line of the title.
    void SetTitle(const QString& title);

    // The full scale of the time axis, in milliseconds as QDateTimeAxis
    // counts them; the axis shows it at once.
    void SetTimeRange(double minMs, double maxMs);
    // The full scale of the flow axis; the lower value is the minimum.
    void SetFlowRange(double a, double b);
    // The step between the flow axis' grid lines, counted from its minimum;
    // 0 lets the axis choose. FlowIncrement() is the step in force.
    void SetFlowIncrement(double increment);
    double FlowIncrement() const;

    // The points of the line, kept by the owner until it sets others
    // (nullptr: none), with the pyramid of their extremes when the owner has
    // one (the decimation then costs the same at any number of points).
    // After changing them, the owner calls PointsChanged().
    void SetPoints(const LinePoints* points, const RangeExtremes* extremes = nullptr);
    const LinePoints& Points() const;
    void PointsChanged();
    void SetSeriesVisible(bool visible);

    // The range shown now.
    double TimeMin() const { return shown_.timeMin; }
    double TimeMax() const { return shown_.timeMax; }
    double FlowMin() const { return shown_.flowMin; }
    double FlowMax() const { return shown_.flowMax; }
    bool IsZoomed() const;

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
    // Where a point of the line is drawn, in viewport coordinates.
    QPointF PointPosition(std::size_t index) const;

    // Draws the chart into `target` of `painter` (a printer page), filling
    // it, with the axis labels at least kPrintLabelPoints high on paper
    // (the target's width in inches comes from the device's resolution);
    // the reading cursor is not drawn.
    void Render(QPainter& painter, const QRectF& target);
    static constexpr double kPrintLabelPoints = 9.0;
    // Day, month and time of a moment of the time axis, as the value table
    // writes a record's moment.
    static QString MomentText(double ms);
    static constexpr double kPrintMinWidth = 480.0;  // narrower lays the axes out badly

    // What the chart's own steps have cost since ResetStageTimes(), in
    // milliseconds: picking the points to draw, handing them to the series,
    // and setting the axes' ranges and ticks. The benchmarks read them; the
    // paint that follows is timed by whoever paints.
    struct StageTimes {
        double decimationMs = 0;
        double replaceMs = 0;
        double axesMs = 0;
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

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void drawForeground(QPainter* painter, const QRectF& rect) override;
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

    void Show(const Ranges& ranges);
    // The end of the time axis as drawn: a range of a single moment cannot
    // be drawn, so it is drawn as the minute that starts there.
    double DrawnTimeMax() const;
    void AnimateTo(const Ranges& target, AfterAnimation after);
    void AnimationStep();
    void ZoomIn(const Ranges& target);
    void ZoomTimeBy(double factor);
    void PanTimeBy(double deltaMs);
    void UpdateFlowTicks();
    void UpdateTimeTicks();
    void Refeed();
    void DescribeForAccessibility();
    // The plot area in viewport coordinates.
    QRectF PlotRect() const;
    // The cursor to the point nearest in time to a viewport x.
    void CursorToPointer(const QPoint& at);
    // The cursor `step` points on, the shown range moved to keep it in view.
    void MoveCursorBy(int step);
    // The viewport rectangle the cursor's ring takes, empty for none.
    QRect CursorRect() const;

    QChart* chart_ = nullptr;
    QLineSeries* series_ = nullptr;
    QDateTimeAxis* timeAxis_ = nullptr;
    QValueAxis* flowAxis_ = nullptr;

    const LinePoints* points_ = nullptr;
    const RangeExtremes* extremes_ = nullptr;
    std::vector<std::size_t> picked_;
    QList<QPointF> feed_;
    // What the series was last fed from, so that a repeated request does no
    // work twice.
    struct Fed {
        double timeMin = 0;
        double timeMax = 0;
        int columns = 0;
        bool operator==(const Fed&) const = default;
    };
    Fed fed_;
    // What the series should be fed from for the range shown now.
    Fed FeedWanted() const;
    bool feedStale_ = true;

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
    bool printing_ = false;
    StageTimes stages_;
};

}  // namespace orvik::views

#include "views/ChartView.h"

#include <QDateTime>
#include <QDateTimeAxis>
#include <QFontInfo>
#include <QGraphicsLayout>
#include <QGraphicsScene>
#include <QImage>
#include <QKeyEvent>
#include <QLineSeries>
#include <QMouseEvent>
#include <QPainter>
#include <QPen>
#include <QRubberBand>
#include <QValueAxis>
#include <QWheelEvent>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "ui/Controls.h"

namespace orvik::views {

namespace {

const QColor kGridColor(128, 128, 255);
const QColor kLineColor(128, 0, 255);
const QColor kTitleColor(128, 0, 0);  // maroon

// A drag shorter than this (in pixels, along each axis that matters) is a
// click, not a zoom.
constexpr int kMinDragPixels = 4;
// The narrowest time range a zoom goes to: the labels show whole seconds.
constexpr double kMinTimeSpanMs = 1000.0;
// More grid lines than this on the flow axis and it chooses its own step.
constexpr double kMaxFlowTicks = 100.0;
// A step chosen by the flow axis itself leaves at most this many intervals.
constexpr double kAutoFlowIntervals = 8.0;
// One step of the keyboard or the mouse wheel moves the time range by this
// share of its width.
constexpr double kPanShare = 0.1;
// About one time label per this many pixels of the plot's width.
constexpr double kTimeLabelPixels = 110.0;
// How wide the time axis is drawn when its range is a single moment.
constexpr double kMomentSpanMs = 60000.0;
// The ring of the reading cursor: its diameter in pixels.
constexpr double kCursorRing = 11.0;

const QStringList& TitleFamilies() {
    static const QStringList families{QStringLiteral("Arial"), QStringLiteral("Liberation Sans")};
    return families;
}

// The smallest of 1, 2 and 5 times a power of ten that divides `span` into
// at most kAutoFlowIntervals intervals.
double NiceStep(double span) {
    if (!(span > 0) || !std::isfinite(span)) return 1.0;
    const double raw = span / kAutoFlowIntervals;
    const double base = std::pow(10.0, std::floor(std::log10(raw)));
    for (const double m : {1.0, 2.0, 5.0}) {
        if (m * base >= raw) return m * base;
    }
    return 10.0 * base;
}

// The dot drawn at every point: a small disc in the colour of the line.
constexpr int kDotSize = 5;
QImage DotPicture() {
    QImage dot(kDotSize, kDotSize, QImage::Format_ARGB32_Premultiplied);
    dot.fill(Qt::transparent);
    QPainter painter(&dot);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kLineColor);
    painter.drawEllipse(QRectF(0, 0, kDotSize, kDotSize));
    return dot;
}

using StageClock = std::chrono::steady_clock;

// Adds the milliseconds since `since` to `to`; returns the time now.
StageClock::time_point AddSince(StageClock::time_point since, double& to) {
    const StageClock::time_point now = StageClock::now();
    to += std::chrono::duration<double, std::milli>(now - since).count();
    return now;
}

QDateTime MomentOf(double ms) { return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::llround(ms))); }

}  // namespace

QString ChartView::MomentText(double ms) { return MomentOf(ms).toString(QStringLiteral("dd.MM HH:mm:ss")); }

ChartView::ChartView(QWidget* parent) : QChartView(new QChart, parent), chart_(chart()) {
    setObjectName(QStringLiteral("Chart"));
    setAccessibleName(QStringLiteral("график"));
    setFocusPolicy(Qt::StrongFocus);
    setRenderHint(QPainter::Antialiasing, false);
    setBackgroundBrush(Qt::white);
    setFrameShape(QFrame::NoFrame);

    chart_->legend()->hide();
    chart_->setAnimationOptions(QChart::NoAnimation);
    // A handful of items whose bounds change at every step: an index of
    // the scene would only be rebuilt each time.
    scene()->setItemIndexMethod(QGraphicsScene::NoIndex);
    chart_->setBackgroundVisible(true);
    chart_->setBackgroundBrush(Qt::white);
    chart_->setBackgroundPen(QPen(Qt::black, 1));
    chart_->setBackgroundRoundness(0);
    chart_->setDropShadowEnabled(false);
    chart_->setPlotAreaBackgroundVisible(false);
    chart_->setTitleFont(ui::MakeFont(TitleFamilies(), 20, true));
    chart_->setTitleBrush(kTitleColor);

    series_ = new QLineSeries(chart_);
    series_->setObjectName(QStringLiteral("Series1"));
    series_->setPen(QPen(kLineColor, 2));
    series_->setColor(kLineColor);
    series_->setPointsVisible(true);
    series_->setMarkerSize(kDotSize);
    // The dots are one picture stamped at every point: thousands of them
    // draw far faster than as many circles.
    series_->setLightMarker(DotPicture());
    series_->setPointLabelsVisible(false);

    const QFont labelFont = ui::MakeFont(TitleFamilies(), 11, false);
    timeAxis_ = new QDateTimeAxis(chart_);
    timeAxis_->setObjectName(QStringLiteral("TimeAxis"));
    timeAxis_->setFormat(QStringLiteral("HH:mm:ss"));
    flowAxis_ = new QValueAxis(chart_);
    flowAxis_->setObjectName(QStringLiteral("FlowAxis"));
    flowAxis_->setLabelFormat(QStringLiteral("%.1f"));
    flowAxis_->setTickType(QValueAxis::TicksDynamic);
    flowAxis_->setMinorTickCount(0);
    for (QAbstractAxis* axis : {static_cast<QAbstractAxis*>(timeAxis_), static_cast<QAbstractAxis*>(flowAxis_)}) {
        axis->setGridLineColor(kGridColor);
        axis->setLinePenColor(kGridColor);
        axis->setLabelsFont(labelFont);
        axis->setLabelsColor(Qt::black);
        axis->setTitleVisible(false);
    }

    // The series and both axes go in together, before the chart is painted
    // for the first time: a date-time axis added to a chart that was already
    // painted without one never draws its labels and grid.
    chart_->addSeries(series_);
    chart_->addAxis(timeAxis_, Qt::AlignBottom);
    chart_->addAxis(flowAxis_, Qt::AlignLeft);
    series_->attachAxis(timeAxis_);
    series_->attachAxis(flowAxis_);

    band_ = new QRubberBand(QRubberBand::Rectangle, viewport());
    band_->hide();
    // Moves of the mouse without a button move the reading cursor.
    setMouseTracking(true);
    viewport()->setMouseTracking(true);

    animation_.setInterval(kAnimationStepMs);
    connect(&animation_, &QTimer::timeout, this, &ChartView::AnimationStep);
    connect(chart_, &QChart::plotAreaChanged, this, [this] {
        UpdateTimeTicks();
        Refeed();
    });
    // An I-beam over the line, as over a text one could read values from.
    connect(series_, &QXYSeries::hovered, this,
            [this](const QPointF&, bool over) { viewport()->setCursor(over ? Qt::IBeamCursor : Qt::ArrowCursor); });

    full_ = Ranges{0, 60000, -1, 1};
    Show(full_);
}

void ChartView::SetTitle(const QString& title) {
    chart_->setTitle(title);
    DescribeForAccessibility();
}

void ChartView::SetTimeRange(double minMs, double maxMs) {
    animation_.stop();
    if (maxMs < minMs) std::swap(minMs, maxMs);
    full_.timeMin = minMs;
    full_.timeMax = maxMs;
    Ranges shown = shown_;
    shown.timeMin = minMs;
    shown.timeMax = maxMs;
    Show(shown);
}

void ChartView::SetFlowRange(double a, double b) {
    animation_.stop();
    full_.flowMin = std::min(a, b);
    full_.flowMax = std::max(a, b);
    Ranges shown = shown_;
    shown.flowMin = full_.flowMin;
    shown.flowMax = full_.flowMax;
    Show(shown);
}

void ChartView::SetFlowIncrement(double increment) {
    desiredIncrement_ = increment > 0 && std::isfinite(increment) ? increment : 0.0;
    UpdateFlowTicks();
}

double ChartView::FlowIncrement() const { return flowAxis_->tickInterval(); }

void ChartView::SetPoints(const LinePoints* points, const RangeExtremes* extremes) {
    SetCursorPoint(-1);  // while its ring can still be found
    points_ = points;
    extremes_ = points != nullptr ? extremes : nullptr;
    PointsChanged();
}

const LinePoints& ChartView::Points() const {
    static const LinePoints kNone;
    return points_ != nullptr ? *points_ : kNone;
}

void ChartView::PointsChanged() {
    SetCursorPoint(-1);
    feedStale_ = true;
    Refeed();
}

void ChartView::SetCursorPoint(qint64 index) {
    if (index < -1 || index >= static_cast<qint64>(Points().Size())) index = -1;
    if (index == cursor_) return;
    const QRect before = CursorRect();
    cursor_ = index;
    // Only the rings are drawn again, not the whole chart.
    if (!before.isEmpty()) viewport()->update(before);
    if (const QRect after = CursorRect(); !after.isEmpty()) viewport()->update(after);
    emit cursorMoved(cursor_);
}

QPointF ChartView::PointPosition(std::size_t index) const {
    const QPointF value(Points().X(index), static_cast<double>(Points().y[index]));
    return mapFromScene(chart_->mapToScene(chart_->mapToPosition(value, series_)));
}

QRect ChartView::CursorRect() const {
    // Points that are gone already have no ring.
    if (cursor_ < 0 || static_cast<std::size_t>(cursor_) >= Points().Size() || !series_->isVisible()) return {};
    const auto i = static_cast<std::size_t>(cursor_);
    const double x = Points().X(i);
    const double y = static_cast<double>(Points().y[i]);
    // Off the shown range: no ring.
    if (x < shown_.timeMin || x > DrawnTimeMax() || y < shown_.flowMin || y > shown_.flowMax) return {};
    const QPointF at = PointPosition(i);
    const int r = static_cast<int>(kCursorRing / 2) + 2;
    return QRect(at.toPoint() - QPoint(r, r), QSize(2 * r + 1, 2 * r + 1));
}

void ChartView::CursorToPointer(const QPoint& at) {
    const QRectF plot = PlotRect();
    if (Points().Empty() || !series_->isVisible() || !plot.contains(at) || !(plot.width() > 0)) {
        SetCursorPoint(-1);
        return;
    }
    const double ms = shown_.timeMin + (at.x() - plot.left()) * (DrawnTimeMax() - shown_.timeMin) / plot.width();
    SetCursorPoint(static_cast<qint64>(NearestPoint(Points(), ms)));
}

void ChartView::MoveCursorBy(int step) {
    if (Points().Empty() || !series_->isVisible()) return;
    const auto last = static_cast<qint64>(Points().Size()) - 1;
    qint64 index = cursor_;
    if (index < 0) {
        // The first press picks the point in the middle of the shown range.
        index = static_cast<qint64>(NearestPoint(Points(), (shown_.timeMin + shown_.timeMax) / 2));
    } else {
        index = std::clamp<qint64>(index + step, 0, last);
    }
    const double x = Points().X(static_cast<std::size_t>(index));
    if (x < shown_.timeMin) PanTimeBy(x - shown_.timeMin);
    else if (x > shown_.timeMax) PanTimeBy(x - shown_.timeMax);
    SetCursorPoint(index);
}

void ChartView::SetSeriesVisible(bool visible) { series_->setVisible(visible); }

bool ChartView::IsZoomed() const { return !(shown_ == full_); }

void ChartView::UndoZoom() {
    // A zoom still under way is abandoned where it stands, never finished:
    // its zoomed() would come after the undo was asked for.
    animation_.stop();
    afterAnimation_ = AfterAnimation::Nothing;
    AnimateTo(full_, AfterAnimation::UndoZoomed);
}

void ChartView::FinishAnimation() {
    if (!animation_.isActive()) return;
    animation_.stop();
    Show(animationTo_);
    const AfterAnimation after = afterAnimation_;
    afterAnimation_ = AfterAnimation::Nothing;
    if (after == AfterAnimation::Zoomed) emit zoomed();
    if (after == AfterAnimation::UndoZoomed) emit undoZoomed();
}

void ChartView::Render(QPainter& painter, const QRectF& target) {
    if (target.width() <= 0 || target.height() <= 0) return;
    // Drawn as the window shows it, a wide window shrinks onto the page and
    // its labels with it (to about 5 pt from a full screen). For paper the
    // chart is laid out afresh at the page's proportions and at the width
    // that brings its labels out at kPrintLabelPoints, then put back.
    printing_ = true;
    const QSizeF onScreen = chart_->size();
    const QPaintDevice* device = painter.device();
    const double dpi = device != nullptr && device->logicalDpiX() > 0 ? device->logicalDpiX() : 96.0;
    const double pageInches = painter.transform().mapRect(target).width() / dpi;
    const double labelPixels = QFontInfo(timeAxis_->labelsFont()).pixelSize();
    const double width = std::max(kPrintMinWidth, labelPixels * 72.0 * pageInches / kPrintLabelPoints);
    const QSizeF paper(width, width * target.height() / target.width());
    chart_->resize(paper);
    chart_->layout()->activate();
    scene()->render(&painter, target, QRectF(chart_->pos(), paper), Qt::KeepAspectRatio);
    chart_->resize(onScreen);
    chart_->layout()->activate();
    printing_ = false;
}

void ChartView::drawForeground(QPainter* painter, const QRectF& rect) {
    QChartView::drawForeground(painter, rect);
    if (printing_) return;
    if (hasFocus()) {
        // The keyboard's place, drawn along the view's edge.
        painter->save();
        painter->resetTransform();
        ui::DrawFocusMark(*painter, *this, viewport()->rect());
        painter->restore();
    }
    if (cursor_ < 0 || CursorRect().isEmpty()) return;
    const auto i = static_cast<std::size_t>(cursor_);
    const QPointF value(Points().X(i), static_cast<double>(Points().y[i]));
    const QPointF at = chart_->mapToScene(chart_->mapToPosition(value, series_));
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(QPen(Qt::black, 2));
    painter->setBrush(QColor(255, 220, 0));
    painter->drawEllipse(at, kCursorRing / 2, kCursorRing / 2);
    painter->restore();
}

double ChartView::DrawnTimeMax() const {
    return shown_.timeMax > shown_.timeMin ? shown_.timeMax : shown_.timeMin + kMomentSpanMs;
}

void ChartView::Show(const Ranges& ranges) {
    const bool timeChanged = ranges.timeMin != shown_.timeMin || ranges.timeMax != shown_.timeMax;
    shown_ = ranges;
    // The series computes the geometry of its points again at every change
    // of an axis' range; points about to be replaced are taken away first,
    // so that only the new ones are laid out, once.
    if (series_->count() > 0 && FeedWanted() != fed_) {
        series_->clear();
        feedStale_ = true;
    }
    const StageClock::time_point axesStart = StageClock::now();
    // A time axis given an empty range draws no labels, or those of its
    // range before; a single moment is drawn as the minute that starts there.
    timeAxis_->setRange(MomentOf(shown_.timeMin), MomentOf(DrawnTimeMax()));
    // Times alone are ambiguous once the range runs over more than one day.
    const bool days = MomentOf(shown_.timeMin).date() != MomentOf(DrawnTimeMax()).date();
    timeAxis_->setFormat(days ? QStringLiteral("dd.MM HH:mm") : QStringLiteral("HH:mm:ss"));
    flowAxis_->setRange(ranges.flowMin, ranges.flowMax);
    UpdateFlowTicks();
    AddSince(axesStart, stages_.axesMs);
    Refeed();
    DescribeForAccessibility();
    if (timeChanged) emit timeRangeShown();
}

void ChartView::AnimateTo(const Ranges& target, AfterAnimation after) {
    FinishAnimation();  // a zoom still under way ends where it was going
    animationFrom_ = shown_;
    animationTo_ = target;
    afterAnimation_ = after;
    animationStep_ = 0;
    animation_.start();
}

void ChartView::AnimationStep() {
    if (++animationStep_ >= kAnimationSteps) {
        FinishAnimation();
        return;
    }
    const double f = static_cast<double>(animationStep_) / kAnimationSteps;
    const auto mix = [f](double from, double to) { return from + (to - from) * f; };
    Show(Ranges{mix(animationFrom_.timeMin, animationTo_.timeMin), mix(animationFrom_.timeMax, animationTo_.timeMax),
                mix(animationFrom_.flowMin, animationTo_.flowMin), mix(animationFrom_.flowMax, animationTo_.flowMax)});
}

void ChartView::ZoomIn(const Ranges& target) {
    desiredIncrement_ = 0;  // the flow axis chooses its own step while zoomed
    AnimateTo(target, AfterAnimation::Zoomed);
}

void ChartView::ZoomTimeBy(double factor) {
    FinishAnimation();
    const double fullSpan = full_.timeMax - full_.timeMin;
    if (!(fullSpan > 0)) return;
    const double span =
        std::clamp((shown_.timeMax - shown_.timeMin) * factor, std::min(kMinTimeSpanMs, fullSpan), fullSpan);
    const double middle = (shown_.timeMin + shown_.timeMax) / 2;
    Ranges r = shown_;
    r.timeMin = std::clamp(middle - span / 2, full_.timeMin, full_.timeMax - span);
    r.timeMax = r.timeMin + span;
    if (span >= fullSpan) {  // no rounding error may keep it off the full scale
        r.timeMin = full_.timeMin;
        r.timeMax = full_.timeMax;
    }
    if (r == shown_) return;
    Show(r);
    if (r == full_)
        emit undoZoomed();
    else if (factor < 1)
        emit zoomed();
}

void ChartView::PanTimeBy(double deltaMs) {
    FinishAnimation();
    const double span = shown_.timeMax - shown_.timeMin;
    if (!(span < full_.timeMax - full_.timeMin)) return;  // the whole recording is in view
    Ranges r = shown_;
    r.timeMin = std::clamp(shown_.timeMin + deltaMs, full_.timeMin, full_.timeMax - span);
    r.timeMax = r.timeMin + span;
    if (r == shown_) return;
    Show(r);
}

void ChartView::UpdateFlowTicks() {
    const double span = shown_.flowMax - shown_.flowMin;
    double step = desiredIncrement_;
    double anchor = full_.flowMin;
    if (!(step > 0) || span / step > kMaxFlowTicks) {
        step = NiceStep(span);
        anchor = 0;  // round numbers
    }
    flowAxis_->setTickAnchor(anchor);
    flowAxis_->setTickInterval(step);
}

void ChartView::UpdateTimeTicks() {
    const int labels = static_cast<int>(chart_->plotArea().width() / kTimeLabelPixels) + 1;
    timeAxis_->setTickCount(std::clamp(labels, 2, 13));
}

ChartView::Fed ChartView::FeedWanted() const {
    const int columns = std::max(1, static_cast<int>(std::lround(chart_->plotArea().width())));
    return Fed{shown_.timeMin, DrawnTimeMax(), columns};
}

void ChartView::Refeed() {
    const Fed want = FeedWanted();
    const int columns = want.columns;
    if (!feedStale_ && want == fed_) return;
    const LinePoints& points = Points();
    StageClock::time_point t = StageClock::now();
    // A pyramid built over other points (the owner read more since) is not
    // asked.
    const bool pyramid = extremes_ != nullptr &&
                         extremes_->Blocks() == (points.Size() + RangeExtremes::kBlock - 1) / RangeExtremes::kBlock;
    if (pyramid)
        DecimateColumns(points, *extremes_, want.timeMin, want.timeMax, columns, picked_);
    else
        DecimateColumns(points, want.timeMin, want.timeMax, columns, picked_);
    t = AddSince(t, stages_.decimationMs);
    feed_.resize(static_cast<qsizetype>(picked_.size()));
    QPointF* out = feed_.data();
    for (const std::size_t i : picked_) *out++ = QPointF(points.X(i), static_cast<double>(points.y[i]));
    series_->replace(feed_);
    AddSince(t, stages_.replaceMs);
    fed_ = want;
    feedStale_ = false;
}

void ChartView::focusInEvent(QFocusEvent* event) {
    QChartView::focusInEvent(event);
    viewport()->update();
}

void ChartView::focusOutEvent(QFocusEvent* event) {
    QChartView::focusOutEvent(event);
    viewport()->update();
}

void ChartView::DescribeForAccessibility() {
    // The chart's texts are drawn, not held by widgets: the description
    // carries them for a screen reader, with the keys that work here.
    setAccessibleDescription(
        QStringLiteral("%1; время с %2 по %3; расход от %4 до %5. "
                       "Клавиши: «+» и «-» — масштаб по времени, стрелки влево и вправо — от точки к точке "
                       "(значение в строке состояния), они же с Shift или Ctrl — сдвиг, "
                       "Home или Backspace — масштаб 1:1.")
            .arg(chart_->title(), MomentText(shown_.timeMin), MomentText(shown_.timeMax),
                 QString::number(shown_.flowMin, 'f', 1), QString::number(shown_.flowMax, 'f', 1)));
}

QRectF ChartView::PlotRect() const {
    return mapFromScene(chart_->mapRectToScene(chart_->plotArea())).boundingRect();
}

void ChartView::mousePressEvent(QMouseEvent* event) {
    // A drag whose release never came (another window took the mouse) is
    // over when the next one starts.
    drag_ = Drag::None;
    band_->hide();
    const QPoint at = event->position().toPoint();
    if (event->button() == Qt::LeftButton) {
        drag_ = Drag::Zoom;
        dragStart_ = at;
        band_->setGeometry(QRect(at, QSize()));
        band_->show();
    } else if (event->button() == Qt::RightButton) {
        FinishAnimation();
        drag_ = Drag::Pan;
        dragStart_ = at;
        dragStartRanges_ = shown_;
    } else {
        QChartView::mousePressEvent(event);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    event->accept();
}

void ChartView::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    switch (drag_) {
        case Drag::Zoom:
            band_->setGeometry(QRect(dragStart_, at).normalized());
            break;
        case Drag::Pan: {
            const double width = PlotRect().width();
            if (width > 0) {
                const double msPerPixel = (dragStartRanges_.timeMax - dragStartRanges_.timeMin) / width;
                const double wanted = dragStartRanges_.timeMin - (at.x() - dragStart_.x()) * msPerPixel;
                PanTimeBy(wanted - shown_.timeMin);
            }
            break;
        }
        case Drag::None:
            CursorToPointer(at);
            QChartView::mouseMoveEvent(event);
            return;
    }
    event->accept();
}

void ChartView::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    if (drag_ == Drag::Zoom && event->button() == Qt::LeftButton) {
        drag_ = Drag::None;
        band_->hide();
        const int dx = at.x() - dragStart_.x();
        const int dy = at.y() - dragStart_.y();
        if (dx <= -kMinDragPixels) {
            UndoZoom();
        } else if (dx >= kMinDragPixels && dy >= kMinDragPixels) {
            const QRectF plot = PlotRect();
            const QRectF picked = QRectF(QPointF(dragStart_), QPointF(at)).intersected(plot);
            if (!picked.isEmpty() && plot.width() > 0 && plot.height() > 0) {
                const double msPerPixel = (DrawnTimeMax() - shown_.timeMin) / plot.width();
                const double flowPerPixel = (shown_.flowMax - shown_.flowMin) / plot.height();
                Ranges target{shown_.timeMin + (picked.left() - plot.left()) * msPerPixel,
                              shown_.timeMin + (picked.right() - plot.left()) * msPerPixel,
                              shown_.flowMax - (picked.bottom() - plot.top()) * flowPerPixel,
                              shown_.flowMax - (picked.top() - plot.top()) * flowPerPixel};
                if (target.timeMax - target.timeMin < kMinTimeSpanMs) {
                    const double middle = (target.timeMin + target.timeMax) / 2;
                    target.timeMin = middle - kMinTimeSpanMs / 2;
                    target.timeMax = middle + kMinTimeSpanMs / 2;
                }
                if (target.flowMax > target.flowMin) ZoomIn(target);
            }
        }
        event->accept();
        return;
    }
    if (drag_ == Drag::Pan && event->button() == Qt::RightButton) {
        drag_ = Drag::None;
        event->accept();
        return;
    }
    QChartView::mouseReleaseEvent(event);
}

void ChartView::leaveEvent(QEvent* event) {
    // The keyboard's cursor stays while the mouse is elsewhere.
    if (drag_ == Drag::None && !hasFocus()) SetCursorPoint(-1);
    QChartView::leaveEvent(event);
}

void ChartView::wheelEvent(QWheelEvent* event) {
    const QPoint delta = event->angleDelta();
    const int turn = delta.y() != 0 ? delta.y() : delta.x();
    if (turn == 0) {
        event->ignore();
        return;
    }
    // Turning the wheel away from oneself goes back in time.
    PanTimeBy(-turn / 120.0 * kPanShare * (shown_.timeMax - shown_.timeMin));
    event->accept();
}

void ChartView::keyPressEvent(QKeyEvent* event) {
    const double span = shown_.timeMax - shown_.timeMin;
    switch (event->key()) {
        case Qt::Key_Plus:
        case Qt::Key_Equal:
            ZoomTimeBy(0.5);
            break;
        case Qt::Key_Minus:
        case Qt::Key_Underscore:
            ZoomTimeBy(2.0);
            break;
        case Qt::Key_Left:
        case Qt::Key_Right: {
            const int direction = event->key() == Qt::Key_Left ? -1 : 1;
            // With Shift or Ctrl the arrows move the time range; alone, the
            // reading cursor.
            if (event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier))
                PanTimeBy(direction * kPanShare * span);
            else
                MoveCursorBy(direction);
            break;
        }
        case Qt::Key_Home:
        case Qt::Key_Backspace:
            UndoZoom();
            break;
        default:
            QChartView::keyPressEvent(event);
            return;
    }
    event->accept();
}

}  // namespace orvik::views

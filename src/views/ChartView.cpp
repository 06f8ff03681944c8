#include "views/ChartView.h"

#include <QDateTime>
#include <QEvent>
#include <QFontMetricsF>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintDevice>
#include <QPaintEvent>
#include <QPainter>
#include <QPen>
#include <QRubberBand>
#include <QWheelEvent>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <limits>

#include "ui/Controls.h"

namespace orvik::views {

const QColor ChartView::kLineColor(128, 0, 255);
const QColor ChartView::kGridColor(128, 128, 255);
const QColor ChartView::kTitleColor(128, 0, 0);  // maroon

namespace {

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
// At least this much room between two time labels, in pixels.
constexpr double kTimeLabelGap = 28.0;
// How wide the time axis is drawn when its range is a single moment.
constexpr double kMomentSpanMs = 60000.0;
// The ring of the reading cursor: its diameter in pixels.
constexpr double kCursorRing = 11.0;
// The chart's margins inside its frame, and the room between a label and
// its tick, in pixels.
constexpr double kMargin = 8.0;
constexpr double kLabelGap = 3.0;
constexpr int kLabelPixels = 11;
constexpr int kTitlePixels = 20;

const QStringList& ChartFamilies() {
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

// The steps of the time axis, in milliseconds: whole seconds, minutes,
// hours and days, as a clock is read.
constexpr std::array<double, 23> kTimeSteps{
    1e3,    2e3,    5e3,     10e3,    15e3,    30e3,    60e3,     120e3,    300e3,    600e3,     900e3,    1800e3,
    3600e3, 7200e3, 10800e3, 21600e3, 43200e3, 86400e3, 172800e3, 259200e3, 604800e3, 1209600e3, 2592000e3};

// The dot drawn at every point on screen: a small disc in the colour of the
// line, one picture stamped at every point (thousands of them draw far
// faster than as many circles). At one pixel a pixel, a crisp disc of
// whole pixels, the corners cut.
QImage DotPicture(qreal ratio) {
    const int side = static_cast<int>(std::ceil(ChartView::kDotSize * ratio));
    QImage dot(side, side, QImage::Format_ARGB32_Premultiplied);
    dot.fill(Qt::transparent);
    if (side == ChartView::kDotSize) {
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                const bool corner = (x == 0 || x == side - 1) && (y == 0 || y == side - 1);
                if (!corner) dot.setPixelColor(x, y, ChartView::kLineColor);
            }
        return dot;
    }
    QPainter painter(&dot);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ChartView::kLineColor);
    painter.drawEllipse(QRectF(0, 0, side, side));
    painter.end();
    dot.setDevicePixelRatio(ratio);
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

// Where a point of a line goes on a plot that shows `ranges` in `plot`.
struct PlotMap {
    double left, top, xScale, yScale, timeMin, flowMax;
    QPointF operator()(double t, double flow) const {
        return {left + (t - timeMin) * xScale, top + (flowMax - flow) * yScale};
    }
};

}  // namespace

QString ChartView::MomentText(double ms) { return MomentOf(ms).toString(QStringLiteral("dd.MM HH:mm:ss")); }

ChartView::ChartView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Chart"));
    setAccessibleName(QStringLiteral("график"));
    setFocusPolicy(Qt::StrongFocus);
    // It takes all the room the window gives it.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Everything is painted here, every pixel of it.
    setAttribute(Qt::WA_OpaquePaintEvent);
    titleFont_ = ui::MakeFont(ChartFamilies(), kTitlePixels, true);
    labelFont_ = ui::MakeFont(ChartFamilies(), kLabelPixels, false);
    dot_ = DotPicture(devicePixelRatioF());

    band_ = new QRubberBand(QRubberBand::Rectangle, this);
    band_->hide();
    // Moves of the mouse without a button move the reading cursor.
    setMouseTracking(true);

    animation_.setInterval(kAnimationStepMs);
    connect(&animation_, &QTimer::timeout, this, &ChartView::AnimationStep);

    full_ = Ranges{0, 60000, -1, 1};
    Show(full_);
}

void ChartView::SetTitle(const QString& title) {
    title_ = title;
    Invalidate();
    DescribeForAccessibility();
}

void ChartView::SetDecimalSeparator(QChar separator) {
    if (separator == decimal_) return;
    decimal_ = separator;
    Invalidate();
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
    Invalidate();
}

double ChartView::FlowStep() const {
    const double span = shown_.flowMax - shown_.flowMin;
    const double step = desiredIncrement_;
    if (!(step > 0) || span / step > kMaxFlowTicks) return NiceStep(span);
    return step;
}

double ChartView::FlowAnchor() const {
    const double span = shown_.flowMax - shown_.flowMin;
    const double step = desiredIncrement_;
    if (!(step > 0) || span / step > kMaxFlowTicks) return 0;  // round numbers
    return full_.flowMin;
}

double ChartView::FlowIncrement() const { return FlowStep(); }
double ChartView::FlowTickAnchor() const { return FlowAnchor(); }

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
    pickedStale_ = true;
    Invalidate();
}

void ChartView::SetSeriesVisible(bool visible) {
    if (visible == seriesVisible_) return;
    if (!visible) SetCursorPoint(-1);
    seriesVisible_ = visible;
    Invalidate();
}

const std::vector<std::size_t>& ChartView::DrawnIndices() const {
    static const std::vector<std::size_t> kNone;
    if (!seriesVisible_) return kNone;
    Pick();
    return picked_;
}

QList<QPointF> ChartView::DrawnPoints() const {
    const LinePoints& points = Points();
    QList<QPointF> out;
    for (const std::size_t i : DrawnIndices()) out.append(QPointF(points.X(i), static_cast<double>(points.y[i])));
    return out;
}

int ChartView::Columns() const { return std::max(1, static_cast<int>(std::lround(ScreenLayout().plot.width()))); }

void ChartView::PickInto(double timeMin, double timeMax, int columns, std::vector<std::size_t>& out) const {
    const LinePoints& points = Points();
    // A pyramid built over other points (the owner read more since) is not
    // asked.
    const bool pyramid = extremes_ != nullptr &&
                         extremes_->Blocks() == (points.Size() + RangeExtremes::kBlock - 1) / RangeExtremes::kBlock;
    if (pyramid) DecimateColumns(points, *extremes_, timeMin, timeMax, columns, out);
    else DecimateColumns(points, timeMin, timeMax, columns, out);
}

void ChartView::Pick() const {
    const PickedFor want{shown_.timeMin, DrawnTimeMax(), Columns()};
    if (!pickedStale_ && want == pickedFor_) return;
    const StageClock::time_point t = StageClock::now();
    PickInto(want.timeMin, want.timeMax, want.columns, picked_);
    pickedFor_ = want;
    pickedStale_ = false;
    AddSince(t, stages_.decimationMs);
}

void ChartView::SetCursorPoint(qint64 index) {
    if (index < -1 || index >= static_cast<qint64>(Points().Size())) index = -1;
    if (index == cursor_) return;
    const QRect before = CursorRect();
    cursor_ = index;
    // Only the rings are drawn again, not the whole chart.
    if (!before.isEmpty()) update(before);
    if (const QRect after = CursorRect(); !after.isEmpty()) update(after);
    emit cursorMoved(cursor_);
}

QRectF ChartView::PlotRect() const { return ScreenLayout().plot; }

QPointF ChartView::PointPosition(std::size_t index) const {
    const QRectF plot = PlotRect();
    const double xScale = plot.width() / (DrawnTimeMax() - shown_.timeMin);
    const double yScale = plot.height() / (shown_.flowMax - shown_.flowMin);
    const PlotMap map{plot.left(), plot.top(), xScale, yScale, shown_.timeMin, shown_.flowMax};
    return map(Points().X(index), static_cast<double>(Points().y[index]));
}

QRect ChartView::CursorRect() const {
    // Points that are gone already have no ring.
    if (cursor_ < 0 || static_cast<std::size_t>(cursor_) >= Points().Size() || !seriesVisible_) return {};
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
    if (Points().Empty() || !seriesVisible_ || !plot.contains(at) || !(plot.width() > 0)) {
        SetCursorPoint(-1);
        return;
    }
    const double ms = shown_.timeMin + (at.x() - plot.left()) * (DrawnTimeMax() - shown_.timeMin) / plot.width();
    cursorByPointer_ = true;
    SetCursorPoint(static_cast<qint64>(NearestPoint(Points(), ms)));
}

bool ChartView::OverLine(const QPoint& at) const {
    const QRectF plot = PlotRect();
    if (!seriesVisible_ || Points().Empty() || !plot.contains(at)) return false;
    Pick();
    if (picked_.empty()) return false;
    const double xScale = plot.width() / (DrawnTimeMax() - shown_.timeMin);
    const double yScale = plot.height() / (shown_.flowMax - shown_.flowMin);
    if (!std::isfinite(xScale) || !std::isfinite(yScale)) return false;
    const PlotMap map{plot.left(), plot.top(), xScale, yScale, shown_.timeMin, shown_.flowMax};
    const LinePoints& points = Points();
    const auto place = [&](std::size_t j) {
        return map(points.X(picked_[j]), static_cast<double>(points.y[picked_[j]]));
    };
    // Where the line runs within two pixels left and right of the pointer.
    constexpr double kReach = 2.0;
    constexpr double kNear = 4.0;
    const double x0 = at.x() - kReach;
    const double x1 = at.x() + kReach;
    const std::size_t first =
        static_cast<std::size_t>(std::partition_point(picked_.begin(), picked_.end(),
                                                      [&](std::size_t i) { return map(points.X(i), 0).x() < x0; }) -
                                 picked_.begin());
    double lo = std::numeric_limits<double>::infinity();
    double hi = -lo;
    const auto take = [&](QPointF a, QPointF b) {
        if (b.x() < x0 || a.x() > x1) return;
        if (!(b.x() > a.x())) {
            lo = std::min({lo, a.y(), b.y()});
            hi = std::max({hi, a.y(), b.y()});
            return;
        }
        const auto yAt = [&](double x) { return a.y() + (x - a.x()) * (b.y() - a.y()) / (b.x() - a.x()); };
        const double ya = yAt(std::max(a.x(), x0));
        const double yb = yAt(std::min(b.x(), x1));
        lo = std::min({lo, ya, yb});
        hi = std::max({hi, ya, yb});
    };
    std::size_t j = first > 0 ? first - 1 : 0;
    QPointF previous = place(j);
    take(previous, previous);
    for (++j; j < picked_.size(); ++j) {
        const QPointF next = place(j);
        take(previous, next);
        if (next.x() > x1) break;
        previous = next;
    }
    return lo <= hi && at.y() >= lo - kNear && at.y() <= hi + kNear;
}

void ChartView::ShowPointerShape(const QPoint& at) {
    const bool over = OverLine(at);
    if (over == iBeam_) return;
    iBeam_ = over;
    setCursor(over ? Qt::IBeamCursor : Qt::ArrowCursor);
}

void ChartView::MoveCursorBy(int step) {
    if (Points().Empty() || !seriesVisible_) return;
    cursorByPointer_ = false;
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

double ChartView::DrawnTimeMax() const {
    return shown_.timeMax > shown_.timeMin ? shown_.timeMax : shown_.timeMin + kMomentSpanMs;
}

QString ChartView::TimeFormat() const {
    // Times alone are ambiguous once the range runs over more than one day.
    const bool days = MomentOf(shown_.timeMin).date() != MomentOf(DrawnTimeMax()).date();
    return days ? QStringLiteral("dd.MM HH:mm") : QStringLiteral("HH:mm:ss");
}

std::vector<ChartView::Tick> ChartView::TimeTicks() const { return ScreenLayout().timeTicks; }
std::vector<ChartView::Tick> ChartView::FlowTicks() const { return ScreenLayout().flowTicks; }

QString ChartView::FlowText(double value) const {
    QString text = QString::number(value, 'f', kFlowLabelDecimals);
    if (decimal_ != u'.') text.replace(u'.', decimal_);
    return text;
}

ChartView::Layout ChartView::MakeLayout(const QSizeF& size) const {
    Layout out;
    out.frame = QRectF(QPointF(0, 0), size);
    const QFontMetricsF titleMetrics(titleFont_);
    const QFontMetricsF labelMetrics(labelFont_);
    out.title = QRectF(kMargin, kMargin / 2, std::max(0.0, size.width() - 2 * kMargin), titleMetrics.height());

    // The flow labels, from the bottom up; their widest sets the left side.
    const double flowSpan = shown_.flowMax - shown_.flowMin;
    const double step = FlowStep();
    double labelsWidth = 0;
    if (flowSpan > 0 && std::isfinite(flowSpan) && step > 0) {
        const double anchor = FlowAnchor();
        const double epsilon = step * 1e-9;
        double k = std::ceil((shown_.flowMin - anchor) / step - 1e-9);
        for (int n = 0; n <= static_cast<int>(kMaxFlowTicks) + 1; ++n, ++k) {
            double value = anchor + k * step;
            if (value > shown_.flowMax + epsilon) break;
            if (std::fabs(value) < epsilon) value = 0;  // no "-0.0"
            Tick tick{value, FlowText(value)};
            labelsWidth = std::max(labelsWidth, labelMetrics.horizontalAdvance(tick.text));
            out.flowTicks.push_back(std::move(tick));
        }
    }
    const QString format = TimeFormat();
    const double timeLabelWidth = labelMetrics.horizontalAdvance(MomentOf(shown_.timeMin).toString(format));
    const double left = kMargin + labelsWidth + kLabelGap + kTickOutside;
    const double right = std::max(kMargin, timeLabelWidth / 2 + 2);
    const double top = out.title.bottom() + kMargin + labelMetrics.height() / 2;
    const double bottom = kTickOutside + kLabelGap + labelMetrics.height() + kMargin / 2;
    out.plot = QRectF(QPointF(left, top),
                      QPointF(std::max(left + 1, size.width() - right), std::max(top + 1, size.height() - bottom)));

    // The time labels: at whole steps of the clock in local time, as far
    // apart as a label is wide and a little more.
    const double t0 = shown_.timeMin;
    const double t1 = DrawnTimeMax();
    const double msPerPixel = (t1 - t0) / out.plot.width();
    if (t1 > t0 && std::isfinite(msPerPixel)) {
        const double wanted = (timeLabelWidth + kTimeLabelGap) * msPerPixel;
        const auto found =
            std::find_if(kTimeSteps.begin(), kTimeSteps.end(), [wanted](double s) { return s >= wanted; });
        const double stepMs =
            found != kTimeSteps.end() ? *found : std::ceil(wanted / kTimeSteps.back()) * kTimeSteps.back();
        const double offset = MomentOf(t0).offsetFromUtc() * 1000.0;
        for (double t = std::ceil((t0 + offset) / stepMs) * stepMs - offset; t <= t1 + 0.5; t += stepMs) {
            out.timeTicks.push_back(Tick{t, MomentOf(t).toString(format)});
            if (out.timeTicks.size() > 200) break;
        }
    }
    return out;
}

const ChartView::Layout& ChartView::ScreenLayout() const {
    if (layoutStale_) {
        const StageClock::time_point t = StageClock::now();
        layout_ = MakeLayout(QSizeF(size()));
        layoutStale_ = false;
        AddSince(t, stages_.axesMs);
    }
    return layout_;
}

const QStaticText& ChartView::LaidOut(const QString& text, const QFont& font) const {
    // Keyed by the text alone: the title has a font of its own, and no
    // label reads like a title.
    auto found = laidOut_.find(text);
    if (found == laidOut_.end()) {
        if (laidOut_.size() > 1000) laidOut_.clear();
        QStaticText laid(text);
        laid.setTextFormat(Qt::PlainText);
        laid.prepare(QTransform(), font);
        found = laidOut_.insert(text, laid);
    }
    return *found;
}

void ChartView::DrawAxes(QPainter& painter, const Layout& layout, bool paper) const {
    const QRectF& plot = layout.plot;
    const double t0 = shown_.timeMin;
    const double xScale = plot.width() / (DrawnTimeMax() - t0);
    const double yScale = plot.height() / (shown_.flowMax - shown_.flowMin);
    const QFontMetricsF metrics(labelFont_);
    // The grid, and the axes' lines along the left and the bottom.
    painter.setPen(QPen(kGridColor, 0));
    QList<QLineF> grid;
    for (const Tick& tick : layout.timeTicks) {
        const double x = plot.left() + (tick.value - t0) * xScale;
        grid.append(QLineF(x, plot.top(), x, plot.bottom() + kTickOutside));
    }
    for (const Tick& tick : layout.flowTicks) {
        const double y = plot.top() + (shown_.flowMax - tick.value) * yScale;
        grid.append(QLineF(plot.left() - kTickOutside, y, plot.right(), y));
    }
    grid.append(QLineF(plot.bottomLeft(), plot.topLeft()));
    grid.append(QLineF(plot.bottomLeft(), plot.bottomRight()));
    painter.drawLines(grid);
    // The flow axis' tick marks reach into the plot too.
    painter.setPen(QPen(Qt::black, 0));
    QList<QLineF> ticks;
    for (const Tick& tick : layout.flowTicks) {
        const double y = plot.top() + (shown_.flowMax - tick.value) * yScale;
        ticks.append(QLineF(plot.left() - kTickOutside, y, plot.left() + kTickInside, y));
    }
    painter.drawLines(ticks);

    painter.setFont(labelFont_);
    const double labelHeight = metrics.height();
    const double labelsRight = plot.left() - kTickOutside - kLabelGap;
    const double timeTop = plot.bottom() + kTickOutside + kLabelGap;
    if (paper) {  // real text on paper, laid out for its device
        for (const Tick& tick : layout.flowTicks) {
            const double y = plot.top() + (shown_.flowMax - tick.value) * yScale;
            const QRectF box(layout.frame.left(), y - labelHeight / 2, labelsRight - layout.frame.left(), labelHeight);
            painter.drawText(box, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, tick.text);
        }
        for (const Tick& tick : layout.timeTicks) {
            const double x = plot.left() + (tick.value - t0) * xScale;
            const double width = metrics.horizontalAdvance(tick.text) + 2;
            painter.drawText(QRectF(x - width / 2, timeTop, width, labelHeight), Qt::AlignCenter | Qt::TextSingleLine,
                             tick.text);
        }
        return;
    }
    for (const Tick& tick : layout.flowTicks) {
        const double y = plot.top() + (shown_.flowMax - tick.value) * yScale;
        const QStaticText& laid = LaidOut(tick.text, labelFont_);
        painter.drawStaticText(
            QPointF(std::round(labelsRight - laid.size().width()), std::round(y - laid.size().height() / 2)), laid);
    }
    for (const Tick& tick : layout.timeTicks) {
        const double x = plot.left() + (tick.value - t0) * xScale;
        const QStaticText& laid = LaidOut(tick.text, labelFont_);
        painter.drawStaticText(QPointF(std::round(x - laid.size().width() / 2), std::round(timeTop)), laid);
    }
}

void ChartView::DrawLine(QPainter& painter, const QRectF& plot, const std::vector<std::size_t>& picked, bool paper,
                         Stamps* stamps) const {
    if (picked.empty() || !(plot.width() > 0) || !(plot.height() > 0)) return;
    const LinePoints& points = Points();
    const double xScale = plot.width() / (DrawnTimeMax() - shown_.timeMin);
    const double yScale = plot.height() / (shown_.flowMax - shown_.flowMin);
    if (!std::isfinite(xScale) || !std::isfinite(yScale)) return;
    const PlotMap map{plot.left(), plot.top(), xScale, yScale, shown_.timeMin, shown_.flowMax};
    std::vector<QPointF> at;
    at.reserve(picked.size());
    for (const std::size_t i : picked) at.push_back(map(points.X(i), static_cast<double>(points.y[i])));
    painter.save();
    painter.setClipRect(plot);
    if (paper) {
        // Each segment cut at the plot's sides, so that no coordinate far
        // outside reaches the printer.
        const double far = 4 * (plot.width() + plot.height());
        const auto bounded = [&](QPointF p) {
            return QPointF(p.x(), std::clamp(p.y(), plot.top() - far, plot.bottom() + far));
        };
        const auto cut = [](QPointF a, QPointF b, double x) {
            return QPointF(x, a.y() + (x - a.x()) * (b.y() - a.y()) / (b.x() - a.x()));
        };
        QList<QLineF> lines;
        QList<QPointF> dots;
        for (std::size_t k = 0; k < at.size(); ++k) {
            if (plot.contains(at[k])) dots.append(at[k]);
            if (k == 0) continue;
            QPointF a = at[k - 1];
            QPointF b = at[k];
            if (b.x() < plot.left() || a.x() > plot.right()) continue;
            if (a.x() < plot.left()) a = cut(a, b, plot.left());
            if (b.x() > plot.right()) b = cut(a, b, plot.right());
            lines.append(QLineF(bounded(a), bounded(b)));
        }
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(QPen(kLineColor, kLineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawLines(lines);
        painter.setPen(QPen(kLineColor, kDotSize, Qt::SolidLine, Qt::RoundCap));
        painter.drawPoints(dots.data(), static_cast<int>(dots.size()));
        painter.restore();
        return;
    }

    // On screen: in each pixel column, the run from the lowest to the
    // highest place the line takes there.
    const int columns = std::max(1, static_cast<int>(std::lround(plot.width())));
    constexpr double kEmpty = std::numeric_limits<double>::infinity();
    std::vector<double> lo(static_cast<std::size_t>(columns), kEmpty);
    std::vector<double> hi(static_cast<std::size_t>(columns), -kEmpty);
    const double left = plot.left();
    const double right = left + columns;
    const auto take = [&](int c, double y0, double y1) {
        auto& l = lo[static_cast<std::size_t>(c)];
        auto& h = hi[static_cast<std::size_t>(c)];
        l = std::min({l, y0, y1});
        h = std::max({h, y0, y1});
    };
    for (std::size_t k = 0; k < at.size(); ++k) {
        const QPointF a = k > 0 ? at[k - 1] : at[k];
        const QPointF b = at[k];
        if (b.x() < left || a.x() >= right) continue;
        const double x0 = std::max(a.x(), left);
        const double x1 = std::min(b.x(), right);
        if (x1 < x0) continue;
        const double slope = b.x() > a.x() ? (b.y() - a.y()) / (b.x() - a.x()) : 0.0;
        const auto yAt = [&](double x) { return b.x() > a.x() ? a.y() + (x - a.x()) * slope : a.y(); };
        const int c0 = std::clamp(static_cast<int>(std::floor(x0 - left)), 0, columns - 1);
        const int c1 = std::clamp(static_cast<int>(std::floor(x1 - left)), 0, columns - 1);
        if (c0 == c1) {
            take(c0, b.x() > a.x() ? yAt(x0) : std::min(a.y(), b.y()),
                 b.x() > a.x() ? yAt(x1) : std::max(a.y(), b.y()));
            continue;
        }
        double from = x0;
        for (int c = c0; c <= c1; ++c) {
            const double to = std::min(x1, left + c + 1);
            take(c, yAt(from), yAt(to));
            from = to;
        }
    }
    // A pen two pixels wide: each run one pixel higher and lower, and two
    // columns wide; equal runs side by side go as one rectangle.
    const int top = static_cast<int>(std::floor(plot.top()));
    const int bottom = static_cast<int>(std::ceil(plot.bottom()));
    const int x0 = static_cast<int>(std::floor(left));
    const auto rowsOf = [&](int c, int& r0, int& r1) {
        const double l = lo[static_cast<std::size_t>(c)];
        const double h = hi[static_cast<std::size_t>(c)];
        if (!(l <= h) || h < plot.top() - 1 || l > plot.bottom() + 1) return false;
        r0 = std::max(top, static_cast<int>(std::ceil(std::max(l, plot.top() - 2.0) - 1.5)));
        r1 = std::min(bottom - 1, static_cast<int>(std::floor(std::min(h, plot.bottom() + 2.0) + 0.5)));
        return r0 <= r1;
    };
    for (int c = 0; c < columns;) {
        int r0 = 0, r1 = 0;
        if (!rowsOf(c, r0, r1)) {
            ++c;
            continue;
        }
        int end = c + 1;
        int s0 = 0, s1 = 0;
        while (end < columns && rowsOf(end, s0, s1) && s0 == r0 && s1 == r1) ++end;
        const QRect run(x0 + c - 1, r0, end - c + 1, r1 - r0 + 1);
        if (stamps != nullptr) stamps->runs.push_back(run);
        else painter.fillRect(run, kLineColor);
        c = end;
    }
    // The dots, centred on their points.
    if (stamps != nullptr) {
        for (const QPointF& p : at)
            if (plot.contains(p))
                stamps->dots.emplace_back(static_cast<int>(std::lround(p.x())), static_cast<int>(std::lround(p.y())));
        painter.restore();
        return;
    }
    const QSizeF dotSize = dot_.deviceIndependentSize();
    for (const QPointF& p : at) {
        if (!plot.contains(p)) continue;
        painter.drawImage(QPointF(std::round(p.x() - dotSize.width() / 2), std::round(p.y() - dotSize.height() / 2)),
                          dot_);
    }
    painter.restore();
}

void ChartView::Draw(QPainter& painter, const Layout& layout, const std::vector<std::size_t>& picked, bool paper,
                     Stamps* stamps) const {
    StageClock::time_point t = StageClock::now();
    painter.fillRect(layout.frame, Qt::white);
    painter.setPen(QPen(Qt::black, 0));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(layout.frame.adjusted(0, 0, -1, -1));
    painter.setFont(titleFont_);
    painter.setPen(kTitleColor);
    const QFontMetricsF titleMetrics(titleFont_);
    const QString title = titleMetrics.horizontalAdvance(title_) <= layout.title.width()
                              ? title_
                              : titleMetrics.elidedText(title_, Qt::ElideRight, layout.title.width());
    if (paper) {
        painter.drawText(layout.title, Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine, title);
    } else {
        const QStaticText& laid = LaidOut(title, titleFont_);
        painter.drawStaticText(QPointF(std::round(layout.title.center().x() - laid.size().width() / 2),
                                       std::round(layout.title.center().y() - laid.size().height() / 2)),
                               laid);
    }
    const double span = DrawnTimeMax() - shown_.timeMin;
    const double flowSpan = shown_.flowMax - shown_.flowMin;
    if (!(span > 0) || !(flowSpan > 0) || !std::isfinite(span) || !std::isfinite(flowSpan)) {
        AddSince(t, stages_.axesMs);
        return;
    }
    DrawAxes(painter, layout, paper);
    t = AddSince(t, stages_.axesMs);
    if (seriesVisible_) DrawLine(painter, layout.plot, picked, paper, stamps);
    AddSince(t, stages_.lineMs);
}

void ChartView::Invalidate() {
    layoutStale_ = true;
    pictureStale_ = true;
    update();
}

void ChartView::MakePicture() {
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    if (picture_.size() != pixels || picture_.devicePixelRatio() != ratio) {
        picture_ = QImage(pixels, QImage::Format_RGB32);
        picture_.setDevicePixelRatio(ratio);
    }
    if (dot_.devicePixelRatio() != ratio) dot_ = DotPicture(ratio);
    const Layout& layout = ScreenLayout();
    if (seriesVisible_) Pick();
    // At one pixel a pixel the line's runs and its dots are written into
    // the picture's own memory once its painter is done: a few pixels each,
    // without the painter's work per rectangle and per picture.
    const bool stamp = ratio == 1.0;
    stamps_.runs.clear();
    stamps_.dots.clear();
    QPainter painter(&picture_);
    Draw(painter, layout, seriesVisible_ ? picked_ : std::vector<std::size_t>{}, false, stamp ? &stamps_ : nullptr);
    painter.end();
    if (stamp && !(stamps_.runs.empty() && stamps_.dots.empty())) {
        const StageClock::time_point t = StageClock::now();
        const QRect clip(
            QPoint(static_cast<int>(std::ceil(layout.plot.left())), static_cast<int>(std::ceil(layout.plot.top()))),
            QPoint(static_cast<int>(std::floor(layout.plot.right())) - 1,
                   static_cast<int>(std::floor(layout.plot.bottom())) - 1));
        const QRect within = clip.intersected(picture_.rect());
        const QRgb colour = kLineColor.rgb();
        for (const QRect& run : stamps_.runs) {
            const QRect r = run.intersected(within);
            for (int y = r.top(); y <= r.bottom(); ++y) {
                auto* line = reinterpret_cast<QRgb*>(picture_.scanLine(y));
                std::fill(line + r.left(), line + r.right() + 1, colour);
            }
        }
        const int half = kDotSize / 2;
        for (const QPoint& at : stamps_.dots) {
            for (int dy = -half; dy <= half; ++dy) {
                const int y = at.y() + dy;
                if (y < within.top() || y > within.bottom()) continue;
                auto* line = reinterpret_cast<QRgb*>(picture_.scanLine(y));
                const int reach = (dy == -half || dy == half) ? half - 1 : half;  // the corners cut
                for (int x = std::max(within.left(), at.x() - reach); x <= std::min(within.right(), at.x() + reach);
                     ++x)
                    line[x] = colour;
            }
        }
        AddSince(t, stages_.lineMs);
    }
    pictureStale_ = false;
}

void ChartView::paintEvent(QPaintEvent* event) {
    // Made again after a change, and on a screen of another resolution.
    if (pictureStale_ || picture_.isNull() || picture_.devicePixelRatio() != devicePixelRatioF()) MakePicture();
    QPainter painter(this);
    const QRect r = event->rect();
    const qreal ratio = picture_.devicePixelRatio();
    const StageClock::time_point copy = StageClock::now();
    painter.drawImage(r, picture_, QRectF(QPointF(r.topLeft()) * ratio, QSizeF(r.size()) * ratio));
    AddSince(copy, stages_.copyMs);
    if (hasFocus()) ui::DrawFocusMark(painter, *this, rect());  // the keyboard's place, along the edge
    if (cursor_ >= 0 && !CursorRect().isEmpty()) {
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(QPen(Qt::black, 2));
        painter.setBrush(QColor(255, 220, 0));
        painter.drawEllipse(PointPosition(static_cast<std::size_t>(cursor_)), kCursorRing / 2, kCursorRing / 2);
    }
    painter.end();
    emit painted();
}

void ChartView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Invalidate();
}

void ChartView::Render(QPainter& painter, const QRectF& target) const {
    if (target.width() <= 0 || target.height() <= 0) return;
    // Drawn as the window shows it, a wide window would shrink onto the page
    // and its labels with it (to about 5 pt from a full screen). For paper
    // the chart is laid out afresh at the page's proportions and at the
    // width that brings its labels out at kPrintLabelPoints, then scaled
    // onto the page.
    const QPaintDevice* device = painter.device();
    const double dpi = device != nullptr && device->logicalDpiX() > 0 ? device->logicalDpiX() : 96.0;
    const double pageInches = painter.transform().mapRect(target).width() / dpi;
    const double width = std::max(kPrintMinWidth, kLabelPixels * 72.0 * pageInches / kPrintLabelPoints);
    const QSizeF paper(width, width * target.height() / target.width());
    const Layout layout = MakeLayout(paper);
    std::vector<std::size_t> picked;
    if (seriesVisible_)
        PickInto(shown_.timeMin, DrawnTimeMax(), std::max(1, static_cast<int>(std::lround(layout.plot.width()))),
                 picked);
    painter.save();
    painter.translate(target.topLeft());
    painter.scale(target.width() / paper.width(), target.height() / paper.height());
    Draw(painter, layout, picked, true);
    painter.restore();
}

void ChartView::Show(const Ranges& ranges) {
    const bool timeChanged = ranges.timeMin != shown_.timeMin || ranges.timeMax != shown_.timeMax;
    shown_ = ranges;
    Invalidate();
    DescribeForAccessibility();
    // The pointer's cursor stays under the pointer as the range moves.
    if (cursorByPointer_ && pointerInside_ && drag_ != Drag::Zoom && cursor_ >= 0) CursorToPointer(pointer_);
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
    if (r == full_) emit undoZoomed();
    else if (factor < 1) emit zoomed();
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

void ChartView::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    update();
}

void ChartView::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}

void ChartView::DescribeForAccessibility() {
    // The chart's texts are drawn, not held by widgets: the description
    // carries them for a screen reader, with the keys that work here.
    setAccessibleDescription(
        QStringLiteral("%1; время с %2 по %3; расход от %4 до %5. "
                       "Клавиши: «+» и «-» — масштаб по времени, стрелки влево и вправо — от точки к точке "
                       "(значение в строке состояния), они же с Shift или Ctrl — сдвиг, "
                       "Home или Backspace — масштаб 1:1.")
            .arg(title_, MomentText(shown_.timeMin), MomentText(shown_.timeMax), FlowText(shown_.flowMin),
                 FlowText(shown_.flowMax)));
}

void ChartView::mousePressEvent(QMouseEvent* event) {
    // A drag whose release never came (another window took the mouse) is
    // over when the next one starts.
    drag_ = Drag::None;
    band_->hide();
    const QPoint at = event->position().toPoint();
    pointer_ = at;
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
        QWidget::mousePressEvent(event);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    event->accept();
}

void ChartView::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    pointer_ = at;
    pointerInside_ = rect().contains(at);
    switch (drag_) {
        case Drag::Zoom: band_->setGeometry(QRect(dragStart_, at).normalized()); break;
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
            ShowPointerShape(at);
            QWidget::mouseMoveEvent(event);
            return;
    }
    event->accept();
}

void ChartView::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    pointer_ = at;
    pointerInside_ = rect().contains(at);
    if (drag_ == Drag::Zoom && event->button() == Qt::LeftButton) {
        drag_ = Drag::None;
        band_->hide();
        const int dx = at.x() - dragStart_.x();
        const int dy = at.y() - dragStart_.y();
        // The cursor is the point under the pointer from here on, through
        // every step of what the drag started.
        CursorToPointer(at);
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
    QWidget::mouseReleaseEvent(event);
}

void ChartView::leaveEvent(QEvent* event) {
    pointerInside_ = false;
    // The keyboard's cursor stays while the mouse is elsewhere.
    if (drag_ == Drag::None && !hasFocus()) SetCursorPoint(-1);
    QWidget::leaveEvent(event);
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
        case Qt::Key_Equal: ZoomTimeBy(0.5); break;
        case Qt::Key_Minus:
        case Qt::Key_Underscore: ZoomTimeBy(2.0); break;
        case Qt::Key_Left:
        case Qt::Key_Right: {
            const int direction = event->key() == Qt::Key_Left ? -1 : 1;
            // With Shift or Ctrl the arrows move the time range; alone, the
            // reading cursor.
            if (event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier)) PanTimeBy(direction * kPanShare * span);
            else MoveCursorBy(direction);
            break;
        }
        case Qt::Key_Home:
        case Qt::Key_Backspace: UndoZoom(); break;
        default: QWidget::keyPressEvent(event); return;
    }
    event->accept();
}

}  // namespace orvik::views

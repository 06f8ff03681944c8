// Per-column decimation of the chart series.

#include "analysis/Decimation.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace orvik {

namespace {

// The points of one column worth drawing, gathered as its points go by.
struct Column {
    std::size_t first;
    std::size_t low;
    std::size_t high;
    std::size_t last;
};

// Appends the column's points in x order, each once.
void Emit(const Column& column, std::vector<std::size_t>& out) {
    std::size_t picked[4] = {column.first, column.low, column.high, column.last};
    std::sort(std::begin(picked), std::end(picked));
    for (const std::size_t i : picked)
        if (out.empty() || out.back() != i) out.push_back(i);
}

// Where a point falls: its distance from xMin in column widths. A span too
// narrow to divide puts every point into the first column; a point at xMax
// belongs to the last.
struct ColumnMap {
    double xMin;
    double scale;
    int columns;
    double lastColumn;

    ColumnMap(double from, double to, int count)
        : xMin(from),
          scale(static_cast<double>(count) / (to - from)),
          columns(count),
          lastColumn(static_cast<double>(count - 1)) {
        if (!std::isfinite(scale)) scale = 0.0;
    }
    int operator()(double x) const {
        const double at = (x - xMin) * scale;
        return at < lastColumn ? static_cast<int>(at) : columns - 1;
    }
};

// The first index of [lo, hi) whose x does not satisfy `before` (which
// holds for a prefix of the ascending x values), by binary search.
template <typename Before>
std::size_t PartitionPoint(const LinePoints& points, std::size_t lo, std::size_t hi, Before before) {
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (before(points.X(mid))) lo = mid + 1;
        else hi = mid;
    }
    return lo;
}

// The first index of [lo, hi) whose x is not below `x`.
std::size_t LowerBound(const LinePoints& points, std::size_t lo, std::size_t hi, double x) {
    return PartitionPoint(points, lo, hi, [x](double at) { return at < x; });
}

}  // namespace

std::pair<std::size_t, std::size_t> PointsInside(const LinePoints& points, double xMin, double xMax) {
    const std::size_t n = points.Size();
    const std::size_t lo = LowerBound(points, 0, n, xMin);
    std::size_t hi = lo;
    if (xMin <= xMax) hi = PartitionPoint(points, lo, n, [xMax](double at) { return at <= xMax; });
    return {lo, hi};
}

std::size_t NearestPoint(const LinePoints& points, double x) {
    const std::size_t n = points.Size();
    if (n == 0) return 0;
    const std::size_t after = LowerBound(points, 0, n, x);
    if (after == 0) return 0;
    // The first of the points that share the last x.
    if (after == n) return LowerBound(points, 0, n, points.X(n - 1));
    const std::size_t before = LowerBound(points, 0, after, points.X(after - 1));
    const bool earlier = x - points.X(before) <= points.X(after) - x;
    return earlier ? before : after;
}

namespace {

// What both decimations share: the points within [xMin, xMax] with one
// neighbour on each side, all of them when they are few, else what
// `runs(ys, lo, hi, columnOf, out)` picks of the columns.
template <typename Runs>
void Decimate(const LinePoints& points, double xMin, double xMax, int columns, std::vector<std::size_t>& out,
              Runs runs) {
    out.clear();
    const std::size_t n = std::min(points.Size(), points.y.size());
    if (n == 0) return;
    columns = std::max(columns, 1);
    const float* ys = points.y.data();
    const auto [lo, hi] = PointsInside(points, xMin, xMax);

    if (lo > 0) out.push_back(lo - 1);
    if (hi - lo <= 4 * static_cast<std::size_t>(columns)) {
        for (std::size_t i = lo; i < hi; ++i) out.push_back(i);
    } else {
        runs(ys, lo, hi, ColumnMap(xMin, xMax, columns), out);
    }
    if (hi < n) out.push_back(hi);
}

}  // namespace

void DecimateColumns(const LinePoints& points, double xMin, double xMax, int columns, std::vector<std::size_t>& out) {
    Decimate(points, xMin, xMax, columns, out,
             [&points](const float* ys, std::size_t lo, std::size_t hi, const ColumnMap& columnOf,
                       std::vector<std::size_t>& picked) {
                 Column column{lo, lo, lo, lo};
                 int current = columnOf(points.X(lo));
                 for (std::size_t i = lo + 1; i < hi; ++i) {
                     const int c = columnOf(points.X(i));
                     if (c != current) {
                         Emit(column, picked);
                         column = Column{i, i, i, i};
                         current = c;
                         continue;
                     }
                     if (ys[i] < ys[column.low]) column.low = i;
                     if (ys[i] > ys[column.high]) column.high = i;
                     column.last = i;
                 }
                 Emit(column, picked);
             });
}

void DecimateColumns(const LinePoints& points, const RangeExtremes& extremes, double xMin, double xMax, int columns,
                     std::vector<std::size_t>& out) {
    Decimate(points, xMin, xMax, columns, out,
             [&points, &extremes](const float* ys, std::size_t lo, std::size_t hi, const ColumnMap& columnOf,
                                  std::vector<std::size_t>& picked) {
                 // The column of a point never falls as x grows, so each
                 // column's points are one run, ending where the next
                 // column's begin.
                 for (std::size_t first = lo; first < hi;) {
                     const int c = columnOf(points.X(first));
                     const std::size_t end =
                         PartitionPoint(points, first + 1, hi, [&](double x) { return columnOf(x) == c; });
                     const RangeExtremes::Extremes e = extremes.Of(ys, first, end);
                     Emit(Column{first, e.low, e.high, end - 1}, picked);
                     first = end;
                 }
             });
}

}  // namespace orvik

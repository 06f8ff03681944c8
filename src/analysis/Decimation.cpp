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
        : xMin(from), scale(static_cast<double>(count) / (to - from)), columns(count),
          lastColumn(static_cast<double>(count - 1)) {
        if (!std::isfinite(scale)) scale = 0.0;
    }
    int operator()(double x) const {
        const double at = (x - xMin) * scale;
        return at < lastColumn ? static_cast<int>(at) : columns - 1;
    }
};

// The points inside [xMin, xMax]: [lo, hi) of xs[0, n).
std::pair<std::size_t, std::size_t> Inside(const double* xs, std::size_t n, double xMin, double xMax) {
    const std::size_t lo = static_cast<std::size_t>(std::lower_bound(xs, xs + n, xMin) - xs);
    std::size_t hi = lo;
    if (xMin <= xMax) hi = static_cast<std::size_t>(std::upper_bound(xs + lo, xs + n, xMax) - xs);
    return {lo, hi};
}

}  // namespace

std::size_t NearestPoint(const LinePoints& points, double x) {
    const std::vector<double>& xs = points.x;
    if (xs.empty()) return 0;
    const auto after = std::lower_bound(xs.begin(), xs.end(), x);
    if (after == xs.begin()) return 0;
    if (after == xs.end()) {
        // The first of the points that share the last x.
        return static_cast<std::size_t>(std::lower_bound(xs.begin(), xs.end(), xs.back()) - xs.begin());
    }
    const auto before = std::lower_bound(xs.begin(), after, *(after - 1));
    const bool earlier = x - *before <= *after - x;
    return static_cast<std::size_t>((earlier ? before : after) - xs.begin());
}

namespace {

// What both decimations share: the points within [xMin, xMax] with one
// neighbour on each side, all of them when they are few, else what
// `runs(xs, ys, lo, hi, columnOf, out)` picks of the columns.
template <typename Runs>
void Decimate(const LinePoints& points, double xMin, double xMax, int columns, std::vector<std::size_t>& out,
              Runs runs) {
    out.clear();
    const std::size_t n = std::min(points.x.size(), points.y.size());
    if (n == 0) return;
    columns = std::max(columns, 1);
    const double* xs = points.x.data();
    const float* ys = points.y.data();
    const auto [lo, hi] = Inside(xs, n, xMin, xMax);

    if (lo > 0) out.push_back(lo - 1);
    if (hi - lo <= 4 * static_cast<std::size_t>(columns)) {
        for (std::size_t i = lo; i < hi; ++i) out.push_back(i);
    } else {
        runs(xs, ys, lo, hi, ColumnMap(xMin, xMax, columns), out);
    }
    if (hi < n) out.push_back(hi);
}

}  // namespace

void DecimateColumns(const LinePoints& points, double xMin, double xMax, int columns, std::vector<std::size_t>& out) {
    Decimate(points, xMin, xMax, columns, out,
             [](const double* xs, const float* ys, std::size_t lo, std::size_t hi, const ColumnMap& columnOf,
                std::vector<std::size_t>& picked) {
                 Column column{lo, lo, lo, lo};
                 int current = columnOf(xs[lo]);
                 for (std::size_t i = lo + 1; i < hi; ++i) {
                     const int c = columnOf(xs[i]);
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
             [&extremes](const double* xs, const float* ys, std::size_t lo, std::size_t hi,
                         const ColumnMap& columnOf, std::vector<std::size_t>& picked) {
                 // The column of a point never falls as x grows, so each
                 // column's points are one run, ending where the next
                 // column's begin.
                 for (std::size_t first = lo; first < hi;) {
                     const int c = columnOf(xs[first]);
                     const std::size_t end = static_cast<std::size_t>(
                         std::partition_point(xs + first + 1, xs + hi, [&](double x) { return columnOf(x) == c; }) -
                         xs);
                     const RangeExtremes::Extremes e = extremes.Of(ys, first, end);
                     Emit(Column{first, e.low, e.high, end - 1}, picked);
                     first = end;
                 }
             });
}

}  // namespace orvik

// Per-column decimation of the chart series.

#include "analysis/Decimation.h"

#include <algorithm>
#include <cmath>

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

void DecimateColumns(const LinePoints& points, double xMin, double xMax, int columns, std::vector<std::size_t>& out) {
    out.clear();
    const std::size_t n = std::min(points.x.size(), points.y.size());
    if (n == 0) return;
    columns = std::max(columns, 1);
    const double* xs = points.x.data();
    const float* ys = points.y.data();

    // The points inside the range: [lo, hi).
    const std::size_t lo = static_cast<std::size_t>(std::lower_bound(xs, xs + n, xMin) - xs);
    std::size_t hi = lo;
    if (xMin <= xMax) hi = static_cast<std::size_t>(std::upper_bound(xs + lo, xs + n, xMax) - xs);

    if (lo > 0) out.push_back(lo - 1);
    if (hi - lo <= 4 * static_cast<std::size_t>(columns)) {
        for (std::size_t i = lo; i < hi; ++i) out.push_back(i);
    } else {
        // Column of a point: its distance from xMin in column widths. A span
        // too narrow to divide puts every point into the first column.
        double scale = static_cast<double>(columns) / (xMax - xMin);
        if (!std::isfinite(scale)) scale = 0.0;
        const double lastColumn = static_cast<double>(columns - 1);
        const auto columnOf = [&](double x) {
            const double at = (x - xMin) * scale;
            return at < lastColumn ? static_cast<int>(at) : columns - 1;
        };

        Column column{lo, lo, lo, lo};
        int current = columnOf(xs[lo]);
        for (std::size_t i = lo + 1; i < hi; ++i) {
            const int c = columnOf(xs[i]);
            if (c != current) {
                Emit(column, out);
                column = Column{i, i, i, i};
                current = c;
                continue;
            }
            if (ys[i] < ys[column.low]) column.low = i;
            if (ys[i] > ys[column.high]) column.high = i;
            column.last = i;
        }
        Emit(column, out);
    }
    if (hi < n) out.push_back(hi);
}

}  // namespace orvik

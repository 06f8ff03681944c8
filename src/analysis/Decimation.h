#pragma once
// Per-column decimation of a chart line. A plot W pixels wide cannot show
// more than a few points in each pixel column, so a line of a million points
// is drawn from at most four points per column: the first, the lowest, the
// highest and the last point that fall into it. The line drawn through them
// covers exactly the pixels the whole line covers (every spike stays), and
// the work of drawing no longer grows with the recording. All points are
// kept, so a narrower range picks again and, zoomed far enough in, returns
// every point.

#include <cstddef>
#include <vector>

#include "analysis/PageAdvice.h"
#include "analysis/RangeExtremes.h"

namespace orvik {

// The points of one line: x ascending (several points may share an x), y in
// the same order.
struct LinePoints {
    std::vector<double> x;
    std::vector<float> y;

    std::size_t Size() const { return x.size(); }
    bool Empty() const { return x.empty(); }
    void Clear() {
        x.clear();
        y.clear();
    }
    void Reserve(std::size_t n) {
        ReserveLarge(x, n);
        ReserveLarge(y, n);
    }
    void Append(double px, float py) {
        x.push_back(px);
        y.push_back(py);
    }
};

// The points to draw of `points` on a plot `columns` pixels wide that shows
// x from `xMin` to `xMax` (both ends belong to the range): the indices of
// the chosen points, ascending, written into `out` (emptied first).
//
// - A range that holds at most four points per column keeps every point in
//   it.
// - Otherwise, per column, the first, the lowest, the highest and the last
//   point of the column, each once and in x order. The columns divide the
//   range evenly; a point at xMax belongs to the last column.
// - The nearest point before the range and the nearest point after it are
//   kept too, so that the line runs on to both edges of the plot.
//
// `columns` below 1 counts as 1; a range with xMax < xMin is empty (only
// the neighbours remain, at most one on each side).
void DecimateColumns(const LinePoints& points, double xMin, double xMax, int columns, std::vector<std::size_t>& out);

// The same points, found with `extremes` built over points.y (the y values
// finite): each column's first and last point by binary search, its lowest
// and highest from the pyramid. So the cost grows with the columns, not with
// the points in the range, and full scale costs at 4M points what it costs
// at 1M. The overload above reads every point of the range; it stays as the
// plain statement of the rule, and the tests hold the two to the same
// result.
void DecimateColumns(const LinePoints& points, const RangeExtremes& extremes, double xMin, double xMax, int columns,
                     std::vector<std::size_t>& out);

// The index of the point whose x lies nearest to `x`, found by binary search
// among all points; of two equally near, the earlier; of several points at
// the same x, the first. 0 when there are no points.
std::size_t NearestPoint(const LinePoints& points, double x);

// The largest number of points DecimateColumns keeps for `columns` columns:
// four per column and the two neighbours.
constexpr std::size_t MaxDecimatedPoints(int columns) {
    return 4 * static_cast<std::size_t>(columns < 1 ? 1 : columns) + 2;
}

}  // namespace orvik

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
#include <utility>
#include <vector>

#include "analysis/PageAdvice.h"
#include "analysis/RangeExtremes.h"

namespace orvik {

// The points of one line: x ascending (several points may share an x), y in
// the same order. The x values are either stored one per point (x), or,
// for points evenly spaced in time as a recording's are, not stored at all:
// point i is then at xStart + i × xStep, computed where it is asked. A
// million points then take 4 bytes each instead of 12, which is most of
// what storing a recording's points costs.
struct LinePoints {
    std::vector<double> x;     // empty when evenly spaced
    FillLaterVector<float> y;  // resize leaves new values unset: each is written before it is read

    // Makes the points evenly spaced from `start` by `step` (step ≥ 0) and
    // forgets any stored x; y stays.
    void SetEvenlySpaced(double start, double step) {
        x = {};
        even_ = true;
        xStart_ = start;
        xStep_ = step;
    }
    bool EvenlySpaced() const { return even_; }

    double X(std::size_t i) const { return even_ ? xStart_ + static_cast<double>(i) * xStep_ : x[i]; }
    std::size_t Size() const { return even_ ? y.size() : x.size(); }
    bool Empty() const { return Size() == 0; }
    void Clear() {
        x.clear();
        y.clear();
    }
    void Reserve(std::size_t n) {
        if (!even_) ReserveLarge(x, n);
        ReserveLarge(y, n);
    }
    // Evenly spaced points keep no x: px is then their own x by the spacing.
    void Append(double px, float py) {
        if (!even_) x.push_back(px);
        y.push_back(py);
    }

private:
    bool even_ = false;
    double xStart_ = 0;
    double xStep_ = 0;
};

// The points whose x lies from `xMin` to `xMax`, both ends included:
// [first, end) of the points (empty, at the first x ≥ xMin, when xMax <
// xMin). By binary search.
std::pair<std::size_t, std::size_t> PointsInside(const LinePoints& points, double xMin, double xMax);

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

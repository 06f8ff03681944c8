// Tests of the chart decimation.
#include "analysis/Decimation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <numeric>
#include <random>
#include <utility>
#include <vector>

namespace orvik {
namespace {

using Indices = std::vector<std::size_t>;

LinePoints Line(const std::vector<double>& x, const std::vector<float>& y) {
    LinePoints points;
    points.x = x;
    points.y.assign(y.begin(), y.end());
    return points;
}

// Points at x = 0, 1, 2, ... with the given y values.
LinePoints Evenly(const std::vector<float>& y) {
    std::vector<double> x(y.size());
    std::iota(x.begin(), x.end(), 0.0);
    return Line(x, y);
}

// The column scan's choice; the pyramid must choose the same.
Indices Decimate(const LinePoints& points, double xMin, double xMax, int columns) {
    Indices out{999999};  // DecimateColumns empties it first
    DecimateColumns(points, xMin, xMax, columns, out);
    RangeExtremes extremes;
    extremes.Build(points.y.data(), points.Size());
    Indices fromPyramid{999999};
    DecimateColumns(points, extremes, xMin, xMax, columns, fromPyramid);
    EXPECT_EQ(fromPyramid, out) << "the pyramid chose other points";
    return out;
}

Indices Range(std::size_t from, std::size_t to) {
    Indices all(to - from);
    std::iota(all.begin(), all.end(), from);
    return all;
}

// ---------------------------------------------------------------------------
// Which points a column keeps

TEST(DecimateColumns, KeepsFirstLowestHighestAndLastOfEachColumnInOrder) {
    // Two columns over [0, 20]: x 0..9 fall into the first, 10..19 into the
    // second. The lowest of the first column comes after its highest; the
    // second column has its lowest at its start and its highest at its end.
    const LinePoints points = Evenly({5, 6, 9, 4, 1, 3, 2, 7, 8, 6,  //
                                      0, 3, 4, 2, 5, 6, 3, 2, 4, 10});
    EXPECT_EQ(Decimate(points, 0, 20, 2), (Indices{0, 2, 4, 9, 10, 19}));
}

TEST(DecimateColumns, ColumnWhoseExtremesLieInsideKeepsFourPoints) {
    const LinePoints points = Evenly({5, 6, 9, 4, 1, 3, 2, 7, 8, 6});
    EXPECT_EQ(Decimate(points, 0, 9, 1), (Indices{0, 2, 4, 9}));
}

TEST(DecimateColumns, ConstantColumnKeepsItsEnds) {
    const LinePoints points = Evenly(std::vector<float>(50, 3.0f));
    EXPECT_EQ(Decimate(points, 0, 49, 2), (Indices{0, 24, 25, 49}));
}

TEST(DecimateColumns, PointAtTheRangeEndBelongsToTheLastColumn) {
    // 3 columns over [0, 30]: the point at x = 30 is inside the range and
    // must not open a fourth column.
    const LinePoints points = Evenly(std::vector<float>(31, 1.0f));
    const Indices kept = Decimate(points, 0, 30, 3);
    EXPECT_EQ(kept, (Indices{0, 9, 10, 19, 20, 30}));
}

TEST(DecimateColumns, PointsSharingOneMomentFormOneColumn) {
    // A zero sampling period puts every point at the same x.
    const LinePoints points = Line(std::vector<double>(40, 5.0), [] {
        std::vector<float> y(40, 0.0f);
        y[7] = -3;
        y[30] = 8;
        return y;
    }());
    EXPECT_EQ(Decimate(points, 5, 5, 3), (Indices{0, 7, 30, 39}));
}

// ---------------------------------------------------------------------------
// The decimated line draws what the whole line draws

struct RandomCase {
    const char* what;
    std::size_t points;
    double step;        // how far x moves on to the next point
    double stayChance;  // the chance that the next point keeps the same x
    int columns;
    double xMin;
    double xMax;  // xMax - xMin is `columns` times a power of two
};

// For every column of the plot: the kept points of the column are the
// first and the last of its points, and the lowest and highest y among
// them are the lowest and highest of all its points.
void ExpectSameColumns(const RandomCase& c, const LinePoints& points, const Indices& kept) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(std::is_sorted(kept.begin(), kept.end()));
    ASSERT_TRUE(std::adjacent_find(kept.begin(), kept.end()) == kept.end()) << "a point kept twice";
    ASSERT_LE(kept.size(), MaxDecimatedPoints(c.columns));
    // x values are whole numbers and the column width a power of two, so
    // this division finds exactly the column the decimation uses.
    const double width = (c.xMax - c.xMin) / c.columns;
    const auto columnOf = [&](double x) { return std::min(c.columns - 1, static_cast<int>((x - c.xMin) / width)); };
    struct Seen {
        std::size_t first = SIZE_MAX, last = 0;
        float low = 0, high = 0;
        bool any = false;
    };
    std::vector<Seen> all(static_cast<std::size_t>(c.columns)), picked(static_cast<std::size_t>(c.columns));
    const auto note = [&](std::vector<Seen>& into, std::size_t i) {
        Seen& s = into[static_cast<std::size_t>(columnOf(points.x[i]))];
        s.first = std::min(s.first, i);
        s.last = std::max(s.last, i);
        s.low = s.any ? std::min(s.low, points.y[i]) : points.y[i];
        s.high = s.any ? std::max(s.high, points.y[i]) : points.y[i];
        s.any = true;
    };
    for (std::size_t i = 0; i < points.Size(); ++i)
        if (points.x[i] >= c.xMin && points.x[i] <= c.xMax) note(all, i);
    for (const std::size_t i : kept)
        if (points.x[i] >= c.xMin && points.x[i] <= c.xMax) note(picked, i);
    for (int col = 0; col < c.columns; ++col) {
        const Seen& a = all[static_cast<std::size_t>(col)];
        const Seen& p = picked[static_cast<std::size_t>(col)];
        ASSERT_EQ(a.any, p.any) << "column " << col;
        if (!a.any) continue;
        EXPECT_EQ(p.first, a.first) << "column " << col;
        EXPECT_EQ(p.last, a.last) << "column " << col;
        EXPECT_EQ(p.low, a.low) << "column " << col;
        EXPECT_EQ(p.high, a.high) << "column " << col;
    }
}

TEST(DecimateColumns, EveryColumnKeepsItsEndsAndExtremes) {
    const RandomCase cases[] = {
        {"dense, the line runs past the range", 100000, 1, 0.3, 1024, 0, 1024 * 64},
        {"dense, a middle part of the line", 100000, 1, 0.5, 512, 10000, 10000 + 512 * 32},
        {"bursts with empty columns between them", 20000, 200, 15.0 / 16, 2048, 0, 2048 * 64},
        {"four points per column and one more", 4 * 300 + 1, 8, 0, 300, 0, 300 * 32},
    };
    unsigned seed = 1;
    for (const RandomCase& c : cases) {
        std::mt19937 random(seed++);
        std::uniform_real_distribution<float> value(-100, 100);
        std::bernoulli_distribution stay(c.stayChance);
        LinePoints points;
        double x = 0;
        for (std::size_t i = 0; i < c.points; ++i) {
            points.Append(x, value(random));
            if (!stay(random)) x += c.step;
        }
        ExpectSameColumns(c, points, Decimate(points, c.xMin, c.xMax, c.columns));
    }
}

TEST(DecimateColumns, SingleSpikeAmongAMillionPointsShows) {
    constexpr std::size_t kPoints = 1000000;
    LinePoints points;
    points.Reserve(kPoints);
    for (std::size_t i = 0; i < kPoints; ++i) points.Append(1.7e12 + 60000.0 * static_cast<double>(i), 10.0f);
    for (const std::size_t spike : {std::size_t{0}, std::size_t{123457}, std::size_t{654321}, kPoints - 1}) {
        for (const float height : {1000.0f, -1000.0f}) {
            SCOPED_TRACE(testing::Message() << "spike " << height << " at " << spike);
            points.y[spike] = height;
            const Indices kept = Decimate(points, points.x.front(), points.x.back(), 1200);
            EXPECT_LE(kept.size(), MaxDecimatedPoints(1200));
            EXPECT_TRUE(std::binary_search(kept.begin(), kept.end(), spike));
            points.y[spike] = 10.0f;
        }
    }
}

// ---------------------------------------------------------------------------
// Few points, no points, and points outside the range

TEST(DecimateColumns, RangeWithFewPointsKeepsEveryPoint) {
    const LinePoints points = Evenly(std::vector<float>(100, 1.0f));
    EXPECT_EQ(Decimate(points, 0, 99, 1200), Range(0, 100));
    // Exactly four per column is still every point; one more is decimated.
    EXPECT_EQ(Decimate(points, 0, 99, 25), Range(0, 100));
    EXPECT_LT(Decimate(Evenly(std::vector<float>(101, 1.0f)), 0, 100, 25).size(), 101u);
}

TEST(DecimateColumns, ZoomedFarInKeepsEveryPointOfTheRange) {
    std::vector<float> y(1000000);
    for (std::size_t i = 0; i < y.size(); ++i) y[i] = static_cast<float>(i % 7);
    const LinePoints points = Evenly(y);
    // 2000 points on 1200 columns: every one, and a neighbour each side.
    EXPECT_EQ(Decimate(points, 500000, 501999, 1200), Range(499999, 502001));
}

TEST(NearestPoint, FindsThePointNearestInTime) {
    LinePoints p;
    for (const double x : {10.0, 20.0, 20.0, 20.0, 40.0, 50.0}) p.Append(x, static_cast<float>(x));
    const struct {
        double x;
        std::size_t expected;
    } cases[] = {
        {-1e9, 0}, {10, 0}, {14.9, 0}, {15, 0},  // halfway: the earlier
        {15.1, 1}, {20, 1}, {29.9, 1}, {30, 1},  // the first of the points at 20
        {30.1, 4}, {40, 4}, {45, 4},   {45.5, 5}, {50, 5}, {1e9, 5},
    };
    for (const auto& c : cases) EXPECT_EQ(NearestPoint(p, c.x), c.expected) << c.x;
    EXPECT_EQ(NearestPoint(LinePoints{}, 3), 0u);
    LinePoints sameX;
    for (int i = 0; i < 3; ++i) sameX.Append(7, static_cast<float>(i));
    EXPECT_EQ(NearestPoint(sameX, 100), 0u);
    EXPECT_EQ(NearestPoint(sameX, -100), 0u);
}

TEST(NearestPoint, AmongAMillionPoints) {
    LinePoints p;
    p.Reserve(1000000);
    for (int i = 0; i < 1000000; ++i) p.Append(1000.0 * i, 0.0f);
    for (const int i : {0, 1, 4999, 500000, 999998, 999999}) {
        EXPECT_EQ(NearestPoint(p, 1000.0 * i + 499), static_cast<std::size_t>(i));
        EXPECT_EQ(NearestPoint(p, 1000.0 * i - 499), static_cast<std::size_t>(i));
    }
}

TEST(DecimateColumns, NothingToDrawWithoutPoints) {
    EXPECT_EQ(Decimate(LinePoints{}, 0, 100, 1200), Indices{});
    EXPECT_EQ(Decimate(LinePoints{}, 5, 5, 0), Indices{});
}

TEST(DecimateColumns, RangeWithoutPointsKeepsOnlyTheNeighbours) {
    const LinePoints points = Evenly({1, 2, 3, 4, 5, 6});
    struct Case {
        const char* what;
        double xMin, xMax;
        Indices kept;
    } cases[] = {
        {"between two points", 2.2, 2.8, {2, 3}},
        {"before the first point", -10, -1, {0}},
        {"after the last point", 7, 9, {5}},
        {"reversed range: empty, neighbours of where it would start", 4, 1, {3, 4}},
    };
    for (const Case& c : cases) EXPECT_EQ(Decimate(points, c.xMin, c.xMax, 1200), c.kept) << c.what;
}

TEST(DecimateColumns, KeepsOneNeighbourOnEachSideOfTheRange) {
    // A few points in view: all of them and one more on each side.
    const LinePoints few = Evenly(std::vector<float>(100, 0.0f));
    EXPECT_EQ(Decimate(few, 10, 20, 1200), Range(9, 22));
    EXPECT_EQ(Decimate(few, 10.5, 19.5, 1200), Range(10, 21));
    // At the ends of the line there is no neighbour to keep.
    EXPECT_EQ(Decimate(few, 0, 99, 1200), Range(0, 100));

    // Many points in view: the neighbours frame the decimated ones.
    std::vector<float> y(100000);
    for (std::size_t i = 0; i < y.size(); ++i) y[i] = static_cast<float>((i * 7919) % 101);
    const LinePoints many = Evenly(y);
    const Indices kept = Decimate(many, 20000, 70000, 100);
    ASSERT_GE(kept.size(), 3u);
    EXPECT_EQ(kept.front(), 19999u);
    EXPECT_EQ(kept[1], 20000u);
    EXPECT_EQ(kept[kept.size() - 2], 70000u);
    EXPECT_EQ(kept.back(), 70001u);
    EXPECT_LE(kept.size(), MaxDecimatedPoints(100));
}

TEST(DecimateColumns, ColumnsBelowOneCountAsOne) {
    const LinePoints points = Evenly({3, 1, 4, 1, 5, 9, 2, 6});
    EXPECT_EQ(Decimate(points, 0, 7, 0), (Indices{0, 1, 5, 7}));
    EXPECT_EQ(Decimate(points, 0, 7, -5), (Indices{0, 1, 5, 7}));
}

// ---------------------------------------------------------------------------
// The pyramid picks what the column scan picks

// A random line: x moves on by 0 (points sharing a moment), by the step, or
// jumps far (empty columns); y from few levels, so that equal extremes meet
// in one column, or spread wide.
LinePoints RandomLine(std::mt19937& random, std::size_t n) {
    std::uniform_int_distribution<int> move(0, 99);
    std::uniform_int_distribution<int> level(-5, 5);
    std::uniform_real_distribution<float> wide(-1e6f, 1e6f);
    const bool fewLevels = random() % 2 == 0;
    const double step = std::vector<double>{1.0, 1000.0, 0.37}[random() % 3];
    LinePoints points;
    points.Reserve(n);
    double x = 1.7e12 * static_cast<double>(random() % 2);
    for (std::size_t i = 0; i < n; ++i) {
        points.Append(x, fewLevels ? static_cast<float>(level(random)) : wide(random));
        const int m = move(random);
        if (m >= 10) x += step;
        if (m == 99) x += step * 5000;
    }
    return points;
}

TEST(DecimateColumnsWithPyramid, PicksWhatTheColumnScanPicksOnRandomLinesAndRanges) {
    std::mt19937 random(30);
    std::uniform_int_distribution<int> columnCount(1, 1600);
    for (const std::size_t n : {1, 2, 5, 33, 200, 4097, 20000, 150000, 1000000}) {
        const LinePoints points = RandomLine(random, n);
        RangeExtremes extremes;
        extremes.Build(points.y.data(), points.Size());
        const double first = points.x.front();
        const double last = points.x.back();
        const double span = std::max(last - first, 1.0);
        std::uniform_real_distribution<double> around(first - span / 10, last + span / 10);
        std::uniform_int_distribution<std::size_t> point(0, n - 1);
        struct Range {
            double xMin, xMax;
        };
        // The ends: the whole line, exactly from and to points, beyond both
        // ends, a single moment, and a reversed range.
        std::vector<Range> ranges{{first, last},
                                  {first - span, last + span},
                                  {points.x[point(random)], last},
                                  {first, points.x[point(random)]},
                                  {points.x[n / 2], points.x[n / 2]},
                                  {last + 1, last + span},
                                  {first - span, first - 1},
                                  {last, first}};
        for (int i = 0; i < 60; ++i) {
            double a = around(random);
            double b = i % 3 == 0 ? points.x[point(random)] : around(random);
            if (a > b && i % 10 != 0) std::swap(a, b);
            ranges.push_back({a, b});
        }
        for (const Range& r : ranges) {
            for (const int columns : {columnCount(random), 1, 1200}) {
                SCOPED_TRACE(testing::Message()
                             << n << " points, " << columns << " columns, " << r.xMin << ".." << r.xMax);
                Indices scan, pyramid;
                DecimateColumns(points, r.xMin, r.xMax, columns, scan);
                DecimateColumns(points, extremes, r.xMin, r.xMax, columns, pyramid);
                ASSERT_EQ(pyramid, scan);
            }
        }
    }
}

TEST(DecimateColumnsWithPyramid, FullScaleOfFourMillionPointsKeepsTheSpikes) {
    constexpr std::size_t kPoints = 4000000;
    LinePoints points;
    points.Reserve(kPoints);
    for (std::size_t i = 0; i < kPoints; ++i)
        points.Append(1.7e12 + 1000.0 * static_cast<double>(i), static_cast<float>(i % 17));
    points.y[1234567] = 500.0f;
    points.y[3999999] = -500.0f;
    RangeExtremes extremes;
    extremes.Build(points.y.data(), points.Size());
    Indices scan, pyramid;
    DecimateColumns(points, points.x.front(), points.x.back(), 1200, scan);
    DecimateColumns(points, extremes, points.x.front(), points.x.back(), 1200, pyramid);
    EXPECT_EQ(pyramid, scan);
    EXPECT_TRUE(std::binary_search(pyramid.begin(), pyramid.end(), std::size_t{1234567}));
    EXPECT_TRUE(std::binary_search(pyramid.begin(), pyramid.end(), std::size_t{3999999}));
    EXPECT_LE(pyramid.size(), MaxDecimatedPoints(1200));
}

// A recording's points keep no x values: they are evenly spaced, each x
// computed from its index. Such a line must be found, decimated and searched
// exactly like the same line with every x stored, at its ends too.
TEST(EvenlySpacedPoints, ChooseWhatTheSameStoredPointsChoose) {
    std::mt19937 random(31);
    const struct {
        std::size_t n;
        double start, step;
    } lines[] = {{1, 1.7e12, 1000.0},
                 {7, 0, 1.0},
                 {5000, 1.7e12, 600000.0},
                 {300001, -8.64e10, 1000.0},
                 {1000000, 1702548000000.0, 1000.0},
                 {40, 5.0, 0.0}};
    for (const auto& line : lines) {
        LinePoints even;
        even.SetEvenlySpaced(line.start, line.step);
        LinePoints stored;
        std::uniform_real_distribution<float> value(-50, 50);
        for (std::size_t i = 0; i < line.n; ++i) {
            const float y = value(random);
            even.y.push_back(y);
            stored.Append(line.start + static_cast<double>(i) * line.step, y);
        }
        ASSERT_TRUE(even.x.empty());
        ASSERT_EQ(even.Size(), stored.Size());
        for (const std::size_t i : {std::size_t{0}, line.n / 2, line.n - 1}) ASSERT_EQ(even.X(i), stored.x[i]);
        RangeExtremes extremes;
        extremes.Build(even.y.data(), even.Size());
        const double first = stored.x.front();
        const double last = stored.x.back();
        const double span = std::max(last - first, 1.0);
        std::uniform_real_distribution<double> around(first - span / 10, last + span / 10);
        std::uniform_int_distribution<std::size_t> point(0, line.n - 1);
        std::vector<std::pair<double, double>> ranges{
            {first, last}, {first - span, last + span}, {stored.x[point(random)], last}, {last, first}};
        for (int i = 0; i < 30; ++i) {
            const double a = i % 2 == 0 ? stored.x[point(random)] : around(random);
            ranges.emplace_back(std::min(a, last), std::max(a, around(random)));
        }
        for (const auto& [xMin, xMax] : ranges) {
            SCOPED_TRACE(testing::Message() << line.n << " points from " << line.start << " by " << line.step << ", "
                                            << xMin << ".." << xMax);
            EXPECT_EQ(PointsInside(even, xMin, xMax), PointsInside(stored, xMin, xMax));
            EXPECT_EQ(NearestPoint(even, xMin), NearestPoint(stored, xMin));
            EXPECT_EQ(NearestPoint(even, xMax), NearestPoint(stored, xMax));
            Indices fromEven, fromStored;
            DecimateColumns(even, extremes, xMin, xMax, 1200, fromEven);
            DecimateColumns(stored, xMin, xMax, 1200, fromStored);
            ASSERT_EQ(fromEven, fromStored);
            DecimateColumns(even, xMin, xMax, 97, fromEven);
            DecimateColumns(stored, extremes, xMin, xMax, 97, fromStored);
            ASSERT_EQ(fromEven, fromStored);
        }
    }
}

TEST(DecimateColumnsWithPyramid, APyramidOfOtherPointsFallsBackToTheScan) {
    // Built over fewer points than the line has: never read past its end.
    const LinePoints points = Evenly(std::vector<float>(5000, 2.0f));
    RangeExtremes extremes;
    extremes.Build(points.y.data(), 64);
    Indices scan, pyramid;
    DecimateColumns(points, 0, 4999, 100, scan);
    DecimateColumns(points, extremes, 0, 4999, 100, pyramid);
    EXPECT_EQ(pyramid, scan);
}

}  // namespace
}  // namespace orvik

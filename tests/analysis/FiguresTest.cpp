// The figures of a recording: every range query and every table is checked
// against a plain loop over the same records.

#include "analysis/Figures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "support/ExactDoubleSum.h"
#include "support/Headings.h"

namespace orvik {
namespace {

struct Rec {
    RecordKind kind;
    float value;
};

// What a plain loop says of records [begin, end).
RangeFigures Loop(const std::vector<Rec>& recs, std::uint64_t begin, std::uint64_t end, std::uint16_t period,
                  double timeBase) {
    RangeFigures f;
    f.begin = begin;
    f.end = end;
    for (std::uint64_t i = begin; i < end; ++i) {
        const Rec& r = recs[i];
        switch (r.kind) {
            case RecordKind::Above: ++f.above; break;
            case RecordKind::Below: ++f.below; break;
            case RecordKind::Invalid: ++f.invalid; break;
            case RecordKind::Valid:
                if (f.valid == 0 || r.value < f.min) f.min = r.value, f.minIndex = i;
                if (f.valid == 0 || r.value > f.max) f.max = r.value, f.maxIndex = i;
                ++f.valid;
                f.sum += r.value;
                break;
        }
    }
    f.volume = f.sum * period / timeBase;
    return f;
}

void ExpectSame(const RangeFigures& got, const RangeFigures& want) {
    EXPECT_EQ(got.begin, want.begin);
    EXPECT_EQ(got.end, want.end);
    EXPECT_EQ(got.valid, want.valid);
    EXPECT_EQ(got.above, want.above);
    EXPECT_EQ(got.below, want.below);
    EXPECT_EQ(got.invalid, want.invalid);
    const double tolerance = 1e-9 * (1.0 + std::abs(want.sum));
    EXPECT_NEAR(got.sum, want.sum, tolerance);
    EXPECT_NEAR(got.volume, want.volume, 1e-9 * (1.0 + std::abs(want.volume)));
    if (want.valid > 0) {
        EXPECT_EQ(got.min, want.min);
        EXPECT_EQ(got.max, want.max);
        EXPECT_EQ(got.minIndex, want.minIndex);
        EXPECT_EQ(got.maxIndex, want.maxIndex);
        EXPECT_NEAR(got.Mean(), want.sum / static_cast<double>(want.valid), tolerance);
    }
}

// Random records with every kind among them. Values come from few levels,
// so that equal minima and maxima occur at several places (the first one
// must win), and a run of markers or of invalid values fills whole blocks.
std::vector<Rec> RandomRecords(std::mt19937& rng, std::size_t n) {
    std::uniform_int_distribution<int> kind(0, 19);
    std::uniform_int_distribution<int> level(-40, 200);
    std::uniform_int_distribution<int> run(0, 300);
    std::vector<Rec> recs;
    recs.reserve(n);
    while (recs.size() < n) {
        if (run(rng) == 0) {
            // A run of non-valid records longer than a block.
            const RecordKind k = kind(rng) % 2 ? RecordKind::Above : RecordKind::Invalid;
            for (int i = 0; i < 150 && recs.size() < n; ++i) recs.push_back({k, 0});
            continue;
        }
        const int k = kind(rng);
        if (k == 0) recs.push_back({RecordKind::Above, 0});
        else if (k == 1) recs.push_back({RecordKind::Below, 0});
        else if (k == 2) recs.push_back({RecordKind::Invalid, 0});
        else recs.push_back({RecordKind::Valid, static_cast<float>(level(rng)) / 4.0f});
    }
    return recs;
}

// Every row of a table, in order.
std::vector<FigureRow> AllRows(const RecordFigures& figures, const RecordTimes& times, FigureGrouping grouping) {
    const FigureTable table(figures, times, grouping);
    std::vector<FigureRow> rows;
    for (std::uint64_t r = 0; r < table.Count(); ++r) rows.push_back(table.Row(r));
    return rows;
}

RecordFigures Build(const std::vector<Rec>& recs, std::uint16_t period, const VolumeUnit& unit) {
    RecordFigures f;
    f.Start(period, unit, recs.size());
    for (const Rec& r : recs) f.Append(r.kind, r.value);
    f.Finish();
    return f;
}

TEST(Figures, EveryRangeAgreesWithAPlainLoop) {
    std::mt19937 rng(27);
    for (const std::size_t n : {std::size_t{1}, std::size_t{63}, std::size_t{64}, std::size_t{65}, std::size_t{200},
                                std::size_t{4099}, std::size_t{20000}}) {
        SCOPED_TRACE(n);
        const std::vector<Rec> recs = RandomRecords(rng, n);
        const VolumeUnit unit{3600.0, "m3"};
        const RecordFigures figures = Build(recs, 60, unit);
        ASSERT_EQ(figures.Count(), n);
        std::uniform_int_distribution<std::size_t> at(0, n);
        std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges{{0, n}, {0, 1}, {n - 1, n}};
        // Ranges that start and end on and around block edges.
        for (std::uint64_t a : {0, 1, 63, 64, 65, 127, 128, 129, 191})
            for (std::uint64_t b : {1, 2, 64, 65, 128, 129, 192, 193, 1000, 4097})
                if (a < b && b <= n) ranges.emplace_back(a, b);
        for (int i = 0; i < 2000; ++i) {
            std::uint64_t a = at(rng), b = at(rng);
            if (a > b) std::swap(a, b);
            ranges.emplace_back(a, b);
        }
        for (const auto& [a, b] : ranges) {
            SCOPED_TRACE(testing::Message() << a << ".." << b);
            ExpectSame(figures.Range(a, b), Loop(recs, a, b, 60, unit.timeBase));
        }
    }
}

TEST(Figures, RecordsTakenInBlocksCountAsRecordsTakenOneByOne) {
    std::mt19937 rng(28);
    const std::vector<Rec> recs = RandomRecords(rng, 50000);
    const VolumeUnit unit{1.0, "m3"};
    const RecordFigures oneByOne = Build(recs, 10, unit);
    // The same records in blocks of random sizes, a record that is not
    // valid carrying a value that must not count; now and then a run of
    // them one by one between the blocks.
    std::vector<RecordKind> kinds;
    std::vector<float> values;
    for (const Rec& r : recs) {
        kinds.push_back(r.kind);
        values.push_back(r.kind == RecordKind::Valid ? r.value : 1e6f);
    }
    RecordFigures inBlocks;
    inBlocks.Start(10, unit);
    std::uniform_int_distribution<std::size_t> size(0, 9000);
    for (std::size_t at = 0; at < recs.size();) {
        const std::size_t count = std::min(size(rng), recs.size() - at);
        if (count % 4 == 1)
            for (std::size_t i = at; i < at + count; ++i) inBlocks.Append(kinds[i], values[i]);
        else inBlocks.Append(kinds.data() + at, values.data() + at, count);
        at += count;
    }
    inBlocks.Finish();
    ASSERT_EQ(inBlocks.Count(), recs.size());
    std::uniform_int_distribution<std::size_t> at(0, recs.size());
    for (int i = 0; i < 500; ++i) {
        std::uint64_t a = at(rng), b = at(rng);
        if (a > b) std::swap(a, b);
        SCOPED_TRACE(testing::Message() << a << ".." << b);
        ExpectSame(inBlocks.Range(a, b), oneByOne.Range(a, b));
    }
}

// The chart keeps the values of its points and the figures read them there:
// taken in blocks of any size from an array that grows (and moves) as it is
// filled, then found at its last place, with the values of records that are
// not valid changed afterwards (the chart places its markers late).
TEST(Figures, ValuesKeptByTheCallerCountAsValuesCopied) {
    std::mt19937 rng(29);
    const std::vector<Rec> recs = RandomRecords(rng, 30011);
    const VolumeUnit unit{60.0, "m3"};
    const RecordFigures copied = Build(recs, 2, unit);
    RecordFigures kept;
    kept.Start(2, unit, recs.size());
    std::vector<RecordKind> kinds;
    std::vector<float> values;  // grows with each block: it moves
    std::uniform_int_distribution<std::size_t> size(0, 5000);
    for (std::size_t at = 0; at < recs.size();) {
        const std::size_t count = std::min(size(rng), recs.size() - at);
        kinds.clear();
        for (std::size_t i = at; i < at + count; ++i) {
            kinds.push_back(recs[i].kind);
            values.push_back(recs[i].kind == RecordKind::Valid ? recs[i].value : -7.0f);
        }
        kept.AppendKept(kinds.data(), values.data(), count);
        at += count;
    }
    std::vector<float> moved = values;
    values.clear();
    values.shrink_to_fit();
    kept.Finish(moved.data());
    for (std::size_t i = 0; i < recs.size(); ++i)
        if (recs[i].kind != RecordKind::Valid) moved[i] = i % 2 ? 1e9f : -1e9f;
    ASSERT_EQ(kept.Count(), recs.size());
    std::uniform_int_distribution<std::size_t> at(0, recs.size());
    std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges{{0, recs.size()}, {recs.size() - 5, recs.size()}};
    for (int i = 0; i < 500; ++i) {
        std::uint64_t a = at(rng), b = at(rng);
        if (a > b) std::swap(a, b);
        ranges.emplace_back(a, b);
    }
    for (const auto& [a, b] : ranges) {
        SCOPED_TRACE(testing::Message() << a << ".." << b);
        ExpectSame(kept.Range(a, b), copied.Range(a, b));
    }
    // A second Finish (a reading that failed before any record) keeps them.
    kept.Finish(moved.data());
    ExpectSame(kept.Range(0, recs.size()), copied.Range(0, recs.size()));
}

TEST(Figures, TheFirstOfEqualExtremesIsTaken) {
    // The same lowest and highest value in several blocks, behind markers.
    std::vector<Rec> recs(1000, {RecordKind::Valid, 5.0f});
    for (const std::size_t i : {std::size_t{10}, std::size_t{300}, std::size_t{700}})
        recs[i] = {RecordKind::Valid, -1.0f};
    for (const std::size_t i : {std::size_t{20}, std::size_t{310}, std::size_t{710}})
        recs[i] = {RecordKind::Valid, 9.0f};
    for (std::size_t i = 100; i < 250; ++i) recs[i] = {RecordKind::Below, 0};
    const RecordFigures figures = Build(recs, 1, {});
    for (const auto& [a, b, minAt, maxAt] : std::vector<std::tuple<int, int, int, int>>{{0, 1000, 10, 20},
                                                                                        {11, 1000, 300, 20},
                                                                                        {21, 1000, 300, 310},
                                                                                        {301, 1000, 700, 310},
                                                                                        {311, 1000, 700, 710},
                                                                                        {250, 1000, 300, 310},
                                                                                        {0, 5, 0, 0},
                                                                                        {100, 250, 0, 0}}) {
        SCOPED_TRACE(testing::Message() << a << ".." << b);
        const RangeFigures f = figures.Range(a, b);
        if (a == 100) {
            EXPECT_FALSE(f.HasValid());
            EXPECT_EQ(f.below, 150u);
            continue;
        }
        EXPECT_EQ(f.minIndex, static_cast<std::uint64_t>(minAt));
        EXPECT_EQ(f.maxIndex, static_cast<std::uint64_t>(maxAt));
    }
}

TEST(Figures, EmptyAndClampedRanges) {
    const RecordFigures figures = Build({{RecordKind::Valid, 2.0f}, {RecordKind::Above, 0}}, 10, {});
    const RangeFigures empty = figures.Range(1, 1);
    EXPECT_EQ(empty.Records(), 0u);
    EXPECT_FALSE(empty.HasValid());
    const RangeFigures reversed = figures.Range(2, 0);
    EXPECT_EQ(reversed.Records(), 0u);
    const RangeFigures past = figures.Range(0, 99);
    EXPECT_EQ(past.end, 2u);
    EXPECT_EQ(past.above, 1u);
    EXPECT_DOUBLE_EQ(past.volume, 20.0);
    RecordFigures none;
    none.Start(60, {});
    none.Finish();
    EXPECT_EQ(none.Range(0, 10).Records(), 0u);
}

// A record of each kind as the meter writes it is counted as that kind; a
// value beyond the chart's flow axis (1.2 × Qmax) is no measurement, where
// the heading holds a usable Qmax.
TEST(Figures, RecordKindsFromTheRecordBytes) {
    const auto buffer = [](const test::Bytes& b) {
        ValueBuffer v{};
        std::copy(b.begin(), b.end(), v.begin() + 1);
        return v;
    };
    constexpr float kInf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        test::Bytes record;
        float qmax;
        RecordKind kind;
    };
    const std::vector<Case> cases = {
        {test::Value(2, 2.5f), 50, RecordKind::Valid},
        {test::Above(2), 50, RecordKind::Above},
        {test::Below(2), 50, RecordKind::Below},
        {test::Value(2, kInf), 50, RecordKind::Invalid},
        {test::Value(2, nan), 50, RecordKind::Invalid},
        {test::Value(2, 60.0f), 50, RecordKind::Valid},
        {test::Value(2, -60.0f), 50, RecordKind::Valid},
        {test::Value(2, 60.25f), 50, RecordKind::Invalid},
        {test::Value(2, -61.0f), 50, RecordKind::Invalid},
        {test::Value(2, 1e30f), 50, RecordKind::Invalid},
        // Without a usable Qmax only a value that is no finite number.
        {test::Value(2, 1e30f), 0, RecordKind::Valid},
        {test::Value(2, -3e38f), nan, RecordKind::Valid},
        {test::Value(2, 1e30f), -5, RecordKind::Valid},
        {test::Value(2, 1e30f), kInf, RecordKind::Valid},
        {test::Value(2, kInf), 0, RecordKind::Invalid},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << RecordValue(buffer(c.record)) << " under Qmax " << c.qmax);
        EXPECT_EQ(KindOfRecord(buffer(c.record), MeasurableLimit(c.qmax)), c.kind);
    }
}

// Every flow unit of every layout: a constant flow over a known time gives
// the volume the unit's factor says, in the unit's volume unit.
TEST(Figures, VolumeAtEveryUnit) {
    struct Case {
        int code;
        int layout;
        double flow;
        const char* volumeUnit;
        double hourVolume;  // at that flow, over one hour
    };
    const Case cases[] = {
        {0, 1, 36.0, "\u043C3", 36.0},  {0, 3, 36.0, "\u043C3", 36.0},   // м3/ч
        {1, 2, 0.5, "\u043C3", 1800.0}, {1, 3, 0.5, "\u043C3", 1800.0},  // м3/с
        {2, 1, 2.0, "\u043B", 7200.0},  {2, 3, 2.0, "\u043B", 7200.0},   // л/с
        {3, 2, 2.0, "\u043B", 7200.0},                                   // л/с (code 3, layouts 1, 2)
        {3, 3, 240.0, "\u043C3", 10.0},                                  // м3/сут
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(FlowUnitText(c.code, c.layout));
        const VolumeUnit unit = VolumeUnitOf(c.code, c.layout);
        EXPECT_EQ(unit.unit, c.volumeUnit);
        // One hour as 60 periods of a minute and as 360 periods of 10 s.
        for (const int period : {60, 10}) {
            RecordFigures f;
            f.Start(static_cast<std::uint16_t>(period), unit);
            for (int i = 0; i < 3600 / period; ++i) f.Append(RecordKind::Valid, static_cast<float>(c.flow));
            f.Finish();
            EXPECT_NEAR(f.Range(0, f.Count()).volume, c.hourVolume, 1e-9 * c.hourVolume);
        }
    }
}

// A million records: the volume equals the sum added in order to 12
// significant digits, for the whole recording and for its last thousand.
TEST(Figures, AMillionRecordsKeepTwelveDigits) {
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> flow(0.0f, 1000.0f);
    std::vector<Rec> recs(1'000'000);
    for (Rec& r : recs) r = {RecordKind::Valid, flow(rng)};
    const RecordFigures figures = Build(recs, 60, {3600.0, "m3"});
    for (const auto& [a, b] : std::vector<std::pair<std::size_t, std::size_t>>{
             {0, recs.size()}, {recs.size() - 1000, recs.size()}, {500'000, 500'001}}) {
        double inOrder = 0;
        for (std::size_t i = a; i < b; ++i) inOrder += recs[i].value;
        const double volume = inOrder * 60 / 3600.0;
        EXPECT_NEAR(figures.Range(a, b).volume, volume, std::abs(volume) * 1e-12) << a << ".." << b;
    }
}

// The exact sum of the valid values of records [begin, end).
double ExactLoopSum(const std::vector<Rec>& recs, std::uint64_t begin, std::uint64_t end) {
    test::ExactDoubleSum sum;
    for (std::uint64_t r = begin; r < end; ++r)
        if (recs[r].kind == RecordKind::Valid) sum.Add(recs[r].value);
    return sum.Value();
}

// Records of a steady flow with damaged values among them: any magnitude up
// to the largest float's (3.4e38), subnormal ones, both signs, alone or in
// runs, beside markers and values that are no number.
std::vector<Rec> DamagedRecords(std::mt19937& rng, std::size_t n) {
    std::uniform_int_distribution<int> pick(0, 199);
    std::uniform_real_distribution<float> flow(0.0f, 120.0f);
    std::uniform_real_distribution<double> decade(-45.0, 38.53);
    std::vector<Rec> recs;
    recs.reserve(n);
    while (recs.size() < n) {
        const int k = pick(rng);
        const float sign = pick(rng) % 2 ? -1.0f : 1.0f;
        if (k == 0) recs.push_back({RecordKind::Valid, sign * std::numeric_limits<float>::max()});
        else if (k == 1) recs.push_back({RecordKind::Valid, sign * std::numeric_limits<float>::denorm_min() * 3});
        else if (k < 6)
            recs.push_back({RecordKind::Valid, sign * std::min(std::numeric_limits<float>::max(),
                                                               static_cast<float>(std::pow(10.0, decade(rng))))});
        else if (k == 6) recs.push_back({RecordKind::Above, 0});
        else if (k == 7) recs.push_back({RecordKind::Invalid, 0});
        else if (k == 8)
            for (int i = 0; i < 40 && recs.size() < n; ++i) recs.push_back({RecordKind::Valid, sign * 3e38f});
        else recs.push_back({RecordKind::Valid, flow(rng)});
    }
    return recs;
}

// The records' kinds and values side by side, as a reader hands them over.
std::pair<std::vector<RecordKind>, std::vector<float>> KindsAndValues(const std::vector<Rec>& recs) {
    std::pair<std::vector<RecordKind>, std::vector<float>> split;
    for (const Rec& r : recs) {
        split.first.push_back(r.kind);
        split.second.push_back(r.value);
    }
    return split;
}

// A range's figures depend on its own records alone: wherever values up to
// ±3.4e38 lie, every range's sum and volume equal the exact sum of its
// records to 12 significant digits, its mean lies between its minimum and
// maximum, and its extremes are the plain loop's. Taken one by one, in
// blocks, and kept by the caller in parts side by side, as the chart does.
TEST(Figures, EveryRangeIsItsOwnRecordsWhateverLiesOutside) {
    std::mt19937 rng(38);
    const VolumeUnit unit{3600.0, "m3"};
    for (const std::size_t n : {std::size_t{40}, std::size_t{1000}, std::size_t{30000}}) {
        SCOPED_TRACE(n);
        const std::vector<Rec> recs = DamagedRecords(rng, n);
        const auto [kinds, values] = KindsAndValues(recs);
        std::vector<RecordFigures> ways(3);
        ways[0] = Build(recs, 60, unit);
        ways[1].Start(60, unit);
        ways[1].Append(kinds.data(), values.data(), n);
        ways[1].Finish();
        // In parts: each block's part made apart, then joined in order.
        ways[2].Start(60, unit);
        std::copy(kinds.begin(), kinds.end(), ways[2].KeptKinds(n));
        const std::size_t blocks = (n + RangeExtremes::kBlock - 1) / RangeExtremes::kBlock;
        std::vector<RecordFigures::BlockPart> parts(blocks);
        for (std::size_t b = 0; b < blocks; b += 7)
            ways[2].BlockParts(values.data(), b, std::min(blocks, b + 7), parts.data() + b);
        ways[2].JoinParts(parts.data(), blocks);
        ways[2].Finish(values.data());

        std::uniform_int_distribution<std::size_t> at(0, n);
        std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges{{0, n}};
        for (int i = 0; i < 3000; ++i) {
            std::uint64_t a = at(rng), b = at(rng);
            if (a > b) std::swap(a, b);
            ranges.emplace_back(a, b);
        }
        for (std::size_t w = 0; w < ways.size(); ++w) {
            SCOPED_TRACE(w);
            for (const auto& [a, b] : ranges) {
                SCOPED_TRACE(testing::Message() << a << ".." << b);
                const RangeFigures got = ways[w].Range(a, b);
                const RangeFigures loop = Loop(recs, a, b, 60, unit.timeBase);
                const double sum = ExactLoopSum(recs, a, b);
                ASSERT_EQ(got.valid, loop.valid);
                ASSERT_EQ(got.above + got.below + got.invalid, loop.above + loop.below + loop.invalid);
                ASSERT_NEAR(got.sum, sum, 1e-12 * std::abs(sum));
                ASSERT_NEAR(got.volume, sum * 60 / 3600.0, 1e-12 * std::abs(sum * 60 / 3600.0));
                if (got.HasValid()) {
                    ASSERT_EQ(got.min, loop.min);
                    ASSERT_EQ(got.max, loop.max);
                    ASSERT_EQ(got.minIndex, loop.minIndex);
                    ASSERT_EQ(got.maxIndex, loop.maxIndex);
                    ASSERT_GE(got.Mean(), got.min);
                    ASSERT_LE(got.Mean(), got.max);
                }
                // Without the sum: the same counts and extremes.
                const RangeFigures counts = ways[w].CountsAndExtremes(a, b);
                ASSERT_EQ(counts.valid, got.valid);
                ASSERT_EQ(counts.above, got.above);
                ASSERT_EQ(counts.below, got.below);
                ASSERT_EQ(counts.invalid, got.invalid);
                ASSERT_EQ(counts.sum, 0.0);
                if (got.HasValid()) {
                    ASSERT_EQ(counts.min, got.min);
                    ASSERT_EQ(counts.max, got.max);
                    ASSERT_EQ(counts.minIndex, got.minIndex);
                    ASSERT_EQ(counts.maxIndex, got.maxIndex);
                }
            }
        }
    }
}

// Kept records summed in parts side by side, each part's tables written in
// place and counted from 0, then joined: every range as records taken one
// by one give it, whatever lies in which part. Parts of any number of
// blocks, one of them a single block, summed in pieces of any size, the
// last record in a short block that Finish sums.
TEST(Figures, PartsSummedInPlaceCountAsRecordsTakenOneByOne) {
    constexpr std::size_t kBlock = RangeExtremes::kBlock;
    std::mt19937 rng(46);
    const VolumeUnit unit{60.0, "m3"};
    for (const std::size_t n : {std::size_t{64}, std::size_t{4000}, std::size_t{30017}}) {
        SCOPED_TRACE(n);
        const std::vector<Rec> recs = DamagedRecords(rng, n);
        const auto [kinds, values] = KindsAndValues(recs);
        const RecordFigures oneByOne = Build(recs, 10, unit);
        const std::size_t blocks = n / kBlock;
        for (const std::size_t parts : {std::size_t{1}, std::size_t{2}, std::size_t{5}}) {
            SCOPED_TRACE(testing::Message() << parts << " parts");
            // Part k from block starts[k]: the second part one block long.
            std::vector<std::size_t> starts{0};
            for (std::size_t k = 1; k < parts; ++k) starts.push_back(k == 2 ? starts[1] + 1 : blocks * k / parts);
            RecordFigures inParts;
            inParts.Start(10, unit, n);
            std::copy(kinds.begin(), kinds.end(), inParts.KeptKindsInParts(n));
            // The parts in reverse order, as threads may finish.
            for (std::size_t k = parts; k-- > 0;) {
                const std::size_t end = k + 1 < parts ? starts[k + 1] : blocks;
                std::uniform_int_distribution<std::size_t> piece(1, 70);
                for (std::size_t b = starts[k]; b < end;) {
                    const std::size_t to = std::min(end, b + piece(rng));
                    inParts.SumPart(values.data(), starts[k], b, to);
                    b = to;
                }
            }
            inParts.JoinPartsInPlace(starts.data(), parts);
            inParts.Finish(values.data());
            ASSERT_EQ(inParts.Count(), n);
            std::uniform_int_distribution<std::size_t> at(0, n);
            for (int i = 0; i < 2000; ++i) {
                std::uint64_t a = i == 0 ? 0 : at(rng), b = i == 0 ? n : at(rng);
                if (a > b) std::swap(a, b);
                SCOPED_TRACE(testing::Message() << a << ".." << b);
                const RangeFigures got = inParts.Range(a, b);
                const RangeFigures want = oneByOne.Range(a, b);
                ASSERT_EQ(got.valid, want.valid);
                ASSERT_EQ(got.above, want.above);
                ASSERT_EQ(got.below, want.below);
                ASSERT_EQ(got.invalid, want.invalid);
                ASSERT_EQ(got.sum, want.sum);
                if (want.HasValid()) {
                    ASSERT_EQ(got.min, want.min);
                    ASSERT_EQ(got.max, want.max);
                    ASSERT_EQ(got.minIndex, want.minIndex);
                    ASSERT_EQ(got.maxIndex, want.maxIndex);
                }
            }
        }
    }
}

// Steady 5 м3/ч, one record a minute, with two damaged records in the first
// hour: every later hour is 5 м3 at a mean of 5, whatever those two held
// (prefix sums that took the difference of two running totals once said
// 2.33 for each of them).
TEST(Figures, DamagedRecordsSpoilNoLaterHour) {
    for (const auto& [first, second] :
         std::vector<std::pair<float, float>>{{-1e36f, -1e23f}, {3.4e38f, -3.4e38f}, {1e30f, 1.0f}, {-2e20f, 7e19f}}) {
        SCOPED_TRACE(testing::Message() << first << ", " << second);
        std::vector<Rec> recs(24 * 60, {RecordKind::Valid, 5.0f});
        recs[17] = {RecordKind::Valid, first};
        recs[41] = {RecordKind::Valid, second};
        const RecordFigures figures = Build(recs, 60, VolumeUnitOf(0, 2));
        const RecordClock clock(StartStamp{0x00, 0x00, 0x01, 0x03}, 60, 2026);
        const std::vector<FigureRow> rows = AllRows(figures, RecordTimes{clock, 0}, FigureGrouping::Hour);
        ASSERT_EQ(rows.size(), 24u);
        for (std::size_t h = 1; h < rows.size(); ++h) {
            SCOPED_TRACE(h);
            const RangeFigures& f = rows[h].figures;
            EXPECT_EQ(f.valid, 60u);
            EXPECT_EQ(f.volume, 5.0);
            EXPECT_EQ(f.Mean(), 5.0);
            EXPECT_EQ(f.min, 5.0f);
            EXPECT_EQ(f.max, 5.0f);
        }
        // The first hour holds them: its sum is theirs and the 58 others',
        // rounded once.
        EXPECT_EQ(rows[0].figures.sum, ExactLoopSum(recs, 0, 60));
    }
}

// A block of valid values is summed in a double where that is exact: its
// values' magnitudes at most 24 binary orders apart. Blocks at and past that
// edge, of either sign, summing to 0, with zeros and subnormal values among
// them, at the largest floats, and values of every mantissa bit: each
// block's sum, and the sum of every run of blocks from the first (the
// running sums below and above 0), is the exact sum rounded once, as one
// record after the other gives it and as the parts side by side give it;
// the extremes are the first holding them.
TEST(Figures, EveryBlockIsSummedExactlyWhateverItsSpread) {
    constexpr std::size_t kBlock = RangeExtremes::kBlock;
    std::mt19937 rng(45);
    // Any mantissa with its last bit set in binary order `order` (2^order
    // to 2^(order+1)): every bit of it counts in a sum.
    const auto any = [&rng](int order) {
        const std::uint32_t mantissa = (static_cast<std::uint32_t>(rng()) & 0x7FFFFFu) | 1u;
        return std::bit_cast<float>(static_cast<std::uint32_t>(order + 127) << 23 | mantissa);
    };
    const float top = std::numeric_limits<float>::max();
    const float tiny = std::numeric_limits<float>::denorm_min();
    using Block = std::vector<float>;
    std::vector<Block> blocks;
    for (const int spread : {0, 23, 24, 25, 26, 27, 29, 32, 40}) {
        for (const float sign : {1.0f, -1.0f}) {
            Block b;
            for (std::size_t i = 0; i < kBlock; ++i) b.push_back(sign * any(i % 2 ? 3 : 3 - spread));
            blocks.push_back(b);
        }
    }
    blocks.push_back(Block(kBlock, 0.0f));
    Block signedZeros(kBlock, 0.0f);
    for (std::size_t i = 0; i < kBlock; i += 3) signedZeros[i] = -0.0f;
    blocks.push_back(signedZeros);
    Block cancelling;
    for (std::size_t i = 0; i < kBlock; ++i) cancelling.push_back(i % 2 ? -any(10) : 0.0f);
    for (std::size_t i = 0; i < kBlock; i += 2) cancelling[i] = -cancelling[i + 1];
    blocks.push_back(cancelling);
    blocks.push_back(Block(kBlock, top));
    blocks.push_back(Block(kBlock, -top));
    Block swinging;
    for (std::size_t i = 0; i < kBlock; ++i) swinging.push_back(i % 2 ? top : -top);
    blocks.push_back(swinging);
    Block subnormal;
    for (std::size_t i = 0; i < kBlock; ++i) subnormal.push_back(tiny * static_cast<float>(i % 5) * (i % 3 ? 1 : -1));
    blocks.push_back(subnormal);
    blocks.push_back(Block(kBlock, -tiny));
    Block withANormal = subnormal;
    withANormal[9] = 1.5f;
    blocks.push_back(withANormal);
    Block zerosAndFlow(kBlock, 0.0f);
    for (std::size_t i = 0; i < kBlock; i += 4) zerosAndFlow[i] = any(-3);
    blocks.push_back(zerosAndFlow);
    Block noise;
    for (std::size_t i = 0; i < kBlock; ++i) noise.push_back((i % 3 ? 1 : -1) * any(-10 - static_cast<int>(i % 20)));
    blocks.push_back(noise);
    Block everyBit;
    for (std::size_t i = 0; i < kBlock; ++i)
        everyBit.push_back(std::bit_cast<float>((static_cast<std::uint32_t>(rng()) & 0x807FFFFFu) | (0x42u << 23)));
    blocks.push_back(everyBit);
    // Each block after a block of the largest negative values, so that the
    // running sums cross 0, and before its large values negated (the small
    // ones 0): over both, all that is left is the sum of its small values,
    // where a sum rounded inside the block would show.
    std::vector<Rec> recs;
    for (const Block& b : blocks) {
        for (const float v : Block(kBlock, -top)) recs.push_back({RecordKind::Valid, v});
        for (const float v : b) recs.push_back({RecordKind::Valid, v});
        for (const float v : b) recs.push_back({RecordKind::Valid, std::fabs(v) >= 1 ? -v : 0.0f});
    }
    const std::size_t n = recs.size();
    std::vector<RecordKind> kinds(n, RecordKind::Valid);
    std::vector<float> values;
    for (const Rec& r : recs) values.push_back(r.value);
    const VolumeUnit unit{1.0, "m3"};
    std::vector<RecordFigures> ways(2);
    ways[0] = Build(recs, 1, unit);
    ways[1].Start(1, unit);
    std::copy(kinds.begin(), kinds.end(), ways[1].KeptKinds(n));
    std::vector<RecordFigures::BlockPart> parts(n / kBlock);
    ways[1].BlockParts(values.data(), 0, parts.size(), parts.data());
    ways[1].JoinParts(parts.data(), parts.size());
    ways[1].Finish(values.data());
    for (std::size_t w = 0; w < ways.size(); ++w) {
        SCOPED_TRACE(w == 0 ? "one by one" : "in parts");
        for (std::size_t b = 0; b < n / kBlock; ++b) {
            SCOPED_TRACE(b);
            for (const auto& [first, end] :
                 {std::pair{b * kBlock, (b + 1) * kBlock}, std::pair{b * kBlock, std::min(n, (b + 2) * kBlock)},
                  std::pair{std::size_t{0}, (b + 1) * kBlock}}) {
                const RangeFigures got = ways[w].Range(first, end);
                const RangeFigures loop = Loop(recs, first, end, 1, 1.0);
                ASSERT_EQ(got.valid, end - first);
                ASSERT_EQ(got.sum, ExactLoopSum(recs, first, end)) << first << ".." << end;
                ASSERT_EQ(got.min, loop.min);
                ASSERT_EQ(got.max, loop.max);
                ASSERT_EQ(got.minIndex, loop.minIndex);
                ASSERT_EQ(got.maxIndex, loop.maxIndex);
            }
        }
    }
}

// The table by hour and by day against grouping by the records' moments in
// a plain loop, across New Year, at several periods (shorter than an hour,
// an hour, longer), the rows asked for in order and backwards.
TEST(Figures, TablesByHourAndDayAcrossNewYear) {
    std::mt19937 rng(5);
    for (const int period : {1, 7, 60, 600, 3599, 3600, 3601, 5000}) {
        SCOPED_TRACE(period);
        // 31.12 21:47 read in 2026.
        test::HeadingValues hv;
        hv.day = 31;
        hv.month = 12;
        hv.hour = 21;
        hv.minute = 47;
        hv.period = period;
        const test::Bytes bytes = test::MakeHeading(hv);
        HeadingBytes heading{};
        std::copy(bytes.begin(), bytes.end(), heading.begin());
        const RecordSettings settings = ReadRecordSettings(heading, 2);
        const RecordClock clock(settings.Start, settings.SamplePeriod, 2026);
        const RecordTimes times{clock, 0};
        const std::size_t n = static_cast<std::size_t>(3 * 86400 / period);
        const std::vector<Rec> recs = RandomRecords(rng, n);
        const VolumeUnit unit = VolumeUnitOf(0, 2);
        const RecordFigures figures = Build(recs, static_cast<std::uint16_t>(period), unit);

        for (const FigureGrouping grouping : {FigureGrouping::Hour, FigureGrouping::Day}) {
            const bool byHour = grouping == FigureGrouping::Hour;
            // The loop: runs of records whose moments share the hour (day).
            std::vector<std::pair<std::size_t, std::size_t>> runs;
            auto key = [&](std::size_t i) {
                const RecordMoment m = times.At(i);
                return std::make_tuple(m.year, m.month, m.day, byHour ? m.hour : 0);
            };
            for (std::size_t i = 0; i < n; ++i) {
                if (i == 0 || key(i) != key(i - 1)) runs.emplace_back(i, i);
                runs.back().second = i + 1;
            }
            const std::vector<FigureRow> rows = AllRows(figures, times, grouping);
            ASSERT_EQ(rows.size(), runs.size());
            for (std::size_t r = 0; r < rows.size(); ++r) {
                SCOPED_TRACE(r);
                ExpectSame(rows[r].figures, Loop(recs, runs[r].first, runs[r].second,
                                                 static_cast<std::uint16_t>(period), unit.timeBase));
                const RecordMoment first = times.At(runs[r].first);
                RecordMoment start = first;
                start.minute = start.second = 0;
                if (!byHour) start.hour = 0;
                EXPECT_EQ(SecondsOfMoment(rows[r].start), SecondsOfMoment(start));
                EXPECT_EQ(rows[r].start.year, start.year);
                EXPECT_EQ(SecondsOfMoment(rows[r].end) - SecondsOfMoment(rows[r].start), byHour ? 3600 : 86400);
            }
            // The first day is 2026's last, the next ones 2027's.
            EXPECT_EQ(rows.front().start.year, 2026);
            EXPECT_EQ(rows.back().start.year, 2027);
            // Each row on its own, from the last to the first.
            const FigureTable table(figures, times, grouping);
            for (std::uint64_t r = table.Count(); r-- > 0;) {
                EXPECT_EQ(table.Records(r), runs[static_cast<std::size_t>(r)]) << r;
                EXPECT_EQ(table.StartSeconds(r), SecondsOfMoment(rows[static_cast<std::size_t>(r)].start)) << r;
            }
        }

        const std::vector<FigureRow> whole = AllRows(figures, times, FigureGrouping::Whole);
        ASSERT_EQ(whole.size(), 1u);
        ExpectSame(whole[0].figures, Loop(recs, 0, n, static_cast<std::uint16_t>(period), unit.timeBase));
        EXPECT_EQ(SecondsOfMoment(whole[0].start), SecondsOfMoment(times.At(0)));
        EXPECT_EQ(SecondsOfMoment(whole[0].end), SecondsOfMoment(times.At(n - 1)) + period);
    }
}

TEST(Figures, NoRecordsMakeNoTable) {
    RecordFigures figures;
    figures.Start(60, {});
    figures.Finish();
    const RecordClock clock(StartStamp{0, 0, 0x01, 0x01}, 60, 2026);
    for (const FigureGrouping g : {FigureGrouping::Whole, FigureGrouping::Hour, FigureGrouping::Day})
        EXPECT_EQ(FigureTable(figures, RecordTimes{clock, 0}, g).Count(), 0u);
}

TEST(Figures, MomentOfSecondsReversesSecondsOfMoment) {
    for (const long long s :
         {0LL, 59LL, 86399LL, 86400LL, -1LL, -86401LL, 1798761599LL, 1798761600LL, 253402300799LL}) {
        SCOPED_TRACE(s);
        EXPECT_EQ(SecondsOfMoment(MomentOfSeconds(s)), s);
    }
    const RecordMoment m = MomentOfSeconds(-1);
    EXPECT_EQ(m.year, 1969);
    EXPECT_EQ(m.month, 12);
    EXPECT_EQ(m.day, 31);
    EXPECT_EQ(m.hour * 3600 + m.minute * 60 + m.second, 86399);
}

}  // namespace
}  // namespace orvik

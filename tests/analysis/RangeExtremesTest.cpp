// Tests of the pyramid of block extremes.
#include "analysis/RangeExtremes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <random>
#include <vector>

namespace orvik {
namespace {

// The first index of the lowest and of the highest of values[begin, end),
// read one by one.
RangeExtremes::Extremes Plain(const std::vector<float>& values, std::size_t begin, std::size_t end) {
    RangeExtremes::Extremes e;
    for (std::size_t i = begin; i < end; ++i) {
        if (e.low == RangeExtremes::kNone || values[i] < values[e.low]) e.low = static_cast<std::uint32_t>(i);
        if (e.high == RangeExtremes::kNone || values[i] > values[e.high]) e.high = static_cast<std::uint32_t>(i);
    }
    return e;
}

void ExpectSame(const RangeExtremes& pyramid, const std::vector<float>& values, std::size_t begin, std::size_t end) {
    const RangeExtremes::Extremes got = pyramid.Of(values.data(), begin, end);
    const RangeExtremes::Extremes want = Plain(values, begin, end);
    EXPECT_EQ(got.low, want.low) << begin << ".." << end;
    EXPECT_EQ(got.high, want.high) << begin << ".." << end;
}

// Values from few levels, so that equal extremes lie in many blocks and the
// first one must win; with -0 and +0 among them, which compare equal.
std::vector<float> FewLevels(std::mt19937& random, std::size_t n) {
    std::uniform_int_distribution<int> level(-3, 3);
    std::vector<float> values(n);
    for (float& v : values) {
        const int l = level(random);
        v = l == 0 ? (random() % 2 ? -0.0f : 0.0f) : static_cast<float>(l);
    }
    return values;
}

TEST(RangeExtremes, EveryRunOfShortArraysAgreesWithAPlainLoop) {
    std::mt19937 random(11);
    // Sizes around the block and around powers of two of blocks.
    for (const std::size_t n : {0, 1, 31, 32, 33, 64, 95, 96, 97, 200, 32 * 5 + 7, 32 * 9}) {
        SCOPED_TRACE(testing::Message() << n << " values");
        const std::vector<float> values = FewLevels(random, n);
        RangeExtremes pyramid;
        pyramid.Build(values.data(), n);
        EXPECT_EQ(pyramid.Blocks(), (n + 31) / 32);
        for (std::size_t begin = 0; begin <= n; ++begin)
            for (std::size_t end = begin; end <= n; ++end) ExpectSame(pyramid, values, begin, end);
    }
}

TEST(RangeExtremes, RandomRunsOfLongArrays) {
    std::mt19937 random(12);
    for (const std::size_t n : {std::size_t{32 * 1024}, std::size_t{32 * 1000 + 5}, std::size_t{300001}}) {
        SCOPED_TRACE(testing::Message() << n << " values");
        std::vector<float> values = FewLevels(random, n);
        // A few lone extremes, so that a long run has one place to find.
        std::uniform_int_distribution<std::size_t> at(0, n - 1);
        for (int i = 0; i < 5; ++i) values[at(random)] = 1000.0f + static_cast<float>(i);
        for (int i = 0; i < 5; ++i) values[at(random)] = -1000.0f - static_cast<float>(i);
        RangeExtremes pyramid;
        pyramid.Build(values.data(), n);
        std::uniform_int_distribution<std::size_t> edge(0, n);
        for (int i = 0; i < 3000; ++i) {
            std::size_t a = edge(random);
            std::size_t b = edge(random);
            if (a > b) std::swap(a, b);
            ExpectSame(pyramid, values, a, b);
        }
        ExpectSame(pyramid, values, 0, n);
    }
}

TEST(RangeExtremes, BlocksWithoutAValueTakingPart) {
    // The figures leave records out: a block may have no extremes at all.
    const std::vector<float> values(32 * 6, 1.0f);
    std::vector<RangeExtremes::Extremes> blocks(6);
    blocks[1] = {40, 41};
    blocks[4] = {130, 129};
    {
        RangeExtremes pyramid;
        pyramid.BuildFromBlocks(values.data(), blocks);
        const struct {
            std::size_t first, end;
            std::uint32_t low, high;
        } cases[] = {
            {0, 1, RangeExtremes::kNone, RangeExtremes::kNone},
            {2, 4, RangeExtremes::kNone, RangeExtremes::kNone},
            {0, 6, 40, 41},  // equal values: the earlier index
            {2, 6, 130, 129},
            {5, 5, RangeExtremes::kNone, RangeExtremes::kNone},
        };
        for (const auto& c : cases) {
            const RangeExtremes::Extremes e = pyramid.OfBlocks(values.data(), c.first, c.end);
            EXPECT_EQ(e.low, c.low) << c.first << ".." << c.end;
            EXPECT_EQ(e.high, c.high) << c.first << ".." << c.end;
        }
    }
}

// Values of some blocks change after the build (the chart places its
// markers late): SetBlock with their new extremes answers as a pyramid built
// over the new values, a block without extremes before included.
TEST(RangeExtremes, SetBlockAnswersAsABuildOverTheNewValues) {
    std::mt19937 random(13);
    for (const std::size_t n : {std::size_t{32}, std::size_t{32 * 7 + 3}, std::size_t{32 * 64}, std::size_t{40001}}) {
        SCOPED_TRACE(testing::Message() << n << " values");
        std::vector<float> values = FewLevels(random, n);
        const std::size_t blocks = (n + 31) / 32;
        std::vector<RangeExtremes::Extremes> before(blocks);
        for (std::size_t b = 0; b < blocks; ++b)
            before[b] = RangeExtremes::Scan(values.data(), b * 32, std::min(n, b * 32 + 32));
        std::uniform_int_distribution<std::size_t> block(0, blocks - 1);
        std::vector<std::size_t> changed{0, blocks - 1, block(random), block(random)};
        before[changed[2]] = {};  // no value of it took part
        RangeExtremes pyramid;
        pyramid.BuildFromBlocks(values.data(), before);
        for (const std::size_t b : changed) {
            for (std::size_t i = b * 32; i < std::min(n, b * 32 + 32); i += 5)
                values[i] = random() % 2 ? 100.0f + static_cast<float>(i % 3) : -100.0f;
            pyramid.SetBlock(values.data(), b, RangeExtremes::Scan(values.data(), b * 32, std::min(n, b * 32 + 32)));
        }
        std::uniform_int_distribution<std::size_t> edge(0, n);
        ExpectSame(pyramid, values, 0, n);
        for (int i = 0; i < 2000; ++i) {
            std::size_t a = edge(random);
            std::size_t b = edge(random);
            if (a > b) std::swap(a, b);
            ExpectSame(pyramid, values, a, b);
        }
    }
}

TEST(RangeExtremes, ClearedPyramidScansInstead) {
    const std::vector<float> values{3, 1, 4, 1, 5, 9, 2, 6};
    RangeExtremes pyramid;
    pyramid.Build(values.data(), values.size());
    pyramid.Clear();
    EXPECT_EQ(pyramid.Blocks(), 0u);
    ExpectSame(pyramid, values, 0, values.size());
}

}  // namespace
}  // namespace orvik

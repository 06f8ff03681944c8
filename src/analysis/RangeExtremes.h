#pragma once
// The lowest and the highest value of any run of a float array, found from
// tables over blocks instead of reading the run.
//
// The values are grouped in blocks of kBlock; level 0 holds, per block, the
// index of its lowest and of its highest value. A run of values is its whole
// blocks, answered from the levels, and at most kBlock - 1 values on each
// side read one by one. The levels above come in one of two shapes:
//
//   Pyramid   level k holds the runs of 2^k blocks that start at multiples
//             of 2^k, each made from two of level k - 1: a run of whole
//             blocks takes at most two entries per level (O(log n)), and
//             all levels together take under twice level 0: under half a
//             byte per value. Cheap to build: the chart's line, built anew
//             with every recording and asked a few thousand columns at a
//             time.
//   Table     level k holds the run of 2^k blocks that starts at every
//             block: any run of whole blocks is two runs of one level that
//             may overlap (an extreme found twice is still the extreme), so
//             it is answered in constant time, for about log2(n / kBlock) /
//             4 bytes per value. The figures, asked one range at a time.
//
// Of equal values the earlier index wins, as a scan that only replaces on a
// strictly lower (higher) value finds it. The values must be no NaN.
// Values can be left out (the figures count valid records only): the one
// building the levels gives the extremes of each block itself.
//
// The levels keep indices only; every query takes the values they were built
// over, unchanged since.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace orvik {

class RangeExtremes {
public:
    static constexpr std::size_t kBlock = 32;
    static constexpr std::uint32_t kNone = 0xFFFFFFFF;  // no value taking part

    enum class Shape { Pyramid, Table };
    explicit RangeExtremes(Shape shape = Shape::Pyramid) : shape_(shape) {}

    // The indices of the lowest and the highest value (kNone: none).
    struct Extremes {
        std::uint32_t low = kNone;
        std::uint32_t high = kNone;
    };

    // Builds over every value of values[0, n). n must stay below kNone.
    void Build(const float* values, std::size_t n);
    // Builds from the extremes of each block (blocks.size() blocks of
    // kBlock values, the last one possibly short), taken over.
    void BuildFromBlocks(const float* values, std::vector<Extremes> blocks);
    void Clear();

    std::size_t Blocks() const { return levels_.empty() ? 0 : levels_.front().size(); }
    // The extremes of each block, as built.
    const std::vector<Extremes>& BlockExtremes() const;

    // The extremes of the whole blocks [firstBlock, endBlock).
    Extremes OfBlocks(const float* values, std::size_t firstBlock, std::size_t endBlock) const;
    // The extremes of values[begin, end) (every value taking part; Build).
    Extremes Of(const float* values, std::size_t begin, std::size_t end) const;

    // Of two indices (kNone: none), the one holding the lower (Max: higher)
    // value; of equal values the earlier.
    template <bool Max>
    static std::uint32_t Better(const float* values, std::uint32_t a, std::uint32_t b) {
        if (a == kNone) return b;
        if (b == kNone) return a;
        const float va = values[a];
        const float vb = values[b];
        if (Max ? vb > va : vb < va) return b;
        if (va == vb) return a < b ? a : b;
        return a;
    }
    static Extremes Better(const float* values, const Extremes& a, const Extremes& b) {
        return {Better<false>(values, a.low, b.low), Better<true>(values, a.high, b.high)};
    }

    // The extremes of values[begin, end) read one by one.
    static Extremes Scan(const float* values, std::size_t begin, std::size_t end);

private:
    // levels_[k][b]: the extremes of the 2^k blocks from block b × 2^k
    // (Pyramid) or from block b (Table).
    Shape shape_;
    std::vector<std::vector<Extremes>> levels_;
};

}  // namespace orvik

#pragma once
// The lowest and the highest value of any run of a float array, found from
// tables over blocks instead of reading the run.
//
// The values are grouped in blocks of kBlock; level 0 holds, per block, the
// index of its lowest and of its highest value. Level k holds the runs of
// 2^k blocks that start at multiples of 2^k, each made from two of level
// k - 1 (a pyramid). A run of values is its whole blocks, answered with at
// most two entries per level (O(log n)), and at most kBlock - 1 values on
// each side read one by one. All levels together take under twice level 0:
// under half a byte per value, cheap to build with every recording (the
// chart's line and the figures both ask it).
//
// Of equal values the earlier index wins, as a scan that only replaces on a
// strictly lower (higher) value finds it. The values must be no NaN.
// Values can be left out (the figures count valid records only): the one
// building the levels gives the extremes of each block itself.
//
// The levels keep indices only; every query takes the values they were built
// over, unchanged since, or changed only with SetBlock.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace orvik {

class RangeExtremes {
public:
    static constexpr std::size_t kBlock = 32;
    static constexpr std::uint32_t kNone = 0xFFFFFFFF;  // no value taking part

    // The indices of the lowest and the highest value (kNone: none).
    struct Extremes {
        std::uint32_t low = kNone;
        std::uint32_t high = kNone;
    };

    RangeExtremes() = default;
    RangeExtremes(const RangeExtremes&) = default;
    RangeExtremes(RangeExtremes&&) noexcept = default;
    RangeExtremes& operator=(RangeExtremes&&) noexcept = default;
    // A copy into the memory this one kept (Clear), as far as it reaches.
    RangeExtremes& operator=(const RangeExtremes& other);

    // Builds over every value of values[0, n). n must stay below kNone.
    void Build(const float* values, std::size_t n);
    // Builds from the extremes of each block (blocks.size() blocks of
    // kBlock values, the last one possibly short), taken over.
    void BuildFromBlocks(const float* values, std::vector<Extremes> blocks);
    // The same, with the values at each block's extremes given beside them
    // (lows[b] at blocks[b].low, highs[b] at blocks[b].high; anything where
    // that is kNone), blocks.size() of each; both arrays are written over.
    void BuildFromBlocks(std::vector<Extremes> blocks, float* lows, float* highs);
    // Gives block `block` (below Blocks()) the extremes `e` and makes the
    // levels above it again: for values of that block that changed.
    void SetBlock(const float* values, std::size_t block, const Extremes& e);
    // Forgets the levels but keeps their memory for the next build or copy,
    // which then writes into memory the process already has.
    void Clear();
    // Forgets the levels and gives their memory back.
    void Release();
    // The memory of a level kept by Clear (the largest), empty, for a
    // caller to fill with the blocks of the next build; none: a new one.
    std::vector<Extremes> Spare();

    std::size_t Blocks() const { return levels_.empty() ? 0 : levels_.front().size(); }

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

    // The extremes of values[begin, end), read from the values themselves
    // (no levels).
    static Extremes Scan(const float* values, std::size_t begin, std::size_t end);

private:
    // levels_[k][b]: the extremes of the 2^k blocks from block b × 2^k.
    std::vector<std::vector<Extremes>> levels_;
    // The memory of levels cleared, for the next ones.
    std::vector<std::vector<Extremes>> kept_;
};

}  // namespace orvik

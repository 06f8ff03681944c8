#pragma once
// The lowest and the highest value of any run of a float array, found from a
// pyramid of blocks instead of reading the run.
//
// The values are grouped in blocks of kBlock. Level 0 of the pyramid holds,
// per block, the index of its lowest and of its highest value; each level
// above holds the same for pairs of the level below (its last entry for a
// single one when the level below is odd). A run of whole blocks is then at
// most two entries per level, and a run of values is its whole blocks and at
// most kBlock - 1 values on each side read one by one. So the cost of a run
// hardly grows with its length. An entry keeps the two values beside their
// indices (16 bytes), so the pyramid takes under 32 bytes per block in all:
// one byte per value.
//
// Of equal values the earlier index wins, as a scan that only replaces on a
// strictly lower (higher) value finds it. The values must be no NaN.
// Values can be left out (the figures count valid records only): the one
// building the pyramid gives the extremes of each block itself.
//
// The pyramid keeps indices only; every query takes the values it was built
// over, unchanged since.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace orvik {

class RangeExtremes {
public:
    static constexpr std::size_t kBlock = 32;
    static constexpr std::uint32_t kNone = 0xFFFFFFFF;  // no value taking part

    // The indices of the lowest and the highest value (kNone: none), and
    // the values themselves (meaningless with kNone), kept in the pyramid
    // so that climbing it never reads the values array.
    struct Extremes {
        std::uint32_t low = kNone;
        std::uint32_t high = kNone;
        float lowValue = 0;
        float highValue = 0;
    };

    // Builds over every value of values[0, n). n must stay below kNone.
    void Build(const float* values, std::size_t n);
    // Builds from the extremes of each block (blocks.size() blocks of
    // kBlock values, the last one possibly short), taken over; their values
    // are read from `values`.
    void BuildFromBlocks(const float* values, std::vector<Extremes> blocks);
    void Clear();

    std::size_t Blocks() const { return levels_.empty() ? 0 : levels_.front().size(); }

    // The extremes of the whole blocks [firstBlock, endBlock).
    Extremes OfBlocks(std::size_t firstBlock, std::size_t endBlock) const;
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
    static Extremes Better(const Extremes& a, const Extremes& b) {
        Extremes e = a;
        if (b.low != kNone &&
            (a.low == kNone || b.lowValue < a.lowValue || (b.lowValue == a.lowValue && b.low < a.low))) {
            e.low = b.low;
            e.lowValue = b.lowValue;
        }
        if (b.high != kNone &&
            (a.high == kNone || b.highValue > a.highValue || (b.highValue == a.highValue && b.high < a.high))) {
            e.high = b.high;
            e.highValue = b.highValue;
        }
        return e;
    }

    // The extremes of values[begin, end) read one by one.
    static Extremes Scan(const float* values, std::size_t begin, std::size_t end);

private:
    // The levels above `blocks`, built on them.
    void Stack(std::vector<Extremes> blocks);

    std::vector<std::vector<Extremes>> levels_;
};

}  // namespace orvik

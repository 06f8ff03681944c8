/*
 * Finds where the lowest and highest of a run of floats lie without reading the whole run for each
 * query. The values are scanned in blocks of kBlock, and levels_ holds a pyramid over them: one
 * entry per block at the bottom, then one per pair of entries below, up to a single one. Entries
 * are indices and not values, so queries and SetBlock need the same array the pyramid was built
 * from. A query scans the loose values at its two ends and joins them with a few entries for the
 * blocks between. Clear parks the levels' memory in kept_, from which Spare hands it to the next
 * build or copy.
 */
#include "analysis/RangeExtremes.h"

#include <algorithm>
#include <bit>
#include <utility>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

namespace orvik {

#if defined(__SSE2__) || defined(_M_X64)
namespace {

// A whole block, four values to a register: its lowest and highest value
// in every lane of `low` and `high`, then a mask of the places holding each,
// whose lowest set bit is the first index. No branch depends on a value.
RangeExtremes::Extremes ScanBlock(const float* p) {
    // The masks below also rely on this size: one bit per value fills exactly 32 bits.
    static_assert(RangeExtremes::kBlock == 32, "eight registers of four");
    __m128 low0 = _mm_loadu_ps(p);
    __m128 low1 = _mm_loadu_ps(p + 4);
    __m128 high0 = low0;
    __m128 high1 = low1;
    for (int k = 8; k < 32; k += 8) {
        const __m128 a = _mm_loadu_ps(p + k);
        const __m128 b = _mm_loadu_ps(p + k + 4);
        low0 = _mm_min_ps(a, low0);
        low1 = _mm_min_ps(b, low1);
        high0 = _mm_max_ps(a, high0);
        high1 = _mm_max_ps(b, high1);
    }
    __m128 low = _mm_min_ps(low0, low1);
    __m128 high = _mm_max_ps(high0, high1);
    // Two folds bring the result into every lane: first against the swapped halves, then against
    // the swapped neighbours. Lanes 4 2 7 5 become 4 2 4 2 and then 2 2 2 2. The comparison below
    // needs the same value in all four lanes.
    low = _mm_min_ps(low, _mm_shuffle_ps(low, low, _MM_SHUFFLE(1, 0, 3, 2)));
    high = _mm_max_ps(high, _mm_shuffle_ps(high, high, _MM_SHUFFLE(1, 0, 3, 2)));
    low = _mm_min_ps(low, _mm_shuffle_ps(low, low, _MM_SHUFFLE(2, 3, 0, 1)));
    high = _mm_max_ps(high, _mm_shuffle_ps(high, high, _MM_SHUFFLE(2, 3, 0, 1)));
    std::uint32_t lows = 0;
    std::uint32_t highs = 0;
    for (int k = 0; k < 32; k += 4) {
        const __m128 v = _mm_loadu_ps(p + k);
        // Bit k plus the lane stands for p[k + lane]. If the lowest value is at 5 and at 9, both
        // bits are set and countr_zero gives 5, the earlier one.
        lows |= static_cast<std::uint32_t>(_mm_movemask_ps(_mm_cmpeq_ps(v, low))) << k;
        highs |= static_cast<std::uint32_t>(_mm_movemask_ps(_mm_cmpeq_ps(v, high))) << k;
    }
    return {static_cast<std::uint32_t>(std::countr_zero(lows)), static_cast<std::uint32_t>(std::countr_zero(highs))};
}

}  // namespace
#endif

// Works on the half-open range and returns indices into the whole array, not offsets from begin.
// They are stored in 32 bits, so the array must be short enough for that. The values must not be
// NaN, since both ways of scanning find the index by comparing for equality.
RangeExtremes::Extremes RangeExtremes::Scan(const float* values, std::size_t begin, std::size_t end) {
    Extremes e;
    if (begin >= end) return e;
#if defined(__SSE2__) || defined(_M_X64)
    // The usual case, a whole block: the same answer, several times faster.
    if (end - begin == kBlock) {
        // ScanBlock counts from the start of the block, 0 to 31, so the start is added back.
        e = ScanBlock(values + begin);
        e.low += static_cast<std::uint32_t>(begin);
        e.high += static_cast<std::uint32_t>(begin);
        return e;
    }
#endif
    // The lowest and highest value first, in lanes that do not wait for
    // each other and without a branch per value; then the first index
    // holding each. That index is the one a scan replacing only on a
    // strictly lower (higher) value finds.
    float low = values[begin];
    float high = low;
    std::size_t i = begin;
    constexpr std::size_t kLanes = 8;
    if (end - begin >= kLanes) {
        float lows[kLanes];
        float highs[kLanes];
        // The first eight values seed the lanes. With 20 values one more round takes 8 to 15, and
        // the loop after the lanes takes 16 to 19. With fewer than eight values that last loop
        // does everything.
        for (std::size_t k = 0; k < kLanes; ++k) lows[k] = highs[k] = values[begin + k];
        for (i = begin + kLanes; i + kLanes <= end; i += kLanes) {
            for (std::size_t k = 0; k < kLanes; ++k) {
                const float v = values[i + k];
                lows[k] = v < lows[k] ? v : lows[k];
                highs[k] = v > highs[k] ? v : highs[k];
            }
        }
        for (std::size_t k = 0; k < kLanes; ++k) {
            low = lows[k] < low ? lows[k] : low;
            high = highs[k] > high ? highs[k] : high;
        }
    }
    for (; i < end; ++i) {
        const float v = values[i];
        low = v < low ? v : low;
        high = v > high ? v : high;
    }
    // These searches have no end test: low and high are copies of values in the range, so each
    // search stops inside it.
    std::size_t at = begin;
    while (!(values[at] == low)) ++at;
    e.low = static_cast<std::uint32_t>(at);
    at = begin;
    while (!(values[at] == high)) ++at;
    e.high = static_cast<std::uint32_t>(at);
    return e;
}

void RangeExtremes::Clear() {
    // Clearing a vector keeps its capacity, and moving it hands that memory on to kept_. What is
    // left in levels_ afterwards are empty shells.
    for (std::vector<Extremes>& level : levels_) {
        level.clear();
        kept_.push_back(std::move(level));
    }
    levels_.clear();
}

// Unlike Clear, this destroys the level vectors, the parked ones too, so their memory is given
// back.
void RangeExtremes::Release() {
    levels_ = {};
    kept_ = {};
}

// Takes the vector with the most capacity, since levels are requested from the largest to the
// smallest. The vector comes back empty, or newly made if none is kept.
std::vector<RangeExtremes::Extremes> RangeExtremes::Spare() {
    if (kept_.empty()) return {};
    const auto largest = std::max_element(kept_.begin(), kept_.end(),
                                          [](const auto& a, const auto& b) { return a.capacity() < b.capacity(); });
    std::vector<Extremes> level = std::move(*largest);
    kept_.erase(largest);
    return level;
}

RangeExtremes& RangeExtremes::operator=(const RangeExtremes& other) {
    // Clear would empty the source before it was copied if both were the same object.
    if (this == &other) return *this;
    Clear();
    // Each level, the largest first, into the largest memory kept.
    for (const std::vector<Extremes>& from : other.levels_) {
        std::vector<Extremes> level = Spare();
        level.assign(from.begin(), from.end());
        levels_.push_back(std::move(level));
    }
    return *this;
}

void RangeExtremes::Build(const float* values, std::size_t n) {
    // Rounded up, so the last block may be short: 70 values make three blocks, the last holding
    // indices 64 to 69.
    std::vector<Extremes> blocks((n + kBlock - 1) / kBlock);
    for (std::size_t b = 0; b < blocks.size(); ++b) blocks[b] = Scan(values, b * kBlock, std::min(n, (b + 1) * kBlock));
    BuildFromBlocks(values, std::move(blocks));
}

void RangeExtremes::BuildFromBlocks(const float* values, std::vector<Extremes> blocks) {
    // Entries without an index keep the 0 they start with. It never takes part in a comparison,
    // because the build tests for kNone as well.
    std::vector<float> lows(blocks.size());
    std::vector<float> highs(blocks.size());
    for (std::size_t b = 0; b < blocks.size(); ++b) {
        if (blocks[b].low != kNone) lows[b] = values[blocks[b].low];
        if (blocks[b].high != kNone) highs[b] = values[blocks[b].high];
    }
    BuildFromBlocks(std::move(blocks), lows.data(), highs.data());
}

// lows and highs must hold the values belonging to the blocks' entries, at least one per block.
// They are working space: each level overwrites them from the front. That is possible in place
// because entry i is made from entries 2i and 2i + 1, which are read before position i is written.
void RangeExtremes::BuildFromBlocks(std::vector<Extremes> blocks, float* lows, float* highs) {
    // Beside each entry of the level being made, its two values: each level
    // is made from the one below without going back to the values, whose
    // entries lie far apart in memory. The entry on the left of a pair holds
    // the earlier indices, so it wins a tie.
    Clear();
    levels_.push_back(std::move(blocks));
    while (levels_.back().size() > 1) {
        std::vector<Extremes> level = Spare();
        const std::vector<Extremes>& below = levels_.back();
        // Rounded up for an entry without a partner: 5 entries give 3, then 2, then 1, where the
        // loop ends.
        level.resize((below.size() + 1) / 2);
        std::size_t i = 0;
#if defined(__SSE2__) || defined(_M_X64)
        // Four entries at a time, the same as one by one below: the pairs'
        // left and right indices and values taken apart by shuffles, each
        // side picked by a mask.
        static_assert(sizeof(Extremes) == 8, "an entry is two indices");
        {
            const __m128i none = _mm_set1_epi32(static_cast<int>(kNone));
            const auto pick = [](__m128 right, __m128 a, __m128 b) {
                return _mm_or_ps(_mm_and_ps(right, a), _mm_andnot_ps(right, b));
            };
            // Only full pairs count here. With 11 entries there are 5 pairs: one round makes
            // entries 0 to 3, and the loop below makes 4 from a pair and 5 from the entry left
            // over.
            const std::size_t pairs = below.size() / 2;
            for (; i + 4 <= pairs; i += 4) {
                // Each load holds two entries as low, high, low, high, so the shuffles depend on
                // the order of the fields in Extremes.
                const auto* from = reinterpret_cast<const __m128i*>(below.data() + 2 * i);
                const __m128 v0 = _mm_castsi128_ps(_mm_loadu_si128(from));
                const __m128 v1 = _mm_castsi128_ps(_mm_loadu_si128(from + 1));
                const __m128 v2 = _mm_castsi128_ps(_mm_loadu_si128(from + 2));
                const __m128 v3 = _mm_castsi128_ps(_mm_loadu_si128(from + 3));
                const __m128 lows01 = _mm_shuffle_ps(v0, v1, _MM_SHUFFLE(2, 0, 2, 0));
                const __m128 lows23 = _mm_shuffle_ps(v2, v3, _MM_SHUFFLE(2, 0, 2, 0));
                const __m128 highs01 = _mm_shuffle_ps(v0, v1, _MM_SHUFFLE(3, 1, 3, 1));
                const __m128 highs23 = _mm_shuffle_ps(v2, v3, _MM_SHUFFLE(3, 1, 3, 1));
                // From here a stands for the left entries of the four pairs, 0 2 4 6, and c for
                // the right ones, 1 3 5 7. The indices only travel in float registers; shuffles
                // and masks leave their bits unchanged.
                const __m128 aLow = _mm_shuffle_ps(lows01, lows23, _MM_SHUFFLE(2, 0, 2, 0));
                const __m128 cLow = _mm_shuffle_ps(lows01, lows23, _MM_SHUFFLE(3, 1, 3, 1));
                const __m128 aHigh = _mm_shuffle_ps(highs01, highs23, _MM_SHUFFLE(2, 0, 2, 0));
                const __m128 cHigh = _mm_shuffle_ps(highs01, highs23, _MM_SHUFFLE(3, 1, 3, 1));
                const __m128 l0 = _mm_loadu_ps(lows + 2 * i);
                const __m128 l1 = _mm_loadu_ps(lows + 2 * i + 4);
                const __m128 h0 = _mm_loadu_ps(highs + 2 * i);
                const __m128 h1 = _mm_loadu_ps(highs + 2 * i + 4);
                const __m128 lowLeft = _mm_shuffle_ps(l0, l1, _MM_SHUFFLE(2, 0, 2, 0));
                const __m128 lowRight = _mm_shuffle_ps(l0, l1, _MM_SHUFFLE(3, 1, 3, 1));
                const __m128 highLeft = _mm_shuffle_ps(h0, h1, _MM_SHUFFLE(2, 0, 2, 0));
                const __m128 highRight = _mm_shuffle_ps(h0, h1, _MM_SHUFFLE(3, 1, 3, 1));
                const auto isNone = [&none](__m128 x) {
                    return _mm_castsi128_ps(_mm_cmpeq_epi32(_mm_castps_si128(x), none));
                };
                // The right entry wins if the left has no index, or if the right has one and its
                // value is strictly lower. Equal values stay with the left.
                const __m128 takeLow =
                    _mm_or_ps(isNone(aLow), _mm_andnot_ps(isNone(cLow), _mm_cmplt_ps(lowRight, lowLeft)));
                const __m128 takeHigh =
                    _mm_or_ps(isNone(aHigh), _mm_andnot_ps(isNone(cHigh), _mm_cmpgt_ps(highRight, highLeft)));
                const __m128i low = _mm_castps_si128(pick(takeLow, cLow, aLow));
                const __m128i high = _mm_castps_si128(pick(takeHigh, cHigh, aHigh));
                auto* to = reinterpret_cast<__m128i*>(level.data() + i);
                // Interleaving restores the layout in memory: the lower halves give entries i and
                // i + 1, the upper halves i + 2 and i + 3.
                _mm_storeu_si128(to, _mm_unpacklo_epi32(low, high));
                _mm_storeu_si128(to + 1, _mm_unpackhi_epi32(low, high));
                _mm_storeu_ps(lows + i, pick(takeLow, lowRight, lowLeft));
                _mm_storeu_ps(highs + i, pick(takeHigh, highRight, highLeft));
            }
        }
#endif
        for (; i < level.size(); ++i) {
            const std::size_t left = 2 * i;
            // The last entry of an odd level has no partner and moves up unchanged.
            if (left + 1 == below.size()) {
                level[i] = below[left];
                lows[i] = lows[left];
                highs[i] = highs[left];
                continue;
            }
            const Extremes& a = below[left];
            const Extremes& c = below[left + 1];
            const bool lowRight = a.low == kNone || (c.low != kNone && lows[left + 1] < lows[left]);
            const bool highRight = a.high == kNone || (c.high != kNone && highs[left + 1] > highs[left]);
            level[i] = {lowRight ? c.low : a.low, highRight ? c.high : a.high};
            lows[i] = lowRight ? lows[left + 1] : lows[left];
            highs[i] = highRight ? highs[left + 1] : highs[left];
        }
        // Pushed only when finished: below refers to a vector inside levels_, and growing levels_
        // could move it.
        levels_.push_back(std::move(level));
    }
}

// Replaces one block's entry and remakes the one entry above it on each level; for block 5 these
// are entries 2, 1 and 0. The array must already hold the new values, as Better compares through
// it. Both children are compared afresh, because the old extreme may be gone. A block beyond the
// pyramid is ignored, so growing needs a new build.
void RangeExtremes::SetBlock(const float* values, std::size_t block, const Extremes& e) {
    if (block >= Blocks()) return;
    levels_.front()[block] = e;
    for (std::size_t k = 1; k < levels_.size(); ++k) {
        block /= 2;
        const std::vector<Extremes>& below = levels_[k - 1];
        const std::size_t left = 2 * block;
        levels_[k][block] = left + 1 < below.size() ? Better(values, below[left], below[left + 1]) : below[left];
    }
}

RangeExtremes::Extremes RangeExtremes::OfBlocks(const float* values, std::size_t firstBlock,
                                                std::size_t endBlock) const {
    endBlock = std::min(endBlock, Blocks());
    if (firstBlock >= endBlock) return {};
    Extremes e;
    std::size_t lo = firstBlock;
    std::size_t hi = endBlock;
    // Climbing the pyramid: an entry that sticks out on either side of its
    // pair is taken at this level, the rest one level up.
    for (std::size_t k = 0; lo < hi; ++k) {
        const std::vector<Extremes>& level = levels_[k];
        if (lo & 1) e = Better(values, e, level[lo++]);
        if (hi & 1) e = Better(values, e, level[--hi]);
        lo >>= 1;
        hi >>= 1;
    }
    return e;
}

RangeExtremes::Extremes RangeExtremes::Of(const float* values, std::size_t begin, std::size_t end) const {
    if (begin >= end) return {};
    // Only blocks lying wholly inside the range count, so the start rounds up and the end rounds
    // down. For 10 to 100 these are blocks 1 and 2, and the scans take 10 to 31 and 96 to 99.
    const std::size_t firstBlock = (begin + kBlock - 1) / kBlock;
    const std::size_t endBlock = end / kBlock;
    // Without a whole block inside, or where the pyramid does not reach that far, the values are
    // read directly.
    if (firstBlock >= endBlock || endBlock > Blocks()) return Scan(values, begin, end);
    Extremes e = Scan(values, begin, firstBlock * kBlock);
    e = Better(values, e, OfBlocks(values, firstBlock, endBlock));
    return Better(values, e, Scan(values, endBlock * kBlock, end));
}

}  // namespace orvik

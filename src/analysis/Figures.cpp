#include "analysis/Figures.h"

#include "analysis/PageAdvice.h"
#include "files/RegularFile.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <stdexcept>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

namespace orvik {

namespace {

constexpr std::uint64_t kMaxRecords = std::numeric_limits<std::uint32_t>::max() - 1;

const char* const kCubicMetres = "\u043C3";  // м3
const char* const kLitres = "\u043B";        // л

// A record's value as the sums take it: the value of a valid record, 0 for
// any other, chosen by a mask rather than a branch.
std::uint32_t ValidBits(RecordKind kind, float value) {
    const std::uint32_t keep = kind == RecordKind::Valid ? 0xFFFFFFFFu : 0u;
    return std::bit_cast<std::uint32_t>(value) & keep;
}

// A whole block of kBlock records, every one valid, whose values added in a
// double give their exact sum: `block` gets that sum, its extremes (indices
// within the block) and their values, and no records of other kinds; false
// for any other block, `block` then left as it may be. The sum is exact
// when every value is a multiple of the unit of the smallest one's
// exponent and every partial sum, in any order, stays below 2^53 such
// units: for kBlock values of exponents lo to hi (no subnormal among them)
// that holds when hi - lo <= 24. Zeros add nothing and are not looked at.
bool WholeValidBlock(const RecordKind* kinds, const float* values, RecordFigures::BlockPart& block) {
    constexpr std::size_t kBlock = RangeExtremes::kBlock;
    static_assert(sizeof(RecordKind) == 1 && static_cast<int>(RecordKind::Valid) == 0);
    float low = 0;
    float high = 0;
    float least = 0;  // the smallest magnitude that is not 0 (infinity: none)
    double sum = 0;
#if defined(__SSE2__) || defined(_M_X64)
    static_assert(kBlock == 32, "eight registers of four");
    {
        const __m128i k = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(kinds)),
                                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(kinds + 16)));
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(k, _mm_setzero_si128())) != 0xFFFF) return false;
    }
    const auto at = [values](int i) { return _mm_loadu_ps(values + 4 * i); };
    __m128 lows = at(0);
    __m128 highs = lows;
    __m128d sums[4] = {_mm_setzero_pd(), _mm_setzero_pd(), _mm_setzero_pd(), _mm_setzero_pd()};
    for (int i = 0; i < 8; ++i) {
        const __m128 v = at(i);
        lows = _mm_min_ps(v, lows);
        highs = _mm_max_ps(v, highs);
        // In any order: where the sum is used, every addition is exact.
        sums[(i & 1) * 2] = _mm_add_pd(sums[(i & 1) * 2], _mm_cvtps_pd(v));
        sums[(i & 1) * 2 + 1] = _mm_add_pd(sums[(i & 1) * 2 + 1], _mm_cvtps_pd(_mm_movehl_ps(v, v)));
    }
    const auto across = [](__m128 x, auto pick) {
        x = pick(x, _mm_shuffle_ps(x, x, _MM_SHUFFLE(1, 0, 3, 2)));
        return pick(x, _mm_shuffle_ps(x, x, _MM_SHUFFLE(2, 3, 0, 1)));
    };
    const auto min = [](__m128 a, __m128 b) { return _mm_min_ps(a, b); };
    lows = across(lows, min);
    highs = across(highs, [](__m128 a, __m128 b) { return _mm_max_ps(a, b); });
    low = _mm_cvtss_f32(lows);
    high = _mm_cvtss_f32(highs);
    const __m128d both = _mm_add_pd(_mm_add_pd(sums[0], sums[1]), _mm_add_pd(sums[2], sums[3]));
    sum = _mm_cvtsd_f64(_mm_add_sd(both, _mm_unpackhi_pd(both, both)));
    // Values of one sign have their least magnitude at an extreme, a block
    // of zeros (no flow) has none; a block reaching 0 or both sides of it is
    // looked through once more.
    if (low > 0) {
        least = low;
    } else if (high < 0) {
        least = -high;
    } else if (low == 0 && high == 0) {
        least = std::numeric_limits<float>::infinity();
    } else {
        const __m128 signless = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
        const __m128 none = _mm_set1_ps(std::numeric_limits<float>::infinity());
        __m128 leasts = none;
        for (int i = 0; i < 8; ++i) {
            const __m128 magnitude = _mm_and_ps(at(i), signless);
            const __m128 zero = _mm_cmpeq_ps(magnitude, _mm_setzero_ps());
            leasts = _mm_min_ps(leasts, _mm_or_ps(magnitude, _mm_and_ps(zero, none)));
        }
        least = _mm_cvtss_f32(across(leasts, min));
    }
#else
    for (std::size_t i = 0; i < kBlock; ++i)
        if (kinds[i] != RecordKind::Valid) return false;
    low = high = values[0];
    least = std::numeric_limits<float>::infinity();
    for (std::size_t i = 0; i < kBlock; ++i) {
        const float v = values[i];
        low = v < low ? v : low;
        high = v > high ? v : high;
        const float magnitude = std::fabs(v);
        if (magnitude != 0 && magnitude < least) least = magnitude;
        sum += static_cast<double>(v);
    }
#endif
    const std::uint32_t hi =
        (std::max(std::bit_cast<std::uint32_t>(low) & 0x7FFFFFFFu, std::bit_cast<std::uint32_t>(high) & 0x7FFFFFFFu)) >>
        23;
    const std::uint32_t lo = std::bit_cast<std::uint32_t>(least) >> 23;  // 0xFF: no value but 0
    if (!(hi == 0 || (lo >= 1 && hi - lo <= 24))) return false;
        // The first index holding each extreme: the one a scan replacing only on
        // a strictly lower (higher) value finds.
#if defined(__SSE2__) || defined(_M_X64)
    // A mask of the places holding each, eight bits to a pair of registers.
    std::uint32_t lowMask = 0;
    std::uint32_t highMask = 0;
    for (int i = 0; i < 8; i += 2) {
        const __m128 v = at(i);
        const __m128 w = at(i + 1);
        const __m128i l =
            _mm_packs_epi32(_mm_castps_si128(_mm_cmpeq_ps(v, lows)), _mm_castps_si128(_mm_cmpeq_ps(w, lows)));
        const __m128i h =
            _mm_packs_epi32(_mm_castps_si128(_mm_cmpeq_ps(v, highs)), _mm_castps_si128(_mm_cmpeq_ps(w, highs)));
        const auto both = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(l, h)));
        lowMask |= (both & 0xFFu) << (4 * i);
        highMask |= (both >> 8) << (4 * i);
    }
    const auto lowAt = static_cast<std::uint32_t>(std::countr_zero(lowMask));
    const auto highAt = static_cast<std::uint32_t>(std::countr_zero(highMask));
#else
    std::uint32_t lowAt = 0;
    std::uint32_t highAt = 0;
    while (!(values[lowAt] == low)) ++lowAt;
    while (!(values[highAt] == high)) ++highAt;
#endif
    ExactSum::StoreSumOfFloats(sum, block.sum);
    block.low = lowAt;
    block.high = highAt;
    block.lowValue = values[lowAt];
    block.highValue = values[highAt];
    block.above = 0;
    block.below = 0;
    block.invalid = 0;
    return true;
}

long long FloorDiv(long long a, long long b) {
    long long q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

}  // namespace

VolumeUnit VolumeUnitOf(int flowUnitCode, int headingLayout) {
    switch (flowUnitCode & 3) {
        case 0: return {3600.0, kCubicMetres};
        case 1: return {1.0, kCubicMetres};
        case 2: return {1.0, kLitres};
        default:
            // Layouts 1 and 2 name code 3 л/с as well.
            if (headingLayout == 3) return {86400.0, kCubicMetres};
            return {1.0, kLitres};
    }
}

RecordKind KindOfRecord(const ValueBuffer& buffer, double limit) {
    switch (ClassifyRecordValue(buffer)) {
        case RecordClass::AboveRange: return RecordKind::Above;
        case RecordClass::BelowRange: return RecordKind::Below;
        case RecordClass::InRange: break;
    }
    return IsMeasurable(RecordValue(buffer), limit) ? RecordKind::Valid : RecordKind::Invalid;
}

void RecordFigures::Clear() { Start(1, VolumeUnit{}, 0); }

void RecordFigures::Release() { *this = RecordFigures{}; }

void RecordFigures::Start(const RecordSettings& settings, std::uint64_t expected) {
    Start(settings.SamplePeriod, VolumeUnitOf(settings.FlowUnitCode, settings.HeadingLayout), expected,
          MeasurableLimit(settings));
}

void RecordFigures::Start(std::uint16_t period, const VolumeUnit& unit, std::uint64_t expected, double limit) {
    period_ = period;
    unit_ = unit;
    limit_ = limit;
    // The memory of the records before is kept for these.
    kinds_.clear();
    values_.clear();
    kept_ = nullptr;
    expected_ = 0;
    finished_ = false;
    sums_.assign(1, ExactSum::Stored{});
    for (auto* v : {&aboveCount_, &belowCount_, &invalidCount_}) v->assign(1, 0);
    partBlocks_.assign(1, 0);
    partBases_.assign(1, PartBase{ExactSum::Stored{}, 0, 0, 0});
    blockLows_.clear();
    blockHighs_.clear();
    extremes_.Clear();
    // The blocks' extremes become the pyramid's lowest level (Finish): its
    // memory comes back from there.
    if (blockExtremes_.capacity() == 0) blockExtremes_ = extremes_.Spare();
    blockExtremes_.clear();
    if (expected > 0 && expected <= kMaxRecords) {
        const auto n = static_cast<std::size_t>(expected);
        ReserveLarge(kinds_, n);
        expected_ = n;  // the copy of the values is reserved by the first Append that copies
        const std::size_t blocks = (n + kBlock - 1) / kBlock;
        sums_.reserve(blocks + 1);
        for (auto* v : {&aboveCount_, &belowCount_, &invalidCount_}) v->reserve(blocks + 1);
        blockExtremes_.reserve(blocks);
        blockLows_.reserve(blocks);
        blockHighs_.reserve(blocks);
    }
}

void RecordFigures::ReserveValues() {
    if (expected_ == 0) return;
    ReserveLarge(values_, expected_);
    expected_ = 0;
}

void RecordFigures::Append(RecordKind kind, float value) {
    if (kinds_.size() >= kMaxRecords) throw std::length_error("too many records for the figures");
    ReserveValues();
    kinds_.push_back(kind);
    values_.push_back(kind == RecordKind::Valid ? value : 0.0f);
}

void RecordFigures::Append(const RecordKind* kinds, const float* values, std::size_t count) {
    if (count > kMaxRecords - kinds_.size()) throw std::length_error("too many records for the figures");
    const std::size_t base = kinds_.size();
    ReserveValues();
    kinds_.insert(kinds_.end(), kinds, kinds + count);
    values_.resize(base + count);
    float* to = values_.data() + base;
    for (std::size_t i = 0; i < count; ++i) to[i] = kinds[i] == RecordKind::Valid ? values[i] : 0.0f;
    // The whole blocks among them are summed now, while they are fresh in
    // the cache.
    SumBlocks(values_.data(), kinds_.size() / kBlock);
}

void RecordFigures::AppendKept(const RecordKind* kinds, const float* values, std::size_t count) {
    if (count > kMaxRecords - kinds_.size()) throw std::length_error("too many records for the figures");
    kinds_.insert(kinds_.end(), kinds, kinds + count);
    SumBlocks(values, kinds_.size() / kBlock);
}

void RecordFigures::Append(const ValueBuffer& buffer) {
    const RecordKind kind = KindOfRecord(buffer, limit_);
    Append(kind, kind == RecordKind::Valid ? RecordValue(buffer) : 0.0f);
}

template <bool Max>
std::uint32_t RecordFigures::Better(std::uint32_t a, std::uint32_t b) const {
    return RangeExtremes::Better<Max>(Values(), a, b);
}

template <bool WithSum>
void RecordFigures::Scan(const float* values, std::uint64_t begin, std::uint64_t end, Part& part, ExactSum& sum) const {
    const RecordKind* kinds = kinds_.data();
    // Counted by kind without a branch; a record that is not valid adds 0,
    // which leaves the sum as it is.
    std::uint64_t counts[4] = {};
    float low = std::numeric_limits<float>::infinity();
    float high = -std::numeric_limits<float>::infinity();
    for (std::uint64_t i = begin; i < end; ++i) {
        const RecordKind kind = kinds[i];
        const float v = std::bit_cast<float>(ValidBits(kind, values[i]));
        ++counts[static_cast<std::size_t>(kind)];
        if constexpr (WithSum) sum.Add(v);
        if (kind != RecordKind::Valid) continue;
        // Ascending indices: only a strictly better value replaces.
        if (v < low) {
            low = v;
            part.low = static_cast<std::uint32_t>(i);
        }
        if (v > high) {
            high = v;
            part.high = static_cast<std::uint32_t>(i);
        }
    }
    part.valid += counts[static_cast<std::size_t>(RecordKind::Valid)];
    part.above += counts[static_cast<std::size_t>(RecordKind::Above)];
    part.below += counts[static_cast<std::size_t>(RecordKind::Below)];
    part.invalid += counts[static_cast<std::size_t>(RecordKind::Invalid)];
}

void RecordFigures::SumBlocks(const float* values, std::size_t endBlock) {
    // A few blocks at a time, while their values are in the cache.
    constexpr std::size_t kAtOnce = 64;
    BlockPart parts[kAtOnce];
    for (std::size_t b = sums_.size() - 1; b < endBlock;) {
        const std::size_t count = std::min(kAtOnce, endBlock - b);
        BlockParts(values, b, b + count, parts);
        JoinParts(parts, count);
        b += count;
    }
}

RecordKind* RecordFigures::KeptKinds(std::size_t count) {
    if (count > kMaxRecords) throw std::length_error("too many records for the figures");
    kinds_.resize(count);
    return kinds_.data();
}

void RecordFigures::BlockParts(const float* values, std::size_t first, std::size_t endBlock, BlockPart* out) const {
    const std::size_t n = kinds_.size();
    const RecordKind* kinds = kinds_.data();
    for (std::size_t b = first; b < endBlock; ++b) {
        BlockPart& block = out[b - first];
        const std::size_t begin = b * kBlock;
        const std::size_t end = std::min(n, begin + kBlock);
        // Most blocks are whole and hold valid records of like magnitudes
        // only, as a flow's are: their sum in a double is exact.
        if (end - begin == kBlock && WholeValidBlock(kinds + begin, values + begin, block)) {
            block.low += static_cast<std::uint32_t>(begin);
            block.high += static_cast<std::uint32_t>(begin);
            continue;
        }
        // Any other block one record after the other, exactly.
        block = BlockPart{};
        ExactSum sum;
        Part part;
        Scan(values, begin, end, part, sum);
        block.low = part.low;
        block.high = part.high;
        block.above = static_cast<std::uint8_t>(part.above);
        block.below = static_cast<std::uint8_t>(part.below);
        block.invalid = static_cast<std::uint8_t>(part.invalid);
        block.sum = sum.Carried();
        if (block.low != kNone) block.lowValue = values[block.low];
        if (block.high != kNone) block.highValue = values[block.high];
    }
}

void RecordFigures::PlaceParts(const BlockPart* parts, std::size_t count, std::size_t at, ExactSum::Stored sum,
                               std::uint32_t above, std::uint32_t below, std::uint32_t invalid) {
    // The running sums stay in registers from block to block.
    ExactSum::Stored* sums = sums_.data() + at + 1;
    std::uint32_t* aboves = aboveCount_.data() + at + 1;
    std::uint32_t* belows = belowCount_.data() + at + 1;
    std::uint32_t* invalids = invalidCount_.data() + at + 1;
    for (std::size_t k = 0; k < count; ++k) {
        const BlockPart& part = parts[k];
        sum.Add(part.sum);
        sums[k] = sum;
        aboves[k] = above += part.above;
        belows[k] = below += part.below;
        invalids[k] = invalid += part.invalid;
        blockExtremes_[at + k] = {part.low, part.high};
        blockLows_[at + k] = part.lowValue;
        blockHighs_[at + k] = part.highValue;
    }
}

void RecordFigures::JoinParts(const BlockPart* parts, std::size_t count) {
    const std::size_t at = sums_.size() - 1;
    sums_.resize(at + 1 + count);
    for (auto* v : {&aboveCount_, &belowCount_, &invalidCount_}) v->resize(at + 1 + count);
    blockExtremes_.resize(at + count);
    blockLows_.resize(at + count);
    blockHighs_.resize(at + count);
    PlaceParts(parts, count, at, sums_[at], aboveCount_[at], belowCount_[at], invalidCount_[at]);
}

RecordKind* RecordFigures::KeptKindsInParts(std::size_t count) {
    RecordKind* kinds = KeptKinds(count);
    const std::size_t blocks = count / kBlock;
    sums_.resize(blocks + 1);
    for (auto* v : {&aboveCount_, &belowCount_, &invalidCount_}) v->resize(blocks + 1);
    blockExtremes_.resize(blocks);
    blockLows_.resize(blocks);
    blockHighs_.resize(blocks);
    return kinds;
}

void RecordFigures::SumPart(const float* values, std::size_t partBlock, std::size_t first, std::size_t end) {
    // A few blocks at a time, while their values are in the cache.
    constexpr std::size_t kAtOnce = 64;
    BlockPart parts[kAtOnce];
    for (std::size_t b = first; b < end;) {
        const std::size_t count = std::min(kAtOnce, end - b);
        BlockParts(values, b, b + count, parts);
        if (b == partBlock) PlaceParts(parts, count, b, ExactSum::Stored{}, 0, 0, 0);
        else PlaceParts(parts, count, b, sums_[b], aboveCount_[b], belowCount_[b], invalidCount_[b]);
        b += count;
    }
}

void RecordFigures::JoinPartsInPlace(const std::size_t* partBlocks, std::size_t parts) {
    // No table is written again: each part's running sums and counts stay
    // counted from its first block, and a part's base is what every part
    // before it holds, found at the boundary where it starts.
    partBlocks_.assign(partBlocks, partBlocks + parts);
    partBases_.assign(1, PartBase{ExactSum::Stored{}, 0, 0, 0});
    for (std::size_t k = 1; k < parts; ++k) partBases_.push_back(At(partBlocks[k]));
}

RecordFigures::PartBase RecordFigures::At(std::size_t boundary) const {
    // The part whose blocks end at or after the boundary, the first such
    // one: the last that starts before it (the first part for boundary 0).
    std::size_t k = 0;
    while (k + 1 < partBlocks_.size() && partBlocks_[k + 1] < boundary) ++k;
    const PartBase& base = partBases_[k];
    PartBase at{base.sum, base.above + aboveCount_[boundary], base.below + belowCount_[boundary],
                base.invalid + invalidCount_[boundary]};
    at.sum.Add(sums_[boundary]);
    return at;
}

void RecordFigures::Finish(const float* kept) {
    if (kept != nullptr) kept_ = kept;
    if (finished_) return;
    finished_ = true;
    SumBlocks(Values(), (kinds_.size() + kBlock - 1) / kBlock);
    extremes_.BuildFromBlocks(std::move(blockExtremes_), blockLows_.data(), blockHighs_.data());
    blockExtremes_ = {};
    blockLows_.clear();
    blockHighs_.clear();
}

RangeFigures RecordFigures::Range(std::uint64_t begin, std::uint64_t end) const { return RangeOf<true>(begin, end); }

RangeFigures RecordFigures::CountsAndExtremes(std::uint64_t begin, std::uint64_t end) const {
    return RangeOf<false>(begin, end);
}

template <bool WithSum>
RangeFigures RecordFigures::RangeOf(std::uint64_t begin, std::uint64_t end) const {
    const std::uint64_t n = Count();
    RangeFigures f;
    f.begin = std::min(begin, n);
    f.end = std::min(std::max(end, f.begin), n);
    if (f.end == f.begin) return f;
    // Whole blocks [firstBlock, endBlock), and the records before and after.
    const std::uint64_t firstBlock = (f.begin + kBlock - 1) / kBlock;
    const std::uint64_t endBlock = f.end / kBlock;
    Part head;
    Part tail;
    Part whole;
    ExactSum sum;
    if (firstBlock >= endBlock) {
        Scan<WithSum>(Values(), f.begin, f.end, head, sum);
    } else {
        Scan<WithSum>(Values(), f.begin, firstBlock * kBlock, head, sum);
        Scan<WithSum>(Values(), endBlock * kBlock, f.end, tail, sum);
        const auto a = static_cast<std::size_t>(firstBlock);
        const auto b = static_cast<std::size_t>(endBlock);
        const PartBase before = At(a);
        const PartBase after = At(b);
        whole.above = after.above - before.above;
        whole.below = after.below - before.below;
        whole.invalid = after.invalid - before.invalid;
        // The exact difference of the sums before the two boundaries.
        if constexpr (WithSum) {
            sum.Add(after.sum);
            sum.Subtract(before.sum);
        }
        const RangeExtremes::Extremes e = extremes_.OfBlocks(Values(), a, b);
        whole.low = e.low;
        whole.high = e.high;
    }
    f.above = head.above + whole.above + tail.above;
    f.below = head.below + whole.below + tail.below;
    f.invalid = head.invalid + whole.invalid + tail.invalid;
    f.valid = f.Records() - f.above - f.below - f.invalid;
    if (f.valid == 0) return f;
    if constexpr (WithSum) {
        f.sum = sum.Value();
        f.volume = f.sum * static_cast<double>(period_) / unit_.timeBase;
    }
    const std::uint32_t low = Better<false>(Better<false>(head.low, whole.low), tail.low);
    const std::uint32_t high = Better<true>(Better<true>(head.high, whole.high), tail.high);
    f.minIndex = low;
    f.maxIndex = high;
    f.min = Values()[low];
    f.max = Values()[high];
    return f;
}

FigureTable::FigureTable(const RecordFigures& figures, const RecordTimes& times, FigureGrouping grouping)
    : figures_(figures), times_(times), grouping_(grouping), records_(figures.Count()), period_(figures.Period()) {
    if (records_ == 0) return;
    base_ = SecondsOfMoment(times.At(0));
    if (grouping == FigureGrouping::Whole) {
        rows_ = 1;
        return;
    }
    length_ = grouping == FigureGrouping::Hour ? 3600 : 86400;
    firstGroup_ = FloorDiv(base_, length_);
    if (period_ == 0) {
        rows_ = 1;
    } else if (period_ > length_) {
        // Consecutive records lie more than a group apart.
        groupPerRecord_ = true;
        rows_ = records_;
    } else {
        // Consecutive records lie in the same group or in neighbours.
        const long long last = base_ + static_cast<long long>(records_ - 1) * period_;
        rows_ = static_cast<std::uint64_t>(FloorDiv(last, length_) - firstGroup_ + 1);
    }
}

std::pair<std::uint64_t, std::uint64_t> FigureTable::Records(std::uint64_t row) const {
    if (grouping_ == FigureGrouping::Whole || period_ == 0) return {0, records_};
    if (groupPerRecord_) return {row, row + 1};
    // The first record at or after a group's beginning.
    const auto firstAt = [&](std::uint64_t r) -> std::uint64_t {
        if (r == 0) return 0;
        if (r >= rows_) return records_;
        const long long from = (firstGroup_ + static_cast<long long>(r)) * length_ - base_;  // above 0
        return std::min<std::uint64_t>(records_, static_cast<std::uint64_t>((from + period_ - 1) / period_));
    };
    return {firstAt(row), firstAt(row + 1)};
}

long long FigureTable::StartSeconds(std::uint64_t row) const {
    if (grouping_ == FigureGrouping::Whole) return base_;
    if (groupPerRecord_) return FloorDiv(base_ + static_cast<long long>(row) * period_, length_) * length_;
    return (firstGroup_ + static_cast<long long>(row)) * length_;
}

long long FigureTable::EndSeconds(std::uint64_t row) const {
    if (grouping_ == FigureGrouping::Whole) return base_ + static_cast<long long>(records_ - 1) * period_ + period_;
    return StartSeconds(row) + length_;
}

FigureRow FigureTable::Row(std::uint64_t row) const {
    const auto [begin, end] = Records(row);
    return {MomentOfSeconds(StartSeconds(row)), MomentOfSeconds(EndSeconds(row)), figures_.Range(begin, end)};
}

void FigureTable::RequireFourDigitYears(const std::string& startText) const {
    if (rows_ == 0) return;
    // The records' moments rise with them: when the last one is past, the
    // first one past is named, as the CSV of the records names it.
    const std::uint64_t end = records_;
    if (times_.At(end - 1).year > 9999) {
        std::uint64_t low = 0;
        std::uint64_t high = end - 1;
        while (low < high) {
            const std::uint64_t mid = low + (high - low) / 2;
            if (times_.At(mid).year > 9999) high = mid;
            else low = mid + 1;
        }
        throw RecordPastLastDate(low + 1, startText);
    }
    // So do the rows' ends.
    const auto pastLast = [&](std::uint64_t row) { return MomentOfSeconds(EndSeconds(row)).year > 9999; };
    if (!pastLast(rows_ - 1)) return;
    std::uint64_t low = 0;
    std::uint64_t high = rows_ - 1;
    while (low < high) {
        const std::uint64_t mid = low + (high - low) / 2;
        if (pastLast(mid)) high = mid;
        else low = mid + 1;
    }
    throw RecordPastLastDate(Records(low).second, startText, RecordPastLastDate::PeriodEnd{});
}

void ReadFigures(std::FILE* recording, const RecordSettings& settings, RecordFigures& figures,
                 const std::string& name) {
    // Room for every record at once: growing by doubling would hold the old
    // and the new copy side by side, half as much again as the records.
    const std::optional<std::uint64_t> bytes = files::BytesLeft(recording);
    const auto width = static_cast<std::size_t>(settings.RecordWidth);
    figures.Start(settings, bytes ? *bytes / width : 0);
    // The records a buffer at a time: their kinds and values side by side,
    // then taken at once.
    RecordReader reader(recording, settings, name);
    const double limit = MeasurableLimit(settings);
    std::vector<RecordKind> kinds;
    std::vector<float> values;
    const std::uint8_t* at = nullptr;
    while (const std::size_t count = reader.NextRecords(at)) {
        kinds.resize(count);
        values.resize(count);
        for (std::size_t i = 0; i < count; ++i, at += width) {
            ValueBuffer buffer{};
            std::memcpy(buffer.data() + (4 - width), at, width);
            kinds[i] = KindOfRecord(buffer, limit);
            values[i] = RecordValue(buffer);
        }
        figures.Append(kinds.data(), values.data(), count);
    }
    figures.Finish();
}

}  // namespace orvik

#include "analysis/Figures.h"

#include "analysis/PageAdvice.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <limits>
#include <stdexcept>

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
double ValidValue(RecordKind kind, float value) {
    return static_cast<double>(std::bit_cast<float>(ValidBits(kind, value)));
}

// Whether the values of a block, added in a double one after the other,
// give their exact sum: when every value is a multiple of the unit of the
// smallest one's exponent and the sum stays below 2^53 such units. For
// at most 32 values of exponents lo to hi (no subnormal among them) that
// holds when hi - lo <= 24. Zeros add nothing and are not looked at.
bool BlockSumIsExact(const RecordKind* kinds, const float* values, std::size_t begin, std::size_t end) {
    std::uint32_t lo = 0xFF;
    std::uint32_t hi = 0;
    for (std::size_t i = begin; i < end; ++i) {
        const std::uint32_t magnitude = ValidBits(kinds[i], values[i]) & 0x7FFFFFFFu;
        const std::uint32_t exponent = magnitude >> 23;
        hi = std::max(hi, exponent);
        lo = std::min(lo, magnitude != 0 ? exponent : 0xFFu);
    }
    return hi == 0 || (lo >= 1 && hi - lo <= 24);
}

long long FloorDiv(long long a, long long b) {
    long long q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

}  // namespace

VolumeUnit VolumeUnitOf(int flowUnitCode, int headingLayout) {
    switch (flowUnitCode & 3) {
        case 0:
            return {3600.0, kCubicMetres};
        case 1:
            return {1.0, kCubicMetres};
        case 2:
            return {1.0, kLitres};
        default:
            // Layouts 1 and 2 name code 3 л/с as well.
            if (headingLayout == 3) return {86400.0, kCubicMetres};
            return {1.0, kLitres};
    }
}

RecordKind KindOfRecord(const ValueBuffer& buffer, double limit) {
    switch (ClassifyRecordValue(buffer)) {
        case RecordClass::AboveRange:
            return RecordKind::Above;
        case RecordClass::BelowRange:
            return RecordKind::Below;
        case RecordClass::InRange:
            break;
    }
    return IsMeasurable(RecordValue(buffer), limit) ? RecordKind::Valid : RecordKind::Invalid;
}

void RecordFigures::Clear() { Start(1, VolumeUnit{}, 0); }

void RecordFigures::Start(const RecordSettings& settings, std::uint64_t expected) {
    Start(settings.SamplePeriod, VolumeUnitOf(settings.FlowUnitCode, settings.HeadingLayout), expected,
          MeasurableLimit(settings));
}

void RecordFigures::Start(std::uint16_t period, const VolumeUnit& unit, std::uint64_t expected, double limit) {
    period_ = period;
    unit_ = unit;
    limit_ = limit;
    kinds_ = {};
    values_ = {};
    kept_ = nullptr;
    expected_ = 0;
    finished_ = false;
    sums_ = {ExactSum::Stored{}};
    aboveCount_ = {0};
    belowCount_ = {0};
    invalidCount_ = {0};
    blockExtremes_ = {};
    blockLows_ = {};
    blockHighs_ = {};
    extremes_.Clear();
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

void RecordFigures::Scan(const float* values, std::uint64_t begin, std::uint64_t end, Part& part,
                         ExactSum& sum) const {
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
        sum.Add(v);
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
    // Blocks are summed kSide at a time, side by side, in doubles, adding 0
    // for a record that is not valid, while the additions of different
    // blocks do not wait for each other. Where that sum is exact (values of
    // like magnitudes, as a flow's are) it is the block's; a block of values
    // far apart is summed exactly one by one.
    constexpr std::size_t kSide = 4;
    for (std::size_t b = first; b < endBlock;) {
        const std::size_t side = std::min(kSide, endBlock - b);
        double sums[kSide] = {};
        if (side == kSide && (b + kSide) * kBlock <= n) {
            // Four sums in locals of their own, so that they stay in
            // registers, and the value of a record that is not valid masked
            // to 0 instead of a branch.
            double s0 = 0, s1 = 0, s2 = 0, s3 = 0;
            const std::size_t from = b * kBlock;
            for (std::size_t i = from; i < from + kBlock; ++i) {
                s0 += ValidValue(kinds[i], values[i]);
                s1 += ValidValue(kinds[i + kBlock], values[i + kBlock]);
                s2 += ValidValue(kinds[i + 2 * kBlock], values[i + 2 * kBlock]);
                s3 += ValidValue(kinds[i + 3 * kBlock], values[i + 3 * kBlock]);
            }
            sums[0] = s0;
            sums[1] = s1;
            sums[2] = s2;
            sums[3] = s3;
        } else {
            for (std::size_t k = 0; k < side; ++k)
                for (std::size_t at = (b + k) * kBlock; at < std::min(n, (b + k + 1) * kBlock); ++at)
                    sums[k] += ValidValue(kinds[at], values[at]);
        }
        for (std::size_t k = 0; k < side; ++k, ++b) {
            BlockPart& block = out[b - first];
            block = BlockPart{};
            const std::size_t begin = b * kBlock;
            const std::size_t end = std::min(n, begin + kBlock);
            // Most blocks hold valid records only: their extremes are found
            // without a branch per record.
            std::uint8_t any = 0;
            for (std::size_t i = begin; i < end; ++i) any |= static_cast<std::uint8_t>(kinds[i]);
            ExactSum sum;
            if (any == static_cast<std::uint8_t>(RecordKind::Valid) && BlockSumIsExact(kinds, values, begin, end)) {
                sum.AddSumOfFloats(sums[k]);
                const RangeExtremes::Extremes e = RangeExtremes::Scan(values, begin, end);
                block.low = e.low;
                block.high = e.high;
            } else {
                Part part;
                Scan(values, begin, end, part, sum);
                block.low = part.low;
                block.high = part.high;
                block.above = static_cast<std::uint8_t>(part.above);
                block.below = static_cast<std::uint8_t>(part.below);
                block.invalid = static_cast<std::uint8_t>(part.invalid);
            }
            block.sum = sum.Carried();
            if (block.low != kNone) block.lowValue = values[block.low];
            if (block.high != kNone) block.highValue = values[block.high];
        }
    }
}

void RecordFigures::JoinParts(const BlockPart* parts, std::size_t count) {
    for (std::size_t k = 0; k < count; ++k) {
        const BlockPart& part = parts[k];
        ExactSum sum;
        sum.Add(sums_.back());
        sum.Add(part.sum);
        sums_.push_back(sum.Carried());
        aboveCount_.push_back(aboveCount_.back() + static_cast<std::uint32_t>(part.above));
        belowCount_.push_back(belowCount_.back() + static_cast<std::uint32_t>(part.below));
        invalidCount_.push_back(invalidCount_.back() + static_cast<std::uint32_t>(part.invalid));
        blockExtremes_.push_back({part.low, part.high});
        blockLows_.push_back(part.lowValue);
        blockHighs_.push_back(part.highValue);
    }
}

void RecordFigures::Finish(const float* kept) {
    if (kept != nullptr) kept_ = kept;
    if (finished_) return;
    finished_ = true;
    SumBlocks(Values(), (kinds_.size() + kBlock - 1) / kBlock);
    extremes_.BuildFromBlocks(std::move(blockExtremes_), std::move(blockLows_), std::move(blockHighs_));
    blockExtremes_ = {};
    blockLows_ = {};
    blockHighs_ = {};
}

RangeFigures RecordFigures::Range(std::uint64_t begin, std::uint64_t end) const {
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
        Scan(Values(), f.begin, f.end, head, sum);
    } else {
        Scan(Values(), f.begin, firstBlock * kBlock, head, sum);
        Scan(Values(), endBlock * kBlock, f.end, tail, sum);
        const auto a = static_cast<std::size_t>(firstBlock);
        const auto b = static_cast<std::size_t>(endBlock);
        whole.above = aboveCount_[b] - aboveCount_[a];
        whole.below = belowCount_[b] - belowCount_[a];
        whole.invalid = invalidCount_[b] - invalidCount_[a];
        // The exact difference of the sums before the two boundaries.
        sum.Add(sums_[b]);
        sum.Subtract(sums_[a]);
        const RangeExtremes::Extremes e = extremes_.OfBlocks(Values(), a, b);
        whole.low = e.low;
        whole.high = e.high;
    }
    f.above = head.above + whole.above + tail.above;
    f.below = head.below + whole.below + tail.below;
    f.invalid = head.invalid + whole.invalid + tail.invalid;
    f.valid = f.Records() - f.above - f.below - f.invalid;
    if (f.valid == 0) return f;
    f.sum = sum.Value();
    f.volume = f.sum * static_cast<double>(period_) / unit_.timeBase;
    const std::uint32_t low = Better<false>(Better<false>(head.low, whole.low), tail.low);
    const std::uint32_t high = Better<true>(Better<true>(head.high, whole.high), tail.high);
    f.minIndex = low;
    f.maxIndex = high;
    f.min = Values()[low];
    f.max = Values()[high];
    return f;
}

std::vector<FigureRow> FigureTable(const RecordFigures& figures, const RecordTimes& times, FigureGrouping grouping) {
    std::vector<FigureRow> rows;
    const std::uint64_t n = figures.Count();
    if (n == 0) return rows;
    const long long period = figures.Period();
    if (grouping == FigureGrouping::Whole) {
        const long long first = SecondsOfMoment(times.At(0));
        rows.push_back({MomentOfSeconds(first), MomentOfSeconds(SecondsOfMoment(times.At(n - 1)) + period),
                        figures.Range(0, n)});
        return rows;
    }
    const long long length = grouping == FigureGrouping::Hour ? 3600 : 86400;
    // The records' times run evenly from the first one's.
    const long long base = SecondsOfMoment(times.At(0));
    std::uint64_t begin = 0;
    while (begin < n) {
        const long long at = base + static_cast<long long>(begin) * period;
        const long long groupStart = FloorDiv(at, length) * length;
        const long long groupEnd = groupStart + length;
        // The first record at or after the next group's beginning; with no
        // period all records share one time.
        std::uint64_t end = n;
        if (period > 0) end = std::min<std::uint64_t>(n, static_cast<std::uint64_t>((groupEnd - base + period - 1) / period));
        rows.push_back({MomentOfSeconds(groupStart), MomentOfSeconds(groupEnd), figures.Range(begin, end)});
        begin = end;
    }
    return rows;
}

void RequireFourDigitYears(const std::vector<FigureRow>& rows, const RecordTimes& times, const std::string& startText) {
    if (rows.empty()) return;
    // The records' moments rise with them: when the last one is past, the
    // first one past is named, as the CSV of the records names it.
    const std::uint64_t end = rows.back().figures.end;
    if (end > 0 && times.At(end - 1).year > 9999) {
        std::uint64_t low = 0;
        std::uint64_t high = end - 1;
        while (low < high) {
            const std::uint64_t mid = low + (high - low) / 2;
            if (times.At(mid).year > 9999) high = mid;
            else low = mid + 1;
        }
        throw RecordPastLastDate(low + 1, startText);
    }
    for (const FigureRow& row : rows)
        if (row.end.year > 9999) throw RecordPastLastDate(row.figures.end, startText, RecordPastLastDate::PeriodEnd{});
}

void ReadFigures(std::FILE* recording, const RecordSettings& settings, RecordFigures& figures,
                 const std::string& name) {
    figures.Start(settings);
    RecordReader reader(recording, settings, name);
    Record record;
    while (reader.Next(record)) figures.Append(record.Buffer);
    figures.Finish();
}

}  // namespace orvik

#include "analysis/Figures.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <limits>
#include <stdexcept>

namespace orvik {

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr std::uint64_t kMaxRecords = std::numeric_limits<std::uint32_t>::max() - 1;

const char* const kCubicMetres = "\u043C3";  // м3
const char* const kLitres = "\u043B";        // л

// a + b as a rounded sum and its exact rounding error (Knuth's two-sum).
void TwoSum(double a, double b, double& sum, double& error) {
    sum = a + b;
    const double bPart = sum - a;
    error = (a - (sum - bPart)) + (b - bPart);
}

// Whether `a` (at a later index) beats `b`: strictly beyond it, so that of
// equal values the first stays.
template <bool Max>
bool Beats(float a, float b) {
    return Max ? a > b : a < b;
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

RecordKind KindOfRecord(const ValueBuffer& buffer) {
    switch (ClassifyRecordValue(buffer)) {
        case RecordClass::AboveRange:
            return RecordKind::Above;
        case RecordClass::BelowRange:
            return RecordKind::Below;
        case RecordClass::InRange:
            break;
    }
    return std::isfinite(RecordValue(buffer)) ? RecordKind::Valid : RecordKind::Invalid;
}

void RecordFigures::Clear() { Start(1, VolumeUnit{}, 0); }

void RecordFigures::Start(std::uint16_t period, const VolumeUnit& unit, std::uint64_t expected) {
    period_ = period;
    unit_ = unit;
    kinds_ = {};
    lowKey_ = {};
    highKey_ = {};
    sumHigh_ = {0.0};
    sumLow_ = {0.0};
    aboveCount_ = {0};
    belowCount_ = {0};
    invalidCount_ = {0};
    low_ = {};
    high_ = {};
    if (expected > 0 && expected <= kMaxRecords) {
        const auto n = static_cast<std::size_t>(expected);
        kinds_.reserve(n);
        lowKey_.reserve(n);
        highKey_.reserve(n);
        sumHigh_.reserve(n + 1);
        sumLow_.reserve(n + 1);
        aboveCount_.reserve(n + 1);
        belowCount_.reserve(n + 1);
        invalidCount_.reserve(n + 1);
    }
}

void RecordFigures::Append(RecordKind kind, float value) {
    if (kinds_.size() >= kMaxRecords) throw std::length_error("too many records for the figures");
    kinds_.push_back(kind);
    const bool valid = kind == RecordKind::Valid;
    lowKey_.push_back(valid ? value : kInf);
    highKey_.push_back(valid ? value : -kInf);
    // The running sum grows in one double; what each addition rounds away
    // is collected in the second.
    double sum = sumHigh_.back();
    double error = 0;
    if (valid) TwoSum(sumHigh_.back(), static_cast<double>(value), sum, error);
    sumHigh_.push_back(sum);
    sumLow_.push_back(sumLow_.back() + error);
    aboveCount_.push_back(aboveCount_.back() + (kind == RecordKind::Above));
    belowCount_.push_back(belowCount_.back() + (kind == RecordKind::Below));
    invalidCount_.push_back(invalidCount_.back() + (kind == RecordKind::Invalid));
}

void RecordFigures::Append(const ValueBuffer& buffer) {
    const RecordKind kind = KindOfRecord(buffer);
    Append(kind, kind == RecordKind::Valid ? RecordValue(buffer) : 0.0f);
}

void RecordFigures::Finish() {
    BuildExtremes<false>(lowKey_, low_);
    BuildExtremes<true>(highKey_, high_);
}

template <bool Max>
void RecordFigures::BuildExtremes(const std::vector<float>& key, Extremes& e) const {
    const std::size_t n = key.size();
    e.ahead.assign(n, 0);
    e.behind.assign(n, 0);
    e.levels.clear();
    const std::size_t blocks = (n + kBlock - 1) / kBlock;
    std::vector<std::uint32_t> level0(blocks);
    for (std::size_t b = 0; b < blocks; ++b) {
        const std::size_t first = b * kBlock;
        const std::size_t last = std::min(n, first + kBlock) - 1;
        std::size_t best = first;
        for (std::size_t i = first; i <= last; ++i) {
            if (Beats<Max>(key[i], key[best])) best = i;
            e.ahead[i] = static_cast<std::uint8_t>(best - first);
        }
        level0[b] = static_cast<std::uint32_t>(best);
        best = last;
        for (std::size_t i = last + 1; i-- > first;) {
            // Going backwards, an equal value further ahead takes over.
            if (!Beats<Max>(key[best], key[i])) best = i;
            e.behind[i] = static_cast<std::uint8_t>(best - first);
        }
    }
    e.levels.push_back(std::move(level0));
    for (std::size_t width = 2; width <= blocks; width *= 2) {
        const std::vector<std::uint32_t>& below = e.levels.back();
        std::vector<std::uint32_t> level(blocks - width + 1);
        for (std::size_t b = 0; b < level.size(); ++b) {
            const std::uint32_t left = below[b];
            const std::uint32_t right = below[b + width / 2];
            level[b] = Beats<Max>(key[right], key[left]) ? right : left;
        }
        e.levels.push_back(std::move(level));
    }
}

template <bool Max>
std::uint64_t RecordFigures::Extreme(const std::vector<float>& key, const Extremes& e, std::uint64_t begin,
                                     std::uint64_t last) const {
    const std::uint64_t firstBlock = begin / kBlock;
    const std::uint64_t lastBlock = last / kBlock;
    if (firstBlock == lastBlock) {
        std::uint64_t best = begin;
        for (std::uint64_t i = begin + 1; i <= last; ++i)
            if (Beats<Max>(key[i], key[best])) best = i;
        return best;
    }
    std::uint64_t best = firstBlock * kBlock + e.behind[begin];
    auto take = [&](std::uint64_t candidate) {
        if (Beats<Max>(key[candidate], key[best])) best = candidate;
    };
    if (lastBlock > firstBlock + 1) {
        const std::uint64_t l = firstBlock + 1;
        const std::uint64_t r = lastBlock - 1;
        const int k = std::bit_width(r - l + 1) - 1;
        const std::vector<std::uint32_t>& level = e.levels[static_cast<std::size_t>(k)];
        take(level[l]);
        take(level[r + 1 - (std::uint64_t{1} << k)]);
    }
    take(lastBlock * kBlock + e.ahead[last]);
    return best;
}

RangeFigures RecordFigures::Range(std::uint64_t begin, std::uint64_t end) const {
    const std::uint64_t n = Count();
    RangeFigures f;
    f.begin = std::min(begin, n);
    f.end = std::min(std::max(end, f.begin), n);
    if (f.end == f.begin) return f;
    const auto a = static_cast<std::size_t>(f.begin);
    const auto b = static_cast<std::size_t>(f.end);
    f.above = aboveCount_[b] - aboveCount_[a];
    f.below = belowCount_[b] - belowCount_[a];
    f.invalid = invalidCount_[b] - invalidCount_[a];
    f.valid = f.Records() - f.above - f.below - f.invalid;
    if (f.valid == 0) return f;
    // The difference of the running sums, its rounding error and the
    // difference of the collected errors.
    double high = 0;
    double error = 0;
    TwoSum(sumHigh_[b], -sumHigh_[a], high, error);
    f.sum = high + (error + (sumLow_[b] - sumLow_[a]));
    f.volume = f.sum * static_cast<double>(period_) / unit_.timeBase;
    const std::uint64_t last = f.end - 1;
    f.minIndex = Extreme<false>(lowKey_, low_, f.begin, last);
    f.maxIndex = Extreme<true>(highKey_, high_, f.begin, last);
    f.min = lowKey_[static_cast<std::size_t>(f.minIndex)];
    f.max = highKey_[static_cast<std::size_t>(f.maxIndex)];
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

void ReadFigures(std::FILE* recording, const RecordSettings& settings, RecordFigures& figures,
                 const std::string& name) {
    figures.Start(settings.SamplePeriod, VolumeUnitOf(settings.FlowUnitCode, settings.HeadingLayout));
    RecordReader reader(recording, settings, name);
    Record record;
    while (reader.Next(record)) figures.Append(record.Buffer);
    figures.Finish();
}

}  // namespace orvik

#pragma once
// The figures of a recording that a flow engineer asks for: the volume that
// passed, the mean, the minimum and the maximum flow with the time of each,
// for any run of records, by hour, by day or for the whole recording.
//
// A record's value is the flow during one sampling period that starts at
// the record's time. A period of P seconds at flow Q passes the volume
// Q·P·k, k from the flow unit (VolumeUnitOf). Only valid records count: in
// range, a finite value, and within the chart's flow axis (IsMeasurable:
// no farther from 0 than kFlowAxisEnd × Qmax). The others (above range,
// below range, and a value that is no finite number or lies beyond the
// axis: invalid) are counted, never added.
//
// RecordFigures takes the records once (O(n)) and then answers the figures
// of any run of them in O(log n). The records are grouped in blocks of 32;
// for the blocks it keeps prefix sums of the valid values, exact (ExactSum:
// a table of whole numbers of 2^-149, so that a range's sum is the exact
// sum of its own records, rounded once, and a damaged value of -1e36
// anywhere else takes nothing from it), prefix counts of each kind of
// record, and the minimum and maximum of any run of whole blocks
// (RangeExtremes in its Pyramid shape, as the chart's decimation asks it:
// cheap to build with each recording). A run is its whole blocks from those
// tables and at most 31 records on each side read one by one. Beside the
// records themselves (a byte of kind and four of value each; the chart
// keeps the values itself and the figures read them there) this costs some
// sixty bytes per block, and the one pass writes little memory.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "analysis/ExactSum.h"
#include "analysis/PageAdvice.h"
#include "analysis/RangeExtremes.h"
#include "archive/Records.h"

namespace orvik {

// The unit of the volume, and the seconds the flow unit counts: a flow Q
// over P seconds passes Q·P / timeBase of it.
struct VolumeUnit {
    double timeBase = 1.0;
    std::string unit;  // UTF-8: "м3" or "л"
};

// м3/ч: 1/3600 м3; м3/с: 1 м3; л/с: 1 л; м3/сут: 1/86400 м3 (FlowUnitText
// names the flow unit of a code in a layout).
VolumeUnit VolumeUnitOf(int flowUnitCode, int headingLayout);

// The kinds a record is counted as.
enum class RecordKind : std::uint8_t { Valid, Above, Below, Invalid };

// A record's kind: its class, and for a value in range whether it is a
// measurement under `limit` (MeasurableLimit; infinity: whether it is finite).
RecordKind KindOfRecord(const ValueBuffer& buffer, double limit);

// The figures of the records [begin, end) (indices in the order of the
// recording, 0 the first record).
struct RangeFigures {
    std::uint64_t begin = 0;
    std::uint64_t end = 0;
    std::uint64_t valid = 0;
    std::uint64_t above = 0;
    std::uint64_t below = 0;
    std::uint64_t invalid = 0;
    double sum = 0;     // of the valid values: their exact sum, rounded once
    double volume = 0;  // sum × period / VolumeUnit::timeBase
    // Of the valid values only; meaningful when valid > 0. The index is that
    // of the first record holding the value.
    float min = 0;
    float max = 0;
    std::uint64_t minIndex = 0;
    std::uint64_t maxIndex = 0;

    std::uint64_t Records() const { return end - begin; }
    bool HasValid() const { return valid > 0; }
    // The rounding of sum and of the division can leave the mean of equal
    // values a last bit outside them; it is held between min and max.
    double Mean() const {
        if (valid == 0) return 0.0;
        const double mean = sum / static_cast<double>(valid);
        return std::clamp(mean, static_cast<double>(min), static_cast<double>(max));
    }
};

class RecordFigures {
public:
    static constexpr std::uint32_t kNone = RangeExtremes::kNone;  // no valid record
    // Forgets the records before; `period` is the sampling period in
    // seconds, `expected` the number of records to come (for reserving).
    // `limit` is the largest magnitude of a valid value (MeasurableLimit),
    // for the records taken as their bytes.
    void Start(std::uint16_t period, const VolumeUnit& unit, std::uint64_t expected = 0,
               double limit = std::numeric_limits<double>::infinity());
    // The period, unit and limit of the records of `settings`.
    void Start(const RecordSettings& settings, std::uint64_t expected = 0);
    // Start and Clear keep the memory the records before took, so that the
    // next ones are written into memory the process already has; Release
    // gives it back.
    void Clear();
    void Release();

    // Takes the next record. Throws std::length_error past 2^32 - 2 records.
    void Append(RecordKind kind, float value);
    void Append(const ValueBuffer& buffer);
    // Takes the next `count` records at once: their kinds and values (a
    // record that is not valid counts as 0, whatever its value).
    void Append(const RecordKind* kinds, const float* values, std::size_t count);
    // Takes the next `count` records' kinds and reads their values where the
    // caller keeps them, without a copy: values[i] is the value of record i,
    // for every record taken so far and these. The whole blocks among them
    // are summed at once, while their values are fresh in the cache. Not
    // mixed with the Appends above.
    void AppendKept(const RecordKind* kinds, const float* values, std::size_t count);
    // Builds the minimum and maximum structure; call once after the last
    // Append, before Range. After AppendKept, `kept` is where the caller's
    // values are now (the array may have moved since): from here on the
    // figures read them there, and the values of valid records must stay as
    // they are (the others may change; they never count).
    void Finish(const float* kept = nullptr);

    // What one block holds, as the parts below carry it: its sum, its
    // extremes, and how many of its records are not valid, by kind.
    struct BlockPart {
        ExactSum::Stored sum;
        std::uint32_t low = kNone;
        std::uint32_t high = kNone;
        float lowValue = 0;  // the values at low and high, where they are not kNone
        float highValue = 0;
        std::uint8_t above = 0;
        std::uint8_t below = 0;
        std::uint8_t invalid = 0;
    };
    static_assert(RangeExtremes::kBlock <= 255, "a block's counts fit in a byte");
    // Kept records taken in parts side by side (instead of AppendKept, on
    // figures just started): the kinds of all `count` records are written
    // by the caller where this returns; each block's part is found by
    // BlockParts on any thread, and the parts are taken in their order by
    // JoinParts, which sums them exactly as AppendKept does.
    RecordKind* KeptKinds(std::size_t count);
    // The parts of the blocks [first, end) of the records taken so far:
    // each depends on its own block only.
    void BlockParts(const float* values, std::size_t first, std::size_t end, BlockPart* out) const;
    // Takes the parts of the next `count` blocks, in order.
    void JoinParts(const BlockPart* parts, std::size_t count);

    // Kept records taken in parts side by side, the tables written in place
    // (instead of AppendKept, on figures just started): the caller writes
    // the kinds of all `count` records where this returns, and the tables of
    // all whole blocks are made room for. Each part, a run of whole blocks
    // from block `partBlock`, is summed on a thread of its own by SumPart,
    // piece by piece in order (each piece once its values are written),
    // counting from 0 at its first block; JoinPartsInPlace then gives each
    // part what the parts before it hold. The figures come out as AppendKept
    // makes them.
    RecordKind* KeptKindsInParts(std::size_t count);
    void SumPart(const float* values, std::size_t partBlock, std::size_t first, std::size_t end);
    // `partBlocks` (`parts` of them): each part's first block, in order,
    // the first 0; the last part ends with the last whole block.
    void JoinPartsInPlace(const std::size_t* partBlocks, std::size_t parts);

    std::uint64_t Count() const { return kinds_.size(); }
    std::uint16_t Period() const { return period_; }
    const VolumeUnit& Unit() const { return unit_; }

    // The figures of the records [begin, end), both clamped to Count(); an
    // empty run has no records and no valid value.
    RangeFigures Range(std::uint64_t begin, std::uint64_t end) const;
    // The same but for the sum (and so the volume and the mean), which are
    // left 0: the counts and the extremes alone, at a fraction of the cost,
    // for a table that only needs to know how wide its numbers can be.
    RangeFigures CountsAndExtremes(std::uint64_t begin, std::uint64_t end) const;

    // After Finish: the lowest and highest valid value of any run of whole
    // blocks (kNone where no record is valid). Where every record of a
    // block is valid, its entries are the extremes of all its values: the
    // chart starts its own pyramid from a copy.
    const RangeExtremes& Extremes() const { return extremes_; }

private:
    static constexpr std::size_t kBlock = RangeExtremes::kBlock;
    // What a run of whole blocks, or a part of a block, holds.
    struct Part {
        std::uint64_t valid = 0;
        std::uint64_t above = 0;
        std::uint64_t below = 0;
        std::uint64_t invalid = 0;
        std::uint32_t low = kNone;
        std::uint32_t high = kNone;
    };
    // The records [begin, end) read one by one from `values`, added to
    // `part`, their valid values to `sum` (unless WithSum is false).
    template <bool WithSum = true>
    void Scan(const float* values, std::uint64_t begin, std::uint64_t end, Part& part, ExactSum& sum) const;
    template <bool WithSum>
    RangeFigures RangeOf(std::uint64_t begin, std::uint64_t end) const;
    // Writes the parts of blocks [at, at + count) into the tables, sized
    // for them, their running sums going on from `sum` and the counts.
    void PlaceParts(const BlockPart* parts, std::size_t count, std::size_t at, ExactSum::Stored sum,
                    std::uint32_t above, std::uint32_t below, std::uint32_t invalid);
    // Sums the blocks from the first not summed yet to `endBlock` (the last
    // one may be short).
    void SumBlocks(const float* values, std::size_t endBlock);
    // Where the values are: the copy, or the caller's array.
    const float* Values() const { return kept_ != nullptr ? kept_ : values_.data(); }
    // Of two records' indices (kNone: none), the one holding the lower
    // (Max: higher) value; of equal ones the earlier.
    template <bool Max>
    std::uint32_t Better(std::uint32_t a, std::uint32_t b) const;

    std::uint16_t period_ = 1;
    VolumeUnit unit_;
    double limit_ = std::numeric_limits<double>::infinity();
    FillLaterVector<RecordKind> kinds_;
    std::vector<float> values_;    // the copy: 0 for a record that is not valid
    const float* kept_ = nullptr;  // the caller's values (AppendKept)
    std::size_t expected_ = 0;     // the records Start was told of, until the copy is reserved
    void ReserveValues();
    bool finished_ = false;
    // Per block boundary b (b × kBlock records before it): the exact sum of
    // the valid values before it and the counts of each kind, counted from
    // the first block of the part holding the boundary (one part, from
    // block 0, unless the records were taken in parts).
    FillLaterVector<ExactSum::Stored> sums_;
    FillLaterVector<std::uint32_t> aboveCount_;
    FillLaterVector<std::uint32_t> belowCount_;
    FillLaterVector<std::uint32_t> invalidCount_;
    // Each part's first block, ascending (the first 0), and what the parts
    // before it hold: the boundary b's sum and counts from the start are
    // those of its part's base and its own entries (At).
    struct PartBase {
        ExactSum::Stored sum;
        std::uint32_t above;
        std::uint32_t below;
        std::uint32_t invalid;
    };
    std::vector<std::size_t> partBlocks_{0};
    std::vector<PartBase> partBases_{PartBase{ExactSum::Stored{}, 0, 0, 0}};
    PartBase At(std::size_t boundary) const;
    // The extremes of each block summed, until Finish builds the levels.
    std::vector<RangeExtremes::Extremes> blockExtremes_;
    // Their values, taken while each block was read: the levels are made
    // from them without going back to the values, which lie far apart.
    FillLaterVector<float> blockLows_;
    FillLaterVector<float> blockHighs_;
    // The lowest and highest valid value of any run of whole blocks.
    RangeExtremes extremes_;
};

// How a table of figures groups the records.
enum class FigureGrouping { Whole, Hour, Day };

// One line of the table: a period and the figures of its records.
struct FigureRow {
    RecordMoment start;
    RecordMoment end;
    RangeFigures figures;
};

// The times of the records: record i (0 the first) at time index
// firstTimeIndex + i of `clock`.
struct RecordTimes {
    const RecordClock& clock;
    std::uint64_t firstTimeIndex = 0;

    RecordMoment At(std::uint64_t record) const { return clock.At(firstTimeIndex + record); }
};

// The table of the figures, each row made when it is asked for (in
// O(log n), in any order), so that a table of millions of rows is written,
// shown or printed without being held. Whole: one row from the first
// record's time to the last record's time plus one period (none without
// records). Hour, Day: one row per hour or day of the records' times that
// holds records, in time order, from the hour's (day's) beginning to the
// next one's.
//
// The records' times run evenly from the first one's, so the rows are known
// without looking at the records: with a period up to the hour (day) every
// hour from the first record's to the last one's holds records, and with a
// longer one every record has an hour of its own; without a period all
// records share one moment, and one row. The table refers to `figures` and
// to the clock of `times`, which must outlive it.
class FigureTable {
public:
    FigureTable(const RecordFigures& figures, const RecordTimes& times, FigureGrouping grouping);

    FigureGrouping Grouping() const { return grouping_; }
    std::uint64_t Count() const { return rows_; }
    // The records [first, second) of row `row` (below Count()).
    std::pair<std::uint64_t, std::uint64_t> Records(std::uint64_t row) const;
    // Where the period of row `row` begins and ends, in seconds since
    // 1970-01-01 (SecondsOfMoment).
    long long StartSeconds(std::uint64_t row) const;
    long long EndSeconds(std::uint64_t row) const;
    // The row with its figures.
    FigureRow Row(std::uint64_t row) const;
    // The moment of record `record`, in seconds since 1970-01-01.
    long long RecordSeconds(std::uint64_t record) const { return base_ + static_cast<long long>(record) * period_; }

    const RecordFigures& Figures() const { return figures_; }
    const RecordTimes& Times() const { return times_; }

    // Refuses a table that no date of four year digits can write, as the CSV
    // of the records refuses them: RecordPastLastDate for the first record
    // after 31.12.9999, or for the last record of the first row that ends
    // after it (a day of 31.12.9999 ends at 10000-01-01). `startText` names
    // the start (StartText). O(log n).
    void RequireFourDigitYears(const std::string& startText) const;

private:
    const RecordFigures& figures_;
    RecordTimes times_;
    FigureGrouping grouping_;
    std::uint64_t records_ = 0;
    long long period_ = 0;
    long long length_ = 0;  // of a group: 3600 or 86400 s
    long long base_ = 0;    // the first record's moment
    long long firstGroup_ = 0;
    bool groupPerRecord_ = false;  // a period longer than a group
    std::uint64_t rows_ = 0;
};

// The figures of every record of a recording, read from `recording` after
// its heading (the position is left at the end).
void ReadFigures(std::FILE* recording, const RecordSettings& settings, RecordFigures& figures,
                 const std::string& name = {});

}  // namespace orvik

#pragma once
// Measurement records: the settings a reader takes from the heading, the
// record values and their over-range markers, and the moment of each record.

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "archive/Formats.h"
#include "archive/HeadingFields.h"  // StartStamp

namespace orvik {

struct RecordSettings {
    int HeadingLayout = 1;
    std::uint16_t SamplePeriod = 1;  // seconds
    StartStamp Start;
    int ValueDecimals = 0;  // 0..3
    int FlowUnitCode = 0;   // 0..3
    float QmaxValue = 0.0f;
    int FirstTimeIndex = 0;  // 1 in layout 3: the first record lies one period after the start
    int RecordWidth = 3;     // bytes per record
    int StartYear = 0;       // layout 3: the year its heading stores (2000 + its two digits); 0 otherwise
};

// The first 27 bytes of a recording; throws FileError naming `name` when the
// recording is shorter or cannot be read.
HeadingBytes ReadRecordingHeading(std::FILE* recording, const std::string& name);

// Throws std::invalid_argument for a layout other than 1, 2 or 3.
RecordSettings ReadRecordSettings(const HeadingBytes& heading, int headingLayout);

// The flow unit of the records, e.g. "м3/ч" (UTF-8).
std::string FlowUnitText(int flowUnitCode, int headingLayout);

// One value, least significant byte first. A 3-byte record fills positions
// 2 to 4 (indices 1 to 3); position 1 is then 0.
using ValueBuffer = std::array<std::uint8_t, 4>;

enum class RecordClass { InRange, AboveRange, BelowRange };

// What a report and an export write in place of a value out of range.
inline constexpr const char* kAboveRangeText = " Q>Qmax";
inline constexpr const char* kBelowRangeText = " Q<-Qmax";

RecordClass ClassifyRecordValue(const ValueBuffer& buffer);
float RecordValue(const ValueBuffer& buffer);

// The chart's flow axis runs from -kFlowAxisEnd × Qmax to +kFlowAxisEnd ×
// Qmax. A value in range beyond it is no measurement the meter could have
// made (it marks a flow past ±Qmax with its markers): the figures, the
// workbook and the CSV count it invalid, as a value that is no finite
// number. Without a usable Qmax (0, negative, not a number) no value is
// beyond it.
inline constexpr double kFlowAxisEnd = 1.2;
// The largest magnitude of a measured value under `qmax`: kFlowAxisEnd ×
// qmax, or infinity without a usable one.
double MeasurableLimit(float qmax);
inline double MeasurableLimit(const RecordSettings& settings) { return MeasurableLimit(settings.QmaxValue); }
// Whether a value in range is a measurement: finite and no farther from 0
// than `limit` (MeasurableLimit).
inline bool IsMeasurable(float value, double limit) {
    return std::isfinite(value) && std::fabs(static_cast<double>(value)) <= limit;
}

// The value right-aligned in at least `fieldWidth` characters with exactly
// `decimals` decimals after a full stop; "-" whenever the sign bit is set.
std::string FormatRecordValue(float value, int fieldWidth, int decimals);
// The same, written into `out` (at least 64 + fieldWidth bytes) without
// allocating; returns the number of characters written. `decimals` must be
// 0 to 9 (std::invalid_argument otherwise).
std::size_t FormatRecordValueTo(char* out, float value, int fieldWidth, int decimals);

// A start that is no valid date and time in the year it is read in.
class ConversionError : public std::runtime_error {
public:
    explicit ConversionError(std::string startText);
    const std::string& startText() const noexcept { return startText_; }

protected:
    ConversionError(std::string startText, const std::string& message);

private:
    std::string startText_;
};

// A record whose moment lies after 31.12.9999, which no ISO 8601 date of
// four year digits holds (a --year 9999 run into the next year, or a file of
// millions of zero bytes after a heading). `record` counts from 1.
class RecordPastLastDate : public ConversionError {
public:
    RecordPastLastDate(std::uint64_t record, std::string startText);
    // A period of figures (an hour, a day, the whole recording) that ends
    // after 31.12.9999, at record `record`, the last of the period.
    struct PeriodEnd {};
    RecordPastLastDate(std::uint64_t record, std::string startText, PeriodEnd);
};

// The moment of a record.
struct RecordMoment {
    long long year = 0;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// The start as text, day.month hour:minute:00, each part written digit by
// digit from the BCD nibbles ("25.12 14:30:00").
std::string StartText(const StartStamp& start);

// The year of the computer's clock. Tests may fix it with SetClockYear.
int ClockYear();
// The computer's local time now.
std::tm LocalTimeNow();
// Fixes the year ClockYear returns; std::nullopt goes back to the clock.
void SetClockYear(std::optional<int> year);

// The year the record times of a recording are read in: `givenYear` when
// it is not 0 (the operator's choice), else the year a layout 3 heading
// stores, else the year of the computer's clock (layouts 1 and 2 store
// none). Every view and export asks this, so that one recording has the
// same times everywhere.
int RecordYear(const RecordSettings& settings, int givenYear = 0);

// Computes the moments of the records of one recording. The start is read
// once, in the given year; the constructor throws ConversionError when it is
// no valid date and time. Offsets are computed in 64 bits, so neither the
// time index nor the number of days wraps.
class RecordClock {
public:
    RecordClock(const StartStamp& start, std::uint16_t samplePeriod, int year);
    RecordMoment At(std::uint64_t timeIndex) const;
    // The 14 characters day.month hour:minute:second of the record's moment,
    // written into `out`.
    void TextAt(std::uint64_t timeIndex, char* out) const;

private:
    long long startSeconds_;  // seconds since 1970-01-01 00:00 (proleptic Gregorian)
    std::uint16_t period_;
};

// The clock of one recording: its start read in `year` (0 takes the
// recording's own, RecordYear), stepping by its sample period. Throws
// ConversionError when the start is no valid date and time. Everything that
// writes or shows record times (the CSV, the workbook, the figures, the
// chart) takes them from here, so that all agree.
RecordClock RecordingClock(const RecordSettings& settings, int year);

// The seconds since 1970-01-01 00:00 of a moment read as UTC (proleptic
// Gregorian): the reverse of RecordClock::At.
long long SecondsOfMoment(const RecordMoment& moment);
// The moment of a number of seconds since 1970-01-01 00:00 read as UTC: the
// reverse of SecondsOfMoment.
RecordMoment MomentOfSeconds(long long seconds);

// One measurement record read from a recording.
struct Record {
    std::uint64_t TimeIndex = 0;
    ValueBuffer Buffer{};
};

// Reads the records of a recording in one pass, from byte 27 on, without
// holding them in memory. A final group of fewer than RecordWidth bytes is
// not a record. A read error throws FileError naming `name`, with the
// system's reason.
class RecordReader {
public:
    RecordReader(std::FILE* recording, const RecordSettings& settings, std::string name = {});
    bool Next(Record& record);
    // The next whole records as they lie in the recording, RecordWidth
    // bytes each, at `bytes` in the reader's own buffer (good until the next
    // call): how many there are, 0 at the end. For a pass that takes many
    // records at once; it mixes with Next.
    std::size_t NextRecords(const std::uint8_t*& bytes);

private:
    bool Fill();
    std::size_t ReadSome(char* into, std::size_t size);

    std::FILE* file_;
    std::string name_;
    int width_;
    int firstByte_;
    std::uint64_t nextIndex_;
    std::vector<char> buffer_;
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
    bool eof_ = false;
};

}  // namespace orvik

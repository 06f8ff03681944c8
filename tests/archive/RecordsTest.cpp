/*
 * Follows a recording from its heading to the values and times shown for its records.
 * ReadRecordSettings turns heading bytes into the start, period, number format, record width and
 * first time index. RecordReader uses the width and first index to split the data after the
 * heading into records, whose buffers go to ClassifyRecordValue, RecordValue and
 * FormatRecordValue, and whose time indices go to RecordClock. Two tests compare the production
 * code with independent reference calculations over random input. The clock year is state shared
 * by the whole program, so the tests that set it end by clearing it.
 */
#include "archive/Records.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <vector>

#include "support/Bytes.h"
#include "support/Headings.h"
#include "support/ScratchFile.h"
#include "support/TempDir.h"
#include "files/FileError.h"

namespace orvik {
namespace {

using test::Bytes;
using test::Heading;

// ---------------------------------------------------------------------------
// Settings taken from the heading

struct PeriodCase {
    const char* what;
    int layout;
    HeadingBytes heading;
    // The period in seconds that the settings must hold, after any correction made for the layout.
    int period;
};

// Layout 1 keeps the period as digits in text, layouts 2 and 3 as a 16-bit number with the low
// byte first. Layout 3 also compares it with the duration in bytes 4-6: 3 minutes 20 s is 200 s,
// less than 600, so the period becomes 200. At 166 minutes 30 s the limit is 9990 s, which
// shortens 10000.
TEST(ReadRecordSettings, SamplePeriodOfEachLayout) {
    // Zero is handled by layout: the text "0" of layout 1 becomes 1, while a binary 0 in layout 2
    // is kept, and RecordClock must then accept a period of 0.
    const PeriodCase cases[] = {
        {"layout 1: 60 and two spaces", 1, Heading({{12, 0x36}, {13, 0x30}, {14, 0x20}, {15, 0x20}}), 60},
        {"layout 1: 1234", 1, Heading({{12, 0x31}, {13, 0x32}, {14, 0x33}, {15, 0x34}}), 1234},
        {"layout 1: 9 and a space stop at the space", 1, Heading({{12, 0x39}, {13, 0x20}, {14, 0x35}, {15, 0x35}}), 9},
        {"layout 1: 0 becomes 1", 1, Heading({{12, 0x30}, {13, 0x20}, {14, 0x20}, {15, 0x20}}), 1},
        {"layout 2: 16-bit", 2, Heading({{12, 0x3C}, {13, 0x00}}), 60},
        {"layout 2: 0 stays 0", 2, Heading({{12, 0x00}, {13, 0x00}}), 0},
        {"layout 3: 600 s", 3, Heading({{13, 0x58}, {14, 0x02}, {4, 0x0A}}), 600},
        {"layout 3: a 200 s recording shortens 600", 3, Heading({{13, 0x58}, {14, 0x02}, {4, 0x03}, {6, 20}}), 200},
        {"layout 3: 167 minutes never shorten", 3, Heading({{13, 0x58}, {14, 0x02}, {4, 0xA7}}), 600},
        {"layout 3: 166 minutes shorten 10000", 3, Heading({{13, 0x10}, {14, 0x27}, {4, 0xA6}, {6, 30}}), 9990},
        {"layout 3: equal duration keeps it", 3, Heading({{13, 0x3C}, {14, 0x00}, {4, 0x01}}), 60},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ReadRecordSettings(c.heading, c.layout).SamplePeriod, c.period);
    }
}

TEST(ReadRecordSettings, StartFormatAndWidthOfEachLayout) {
    // The same marker bytes placed where each layout keeps its fields.
    const HeadingBytes h = Heading({{8, 0x00},
                                    {9, 0x48},
                                    {10, 0x42},
                                    {11, 0x9B},
                                    {12, 0x63},
                                    {14, 0x30},
                                    {15, 0x14},
                                    {16, 0x25},
                                    {17, 0x12},
                                    {18, 0x09},
                                    {19, 0x05}});
    // Layout 1 has the start in bytes 16-19 as minute, hour, day and month. The bytes stay packed
    // decimal in the settings, so 0x25 here means minute 25 and has not been converted.
    const RecordSettings one = ReadRecordSettings(h, 1);
    EXPECT_EQ(one.Start.minute, 0x25);
    EXPECT_EQ(one.Start.hour, 0x12);
    EXPECT_EQ(one.Start.day, 0x09);
    EXPECT_EQ(one.Start.month, 0x05);
    EXPECT_EQ(one.ValueDecimals, 1);  // 0x9B: bits 4-5 = 1
    EXPECT_EQ(one.FlowUnitCode, 2);   // bits 6-7 = 2
    // Only bytes 8-10 take part, as the upper three bytes of the float 0x42480000. Byte 11 is the
    // format byte and must not leak into the value.
    EXPECT_EQ(one.QmaxValue, 50.0f);
    EXPECT_EQ(one.FirstTimeIndex, 0);
    EXPECT_EQ(one.RecordWidth, 3);

    // The start moves two bytes down, to 14-17, in the same order as in layout 1.
    const RecordSettings two = ReadRecordSettings(h, 2);
    EXPECT_EQ(two.Start.minute, 0x30);
    EXPECT_EQ(two.Start.hour, 0x14);
    EXPECT_EQ(two.Start.day, 0x25);
    EXPECT_EQ(two.Start.month, 0x12);
    EXPECT_EQ(two.FirstTimeIndex, 0);
    EXPECT_EQ(two.RecordWidth, 3);

    // Layout 3 orders the start differently: day 15, month 16, hour 18 and minute 19, with the
    // year between them in byte 17. Month 0x25 is no real month but is accepted here; the date is
    // checked only when a RecordClock is built.
    const RecordSettings three = ReadRecordSettings(h, 3);
    EXPECT_EQ(three.Start.minute, 0x05);
    EXPECT_EQ(three.Start.hour, 0x09);
    EXPECT_EQ(three.Start.day, 0x14);
    EXPECT_EQ(three.Start.month, 0x25);
    EXPECT_EQ(three.ValueDecimals, 2);  // 0x63: bits 4-5 = 2
    EXPECT_EQ(three.FlowUnitCode, 1);
    // The byte that layouts 1 and 2 use for the format is the top byte of this float.
    EXPECT_EQ(three.QmaxValue, std::bit_cast<float>(0x9B424800u));  // bytes 8-11
    // The first record of layout 3 lies one period after the start, not at the start. The reader
    // begins its time indices with this number.
    EXPECT_EQ(three.FirstTimeIndex, 1);
    EXPECT_EQ(three.RecordWidth, 4);

    // Layouts outside 1-3 are refused here, unlike in DecodeHeadingV12, which reads layout 0 as
    // layout 1. The record width depends on the layout, so a wrong guess would misread all the
    // data.
    EXPECT_THROW(ReadRecordSettings(h, 0), std::invalid_argument);
    EXPECT_THROW(ReadRecordSettings(h, 4), std::invalid_argument);
}

TEST(FlowUnitText, LatinAndCyrillicLettersAsTheMeterWritesThem) {
    // The Latin and Cyrillic letters look the same on screen but differ in their bytes, so the
    // texts must be kept as escapes and not retyped. Code 3 changes its meaning as well: litres
    // per second in layout 2, cubic metres per day in layout 3.
    struct Case {
        int code;
        int layout;
        const char* text;
    };
    const Case cases[] = {
        {0, 1, "\u043C3/\u0447"}, {0, 3, "\u043C3/\u0447"},
        {1, 2, "\u043C3/c"},      {1, 3, "\u043C3/c"},  // Latin c
        {2, 1, "\u043B/\u0441"},  {2, 3, "\u043B/c"},   // Cyrillic, then Latin c
        {3, 2, "\u043B/\u0441"},  {3, 3, "\u043C3/\u0441\u0443\u0442"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << c.code << " layout " << c.layout);
        EXPECT_EQ(FlowUnitText(c.code, c.layout), c.text);
    }
}

// ---------------------------------------------------------------------------
// Values

ValueBuffer FromRecord(const Bytes& record) {
    // Builds the buffer the reader would give for a record. The bytes are aligned to the end: a
    // three-byte record fills b[1] to b[3] and b[0] stays 0, which makes the missing byte the
    // lowest one of the float.
    ValueBuffer b{};
    // The record must have at most four bytes, because the subtraction is unsigned.
    const std::size_t first = 4 - record.size();
    for (std::size_t i = 0; i < record.size(); ++i) b[first + i] = record[i];
    return b;
}

// The markers are 0x7FFFFF and 0xFFFFFF in the upper three bytes. Read as floats both are NaN, so
// a caller has to classify a record before converting it, or the two cases can no longer be told
// apart by value. All three bytes must match: changing any one of them by a single step gives
// InRange.
TEST(ClassifyRecordValue, RecognisesTheTwoMarkers) {
    struct Case {
        Bytes record;
        RecordClass expected;
    };
    const Case cases[] = {
        {{0xFF, 0xFF, 0x7F}, RecordClass::AboveRange},       {{0xFF, 0xFF, 0xFF}, RecordClass::BelowRange},
        {{0x12, 0xFF, 0xFF, 0x7F}, RecordClass::AboveRange},  // the lowest byte is not examined
        {{0x00, 0xFF, 0xFF, 0xFF}, RecordClass::BelowRange}, {{0xFF, 0xFE, 0x7F}, RecordClass::InRange},
        {{0xFE, 0xFF, 0x7F}, RecordClass::InRange},          {{0xFF, 0xFF, 0x7E}, RecordClass::InRange},
        {{0xFF, 0xFF, 0xFF, 0x00}, RecordClass::InRange},    {{0x00, 0x48, 0x42}, RecordClass::InRange},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.record));
        EXPECT_EQ(ClassifyRecordValue(FromRecord(c.record)), c.expected);
    }
}

TEST(RecordValue, ThreeAndFourByteRecordsGiveTheSameValue) {
    // 00 48 42 and 00 00 48 42 both make 0x42480000, since the buffer supplies the missing low
    // byte as 0. Later steps therefore need no knowledge of the record width.
    EXPECT_EQ(RecordValue(FromRecord({0x00, 0x48, 0x42})), 50.0f);
    EXPECT_EQ(RecordValue(FromRecord({0x00, 0x00, 0x48, 0x42})), 50.0f);
    EXPECT_EQ(FormatRecordValue(RecordValue(FromRecord({0x00, 0x48, 0x42})), 8, 2), "   50.00");
    // The low byte does count when a four-byte record has one, though the classification passes
    // over it.
    EXPECT_EQ(RecordValue(FromRecord({0x01, 0x00, 0x48, 0x42})), std::bit_cast<float>(0x42480001u));
}

TEST(FormatRecordValue, FixedPointRightAligned) {
    // Infinity and NaN get words instead of digits. NaN is written without a sign even when its
    // sign bit is set, while infinity shows a sign both ways.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float value;
        int width;
        int decimals;
        const char* text;
    };
    // Halves round away from zero, so 2.5 gives 3 and -1.5 gives -2. Rounding works on the exact
    // value of the float: 12.345f is slightly above 12.345 and goes up to 12.35. The width is a
    // minimum that pads on the left and never shortens a number. Plain digits are used below
    // 10^36; above that the text turns to seven significant digits with an exponent, and the
    // decimals setting no longer matters.
    const Case cases[] = {
        {50.0f, 8, 2, "   50.00"},
        {-1.5f, 8, 0, "      -2"},
        {0.125f, 8, 2, "    0.13"},
        {-0.001f, 8, 2, "   -0.00"},
        {-0.0f, 8, 2, "   -0.00"},  // the sign bit alone gives the minus
        {0.0f, 8, 0, "       0"},
        {12.345f, 8, 2, "   12.35"},
        {12.345f, 20, 2, "               12.35"},
        {2.5f, 4, 0, "   3"},
        {-0.25f, 6, 1, "  -0.3"},
        {0.05f, 6, 1, "   0.1"},
        {1234567.0f, 4, 3, "1234567.000"},  // never cut
        {16777216.0f, 0, 1, "16777216.0"},
        {123456789012.0f, 0, 1, "123456790528.0"},  // exact digits beyond 1e9
        {3.0e35f, 0, 0, "299999992468502999322841559739662336"},
        {1.0e36f, 0, 2, "999999961690316245365415600208216064.00"},  // just below 10^36
        {1.0e37f, 0, 2, "1E+37"},                                    // 9999999.93...E+30 rounded to seven digits
        {-std::numeric_limits<float>::max(), 20, 3, "       -3.402823E+38"},
        {nan, 8, 2, "     Nan"},
        {inf, 8, 2, "    +Inf"},
        {-inf, 8, 2, "    -Inf"},
        {-nan, 4, 1, " Nan"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(FormatRecordValue(c.value, c.width, c.decimals), c.text);
        // The buffer is far longer than the longest text in the table. What the function returns
        // marks the end of the text, so the string is built without relying on a terminator.
        char buffer[128];
        EXPECT_EQ(std::string(buffer, FormatRecordValueTo(buffer, c.value, c.width, c.decimals)), c.text);
    }
}

TEST(FormatRecordValue, MatchesTheExactRuleOnManyValues) {
    // Every value of a wide sweep against the exact decimal expansion.
    std::mt19937 rng(7);
    // The generator has a fixed seed and its sequence is set by the standard, so a failing value
    // comes back on the next run.
    for (int n = 0; n < 20000; ++n) {
        // The mask clears two exponent bits. What remains is either smaller than 2^-95 or between
        // 2 and 2^33, with both signs: the first group tests rounding to zero, the second the
        // digits.
        const float v = std::bit_cast<float>(static_cast<std::uint32_t>(rng()) & 0xCFFFFFFFu);  // |v| < 2^33 or so
        if (!std::isfinite(v)) continue;
        const int decimals = static_cast<int>(rng() % 4);
        // Reference: long double is wide enough to hold |v| × 10^d exactly
        // for these magnitudes on this platform; round half away from zero.
        long double scaled = std::fabs(static_cast<long double>(v));
        for (int k = 0; k < decimals; ++k) scaled *= 10;
        // At most about 2^33 × 1000, or 8.6e12, so the scaled value fits easily in 64 bits.
        const auto units = static_cast<unsigned long long>(std::floor(scaled + 0.5L));
        std::string digits = std::to_string(units);
        // Leaves at least one digit before the point: 5 units with two decimals become "005" and
        // then "0.05".
        if (digits.size() <= static_cast<std::size_t>(decimals))
            digits.insert(0, static_cast<std::size_t>(decimals) + 1 - digits.size(), '0');
        // The sign bit decides, not a comparison with zero, so a small negative value that rounds
        // to zero keeps its minus as "-0.00".
        std::string expected = (std::signbit(v) ? "-" : "") + digits.substr(0, digits.size() - decimals);
        if (decimals > 0) expected += "." + digits.substr(digits.size() - decimals);
        // Stops at the first difference, and the hexadecimal form shows the exact bits of the
        // value.
        ASSERT_EQ(FormatRecordValue(v, 0, decimals), expected) << std::hexfloat << v;
    }
}

// ---------------------------------------------------------------------------
// Time stamps

StartStamp Stamp(std::uint8_t day, std::uint8_t month, std::uint8_t hour, std::uint8_t minute) {
    // Takes the parts in the order they are read in a date, while the struct starts with the
    // minute. The arguments are packed decimal, so 0x25 means 25.
    return StartStamp{minute, hour, day, month};
}

// The tens of the day use two bits and those of the month one: 0xE5 gives 25 and 0x51 gives 11. A
// low nibble above 9 is written as its two-digit number, so 0x0A gives "0" and "10". The stamp has
// no seconds, so the text ends in ":00".
TEST(StartText, WritesDigitPairsFromTheNibbles) {
    EXPECT_EQ(StartText(Stamp(0x25, 0x12, 0x14, 0x30)), "25.12 14:30:00");
    EXPECT_EQ(StartText(Stamp(0xE5, 0x51, 0x14, 0x30)), "25.11 14:30:00");   // bits above the tens ignored
    EXPECT_EQ(StartText(Stamp(0x01, 0x01, 0x00, 0x0A)), "01.01 00:010:00");  // a nibble above 9
}

struct TimeCase {
    const char* what;
    StartStamp start;
    // Sixteen bits, the widest period a heading can hold, while the index below is 64 bits wide.
    // Their product must not be cut to 32 bits on the way to a date.
    std::uint16_t period;
    std::uint64_t index;
    int year;
    const char* text;
};

// The text of a record's moment, as the views and exports write it.
std::string TimeText(const RecordClock& clock, std::uint64_t timeIndex) {
    // TextAt fills exactly 14 characters, as in "25.12 14:30:00". The string is given that length,
    // so no terminator is needed.
    char text[14];
    clock.TextAt(timeIndex, text);
    return std::string(text, 14);
}

// Builds a clock for a single text. An invalid start therefore throws ConversionError from here,
// before any index is used.
std::string TimeText(const StartStamp& start, std::uint16_t period, std::uint64_t timeIndex, int year) {
    return TimeText(RecordClock(start, period, year), timeIndex);
}

TEST(RecordTime, MomentsOfRecords) {
    // A moment is the start plus period times index, carried through the calendar of the given
    // year: 31.01 23:00 plus 2 × 3600 s is 01.02 01:00. The text has no year, so passing into the
    // next one shows only in the day and month. Minute 0x0A counts as the number 10 here, although
    // StartText would write it as "010".
    const TimeCase cases[] = {
        {"first record at the start", Stamp(0x25, 0x12, 0x14, 0x30), 60, 0, 2023, "25.12 14:30:00"},
        {"second record a period later", Stamp(0x25, 0x12, 0x14, 0x30), 60, 1, 2023, "25.12 14:31:00"},
        {"into the next month", Stamp(0x31, 0x01, 0x23, 0x00), 3600, 2, 2023, "01.02 01:00:00"},
        {"into the next year", Stamp(0x31, 0x12, 0x23, 0x30), 3600, 1, 2023, "01.01 00:30:00"},
        {"29 February of a leap year", Stamp(0x28, 0x02, 0x23, 0x59), 60, 1, 2024, "29.02 00:00:00"},
        {"no 29 February in a common year", Stamp(0x28, 0x02, 0x23, 0x59), 60, 1, 2023, "01.03 00:00:00"},
        {"a leap-year start", Stamp(0x29, 0x02, 0x12, 0x00), 1, 0, 2024, "29.02 12:00:00"},
        {"seconds of odd periods", Stamp(0x01, 0x01, 0x00, 0x00), 7, 9, 2023, "01.01 00:01:03"},
        {"period 0 keeps every record at the start", Stamp(0x01, 0x01, 0x10, 0x00), 0, 500, 2023, "01.01 10:00:00"},
        {"three-digit pair read as its number", Stamp(0x01, 0x01, 0x00, 0x0A), 60, 0, 2023, "01.01 00:10:00"},
        // 65535 s × 400 = 26214000 s: 303 whole days and 09:40:00. Days are
        // not taken modulo 256 (that would give 47 days, 17.02).
        {"303 whole days", Stamp(0x01, 0x01, 0x00, 0x00), 65535, 400, 2023, "31.10 09:40:00"},
        // Time indices do not wrap at 65536.
        {"time index 65536", Stamp(0x01, 0x01, 0x00, 0x00), 1, 65536, 2023, "01.01 18:12:16"},
        {"time index 69999", Stamp(0x01, 0x01, 0x00, 0x00), 1, 69999, 2023, "01.01 19:26:39"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(TimeText(c.start, c.period, c.index, c.year), c.text);
    }
}

TEST(RecordTime, InvalidStartsFailNamingTheStart) {
    struct Case {
        const char* what;
        StartStamp start;
        int year;
        const char* startText;
    };
    // The texts are those of StartText, not corrected values, so a user can recognise the bytes of
    // the heading. Day 0x3A counts as 3 × 10 + 10 = 40 and fails, yet is shown as "310"; hour 0x2C
    // counts as 32 and is shown as "212".
    const Case cases[] = {
        {"29 February of a common year", Stamp(0x29, 0x02, 0x14, 0x30), 2023, "29.02 14:30:00"},
        {"day 0", Stamp(0x00, 0x05, 0x14, 0x30), 2024, "00.05 14:30:00"},
        {"month 13", Stamp(0x01, 0x13, 0x14, 0x30), 2024, "01.13 14:30:00"},
        {"month 0", Stamp(0x01, 0x00, 0x14, 0x30), 2024, "01.00 14:30:00"},
        {"hour 24", Stamp(0x01, 0x05, 0x24, 0x00), 2024, "01.05 24:00:00"},
        {"minute 60", Stamp(0x01, 0x05, 0x12, 0x60), 2024, "01.05 12:60:00"},
        {"31 April", Stamp(0x31, 0x04, 0x12, 0x00), 2024, "31.04 12:00:00"},
        {"day 32", Stamp(0x32, 0x01, 0x12, 0x00), 2024, "32.01 12:00:00"},
        {"day nibble above 9", Stamp(0x3A, 0x01, 0x12, 0x00), 2024, "310.01 12:00:00"},
        {"hour nibble above 9", Stamp(0x01, 0x01, 0x2C, 0x00), 2024, "01.01 212:00:00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            // The constructor alone must fail. Checking the start there means that a clock which
            // exists can give the time of a record without testing the date again.
            RecordClock(c.start, 60, c.year);
            ADD_FAILURE() << "no ConversionError";
        } catch (const ConversionError& e) {
            EXPECT_EQ(e.startText(), c.startText);
            // The message must contain the start as well, for callers that show only what().
            EXPECT_NE(std::string(e.what()).find(c.startText), std::string::npos);
        }
    }
    // The same 29 February start works in a leap year.
    EXPECT_EQ(TimeText(Stamp(0x29, 0x02, 0x14, 0x30), 60, 0, 2024), "29.02 14:30:00");
}

TEST(RecordTime, ClockYearCanBeFixed) {
    const StartStamp leapDay = Stamp(0x29, 0x02, 0x14, 0x30);
    // The 29 February start makes the year visible: it exists in 2024 and throws in 2023, so the
    // result depends on which year the clock returns.
    SetClockYear(2024);
    EXPECT_EQ(ClockYear(), 2024);
    EXPECT_EQ(TimeText(leapDay, 60, 1, ClockYear()), "29.02 14:31:00");
    SetClockYear(2023);
    EXPECT_THROW(RecordClock(leapDay, 60, ClockYear()), ConversionError);
    // Clearing the fixed year goes back to the real clock. It also keeps 2023 from reaching later
    // tests in the same process.
    SetClockYear(std::nullopt);
    using namespace std::chrono;
    // Near New Year the local year and the UTC year can differ, and the year can change between
    // the two calls, so a difference of one is accepted.
    const int utcYear = static_cast<int>(year_month_day(floor<days>(system_clock::now())).year());
    EXPECT_LE(std::abs(ClockYear() - utcYear), 1);
}

// A layout 3 heading keeps its year (byte 17): its records are read in
// it, whatever the clock says; the operator's year overrides it. Layouts 1
// and 2 keep none and take the clock's.
TEST(RecordTime, ALayout3RecordingKeepsItsOwnYear) {
    // A year that no layout 3 case expects, so a result of 2026 can only have come from the clock.
    SetClockYear(2026);
    struct Case {
        int layout;
        std::uint8_t yearByte;
        int given;
        int year;
    };
    // The year byte is packed decimal counted from 2000, so 0x29 is 2029. A given year of 0 stands
    // for none given; any other given year here wins over both the heading and the clock.
    const Case cases[] = {
        {3, 0x29, 0, 2029}, {3, 0x24, 0, 2024}, {3, 0x07, 0, 2007},    {3, 0x29, 2031, 2031},
        {1, 0x29, 0, 2026}, {2, 0x29, 0, 2026}, {2, 0x29, 2030, 2030},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "layout " << c.layout << " byte " << int(c.yearByte) << " given "
                                        << c.given);
        test::HeadingValues values;
        values.layout = c.layout;
        values.day = 29;
        values.month = 2;
        const test::Bytes bytes = test::MakeHeading(values);
        HeadingBytes h{};
        std::copy_n(bytes.begin(), h.size(), h.begin());
        // Written after the heading is made, so that layouts 1 and 2 carry the same byte. There it
        // belongs to the start, as hour or month, and must not be taken for a year.
        h[17] = c.yearByte;
        const RecordSettings settings = ReadRecordSettings(h, c.layout);
        EXPECT_EQ(RecordYear(settings, c.given), c.year);
    }
    // 29 February 2024 in a layout 3 recording reads in 2026 too.
    test::HeadingValues leap;
    leap.layout = 3;
    leap.day = 29;
    leap.month = 2;
    leap.year = 2024;
    const test::Bytes bytes = test::MakeHeading(leap);
    HeadingBytes h{};
    std::copy_n(bytes.begin(), h.size(), h.begin());
    const RecordSettings settings = ReadRecordSettings(h, 3);
    // With the clock's 2026 this constructor would throw, because that year has no 29 February.
    // Getting past this line already shows that the heading's year was used.
    const RecordClock clock(settings.Start, 60, RecordYear(settings));
    EXPECT_EQ(clock.At(1).year, 2024);
    EXPECT_EQ(TimeText(clock, 1), "29.02 10:01:00");
    // Later tests must find the real clock again.
    SetClockYear(std::nullopt);
}

// The rule the meter's own software applies: a 16-bit time index and days
// taken modulo 256, with the calendar of the standard library.
std::string WrappingRule(const StartStamp& s, std::uint16_t period, std::uint64_t index, int year) {
    using namespace std::chrono;
    // Units above 9 would simply be added, the same reading as in RecordClock, but the random
    // starts below do not produce them.
    const auto bcd = [](unsigned tens, unsigned units) { return tens * 10 + units; };
    // The cast wraps the index at 65536. The largest product, 65535 × 65535 = 4294836225, still
    // fits in 32 bits.
    const std::uint32_t offset = std::uint32_t{period} * static_cast<std::uint16_t>(index);
    // Keeps only the tens bits that a day or month can use, as StartText does.
    const auto day = sys_days(std::chrono::year(year) / month(bcd((s.month >> 4) & 1, s.month & 15)) /
                              std::chrono::day(bcd((s.day >> 4) & 3, s.day & 15)));
    const auto start = day + hours(bcd(s.hour >> 4, s.hour & 15)) + minutes(bcd(s.minute >> 4, s.minute & 15));
    // Splits the offset into days, hours, minutes and seconds, and the days wrap at 256. An offset
    // of 303 days would move the date by just 47, which is where this rule and RecordClock part.
    const auto moment = start + days(offset / 86400 % 256) + hours(offset / 3600 % 24) + minutes(offset % 3600 / 60) +
                        seconds(offset % 60);
    const year_month_day date(floor<days>(moment));
    const hh_mm_ss tod(moment - floor<days>(moment));
    char text[32];
    std::snprintf(text, sizeof text, "%02u.%02u %02ld:%02ld:%02ld", static_cast<unsigned>(date.day()),
                  static_cast<unsigned>(date.month()), static_cast<long>(tod.hours().count()),
                  static_cast<long>(tod.minutes().count()), static_cast<long>(tod.seconds().count()));
    return text;
}

// Inside these limits neither wrap takes effect, so the two calculations must agree on every text.
// RecordTime's other cases cover what lies beyond.
TEST(RecordTime, SameTextsAsTheWrappingRuleBelow65536RecordsAnd256Days) {
    std::mt19937 rng(11);
    int compared = 0;
    while (compared < 5000) {
        const int year = 1990 + static_cast<int>(rng() % 60);
        const int month = 1 + static_cast<int>(rng() % 12);
        // Days up to 28 exist in all months, so no random start is rejected by the clock.
        const int day = 1 + static_cast<int>(rng() % 28);
        // Good for 0 to 99: 25 becomes 2 << 4 | 5 = 0x25.
        const auto toBcd = [](int v) { return static_cast<std::uint8_t>((v / 10) << 4 | (v % 10)); };
        const StartStamp s =
            Stamp(toBcd(day), toBcd(month), toBcd(static_cast<int>(rng() % 24)), toBcd(static_cast<int>(rng() % 60)));
        const auto period = static_cast<std::uint16_t>(rng() % 65536);
        const std::uint64_t index = rng() % 65536;
        // 256 days are 22118400 s. Longer offsets would wrap in the reference, so they are skipped
        // without being counted, and the loop still makes 5000 comparisons.
        if (std::uint64_t{period} * index >= 256ULL * 86400) continue;
        ++compared;
        ASSERT_EQ(TimeText(s, period, index, year), WrappingRule(s, period, index, year))
            << StartText(s) << " year " << year << " period " << period << " index " << index;
    }
}

// ---------------------------------------------------------------------------
// Reading the records

std::string RecordingBytes(const HeadingBytes& h, const Bytes& data) {
    // The records follow the heading with nothing between them. Copying by iterators keeps zero
    // bytes, which would end a C string.
    std::string s(h.begin(), h.end());
    s.append(data.begin(), data.end());
    return s;
}

// Every record of a recording, one pass of a reader.
std::vector<Record> AllRecords(std::FILE* recording, const RecordSettings& settings) {
    std::vector<Record> all;
    // The name is not opened; the reader gets an open file and uses the name in its errors. A new
    // reader per call is what lets the test below check that each pass starts again at the first
    // record.
    RecordReader reader(recording, settings, "smalltmp.dat");
    Record r;
    while (reader.Next(r)) all.push_back(r);
    return all;
}

TEST(RecordReader, ReadsWholeRecordsAndIgnoresATrailingPart) {
    struct Case {
        const char* what;
        int layout;
        std::size_t dataBytes;
        std::size_t records;
        std::uint64_t firstIndex;
    };
    // The count is the data size divided by the width, rounded down: 10 / 3 = 3 and 9 / 4 = 2. A
    // part left at the end is neither returned nor reported as an error.
    const Case cases[] = {
        {"layout 1, 10 bytes: 3 records", 1, 10, 3, 0},
        {"layout 2, 9 bytes: 3 records", 2, 9, 3, 0},
        {"layout 3, 9 bytes: 2 records", 3, 9, 2, 1},
        {"layout 3, 3 bytes: none", 3, 3, 0, 1},
        {"no data part", 1, 0, 0, 0},
        // More than one buffer of the reader, and not a whole number of
        // records in the last.
        {"layout 1, 200003 bytes", 1, 200003, 66667, 0},
        {"layout 3, 200003 bytes", 3, 200003, 50000, 1},
    };
    HeadingBytes h{};
    // Gives layout 1 a readable period. Only the record width and the first index matter to these
    // cases.
    h[12] = 0x31;  // a layout 1 period text "1"
    h[13] = h[14] = h[15] = 0x20;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes data(c.dataBytes);
        // The step of 13 runs through all byte values in 256 places, and i / 256 shifts the next
        // block. Data repeated or skipped by a whole block would therefore not match by chance.
        for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(0x10 + i * 13 + i / 256);
        const test::ScratchFile file(RecordingBytes(h, data));
        const RecordSettings settings = ReadRecordSettings(h, c.layout);
        const std::size_t width = static_cast<std::size_t>(settings.RecordWidth);
        // Each pass starts at the first record, wherever the file stands and
        // whatever flags it has from the last pass.
        for (int pass = 0; pass < 2; ++pass) {
            SCOPED_TRACE(pass);
            const std::vector<Record> records = AllRecords(file.get(), settings);
            ASSERT_EQ(records.size(), c.records);
            for (std::size_t n = 0; n < records.size(); ++n) {
                // Same alignment as in FromRecord: with width 3 the record starts at index 1 and
                // the first byte must be 0.
                ValueBuffer expected{};
                for (std::size_t k = 0; k < width; ++k) expected[4 - width + k] = data[n * width + k];
                // Reports the first wrong record and stops, since one lost byte would make tens of
                // thousands of later records fail too.
                if (records[n].TimeIndex != c.firstIndex + n || records[n].Buffer != expected) {
                    ADD_FAILURE() << "record " << n;
                    break;
                }
            }
        }
    }
}

TEST(RecordReader, AShorterFileThanAHeadingHoldsNoRecords) {
    // The file ends inside the heading. That counts as having no records, so Next returns false
    // and does not throw.
    const test::ScratchFile file(std::string(20, '\x31'));
    RecordReader reader(file.get(), ReadRecordSettings(HeadingBytes{}, 2), "smalltmp.dat");
    Record r;
    EXPECT_FALSE(reader.Next(r));
}

// Next and NextRecords take turns over one recording without losing or
// repeating a record.
TEST(RecordReader, RecordsOneByOneAndManyAtOnceMix) {
    HeadingBytes h{};
    Bytes data(3 * 50000);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7 + i / 300);
    const test::ScratchFile file(RecordingBytes(h, data));
    const RecordSettings settings = ReadRecordSettings(h, 2);
    RecordReader reader(file.get(), settings, "smalltmp.dat");
    std::size_t n = 0;
    Record r;
    // NextRecords points this at its records. They are packed as in the file, three bytes apart,
    // without the leading zero that Next puts in a Record.
    const std::uint8_t* bytes = nullptr;
    // The two calls alternate, and whichever finds the end first leaves the loop. Both have to
    // advance one shared position for the offsets to stay in step.
    for (bool one = true;; one = !one) {
        if (one) {
            if (!reader.Next(r)) break;
            EXPECT_EQ(r.TimeIndex, n);
            EXPECT_EQ(r.Buffer, (ValueBuffer{0, data[3 * n], data[3 * n + 1], data[3 * n + 2]})) << n;
            ++n;
        } else {
            // Zero means the end. The number of records in a block is up to the reader, so the
            // test relies only on the count it returns.
            const std::size_t count = reader.NextRecords(bytes);
            if (count == 0) break;
            // The bytes are compared before the reader is called again, while the block is still
            // the current one.
            EXPECT_TRUE(std::equal(bytes, bytes + 3 * count, data.begin() + static_cast<std::ptrdiff_t>(3 * n))) << n;
            n += count;
        }
    }
    // Without this total, a reader that ended early would pass the comparisons above.
    EXPECT_EQ(n, 50000u);
}

TEST(RecordReader, MoreThan65536RecordsInOnePass) {
    // Layout 1, period 1 s, start 01.01 00:00: 70000 records and half of one.
    HeadingBytes h{};
    h[12] = 0x31;
    h[13] = h[14] = h[15] = 0x20;
    h[18] = 0x01;
    h[19] = 0x01;
    // The two extra bytes are an incomplete record and must not raise the count to 70001.
    Bytes data(70000 * 3 + 2, 0x00);
    // This is the top byte of the record's float, so the value is 0x42000000 = 32.0 while the
    // other records are 0. An index that wrapped at 65536 would come back as 0 and never reach the
    // check for this record.
    data[65536 * 3 + 2] = 0x42;  // the record with time index 65536 holds 32.0
    const test::ScratchFile file(RecordingBytes(h, data));
    const RecordSettings settings = ReadRecordSettings(h, 1);
    // The year is passed in, so the expected texts do not depend on the day the test runs.
    const RecordClock clock(settings.Start, settings.SamplePeriod, 2023);
    RecordReader reader(file.get(), settings, "smalltmp.dat");
    Record r;
    std::uint64_t n = 0;
    std::string at65536;
    std::string last;
    while (reader.Next(r)) {
        ++n;
        if (r.TimeIndex == 65536) {
            at65536 = TimeText(clock, r.TimeIndex);
            EXPECT_EQ(RecordValue(r.Buffer), 32.0f);
        }
        last = TimeText(clock, r.TimeIndex);
    }
    EXPECT_EQ(n, 70000u);
    // The last call returned false and left r as it was, so it still holds the final record.
    EXPECT_EQ(r.TimeIndex, 69999u);
    EXPECT_EQ(at65536, "01.01 18:12:16");
    EXPECT_EQ(last, "01.01 19:26:39");
}

TEST(RecordReader, AReadErrorOfACFileSaysWhy) {
#ifdef _WIN32
    // The test needs a file that opens but cannot be read, and a folder serves for that only where
    // fopen accepts one.
    GTEST_SKIP() << "a folder opens as a file only on POSIX systems";
#else
    // A folder opens, and then every read fails.
    test::TempDir dir;
    std::FILE* file = std::fopen(dir.path().c_str(), "rb");
    ASSERT_NE(file, nullptr);
    // Covers the constructor as well as Next, so the test does not fix which of them does the
    // first failing read.
    try {
        RecordReader reader(file, ReadRecordSettings(HeadingBytes{}, 2), "smalltmp.dat");
        Record r;
        // A failed read must not look like the end of the file. If Next just returned false, the
        // loop would end and the failure below would be reported.
        while (reader.Next(r)) {
        }
        ADD_FAILURE() << "no FileError";
    } catch (const files::FileError& e) {
        // The path is the name handed to the reader, not that of the folder really opened, because
        // a FILE* does not carry a name.
        EXPECT_EQ(e.path(), "smalltmp.dat");
        EXPECT_EQ(e.action(), files::FileAction::Read);
        // The system's reason has to survive until the exception is made, although later library
        // calls may change errno.
        EXPECT_EQ(e.sysError(), EISDIR);
    }
    // The test opened the file and closes it, so the reader must leave it open even after an
    // error.
    std::fclose(file);
#endif
}

}  // namespace
}  // namespace orvik

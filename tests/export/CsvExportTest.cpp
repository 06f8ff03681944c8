#include "export/CsvExport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "support/Bytes.h"
#include "support/TempDir.h"
#include "files/FileError.h"
#include "archive/Records.h"
#include "support/SampleRecordings.h"

namespace orvik {
namespace {

using test::Bytes;

// The flow units, UTF-8; "c" in "л/c" is the Latin letter (layout 3).
const std::string kCubicMetresPerHour = "\u043C3/\u0447";
const std::string kLitresPerSecond = "\u043B/\u0441";
const std::string kLitresPerSecondLatin = "\u043B/c";

struct CloseFile {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, CloseFile>;

// The CSV of `recording`, written between two files as the command does.
std::string Csv(const Bytes& recording, const CsvOptions& options) {
    test::TempDir dir;
    test::WriteBytes(dir.File("in.orv"), recording);
    const File in(std::fopen(dir.File("in.orv").c_str(), "rb"));
    File out(std::fopen(dir.File("out.csv").c_str(), "wb"));
    if (!in || !out) throw std::runtime_error("cannot open the test files");
    WriteCsv(out.get(), in.get(), options, "in.orv", "out.csv");
    out.reset();
    return test::ReadText(dir.File("out.csv"));
}

CsvOptions Options(int layout, int year, char separator = ',') {
    CsvOptions o;
    o.HeadingLayout = layout;
    o.Year = year;
    o.Separator = separator;
    return o;
}

// Rows joined with CR LF after each.
std::string Rows(std::initializer_list<std::string> rows) {
    std::string text;
    for (const auto& r : rows) text += r + "\r\n";
    return text;
}

// A layout 3 recording with the sample's heading and these 4-byte records.
Bytes Layout3With(const Bytes& records) {
    Bytes r = test::HeadingOnly(test::kSampleLayout3);
    test::Append(r, records);
    return r;
}

// A layout 2 recording with the sample's heading (period 60 s) starting at
// day.month hour:minute (BCD bytes), with these 3-byte records.
Bytes Layout2Starting(std::uint8_t day, std::uint8_t month, std::uint8_t hour, std::uint8_t minute,
                      const Bytes& records) {
    Bytes r = test::HeadingOnly(test::kSampleLayout2);
    r[14] = minute;
    r[15] = hour;
    r[16] = day;
    r[17] = month;
    test::Append(r, records);
    return r;
}

TEST(CsvExport, RowsOfEachLayoutAsComputedByHand) {
    const std::string l1 = "," + kCubicMetresPerHour + ",";
    const std::string l2 = "," + kLitresPerSecond + ",";
    const std::string l3 = "," + kLitresPerSecondLatin + ",";
    const struct {
        const char* name;
        Bytes recording;
        CsvOptions options;
        std::string expected;
    } cases[] = {
        // Period "60  ", start 01.10 09:05; 50.0, 1.5, above, below, -0.25
        // and two bytes that make no record.
        {"layout 1", test::kSampleLayout1, Options(1, 2026),
         Rows({"time,value,unit,state", "2026-10-01T09:05:00,50" + l1 + "ok", "2026-10-01T09:06:00,1.5" + l1 + "ok",
               "2026-10-01T09:07:00," + l1 + "above range", "2026-10-01T09:08:00," + l1 + "below range",
               "2026-10-01T09:09:00,-0.25" + l1 + "ok"})},
        // Start 31.12 23:58, period 60 s: the third record lies in the next
        // year.
        {"layout 2 across New Year", test::kSampleLayout2, Options(2, 2026),
         Rows({"time,value,unit,state", "2026-12-31T23:58:00,50" + l2 + "ok", "2026-12-31T23:59:00,2.5" + l2 + "ok",
               "2027-01-01T00:00:00,-2.5" + l2 + "ok", "2027-01-01T00:01:00," + l2 + "above range"})},
        // Start 25.12 14:30, period 600 s, the first record one period
        // later; 12.345, above (low byte 0x12), below, 0.05, -0.0 and two
        // bytes that make no record.
        {"layout 3", test::kSampleLayout3, Options(3, 2026),
         Rows({"time,value,unit,state", "2026-12-25T14:40:00,12.345" + l3 + "ok",
               "2026-12-25T14:50:00," + l3 + "above range", "2026-12-25T15:00:00," + l3 + "below range",
               "2026-12-25T15:10:00,0.05" + l3 + "ok", "2026-12-25T15:20:00,-0" + l3 + "ok"})},
        {"semicolon", test::kSampleLayout2, Options(2, 2026, ';'),
         Rows({"time;value;unit;state", "2026-12-31T23:58:00;50;" + kLitresPerSecond + ";ok",
               "2026-12-31T23:59:00;2.5;" + kLitresPerSecond + ";ok",
               "2027-01-01T00:00:00;-2.5;" + kLitresPerSecond + ";ok",
               "2027-01-01T00:01:00;;" + kLitresPerSecond + ";above range"})},
        {"tab", test::kSampleLayout1, Options(1, 2023, '\t'),
         Rows({"time\tvalue\tunit\tstate", "2023-10-01T09:05:00\t50\t" + kCubicMetresPerHour + "\tok",
               "2023-10-01T09:06:00\t1.5\t" + kCubicMetresPerHour + "\tok",
               "2023-10-01T09:07:00\t\t" + kCubicMetresPerHour + "\tabove range",
               "2023-10-01T09:08:00\t\t" + kCubicMetresPerHour + "\tbelow range",
               "2023-10-01T09:09:00\t-0.25\t" + kCubicMetresPerHour + "\tok"})},
        {"no records", test::HeadingOnly(test::kSampleLayout2), Options(2, 2026), Rows({"time,value,unit,state"})},
        {"a trailing part of a record only",
         [] {
             Bytes r = test::HeadingOnly(test::kSampleLayout3);
             test::Append(r, {0x00, 0x00, 0x48});
             return r;
         }(),
         Options(3, 2026), Rows({"time,value,unit,state"})},
        // 28.02 23:59 with a period of 60 s: 29 February only in a leap year.
        {"leap year", Layout2Starting(0x28, 0x02, 0x23, 0x59, {0x00, 0x80, 0x3F, 0x00, 0x00, 0x40}), Options(2, 2024),
         Rows({"time,value,unit,state", "2024-02-28T23:59:00,1" + l2 + "ok", "2024-02-29T00:00:00,2" + l2 + "ok"})},
        {"common year", Layout2Starting(0x28, 0x02, 0x23, 0x59, {0x00, 0x80, 0x3F, 0x00, 0x00, 0x40}), Options(2, 2023),
         Rows({"time,value,unit,state", "2023-02-28T23:59:00,1" + l2 + "ok", "2023-03-01T00:00:00,2" + l2 + "ok"})},
        // NaN and both infinities, as 4-byte and as 3-byte records; a NaN
        // is invalid unless its bytes are an over-range marker.
        {"values that are no number, 4 bytes",
         Layout3With({0x00, 0x00, 0xC0, 0x7F, 0x00, 0x00, 0x80, 0x7F, 0x00, 0x00,
                      0x80, 0xFF, 0x01, 0x00, 0xC0, 0xFF, 0x00, 0x00, 0x80, 0x3F}),
         Options(3, 2026),
         Rows({"time,value,unit,state", "2026-12-25T14:40:00," + l3 + "invalid",
               "2026-12-25T14:50:00," + l3 + "invalid", "2026-12-25T15:00:00," + l3 + "invalid",
               "2026-12-25T15:10:00," + l3 + "invalid", "2026-12-25T15:20:00,1" + l3 + "ok"})},
        // 0xFF 0xFE 0x7F is no marker, but no number either.
        {"values that are no number, 3 bytes",
         Layout2Starting(0x01, 0x01, 0x00, 0x00,
                         {0x00, 0xC0, 0x7F, 0x00, 0x80, 0xFF, 0xFF, 0xFE, 0x7F, 0x00, 0x00, 0x00}),
         Options(2, 2026),
         Rows({"time,value,unit,state", "2026-01-01T00:00:00," + l2 + "invalid",
               "2026-01-01T00:01:00," + l2 + "invalid", "2026-01-01T00:02:00," + l2 + "invalid",
               "2026-01-01T00:03:00,0" + l2 + "ok"})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Csv(c.recording, c.options), c.expected);
    }
}

TEST(CsvExport, TheYearOfTheClockByDefault) {
    SetClockYear(2031);
    const std::string csv = Csv(test::kSampleLayout2, Options(2, 0));
    SetClockYear(std::nullopt);
    EXPECT_NE(csv.find("\r\n2031-12-31T23:58:00,"), std::string::npos) << csv;
    EXPECT_NE(csv.find("\r\n2032-01-01T00:00:00,"), std::string::npos) << csv;
}

TEST(CsvExport, AStartThatIsNoDateFailsAfterTheHeaderRow) {
    const Bytes leapDay = Layout2Starting(0x29, 0x02, 0x23, 0x58, {0x00, 0x48, 0x42});
    test::TempDir dir;
    test::WriteBytes(dir.File("in.orv"), leapDay);
    const File in(std::fopen(dir.File("in.orv").c_str(), "rb"));
    File out(std::fopen(dir.File("out.csv").c_str(), "wb"));
    ASSERT_TRUE(in && out);
    EXPECT_THROW(WriteCsv(out.get(), in.get(), Options(2, 2023)), ConversionError);
    out.reset();
    EXPECT_EQ(test::ReadText(dir.File("out.csv")), "time,value,unit,state\r\n");
    // Without records there is no moment to compute, and nothing fails.
    EXPECT_EQ(Csv(test::HeadingOnly(leapDay), Options(2, 2023)), "time,value,unit,state\r\n");
}

// A date past 31.12.9999 has no four-digit year: the output stops at that
// record with an error naming it, and the rows before it stay.
TEST(CsvExport, ARecordPastTheYear9999StopsTheOutput) {
    test::TempDir dir;
    test::WriteBytes(dir.File("in.orv"), test::kSampleLayout2);
    const File in(std::fopen(dir.File("in.orv").c_str(), "rb"));
    File out(std::fopen(dir.File("out.csv").c_str(), "wb"));
    ASSERT_TRUE(in && out);
    try {
        WriteCsv(out.get(), in.get(), Options(2, 9999), "in.orv", "out.csv");
        ADD_FAILURE() << "no error";
    } catch (const RecordPastLastDate& e) {
        EXPECT_NE(std::string(e.what()).find("№3"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("31.12.9999"), std::string::npos) << e.what();
    }
    out.reset();
    const std::string csv = test::ReadText(dir.File("out.csv"));
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 3) << csv;  // the header and two rows
    EXPECT_NE(csv.find("\r\n9999-12-31T23:59:00,"), std::string::npos) << csv;
    EXPECT_EQ(csv.find("10000"), std::string::npos) << csv;
}

TEST(CsvExport, AFailedWriteIsAFileErrorNamingTheOutput) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
    test::TempDir dir;
    test::WriteBytes(dir.File("in.orv"), test::kSampleLayout1);
    const File in(std::fopen(dir.File("in.orv").c_str(), "rb"));
    File out(std::fopen("/dev/full", "wb"));
    ASSERT_TRUE(in && out);
    try {
        WriteCsv(out.get(), in.get(), Options(1, 2026), "in.orv", "full.csv");
        ADD_FAILURE() << "no error";
    } catch (const files::FileError& e) {
        EXPECT_EQ(e.action(), files::FileAction::Write);
        EXPECT_EQ(e.path(), "full.csv");
        EXPECT_EQ(e.sysError(), ENOSPC);
    }
}

TEST(CsvExport, OnlyCommaSemicolonAndTabSeparate) {
    for (const char c : {',', ';', '\t'}) EXPECT_TRUE(IsCsvSeparator(c)) << int(c);
    for (const char c : {'.', ' ', '|', ':', '"', '\n', '\0'}) {
        EXPECT_FALSE(IsCsvSeparator(c)) << int(c);
        EXPECT_THROW(Csv(test::kSampleLayout1, Options(1, 2026, c)), std::invalid_argument) << int(c);
    }
}

TEST(CsvExport, ForARussianSpreadsheet) {
    // A layout 3 recording: 12.345, above range, 0.1, -0.25, a NaN.
    const Bytes recording = Layout3With({0x1F, 0x85, 0x45, 0x41, 0xFF, 0xFF, 0xFF, 0x7F, 0xCD, 0xCC,
                                         0xCC, 0x3D, 0x00, 0x00, 0x80, 0xBE, 0x00, 0x00, 0xC0, 0x7F});
    const std::string csv = Csv(recording, ExcelCsvOptions(3, 2007));
    ASSERT_EQ(csv.substr(0, 3), "\xEF\xBB\xBF") << "the UTF-8 byte-order mark comes first";
    const std::string rows = csv.substr(3);
    // The operator reads the header and the states in Russian.
    EXPECT_EQ(rows.substr(0, rows.find("\r\n")), "время;значение;единица;состояние");
    // Every value keeps its digits; only the full stop turns into a comma,
    // and each English word into its Russian one.
    const std::string plain = Csv(recording, Options(3, 2007, ';'));
    std::string expected = plain;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        if (expected[i] == '.') expected[i] = ',';
        if (expected[i] == 'T' && i >= 10 && expected[i - 3] == '-') expected[i] = ' ';
    }
    const std::pair<std::string, std::string> words[] = {{"time;value;unit;state", "время;значение;единица;состояние"},
                                                         {";ok\r\n", ";верное\r\n"},
                                                         {";above range\r\n", ";выше Qmax\r\n"},
                                                         {";below range\r\n", ";ниже -Qmax\r\n"},
                                                         {";invalid\r\n", ";ошибочное\r\n"}};
    for (const auto& [english, russian] : words)
        for (std::size_t at = expected.find(english); at != std::string::npos; at = expected.find(english, at))
            expected.replace(at, english.size(), russian);
    EXPECT_EQ(rows, expected);
    EXPECT_NE(rows.find("2007-12-25 14:40:00;12,345;" + kLitresPerSecondLatin + ";верное\r\n"), std::string::npos)
        << rows;
    EXPECT_NE(rows.find(";-0,25;"), std::string::npos) << rows;
    EXPECT_NE(rows.find(";;" + kLitresPerSecondLatin + ";выше Qmax\r\n"), std::string::npos) << rows;
    EXPECT_NE(rows.find(";;" + kLitresPerSecondLatin + ";ошибочное\r\n"), std::string::npos) << rows;
    EXPECT_EQ(rows.find("ok"), std::string::npos) << rows;
}

TEST(CsvExport, ADecimalSeparatorThatCouldBeMistakenIsRefused) {
    struct Case {
        char separator;
        char decimal;
        char join;
    };
    for (const Case c : {Case{',', ',', 'T'}, Case{';', ';', 'T'}, Case{';', ':', 'T'}, Case{'\t', ',', '/'}}) {
        CsvOptions o = Options(1, 2026, c.separator);
        o.DecimalSeparator = c.decimal;
        o.DateTimeJoin = c.join;
        EXPECT_THROW(Csv(test::kSampleLayout1, o), std::invalid_argument)
            << int(c.separator) << " " << int(c.decimal) << " " << int(c.join);
    }
    CsvOptions tabs = ExcelCsvOptions(1, 2026);
    tabs.Separator = '\t';
    EXPECT_NO_THROW(Csv(test::kSampleLayout1, tabs));
}

TEST(CsvExport, AFieldIsQuotedOnlyWhenItMustBe) {
    const struct {
        const char* field;
        char separator;
        const char* expected;
    } cases[] = {
        {"above range", ',', "above range"},
        {"\u043C3/\u0441\u0443\u0442", ',', "\u043C3/\u0441\u0443\u0442"},
        {"a;b", ',', "a;b"},
        {"a,b", ',', "\"a,b\""},
        {"a;b", ';', "\"a;b\""},
        {"a\tb", '\t', "\"a\tb\""},
        {"a\tb", ',', "a\tb"},
        {"say \"hi\"", ',', "\"say \"\"hi\"\"\""},
        {"two\nlines", ';', "\"two\nlines\""},
        {"cr\r", ',', "\"cr\r\""},
        {"", ',', ""},
    };
    for (const auto& c : cases) EXPECT_EQ(CsvField(c.field, c.separator), c.expected) << c.field;
}

// --- The value column ------------------------------------------------------

std::string ValueText(float v) {
    char text[kCsvValueTextSize];
    return std::string(text, CsvValueText(text, v));
}

float Parse(const std::string& text) {
    float v = std::numeric_limits<float>::quiet_NaN();
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    EXPECT_EQ(r.ec, std::errc()) << text;
    EXPECT_EQ(r.ptr, text.data() + text.size()) << text;
    return v;
}

bool Same(float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }

// `text` with its last decimal dropped, and the same one step further from
// zero: the two texts of one decimal fewer that lie on either side of it.
std::pair<std::string, std::string> OneDecimalFewer(const std::string& text) {
    std::string down = text.substr(0, text.size() - 1);
    if (down.back() == '.') down.pop_back();
    std::string up = down;
    std::size_t i = up.size();
    for (;;) {
        if (i == 0 || up[i - 1] == '-') {
            up.insert(i, "1");
            break;
        }
        --i;
        if (up[i] == '.') continue;
        if (up[i] != '9') {
            ++up[i];
            break;
        }
        up[i] = '0';
    }
    return {down, up};
}

// The value reads back as the very same float (bit for bit, so -0 stays
// -0), in plain notation and as short as that can be: with a fraction, one
// decimal fewer would read back as another float; without one (every float
// from 2^23 on is a whole number), the digits are those of the exact value.
void ExpectShortestPlainRoundTrip(float v) {
    SCOPED_TRACE(testing::Message() << "bits 0x" << std::hex << std::bit_cast<std::uint32_t>(v));
    const std::string text = ValueText(v);
    ASSERT_EQ(text.find_first_not_of("-0123456789."), std::string::npos) << text;
    EXPECT_TRUE(Same(Parse(text), v)) << text;
    if (text.find('.') != std::string::npos) {
        EXPECT_NE(text.back(), '0') << text;
        const auto [down, up] = OneDecimalFewer(text);
        EXPECT_FALSE(Same(Parse(down), v)) << text << " could be " << down;
        EXPECT_FALSE(Same(Parse(up), v)) << text << " could be " << up;
    } else {
        char exact[64];
        const auto r = std::to_chars(exact, exact + sizeof exact, static_cast<double>(v), std::chars_format::fixed, 0);
        EXPECT_EQ(text, std::string(exact, r.ptr));
    }
}

TEST(CsvExport, ValueTextsAreTheShortestPlainDecimalsThatReadBack) {
    const struct {
        float value;
        const char* expected;
    } known[] = {
        {0.1f, "0.1"},
        {0.05f, "0.05"},
        {12.345f, "12.345"},
        {1e-7f, "0.0000001"},
        {-1e-7f, "-0.0000001"},
        {16777217.0f, "16777216"},  // 2^24 + 1 has no float; it rounds to 2^24
        {16777215.0f, "16777215"},
        {16777218.0f, "16777218"},
        {-2.5f, "-2.5"},
        {-0.0f, "-0"},
        {0.0f, "0"},
        {50.0f, "50"},
        {1e10f, "10000000000"},
        {123456.79f, "123456.79"},
        {0.3f, "0.3"},
        {1.0f / 3.0f, "0.33333334"},
        {std::numeric_limits<float>::max(), "340282346638528859811704183484516925440"},
        {1e8f, "100000000"},
        {123456792.0f, "123456792"},
        {std::numeric_limits<float>::denorm_min(), "0.000000000000000000000000000000000000000000001"},
    };
    for (const auto& k : known) {
        EXPECT_EQ(ValueText(k.value), k.expected);
        ExpectShortestPlainRoundTrip(k.value);
    }
    // Powers of ten and their neighbours, where decimal and binary part.
    for (int e = -45; e <= 38; ++e) {
        const float p = std::pow(10.0f, static_cast<float>(e));
        if (!std::isfinite(p)) continue;
        for (const float v : {p, std::nextafter(p, 0.0f), std::nextafter(p, INFINITY), -p})
            ExpectShortestPlainRoundTrip(v);
    }
    // And a fixed sample of every kind of bit pattern.
    std::mt19937 random(20260101);
    for (int i = 0; i < 20000; ++i) {
        const float v = std::bit_cast<float>(static_cast<std::uint32_t>(random()));
        if (std::isfinite(v)) ExpectShortestPlainRoundTrip(v);
    }
    EXPECT_LE(ValueText(-std::numeric_limits<float>::denorm_min()).size(), kCsvValueTextSize);
}

}  // namespace
}  // namespace orvik

// The figures as the windows write them.

#include "export/FiguresText.h"

#include <gtest/gtest.h>

#include <cstring>

#include <string>
#include <vector>

#include "archive/Cp1251.h"

namespace orvik {
namespace {

// The lines of a table as the text window shows them: title, heads, rows.
std::vector<std::string> TableLines(const FigureTableText& table) {
    std::vector<std::string> lines{table.Title(), table.Heads()};
    std::string row;
    for (std::uint64_t r = 0; r < table.Lengths().Count(); ++r) {
        table.Text(r, row);
        lines.push_back(row);
    }
    return lines;
}

// The table of a copy of `figures`.
std::vector<std::string> TableLines(const RecordFigures& figures, const RecordClock& clock,
                                    const FiguresTextStyle& style, FigureGrouping grouping) {
    return TableLines(FigureTableText(std::make_shared<RecordFigures>(figures), clock, 0, style, grouping));
}

TEST(FiguresText, Durations) {
    const std::pair<long long, const char*> cases[] = {
        {0, "0 \u0441"},
        {45, "45 \u0441"},
        {3600, "1 \u0447"},
        {10800, "3 \u0447"},
        {5400, "1 \u0447 30 \u043C\u0438\u043D"},
        {2 * 86400 + 4 * 3600, "2 \u0441\u0443\u0442 4 \u0447"},
        {86400 + 61, "1 \u0441\u0443\u0442 1 \u043C\u0438\u043D 1 \u0441"},
    };
    for (const auto& [seconds, text] : cases) EXPECT_EQ(DurationText(seconds), text) << seconds;
    EXPECT_EQ(DurationText(10800), "3 \u0447");
}

class FiguresLine : public testing::Test {
protected:
    // 16.01 23:59:30 read in 2026, a period of 30 s.
    const RecordClock clock{StartStamp{0x59, 0x23, 0x16, 0x01}, 30, 2026};
    RecordFigures figures;
    FiguresTextStyle style{2, "\u043C3/\u0447", u','};

    void SetUp() override {
        figures.Start(30, VolumeUnitOf(0, 2));
        // 23:59:00 .. : 3.5, above, 4.25, NaN, 2.75, below.
        figures.Append(RecordKind::Valid, 3.5f);
        figures.Append(RecordKind::Above, 0);
        figures.Append(RecordKind::Valid, 4.25f);
        figures.Append(RecordKind::Invalid, 0);
        figures.Append(RecordKind::Valid, 2.75f);
        figures.Append(RecordKind::Below, 0);
        figures.Finish();
    }
    std::string Line(std::uint64_t a, std::uint64_t b) const {
        return FiguresLineText(figures.Range(a, b), RecordTimes{clock, 0}, 30, figures.Unit(), style);
    }
};

// Seconds appear with a period that is no whole minute; an extreme on the
// next day carries its date.
TEST_F(FiguresLine, AcrossMidnightWithSeconds) {
    // Sum 10.5 × 30 s / 3600 = 0.0875 m3; mean 3.5.
    EXPECT_EQ(
        Line(0, 6),
        "16.01 23:59:00 \u2013 17.01 00:02:00 (3 \u043C\u0438\u043D): \u043E\u0431\u044A\u0451\u043C 0,09 \u043C3; "
        "\u0441\u0440\u0435\u0434\u043D\u0438\u0439 3,50 \u043C3/\u0447; \u043C\u0438\u043D 2,75 (17.01 00:01:00); "
        "\u043C\u0430\u043A\u0441 4,25 (17.01 00:00:00); \u0432\u043D\u0435 \u0434\u0438\u0430\u043F\u0430\u0437\u043E"
        "\u043D\u0430 2; \u043E\u0448\u0438\u0431\u043E\u0447\u043D\u044B\u0445 1");
}

TEST_F(FiguresLine, WithoutValidValuesOrRecords) {
    EXPECT_EQ(
        Line(1, 2),
        "16.01 23:59:30 \u2013 17.01 00:00:00 (30 \u0441): \u043D\u0435\u0442 \u0432\u0435\u0440\u043D\u044B\u0445 "
        "\u0437\u043D\u0430\u0447\u0435\u043D\u0438\u0439; \u0432\u043D\u0435 \u0434\u0438\u0430\u043F\u0430\u0437"
        "\u043E\u043D\u0430 1");
    EXPECT_EQ(Line(3, 3), "\u043D\u0435\u0442 \u0437\u0430\u043F\u0438\u0441\u0435\u0439");
}

TEST_F(FiguresLine, TableByHourAndDay) {
    for (const FigureGrouping g : {FigureGrouping::Hour, FigureGrouping::Day}) {
        const std::vector<std::string> lines = TableLines(figures, clock, style, g);
        ASSERT_EQ(lines.size(), 4u);
        EXPECT_EQ(lines[0], g == FigureGrouping::Hour
                                ? "\u0418\u0442\u043E\u0433\u0438 \u043F\u043E \u0447\u0430\u0441\u0430\u043C"
                                : "\u0418\u0442\u043E\u0433\u0438 \u043F\u043E \u0441\u0443\u0442\u043A\u0430\u043C");
        // Every line of the table is as wide as its heads.
        for (std::size_t i = 2; i < lines.size(); ++i)
            EXPECT_EQ(Utf8Length(lines[i]), Utf8Length(lines[1])) << lines[i];
        EXPECT_NE(lines[2].find(g == FigureGrouping::Hour ? "16.01 23:00" : "16.01.2026"), std::string::npos)
            << lines[2];
        EXPECT_NE(lines[2].find("3,50"), std::string::npos) << lines[2];  // 23:59:00, alone in its hour
        EXPECT_NE(lines[3].find("2,75"), std::string::npos) << lines[3];
        EXPECT_NE(lines[3].find("00:01"), std::string::npos) << lines[3];
    }
}

// The minimum and maximum keep the digits of their values, whatever the
// display's decimals: 0.2512 м3/c under no decimals is "0,2512", not "0"
// (which reads as a stopped flow), 2.52 м3/ч "2,52", not "3"; in the line and
// in the table alike.
TEST(FiguresText, ExtremesKeepTheirDigits) {
    const RecordClock clock{StartStamp{0x00, 0x10, 0x16, 0x01}, 60, 2026};
    const RecordTimes times{clock, 0};
    struct Case {
        std::vector<float> values;
        int decimals;
        const char* unit;
        const char* min;
        const char* max;
    };
    const std::vector<Case> cases = {
        {{0.2512f, 4.75f, 1.0f}, 0, "м3/c", "мин 0,2512 (10:00)", "макс 4,75 (10:01)"},
        {{2.52f, 3.0f}, 0, "м3/ч", "мин 2,52 (10:00)", "макс 3 (10:01)"},
        {{-0.125f, 0.1f}, 3, "л/с", "мин -0,125 (10:00)", "макс 0,1 (10:01)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.min);
        RecordFigures figures;
        figures.Start(60, VolumeUnitOf(1, 2));
        for (const float v : c.values) figures.Append(RecordKind::Valid, v);
        figures.Finish();
        const FiguresTextStyle style{c.decimals, c.unit, u','};
        const std::string line = FiguresLineText(figures.Range(0, c.values.size()), times, 60, figures.Unit(), style);
        EXPECT_NE(line.find(c.min), std::string::npos) << line;
        EXPECT_NE(line.find(c.max), std::string::npos) << line;
        const std::vector<std::string> table = TableLines(figures, clock, style, FigureGrouping::Hour);
        ASSERT_EQ(table.size(), 3u);
        const std::string shown(c.min);
        const std::size_t from = std::strlen("мин ");
        const std::string min = shown.substr(from, shown.find('(') - 1 - from);
        EXPECT_NE(table[2].find(" " + min + " "), std::string::npos) << table[2];
    }
}

// Numbers wider than their columns (3.4e38, where no Qmax limits the
// values) keep a blank between every two columns of the table.
TEST(FiguresText, WideNumbersKeepTheColumnsApart) {
    const RecordClock clock{StartStamp{0x00, 0x10, 0x16, 0x01}, 60, 2026};
    RecordFigures figures;
    figures.Start(60, VolumeUnitOf(0, 2));
    figures.Append(RecordKind::Valid, 3.4e38f);
    figures.Append(RecordKind::Valid, -3e38f);
    figures.Finish();
    const FiguresTextStyle style{2, "м3/ч", u','};
    const std::vector<std::string> table = TableLines(figures, clock, style, FigureGrouping::Hour);
    ASSERT_EQ(table.size(), 3u);
    // Fields: start (date, time), records, valid, volume, mean, min, its
    // time, max, its time, out of range, invalid.
    std::vector<std::string> fields;
    for (std::size_t at = 0; at < table[2].size();) {
        const std::size_t from = table[2].find_first_not_of(' ', at);
        if (from == std::string::npos) break;
        const std::size_t to = std::min(table[2].find(' ', from), table[2].size());
        fields.push_back(table[2].substr(from, to - from));
        at = to;
    }
    ASSERT_EQ(fields.size(), 12u) << table[2];
    // Every digit of the floats nearest to -3e38 and 3.4e38, as the CSV has them.
    EXPECT_EQ(fields[6], "-300000000549775575777803994281145270272");
    EXPECT_EQ(fields[8], "339999995214436424907732413799364296704");
}

// The report knows every row's length without formatting it: equal to the
// row's own, in UTF-16 code units, for rows whose numbers fit their columns
// and for those that widen them (a huge volume, a mean past the column, a
// minimum of many digits below 0.1, below -1 or past 1e7), rows without a
// valid value, many invalid records, by hour and by day, with a separator
// outside ASCII; the rows start where their lengths say.
TEST(FiguresText, LengthsAreTheRowsOwn) {
    struct Case {
        const char* name;
        std::vector<std::pair<RecordKind, float>> records;
        int decimals;
        std::uint16_t period;
        int unitCode;  // of the flow
        bool widens;   // some rows are wider than the heads
    };
    std::vector<std::pair<RecordKind, float>> mixed;
    // 0.0123000005 and -0.124999985 need all of a float's nine digits.
    const float values[] = {4.5f,        0.0123000005f, -0.124999985f, -0.5f, -0.0001f,   1e-30f,
                            12345678.0f, -3e38f,        3.4e38f,       0.1f,  9999999.0f, -9999999.0f,
                            1e7f,        0.09999999f,   0.0123456f,    42.0f, -1.0f};
    for (std::size_t hour = 0; hour < 3 * std::size(values); ++hour) {
        const float value = values[hour % std::size(values)];
        for (int minute = 0; minute < 60; ++minute) {
            if (hour % 7 == 3) mixed.push_back({RecordKind::Above, 0});  // a whole hour without a valid value
            else if (hour % 11 == 5 && minute % 2 == 0) mixed.push_back({RecordKind::Invalid, 0});
            // One flow of 1e9 in an hour: a volume that fits, a mean that does not.
            else if (hour % 13 == 6)
                mixed.push_back(minute == 0 ? std::pair{RecordKind::Valid, 1e9f} : std::pair{RecordKind::Above, 0.0f});
            // Each value alone in an hour, as its minimum and maximum, or beside 5.
            else mixed.push_back({RecordKind::Valid, hour % 3 == 0 && minute % 2 == 0 ? 5.0f : value});
        }
    }
    const std::vector<std::pair<RecordKind, float>> plain(3000, {RecordKind::Valid, 7.25f});
    // Without a period every record shares one moment and one row: more
    // invalid records than its column holds.
    std::vector<std::pair<RecordKind, float>> invalid(1100000, {RecordKind::Invalid, 0});
    invalid[17] = {RecordKind::Valid, 2.5f};
    // 9e6 м3/с for an hour: a volume past its column, a mean within its own.
    const std::vector<std::pair<RecordKind, float>> large(3 * 60, {RecordKind::Valid, 9e6f});
    const std::vector<Case> cases = {{"mixed", mixed, 2, 60, 0, true},
                                     {"mixed, 3 decimals", mixed, 3, 60, 0, true},
                                     {"plain", plain, 0, 60, 0, false},
                                     {"large volumes", large, 2, 60, 1, true},
                                     {"many invalid", invalid, 1, 0, 0, true}};
    for (const Case& c : cases) {
        const RecordClock clock{StartStamp{0x00, 0x10, 0x16, 0x01}, c.period, 2026};
        auto figures = std::make_shared<RecordFigures>();
        figures->Start(c.period, VolumeUnitOf(c.unitCode, 2));
        for (const auto& [kind, value] : c.records) figures->Append(kind, value);
        figures->Finish();
        for (const char16_t separator : {u',', u'\u066B'}) {
            const FiguresTextStyle style{c.decimals, "м3/ч", separator};
            for (const FigureGrouping g : {FigureGrouping::Hour, FigureGrouping::Day}) {
                SCOPED_TRACE(testing::Message() << c.name << (g == FigureGrouping::Hour ? ", by hour" : ", by day"));
                const FigureTableText table(figures, clock, 0, style, g);
                const RowLengths& lengths = table.Lengths();
                ASSERT_EQ(lengths.Count(), FigureTable(*figures, RecordTimes{clock, 0}, g).Count());
                EXPECT_EQ(lengths.Usual(), Utf16Length(table.Heads()));
                std::string row;
                std::uint64_t start = 0;
                std::size_t longest = 0;
                bool wider = false;
                for (std::uint64_t r = 0; r < lengths.Count(); ++r) {
                    table.Text(r, row);
                    ASSERT_EQ(lengths.Length(r), Utf16Length(row)) << row;
                    ASSERT_EQ(lengths.Start(r), start) << r;
                    ASSERT_EQ(lengths.RowAt(start), r);
                    start += Utf16Length(row) + 1;
                    longest = std::max(longest, Utf16Length(row));
                    wider = wider || Utf16Length(row) > lengths.Usual();
                }
                EXPECT_EQ(lengths.Longest(), longest);
                EXPECT_EQ(wider, c.widens);
            }
        }
    }
}

}  // namespace
}  // namespace orvik

// The report's line model: the heading block, the table header and the rows
// formatted on demand from the recording file, and the offsets of its plain
// text. Expected lines are spelled out by hand.

#include "export/ReportLines.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/Bytes.h"
#include "support/TempDir.h"
#include "archive/Cp1251.h"
#include "files/FileError.h"
#include "archive/Heading.h"
#include "archive/Records.h"
#include "support/SampleRecordings.h"

namespace orvik {
namespace {

using test::Bytes;
using test::HeadingOnly;
using test::kSampleLayout1;
using test::kSampleLayout2;
using test::kSampleLayout3;
using test::TempDir;

const std::string kIndent(52, ' ');
const std::string kRowIndent(18, ' ');
const std::string kValueGap(33, ' ');

std::string Row(const std::string& time, const std::string& value) { return kRowIndent + time + kValueGap + value; }

// A report built the way the text window builds it.
class Report {
public:
    Report(const Bytes& recording, int layout, bool table, int year = 2023) {
        test::WriteBytes(path_, recording);
        const HeadingBytes heading = lines.OpenRecording(path_.string());
        lines.AddLines(HeadingBlockLines(DecodeHeading(heading, layout, u','), layout));
        if (!table) return;
        settings = ReadRecordSettings(heading, layout);
        lines.AddLines(TableHeaderLines(settings));
        lines.StartTable(settings, year);
    }
    std::vector<ReportLine> All() const {
        std::vector<ReportLine> all;
        for (std::uint64_t i = 0; i < lines.LineCount(); ++i) all.push_back({lines.Text(i), lines.Style(i)});
        return all;
    }
    std::vector<std::string> Rows() const {
        std::vector<std::string> rows;
        for (std::uint64_t i = lines.FixedLineCount(); i < lines.LineCount(); ++i) {
            EXPECT_EQ(lines.Style(i), LineStyle::Small) << "row " << i;
            rows.push_back(lines.Text(i));
        }
        return rows;
    }
    std::string Path() const { return path_.string(); }

    ReportLines lines;
    RecordSettings settings;

private:
    TempDir dir_;
    std::filesystem::path path_ = dir_.path() / "smalltmp.dat";
};

struct HeadingCase {
    const char* name;
    Bytes recording;
    int layout;
    std::vector<std::string> labels;  // the eight labels
    std::vector<std::string> fields;  // the eight field texts
};

const std::vector<HeadingCase>& HeadingCases() {
    static const std::vector<HeadingCase> cases = {
        {"layout 1",
         kSampleLayout1,
         1,
         {"     объект:", "     Начало регистрации (день/месяц/час:минута):", "     Длительность регистрации, ч:м:с :",
          "     Период регистрации:", "     Максимальный расход:", "     Тип жидкости:", "     Диаметр трубопровода:",
          "     Объем:"},
         {"...", "01/10/09:05", "02:05:07", "60   c", "50,0 м3/ч", "хол. вода   ", "150    мм", "1234,5 м3"}},
        {"layout 2",
         kSampleLayout2,
         2,
         {"     № скважины:", "     Начало регистрации (день/месяц/час:минута):",
          "     Длительность регистрации, ч:м:с :", "     Период регистрации:", "     Максимальный расход:",
          "     Тип жидкости:", "     Диаметр трубопровода:", "     Объем:"},
         {"12345", "31/12/23:58", "01:30:00", "60 c", "50 л/с", "диз. топливо", "100    мм", "0 л"}},
        {"layout 3",
         kSampleLayout3,
         3,
         {"     объект:", "     Начало регистрации (день/месяц/год/час:минута):",
          "     Длительность регистрации, ч:м:с :", "     Период регистрации:", "     Максимальный расход:",
          "     Тип жидкости:", "     Диаметр трубопровода:", "     Объем:"},
         {"скважина №7", "25/12/07-14:30", "2:05:07", "600 c", "50,0 л/c", "мазут       ", "100,0 мм", "1234,5 л"}},
    };
    return cases;
}

TEST(ReportLines, HeadingBlockOfEachLayout) {
    for (const HeadingCase& c : HeadingCases()) {
        SCOPED_TRACE(c.name);
        for (const bool table : {false, true}) {
            Report report(c.recording, c.layout, table);
            const std::vector<ReportLine> all = report.All();
            ASSERT_GE(all.size(), 24u);
            for (std::size_t item = 0; item < 8; ++item) {
                EXPECT_EQ(all[item * 3], (ReportLine{"", LineStyle::Regular})) << "item " << item;
                EXPECT_EQ(all[item * 3 + 1], (ReportLine{c.labels[item], LineStyle::Bold})) << "item " << item;
                EXPECT_EQ(all[item * 3 + 2], (ReportLine{kIndent + c.fields[item], LineStyle::Regular}))
                    << "item " << item;
            }
            // The heading presentation holds the heading block alone.
            if (!table) {
                EXPECT_EQ(all.size(), 24u);
                EXPECT_EQ(report.lines.FixedLineCount(), 24u);
                EXPECT_EQ(report.lines.FillRows(), 0u);
                EXPECT_EQ(report.lines.LineCount(), 24u);
            }
        }
    }
}

TEST(ReportLines, TableHeaderEndsInTheFlowUnit) {
    struct Case {
        const char* name;
        const Bytes& recording;
        int layout;
        std::string unit;
    };
    // Layout 2 "л/с" is all Cyrillic; layout 3 "л/c" ends in the Latin c.
    const Case cases[] = {{"layout 1", kSampleLayout1, 1, "м3/ч"},
                          {"layout 2", kSampleLayout2, 2, "л/с"},
                          {"layout 3", kSampleLayout3, 3, "л/c"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Report report(c.recording, c.layout, true);
        const std::vector<ReportLine> all = report.All();
        ASSERT_EQ(all.size(), 27u);  // no row before the filling
        EXPECT_EQ(all[24], (ReportLine{"", LineStyle::Bold}));
        EXPECT_EQ(all[25], (ReportLine{"      Дата и время измерения,       Измеренное значение,", LineStyle::Bold}));
        EXPECT_EQ(all[26], (ReportLine{"      месяц/день/час-мин:сек                 " + c.unit, LineStyle::Bold}));
    }
}

TEST(ReportLines, RowsOfEachLayout) {
    struct Case {
        const char* name;
        const Bytes& recording;
        int layout;
        std::vector<std::string> rows;
    };
    const Case cases[] = {
        // The first row lies at the start; -0.25 rounds away from zero; the
        // two bytes after the fifth record make no row.
        {"layout 1",
         kSampleLayout1,
         1,
         {Row("01.10 09:05:00", "    50.0"), Row("01.10 09:06:00", "     1.5"), Row("01.10 09:07:00", " Q>Qmax"),
          Row("01.10 09:08:00", " Q<-Qmax"), Row("01.10 09:09:00", "    -0.3")}},
        // The rows run over the end of the year.
        {"layout 2",
         kSampleLayout2,
         2,
         {Row("31.12 23:58:00", "      50"), Row("31.12 23:59:00", "       3"), Row("01.01 00:00:00", "      -3"),
          Row("01.01 00:01:00", " Q>Qmax")}},
        // The first row lies one period (600 s) after the start; the lowest
        // byte of a four-byte marker is not looked at; -0.0 keeps its sign.
        {"layout 3",
         kSampleLayout3,
         3,
         {Row("25.12 14:40:00", "    12.3"), Row("25.12 14:50:00", " Q>Qmax"), Row("25.12 15:00:00", " Q<-Qmax"),
          Row("25.12 15:10:00", "     0.1"), Row("25.12 15:20:00", "    -0.0")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Report report(c.recording, c.layout, true);
        EXPECT_EQ(report.lines.FillRows(), c.rows.size());
        EXPECT_EQ(report.lines.LineCount(), 27 + c.rows.size());
        EXPECT_EQ(report.Rows(), c.rows);
    }
}

TEST(ReportLines, ARecordingOfItsHeadingAloneHasNoRows) {
    Report report(HeadingOnly(kSampleLayout2), 2, true);
    EXPECT_EQ(report.lines.FillRows(), 0u);
    EXPECT_EQ(report.lines.LineCount(), 27u);
    EXPECT_EQ(report.lines.RowCount(), 0u);
    // Nor does a data part shorter than one record.
    Bytes partial = HeadingOnly(kSampleLayout3);
    partial.insert(partial.end(), {0x00, 0x00, 0x48});
    Report short3(partial, 3, true);
    EXPECT_EQ(short3.lines.FillRows(), 0u);
    EXPECT_EQ(short3.lines.LineCount(), 27u);
}

TEST(ReportLines, YearOfTheDatesDecidesTheLeapDay) {
    // Layout 2, start 28.02 23:59, period 60 s: the second record is on
    // 29 February in a leap year and on 1 March otherwise.
    Bytes recording = HeadingOnly(kSampleLayout2);
    recording[14] = 0x59;
    recording[15] = 0x23;
    recording[16] = 0x28;
    recording[17] = 0x02;
    recording.insert(recording.end(), {0x00, 0x48, 0x42, 0x00, 0x48, 0x42});
    Report leap(recording, 2, true, 2024);
    leap.lines.FillRows();
    EXPECT_EQ(leap.Rows(),
              (std::vector<std::string>{Row("28.02 23:59:00", "      50"), Row("29.02 00:00:00", "      50")}));
    Report common(recording, 2, true, 2023);
    common.lines.FillRows();
    EXPECT_EQ(common.Rows(),
              (std::vector<std::string>{Row("28.02 23:59:00", "      50"), Row("01.03 00:00:00", "      50")}));
}

TEST(ReportLines, AStartThatIsNoDateStopsTheFillingAtTheFirstRecord) {
    // Start 29.02 read in a common year.
    Bytes recording = kSampleLayout2;
    recording[16] = 0x29;
    recording[17] = 0x02;
    Report report(recording, 2, true, 2023);
    try {
        report.lines.FillRows();
        FAIL() << "no ConversionError";
    } catch (const ConversionError& e) {
        EXPECT_EQ(e.startText(), "29.02 23:58:00");
    }
    EXPECT_EQ(report.lines.RowCount(), 0u);
    EXPECT_EQ(report.lines.LineCount(), 27u);
    // Without records the start is never read as a date.
    Report empty(HeadingOnly(recording), 2, true, 2023);
    EXPECT_EQ(empty.lines.FillRows(), 0u);
}

// Plain text, offsets and lengths agree with the lines, also for rows whose
// length differs from the usual 73 characters.
TEST(ReportLines, OffsetsOfThePlainText) {
    // Layout 3 with three decimals: 1.5, above Qmax (72 characters), below
    // -Qmax (73), -1234.5 ("-1234.500", 74), 1234.5 (73), 123456.0
    // ("123456.000", 75), 2.0.
    Bytes recording = HeadingOnly(kSampleLayout3);
    recording[12] = 0x33;  // three decimals, m3/h
    for (const float v : {1.5f, 0.0f, 0.0f, -1234.5f, 1234.5f, 123456.0f, 2.0f}) {
        std::uint8_t b[4];
        std::memcpy(b, &v, 4);
        recording.insert(recording.end(), b, b + 4);
    }
    const std::size_t above = kHeadingSize + 4;
    recording[above + 1] = 0xFF, recording[above + 2] = 0xFF, recording[above + 3] = 0x7F;
    const std::size_t below = kHeadingSize + 8;
    recording[below + 1] = 0xFF, recording[below + 2] = 0xFF, recording[below + 3] = 0xFF;
    Report report(recording, 3, true);
    ASSERT_EQ(report.lines.FillRows(), 7u);
    const std::vector<std::string> rows = report.Rows();
    EXPECT_EQ(rows[3], Row("25.12 15:10:00", "-1234.500"));
    EXPECT_EQ(rows[5], Row("25.12 15:30:00", "123456.000"));
    const std::size_t lengths[] = {73, 72, 73, 74, 73, 75, 73};
    for (std::size_t r = 0; r < 7; ++r) EXPECT_EQ(report.lines.Length(27 + r), lengths[r]) << "row " << r;
    EXPECT_EQ(report.lines.MaxLength(), 75u);

    std::string joined;
    for (std::uint64_t i = 0; i < report.lines.LineCount(); ++i) {
        if (i != 0) joined += '\n';
        joined += report.lines.Text(i);
    }
    EXPECT_EQ(report.lines.PlainText(), joined);
    EXPECT_EQ(report.lines.CharacterCount(), Utf8Length(joined));

    std::uint64_t offset = 0;
    for (std::uint64_t line = 0; line < report.lines.LineCount(); ++line) {
        SCOPED_TRACE("line " + std::to_string(line));
        const std::size_t length = Utf8Length(report.lines.Text(line));
        EXPECT_EQ(report.lines.Length(line), length);
        EXPECT_EQ(report.lines.LineStart(line), offset);
        EXPECT_EQ(report.lines.LineOfOffset(offset), line);
        // The "\n" after a line belongs to it.
        EXPECT_EQ(report.lines.LineOfOffset(offset + length), line);
        EXPECT_EQ(report.lines.PosOfOffset(offset + length), (TextPos{line, length}));
        offset += length + 1;
    }
    EXPECT_EQ(report.lines.End(), (TextPos{33, 73}));
}

TEST(ReportLines, TextBetweenTwoPlaces) {
    Report report(kSampleLayout1, 1, true);
    report.lines.FillRows();
    // From inside a Cyrillic label to inside the value line below it.
    EXPECT_EQ(report.lines.TextBetween({1, 5}, {2, 54}), "объект:\n" + kIndent + "..");
    // Backwards gives the same.
    EXPECT_EQ(report.lines.TextBetween({2, 54}, {1, 5}), "объект:\n" + kIndent + "..");
    // Across the header into the rows.
    EXPECT_EQ(report.lines.TextBetween({26, 6}, {28, 32}), "месяц/день/час-мин:сек                 м3/ч\n" +
                                                               Row("01.10 09:05:00", "    50.0") + "\n" + kRowIndent +
                                                               "01.10 09:06:00");
    EXPECT_EQ(report.lines.TextBetween({5, 3}, {5, 3}), "");
    // A column past the end of a line stops at its end.
    EXPECT_EQ(report.lines.TextBetween({31, 70}, {31, 500}), "0.3");
}

// Rows are read where they lie in the file, in any order and across the
// blocks the model reads at a time.
TEST(ReportLines, RowsInAnyOrderFromALargeRecording) {
    // Layout 3, start 01.01 00:00, period 1 s (no duration shortening), no
    // decimals; record i holds the value i.
    Bytes recording(kHeadingSize, 0);
    recording[4] = 0xA7;
    recording[13] = 1;
    recording[15] = 0x01;
    recording[16] = 0x01;
    recording[26] = 0x55;
    const int count = 10000;
    for (int i = 0; i < count; ++i) {
        const float v = static_cast<float>(i);
        std::uint8_t b[4];
        std::memcpy(b, &v, 4);
        recording.insert(recording.end(), b, b + 4);
    }
    Report report(recording, 3, true);
    ASSERT_EQ(report.lines.FillRows(), static_cast<std::uint64_t>(count));
    auto expected = [](int i) {
        const int s = i + 1;  // one period after the start
        char time[32];
        std::snprintf(time, sizeof time, "01.01 %02d:%02d:%02d", s / 3600, s / 60 % 60, s % 60);
        char value[16];
        std::snprintf(value, sizeof value, "%8d", i);
        return Row(time, value);
    };
    for (const int i : {9999, 0, 4095, 4096, 8191, 8192, 1, 9998, 4097, 5000, 4095}) {
        EXPECT_EQ(report.lines.Text(27 + static_cast<std::uint64_t>(i)), expected(i)) << "row " << i;
    }
    // The whole text, in one pass.
    const std::string all = report.lines.TextBetween({27, 0}, report.lines.End());
    std::string want;
    for (int i = 0; i < count; ++i) want += expected(i) + (i + 1 < count ? "\n" : "");
    EXPECT_EQ(all, want);
}

TEST(ReportLines, FileErrors) {
    TempDir dir;
    ReportLines lines;
    const std::string missing = dir.File("absent.dat");
    try {
        lines.OpenRecording(missing);
        FAIL() << "opened a missing file";
    } catch (const files::FileError& e) {
        EXPECT_EQ(e.action(), files::FileAction::Open);
        EXPECT_EQ(e.path(), missing);
    }
    const std::string shortFile = dir.File("short.dat");
    test::WriteBytes(shortFile, Bytes(20, 0));
    try {
        lines.OpenRecording(shortFile);
        FAIL() << "read a heading from 20 bytes";
    } catch (const files::FileError& e) {
        EXPECT_EQ(e.action(), files::FileAction::ReadPastEnd);
    }
}

TEST(ReportLines, ARowThatCanNoLongerBeReadIsAFileError) {
    Bytes recording = HeadingOnly(kSampleLayout3);
    for (int i = 0; i < 10000; ++i) recording.insert(recording.end(), {0x00, 0x00, 0x48, 0x42});
    Report report(recording, 3, true);
    ASSERT_EQ(report.lines.FillRows(), 10000u);
    EXPECT_EQ(report.lines.Text(27), Row("25.12 14:40:00", "    50.0"));
    // Another program cuts the file short: a row beyond the rows read
    // before cannot be formatted.
    std::filesystem::resize_file(report.Path(), kHeadingSize + 4 * 100);
    try {
        report.lines.Text(27 + 9000);
        FAIL() << "formatted a row the file no longer holds";
    } catch (const files::FileError& e) {
        EXPECT_EQ(e.action(), files::FileAction::ReadPastEnd);
        EXPECT_EQ(e.path(), report.Path());
    }
    // Rows read before are still there.
    EXPECT_EQ(report.lines.Text(28), Row("25.12 14:50:00", "    50.0"));
}

TEST(ReportLines, ClearForgetsEverything) {
    Report report(kSampleLayout1, 1, true);
    report.lines.FillRows();
    ASSERT_EQ(report.lines.LineCount(), 32u);
    report.lines.Clear();
    EXPECT_EQ(report.lines.LineCount(), 0u);
    EXPECT_EQ(report.lines.CharacterCount(), 0u);
    EXPECT_EQ(report.lines.PlainText(), "");
    EXPECT_EQ(report.lines.FillRows(), 0u);
}

}  // namespace
}  // namespace orvik

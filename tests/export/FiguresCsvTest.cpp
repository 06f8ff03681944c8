// The figures as CSV, written by the core from a recording in a file.

#include "export/FiguresCsv.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <memory>
#include <string>

#include "archive/Records.h"
#include "files/FileError.h"
#include "support/FigureRecordings.h"
#include "support/Headings.h"
#include "support/SampleRecordings.h"
#include "support/TempDir.h"

namespace orvik {
namespace {

using File = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// The recording in a file of a temporary folder, the figures into another.
std::string Figures(const test::Bytes& recording, FiguresCsvOptions options) {
    const test::TempDir dir;
    test::WriteBytes(dir.File("in.orv"), recording);
    std::string written;
    {
        // The block ends before the result is read: closing the output flushes what stdio still
        // buffers, without which ReadText could see a file cut short.
        const File in(std::fopen(dir.File("in.orv").c_str(), "rb"), &std::fclose);
        // Binary mode keeps each "\r\n" as written; text mode on Windows would turn it into
        // "\r\r\n".
        const File out(std::fopen(dir.File("out.csv").c_str(), "wb"), &std::fclose);
        WriteFiguresCsv(out.get(), in.get(), options, "in.orv", "out.csv");
    }
    return test::ReadText(dir.File("out.csv"));
}

constexpr const char* kHeader =
    "start,end,records,valid,volume,volume_unit,mean,min,min_time,max,max_time,above,below,invalid\r\n";

// The layout 2 sample: 50, 2.5, -2.5 l/s and a marker above range, one a
// minute from 31.12 23:58, into the new year.
TEST(FiguresCsv, EachGroupingOfARecordingAcrossNewYear) {
    struct Case {
        FigureGrouping grouping;
        std::string rows;
    };
    // Volume is the sum of the valid flows times the 60 s period: (50 + 2.5 - 2.5) × 60 = 3000 l,
    // mean 50 / 3. The hour before midnight gives 52.5 × 60 = 3150 and mean 26.25, the one after
    // it -2.5 × 60 = -150. The marker counts among the records and as above, but not as valid, so
    // it leaves volume and mean alone. Whole ends one period after the last record; hours and days
    // run to their calendar bounds.
    const Case cases[] = {
        {FigureGrouping::Whole,
         "2026-12-31T23:58:00,2027-01-01T00:02:00,4,3,3000,\u043B,16.666666666666668,-2.5,2027-01-01T00:00:00,"
         "50,2026-12-31T23:58:00,1,0,0\r\n"},
        {FigureGrouping::Hour,
         "2026-12-31T23:00:00,2027-01-01T00:00:00,2,2,3150,\u043B,26.25,2.5,2026-12-31T23:59:00,50,"
         "2026-12-31T23:58:00,0,0,0\r\n"
         "2027-01-01T00:00:00,2027-01-01T01:00:00,2,1,-150,\u043B,-2.5,-2.5,2027-01-01T00:00:00,-2.5,"
         "2027-01-01T00:00:00,1,0,0\r\n"},
        {FigureGrouping::Day,
         "2026-12-31T00:00:00,2027-01-01T00:00:00,2,2,3150,\u043B,26.25,2.5,2026-12-31T23:59:00,50,"
         "2026-12-31T23:58:00,0,0,0\r\n"
         "2027-01-01T00:00:00,2027-01-02T00:00:00,2,1,-150,\u043B,-2.5,-2.5,2027-01-01T00:00:00,-2.5,"
         "2027-01-01T00:00:00,1,0,0\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.grouping));
        EXPECT_EQ(Figures(test::kSampleLayout2, {2, 2026, c.grouping, false}), kHeader + c.rows);
    }
}

TEST(FiguresCsv, ForAspreadsheetInRussian) {
    const std::string text = Figures(test::kSampleLayout2, {2, 2026, FigureGrouping::Hour, true});
    // The UTF-8 byte order mark takes three bytes, so the heads start at offset 3.
    EXPECT_EQ(text.substr(0, 3), "\xEF\xBB\xBF");
    EXPECT_EQ(text.substr(3, text.find("\r\n") - 3), FiguresCsvHeader(true));
    // The counts of each state under the names the CSV of the records and
    // the workbook give the states.
    EXPECT_EQ(FiguresCsvHeader(true),
              "начало;конец;записей;верных;объём;единица объёма;средний;мин;время мин;макс;время макс;"
              "выше Qmax;ниже -Qmax;ошибочных");
    // The leading line break ties the match to the start of a row. Semicolons separate the fields
    // here, which leaves the comma free for decimals, as in 26,25.
    EXPECT_NE(text.find("\r\n2026-12-31 23:00:00;2027-01-01 00:00:00;2;2;3150;\u043B;26,25;2,5;"
                        "2026-12-31 23:59:00;50;2026-12-31 23:58:00;0;0;0\r\n"),
              std::string::npos)
        << text;
}

// Markers, and a period without a single valid value: its figures stay empty.
TEST(FiguresCsv, MarkersAndAPeriodWithoutValidValues) {
    const test::Bytes recording = test::RecordingWithMarkers();
    const std::string text = Figures(recording, {3, 2026, FigureGrouping::Hour, false});
    // Six records an hour are 10 minutes apart: four valid flows of mean 4.125 m3/h sum to 16.5,
    // and 16.5 / 6 = 2.75 m3. In the second hour the volume, mean, extremes and their times are
    // empty, while the unit and the counts remain.
    EXPECT_EQ(text, std::string(kHeader) +
                        "2026-01-16T15:00:00,2026-01-16T16:00:00,6,4,2.75,\u043C3,4.125,3.75,2026-01-16T15:00:00,4.5,"
                        "2026-01-16T15:10:00,1,0,1\r\n"
                        "2026-01-16T16:00:00,2026-01-16T17:00:00,6,0,,\u043C3,,,,,,3,3,0\r\n");
}

TEST(FiguresCsv, ARecordingWithoutRecordsHasTheHeaderAlone) {
    EXPECT_EQ(Figures(test::HeadingOnly(test::kSampleLayout2), {2, 2026, FigureGrouping::Hour, false}), kHeader);
}

TEST(FiguresCsv, AShortHeadingWritesNothing) {
    // Ten bytes are less than a heading. The exception leaves Figures without a result, so the
    // steps are repeated below with a folder that outlives the throw and lets the output be read.
    EXPECT_THROW(Figures(test::Bytes(10, 0), {}), files::FileError);
    const test::TempDir dir;
    test::WriteBytes(dir.File("in.orv"), test::Bytes(10, 0));
    {
        const File in(std::fopen(dir.File("in.orv").c_str(), "rb"), &std::fclose);
        const File out(std::fopen(dir.File("out.csv").c_str(), "wb"), &std::fclose);
        EXPECT_THROW(WriteFiguresCsv(out.get(), in.get(), {}, "in.orv", "out.csv"), files::FileError);
    }
    EXPECT_EQ(test::ReadText(dir.File("out.csv")), "");
}

}  // namespace
}  // namespace orvik

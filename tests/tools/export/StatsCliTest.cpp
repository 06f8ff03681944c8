// orvik-export stats, run as a child process: the figures of a recording as
// CSV, per --by, to standard output and to a file.

#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "export/FiguresCsv.h"
#include "support/Bytes.h"
#include "support/FigureRecordings.h"
#include "support/Process.h"
#include "support/SampleRecordings.h"
#include "support/TempDir.h"

namespace {

using orvik::FigureGrouping;
using orvik::test::Bytes;

// Runs the stats command in a temporary folder and checks it in two ways: whole outputs are
// compared with what the library's own writer gives for the same bytes, and chosen rows are
// compared with literal figures worked out by hand. The first would miss a mistake shared by
// command and library, which the second can catch. Recordings are built in memory, saved by Make,
// and named to the child process by path.
class StatsCli : public testing::Test {
protected:
    orvik::test::TempDir dir;

    // The child starts in the temporary folder, so a bare name such as "old.csv" lands beside the
    // recordings. LC_ALL=C keeps the caller's locale out of the results.
    orvik::test::RunResult Export(const std::vector<std::string>& args) {
        std::vector<std::string> argv{ORVIK_EXPORT_EXE};
        argv.insert(argv.end(), args.begin(), args.end());
        return orvik::test::RunProgram(argv, dir.path(), {{"LC_ALL", "C"}});
    }

    std::string Make(const std::string& name, const Bytes& bytes) {
        orvik::test::WriteBytes(dir.File(name), bytes);
        return dir.File(name);
    }

    // What the core writes for the same recording and options.
    std::string CoreFigures(const Bytes& recording, const orvik::FiguresCsvOptions& options) {
        using File = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;
        orvik::test::WriteBytes(dir.File("core.orv"), recording);
        {
            // Both handles live in this inner block so that they are closed, and the output
            // flushed, before ReadText opens core.csv; without it the tail of the file could still
            // sit in the stdio buffer.
            const File in(std::fopen(dir.File("core.orv").c_str(), "rb"), &std::fclose);
            const File out(std::fopen(dir.File("core.csv").c_str(), "wb"), &std::fclose);
            orvik::WriteFiguresCsv(out.get(), in.get(), options);
        }
        return orvik::test::ReadText(dir.File("core.csv"));
    }
};

// Splits at CR LF and drops the terminators. After the loop `at` is just past the last terminator,
// so text left over, or a final line ending in a bare LF, fails the check. That failure is not
// fatal, and the complete lines are still returned; empty text gives none.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    for (std::size_t end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
        lines.push_back(text.substr(at, end - at));
    EXPECT_EQ(at, text.size()) << "every line ends with CR LF";
    return lines;
}

TEST_F(StatsCli, EachGroupingToStandardOutputAndToAFile) {
    const std::string in = Make("layout2.orv", orvik::test::kSampleLayout2);
    struct Case {
        std::vector<std::string> by;
        FigureGrouping grouping;
        // Data rows expected, without the header. The sample crosses New Year, so it touches two
        // hours and two days.
        std::size_t rows;
    };
    const Case cases[] = {
        {{}, FigureGrouping::Whole, 1},
        {{"--by", "all"}, FigureGrouping::Whole, 1},
        {{"--by", "hour"}, FigureGrouping::Hour, 2},
        {{"--by", "day"}, FigureGrouping::Day, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.by.empty() ? "default" : c.by[1]);
        for (const bool excel : {false, true}) {
            SCOPED_TRACE(excel);
            std::vector<std::string> args{"stats", in, "--year", "2026"};
            args.insert(args.end(), c.by.begin(), c.by.end());
            if (excel) args.push_back("--excel");
            const orvik::test::RunResult r = Export(args);
            ASSERT_EQ(r.exitCode, 0) << r.err;
            EXPECT_EQ(r.out, CoreFigures(orvik::test::kSampleLayout2, {2, 2026, c.grouping, excel}));
            // The --excel form has three bytes ahead of the header; they are cut off so that
            // lines[0] compares with the header alone.
            const std::vector<std::string> lines = Lines(excel ? r.out.substr(3) : r.out);
            // Must stop the test on a mismatch, since lines[0] is read next.
            ASSERT_EQ(lines.size(), c.rows + 1);
            EXPECT_EQ(lines[0], excel ? orvik::FiguresCsvHeader(true)
                                      : "start,end,records,valid,volume,volume_unit,mean,min,min_time,max,max_time,"
                                        "above,below,invalid");

            // OUT.csv gets the same bytes, and nothing goes to standard output.
            const std::string out = dir.File("figures.csv");
            // The output path goes in after the command and the input, ahead of the options.
            // `args` is built anew on each pass, so the insertion does not carry over.
            args.insert(args.begin() + 2, out);
            const orvik::test::RunResult toFile = Export(args);
            ASSERT_EQ(toFile.exitCode, 0) << toFile.err;
            EXPECT_EQ(toFile.out, "");
            EXPECT_EQ(orvik::test::ReadText(out), r.out);
        }
    }
    // The year is the one given: the first hour is 2026's last.
    const orvik::test::RunResult r = Export({"stats", in, "--by", "hour", "--year", "2026"});
    // Forty characters are the start and end columns: 19 for each time plus its comma.
    EXPECT_EQ(Lines(r.out).at(1).substr(0, 40), "2026-12-31T23:00:00,2027-01-01T00:00:00,");
}

TEST_F(StatsCli, ARecordingWithMarkers) {
    const std::string in = Make("markers.orv", orvik::test::RecordingWithMarkers());
    const orvik::test::RunResult r = Export({"stats", in, "--by", "hour", "--year", "2026"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::vector<std::string> lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 3u);
    // The counts add up: 4 valid + 1 above + 0 below + 1 invalid = 6 records. The mean is over
    // valid records only, and the volume follows from it: 4.125 × 4 ten-minute records / 6 = 2.75.
    EXPECT_EQ(lines[1],
              "2026-01-16T15:00:00,2026-01-16T16:00:00,6,4,2.75,\u043C3,4.125,3.75,2026-01-16T15:00:00,4.5,"
              "2026-01-16T15:10:00,1,0,1");
    // An hour without a valid record still gets its row and unit, but volume, mean, extremes and
    // their times stay empty rather than zero.
    EXPECT_EQ(lines[2], "2026-01-16T16:00:00,2026-01-16T17:00:00,6,0,,\u043C3,,,,,,3,3,0");
    const orvik::test::RunResult whole = Export({"stats", in, "--year", "2026"});
    // The whole recording joins both hours: 12 records, with the second hour adding only to the
    // above and below counts, so volume and mean stay those of the first.
    EXPECT_EQ(Lines(whole.out).at(1),
              "2026-01-16T15:00:00,2026-01-16T17:00:00,12,4,2.75,\u043C3,4.125,3.75,2026-01-16T15:00:00,4.5,"
              "2026-01-16T15:10:00,4,3,1");
}

// A value past the chart's flow axis (1.2 × Qmax) is counted invalid, not
// summed as flow: 1e30 once made the volume 1.67e29 м3.
TEST_F(StatsCli, ValuesBeyondTheFlowAxisAreInvalid) {
    const std::string in = Make("beyond.orv", orvik::test::RecordingWithValuesBeyondTheAxis());
    const orvik::test::RunResult r = Export({"stats", in});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // 10 + 12 - 60 + 20 = -18 over four ten-minute records: -3 м3.
    EXPECT_EQ(Lines(r.out).at(1),
              "2026-01-16T15:00:00,2026-01-16T16:00:00,6,4,-3,\u043C3,-4.5,-60,2026-01-16T15:40:00,20,"
              "2026-01-16T15:50:00,0,0,2");
    // The CSV of the records writes both as they are, marked invalid.
    const orvik::test::RunResult csv = Export({"csv", in});
    ASSERT_EQ(csv.exitCode, 0) << csv.err;
    // 1e30 is held as a float, so the digits are those of the nearest float, written in full
    // without an exponent.
    EXPECT_NE(csv.out.find("2026-01-16T15:10:00,1000000015047466219876688855040,\u043C3/\u0447,invalid\r\n"),
              std::string::npos)
        << csv.out;
    // This and the next check bracket the limit: 60.5 is rejected while -60 still counts, and is
    // the minimum above.
    EXPECT_NE(csv.out.find("2026-01-16T15:30:00,60.5,\u043C3/\u0447,invalid\r\n"), std::string::npos) << csv.out;
    EXPECT_NE(csv.out.find("2026-01-16T15:40:00,-60,\u043C3/\u0447,ok\r\n"), std::string::npos) << csv.out;
}

// Layout 2, a record a minute from 31.12 at `hour`:`minute`, `count`
// records, each 5 л/с.
Bytes LastMinutesOfTheYear(int minute, int count, int hour = 23) {
    orvik::test::HeadingValues hv;
    hv.day = 31;
    hv.month = 12;
    hv.hour = hour;
    hv.minute = minute;
    hv.format = 0x80;  // л/с
    Bytes r = orvik::test::MakeHeading(hv);
    for (int i = 0; i < count; ++i) orvik::test::Append(r, orvik::test::Value(2, 5.0f));
    return r;
}

// Past 31.12.9999 no date of four year digits is left: stats refuses as
// csv does, naming the record, and leaves an older file as it was; so does
// a last hour, day or whole recording that ends at 01.01.10000.
TEST_F(StatsCli, NothingPast9999IsWritten) {
    struct Case {
        Bytes recording;
        std::vector<std::string> by;
        std::string message;
    };
    // With 4 records from 23:58, the third falls on 00:00 of 01.01.10000. With 2, both records fit
    // but the second one's minute ends there. Five from 23:30 end at 23:35, so only grouping by
    // hour or day pushes the end to midnight.
    const std::vector<Case> cases = {
        {LastMinutesOfTheYear(58, 4), {}, "Время записи №3 (начало регистрации «31.12 23:58:00») позже 31.12.9999"},
        {LastMinutesOfTheYear(58, 4), {"--by", "hour"}, "Время записи №3"},
        {LastMinutesOfTheYear(58, 2),
         {},
         "Итоги до записи №2 (начало регистрации «31.12 23:58:00») кончаются позже 31.12.9999"},
        {LastMinutesOfTheYear(30, 5), {"--by", "hour"}, "Итоги до записи №5"},
        {LastMinutesOfTheYear(30, 5), {"--by", "day"}, "Итоги до записи №5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const std::string in = Make("end.orv", c.recording);
        // Written afresh for each case, because the successful run for 9998 below replaces it.
        orvik::test::WriteBytes(dir.File("old.csv"), {'o', 'l', 'd'});
        std::vector<std::string> args{"stats", in, "old.csv", "--year", "9999"};
        args.insert(args.end(), c.by.begin(), c.by.end());
        const orvik::test::RunResult r = Export(args);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // The refusal must come before the existing output is touched.
        EXPECT_EQ(orvik::test::ReadText(dir.File("old.csv")), "old");
        // The same recording a year earlier is written.
        args[4] = "9998";
        const orvik::test::RunResult earlier = Export(args);
        EXPECT_EQ(earlier.exitCode, 0) << earlier.err;
        // A five-digit year 10000 would show up as "0000-" in a date.
        EXPECT_EQ(orvik::test::ReadText(dir.File("old.csv")).find("0000-"), std::string::npos);
    }
    // A recording whose hours all end within 9999 is written.
    const std::string early = Make("early.orv", LastMinutesOfTheYear(0, 5, 22));
    const orvik::test::RunResult fine = Export({"stats", early, "--year", "9999", "--by", "hour"});
    EXPECT_EQ(fine.exitCode, 0) << fine.err;
    EXPECT_NE(fine.out.find("9999-12-31T22:00:00,9999-12-31T23:00:00,5,5,"), std::string::npos) << fine.out;
}

TEST_F(StatsCli, WrongArgumentsAndFiles) {
    const std::string in = Make("layout2.orv", orvik::test::kSampleLayout2);
    // Command lines refused with exit code 2 and no output: too few or too many files, an unknown
    // or absent --by value, options that stats does not take, and --by given to other commands.
    // Problems with the files themselves give 1, as checked after the loop.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"stats"},
             {"stats", in, "a.csv", "b.csv"},
             {"stats", in, "--by", "week"},
             {"stats", in, "--by"},
             {"stats", in, "--separator", ";"},
             {"stats", in, "--decimal-separator", ","},
             {"csv", in, "--by", "hour"},
             {"text", in, "--by", "day"},
             {"history", "--by", "day"},
         }) {
        SCOPED_TRACE(testing::PrintToString(args));
        const orvik::test::RunResult r = Export(args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.out, "");
    }
    // Naming the input as the output must fail before the file is opened for writing, which would
    // empty the recording; the bytes are compared to show it survived.
    const orvik::test::RunResult same = Export({"stats", in, in});
    EXPECT_EQ(same.exitCode, 1);
    EXPECT_EQ(orvik::test::ReadBytes(in), orvik::test::kSampleLayout2);
    const orvik::test::RunResult missing = Export({"stats", dir.File("none.orv")});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find("none.orv"), std::string::npos);
    const orvik::test::RunResult help = Export({"--help"});
    EXPECT_NE(help.out.find("orvik-export stats ФАЙЛ.orv [ВЫХОД.csv] [--by all|hour|day] [--excel]"),
              std::string::npos);
}

}  // namespace

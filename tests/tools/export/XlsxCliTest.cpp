// orvik-export xlsx, run as a child process, and the workbook read back by
// a real spreadsheet reader (openpyxl, through tests/tools/export/xlsx_check.py):
// the heading as the text export has it, every record as the CSV has it
// (times as dates, values as numbers), the figures as stats has them, and
// the chart.

#include <gtest/gtest.h>

#include <chrono>
#include <clocale>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "archive/Heading.h"
#include "archive/Records.h"
#include "export/XlsxExport.h"
#include "files/SameFile.h"
#include "support/Bytes.h"
#include "support/FigureRecordings.h"
#include "support/Headings.h"
#include "support/Process.h"
#include "support/RussianLocale.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using orvik::test::Append;
using orvik::test::Bytes;
using orvik::test::HeadingValues;

class XlsxCli : public testing::Test {
protected:
    orvik::test::TempDir dir;

    orvik::test::RunResult Run(const std::string& program, const std::vector<std::string>& args,
                               std::chrono::seconds limit = std::chrono::seconds(120)) {
        std::vector<std::string> argv{program};
        argv.insert(argv.end(), args.begin(), args.end());
        return orvik::test::RunProgram(argv, dir.path(), {{"LC_ALL", "C"}}, limit);
    }
    orvik::test::RunResult Export(const std::vector<std::string>& args) { return Run(ORVIK_EXPORT_EXE, args); }

    fs::path Make(const std::string& name, const Bytes& bytes) {
        orvik::test::WriteBytes(dir.path() / name, bytes);
        return dir.path() / name;
    }

    // The other exports of `recording` beside the workbook `book`, and the
    // reader's verdict on the workbook.
    void ExpectReadBack(const fs::path& recording, const fs::path& book, const std::vector<std::string>& year,
                        std::uint32_t rowsPerSheet = orvik::kExcelRows,
                        std::chrono::seconds limit = std::chrono::seconds(120), bool figuresOnly = false) {
        const std::string in = recording.string();
        auto exportTo = [&](std::vector<std::string> args, const std::string& out) {
            args.insert(args.begin() + 1, {in, (dir.path() / out).string()});
            args.insert(args.end(), year.begin(), year.end());
            const auto r = Export(args);
            ASSERT_EQ(r.exitCode, 0) << r.err;
        };
        exportTo({"text"}, "check.txt");
        exportTo({"csv"}, "check.csv");
        exportTo({"csv", "--excel"}, "check-excel.csv");
        exportTo({"stats", "--excel"}, "check-excel-stats.csv");
        for (const char* by : {"all", "hour", "day"})
            exportTo({"stats", "--by", by}, std::string("check-") + by + ".csv");
        std::vector<std::string> check{ORVIK_XLSX_CHECK,
                                       "check",
                                       book.string(),
                                       "--recording-name",
                                       recording.filename().string(),
                                       "--text",
                                       "check.txt",
                                       "--csv",
                                       "check.csv",
                                       "--excel-csv",
                                       "check-excel.csv",
                                       "--excel-stats",
                                       "check-excel-stats.csv",
                                       "--stats-all",
                                       "check-all.csv",
                                       "--stats-hour",
                                       "check-hour.csv",
                                       "--stats-day",
                                       "check-day.csv",
                                       "--rows-per-sheet",
                                       std::to_string(rowsPerSheet)};
        if (figuresOnly) check.push_back("--figures-only");
        const auto r = Run(ORVIK_PYTHON3, check, limit);
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        lastCheck = r.out;
    }
    std::string lastCheck;  // what the reader said last

    // The workbook of the recording at `in`, written in this process with
    // sheets of `rows` rows.
    void WriteWithSheetsOf(const fs::path& in, std::uint32_t rows, const fs::path& out) {
        using File = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;
        const File recording(std::fopen(in.c_str(), "rb"), &std::fclose);
        ASSERT_NE(recording.get(), nullptr);
        orvik::XlsxOptions options;
        options.HeadingLayout = orvik::DetectHeadingLayout(orvik::ReadRecordingHeading(recording.get(), in.string()));
        options.RowsPerSheet = rows;
        options.DecimalSeparator = u'.';  // as the text export under LC_ALL=C
        orvik::WriteXlsxFile(out.string(), recording.get(), options, in.string());
    }

    // What is left in the folder besides the given files: temporary files
    // of a write.
    std::vector<std::string> Leftovers(const fs::path& folder, const std::vector<std::string>& expected) {
        std::vector<std::string> left;
        for (const auto& entry : fs::directory_iterator(folder)) {
            const std::string name = entry.path().filename().string();
            if (std::find(expected.begin(), expected.end(), name) == expected.end()) left.push_back(name);
        }
        return left;
    }
};

// Ten records of a layout and flow unit: a ramp with an over-range marker
// of each side.
Bytes UnitRecording(int layout, int unitCode) {
    HeadingValues hv;
    hv.layout = layout;
    hv.period = 900;
    hv.format = static_cast<std::uint8_t>(unitCode << 6 | 0x10);  // one decimal
    hv.year = 2025;
    Bytes r = orvik::test::MakeHeading(hv);
    for (int i = 0; i < 10; ++i) {
        if (i == 3) Append(r, orvik::test::Above(layout));
        else if (i == 7) Append(r, orvik::test::Below(layout));
        else Append(r, orvik::test::Value(layout, 0.1f * static_cast<float>(i) + 2.5f));
    }
    return r;
}

// Records of layout 2 (whose year comes from --year) from the day, month,
// hour and minute given, one every `period` seconds.
Bytes Layout2Recording(int day, int month, int hour, int minute, int period, const std::vector<float>& values) {
    HeadingValues hv;
    hv.layout = 2;
    hv.day = day;
    hv.month = month;
    hv.hour = hour;
    hv.minute = minute;
    hv.period = period;
    Bytes r = orvik::test::MakeHeading(hv);
    for (const float v : values) Append(r, orvik::test::Value(2, v));
    return r;
}

// Half an hour before New Year to half an hour after, five-minute records
// (layout 2, whose year comes from --year), one of them below range.
Bytes NewYearRecording() {
    HeadingValues hv;
    hv.layout = 2;
    hv.day = 31;
    hv.month = 12;
    hv.hour = 23;
    hv.minute = 25;
    hv.period = 300;
    hv.format = 0x80;  // л/с
    Bytes r = orvik::test::MakeHeading(hv);
    for (int i = 0; i < 13; ++i) Append(r, i == 6 ? orvik::test::Below(2) : orvik::test::Value(2, 12.25f - 0.5f * i));
    return r;
}

TEST_F(XlsxCli, WorkbookReadsBackAsTheOtherExports) {
    struct Case {
        std::string name;
        Bytes recording;
        std::vector<std::string> year;
        std::string out;
    };
    // From 01.03.1900, the first day on which Excel and the other readers
    // agree.
    const Bytes firstDay = Layout2Recording(1, 3, 0, 0, 600, {1.5f, 2.5f, 3.5f, 4.5f, 5.5f});
    std::vector<Case> cases = {
        // Markers and a value that is no finite number; a Cyrillic folder
        // with a blank and a Cyrillic file name.
        {"markers.orv", orvik::test::RecordingWithMarkers(), {}, "Объект 7/Отчёт.xlsx"},
        // Values past the flow axis: shown, and invalid.
        {"beyond.orv", orvik::test::RecordingWithValuesBeyondTheAxis(), {}, "beyond.xlsx"},
        {"new-year.orv", NewYearRecording(), {"--year", "2026"}, "new-year.xlsx"},
        {"heading-only.orv", UnitRecording(3, 0), {}, "heading-only.xlsx"},
        {"march-1900.orv", firstDay, {"--year", "1900"}, "march-1900.xlsx"},
    };
    cases[2].recording.resize(27);
    for (const int layout : {1, 2, 3})
        for (const int unit : {0, 1, 2, 3})
            cases.push_back({"unit" + std::to_string(layout) + std::to_string(unit) + ".orv",
                             UnitRecording(layout, unit),
                             {"--year", "2025"},
                             "unit.xlsx"});
    fs::create_directory(dir.path() / "Объект 7");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path in = Make(c.name, c.recording);
        std::vector<std::string> args{"xlsx", in.string(), c.out};
        args.insert(args.end(), c.year.begin(), c.year.end());
        const auto r = Export(args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, "");
        ExpectReadBack(in, dir.path() / c.out, c.year);
    }
    EXPECT_EQ(Leftovers(dir.path() / "Объект 7", {"Отчёт.xlsx"}), std::vector<std::string>{});
}

// The values go on in "Значения 2" and on when a sheet is full; the chart
// then draws from its own sheet. Shown here with sheets of four rows.
TEST_F(XlsxCli, ValuesGoOnInTheNextSheet) {
    const fs::path in = Make("markers.orv", orvik::test::RecordingWithMarkers());
    for (const std::uint32_t rows : {2u, 4u, 13u}) {
        SCOPED_TRACE(rows);
        const fs::path out = dir.path() / "split.xlsx";
        WriteWithSheetsOf(in, rows, out);
        ExpectReadBack(in, out, {}, rows);
    }
}

// The figures go on in "Итоги 2" and on when a sheet is full, each sheet
// opening with the title and header rows of the table it goes on with; a
// table begins on the next sheet when its title, header and first row do
// not fit. Sheets of every size from 3 to 14 rows put the boundary on every
// kind of row: a table's title, its header, its first, middle and last
// row, the blank row between two tables; a recording without records has
// tables of a title and header alone.
TEST_F(XlsxCli, FiguresGoOnInTheNextSheet) {
    // 26 hours from 31.12 22:10 at 15 minutes (layout 2, no --year: the
    // clock's year; the reader compares with stats run the same way): 26
    // rows by hour, 2 by day.
    HeadingValues hv;
    hv.layout = 2;
    hv.day = 31;
    hv.month = 12;
    hv.hour = 22;
    hv.minute = 10;
    hv.period = 900;
    Bytes r = orvik::test::MakeHeading(hv);
    for (int i = 0; i < 26 * 4; ++i)
        Append(r, i % 9 == 4 ? orvik::test::Above(2) : orvik::test::Value(2, 3.0f + 0.25f * static_cast<float>(i % 5)));
    const fs::path in = Make("day.orv", r);
    Bytes heading = UnitRecording(3, 0);
    heading.resize(27);
    const fs::path empty = Make("empty.orv", heading);
    for (const fs::path& recording : {in, empty}) {
        for (std::uint32_t rows = 3; rows <= 14; ++rows) {
            SCOPED_TRACE(testing::Message() << recording.filename() << ", " << rows << " rows");
            const fs::path out = dir.path() / "split.xlsx";
            WriteWithSheetsOf(recording, rows, out);
            ExpectReadBack(recording, out, {}, rows);
        }
    }
    // Without records the tables have 3 rows each but the last: sheets of
    // 14 rows hold them in one. With them, the tables take 3, 28 and 4 rows
    // and 2 blank ones between: 8 hours fill the first sheet, 12 the
    // second, the 6 last and the days the third.
    EXPECT_NE(lastCheck.find("the figures in 1 sheet(s)"), std::string::npos) << lastCheck;
    WriteWithSheetsOf(in, 14, dir.path() / "split.xlsx");
    ExpectReadBack(in, dir.path() / "split.xlsx", {}, 14);
    EXPECT_NE(lastCheck.find("the figures in 3 sheet(s)"), std::string::npos) << lastCheck;
}

// Two other spreadsheets read the workbook as it is meant: Gnumeric keeps
// the chart (it drops one on a chart sheet) and each sheet's page set-up;
// LibreOffice prints the heading on one page, the values under their header
// row on every page, the figures and the chart landscape, the chart alone
// on the last page.
TEST_F(XlsxCli, OtherSpreadsheetsKeepTheChartAndPrintAsSetUp) {
    HeadingValues hv;
    hv.layout = 3;
    hv.period = 60;
    hv.year = 2026;
    Bytes r = orvik::test::MakeHeading(hv);
    for (int i = 0; i < 400; ++i)
        Append(r,
               i % 97 == 5 ? orvik::test::Above(3) : orvik::test::Value(3, 10.0f + static_cast<float>(i % 50) / 10.0f));
    const fs::path in = Make("long.orv", r);
    const auto x = Export({"xlsx", in.string(), "long.xlsx"});
    ASSERT_EQ(x.exitCode, 0) << x.err;
    const auto check = Run(ORVIK_PYTHON3, {ORVIK_XLSX_CHECK, "readers", (dir.path() / "long.xlsx").string()},
                           std::chrono::seconds(300));
    EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
}

// The CSV for a Russian spreadsheet opens in LibreOffice Calc as the manual
// says it does with the import settings it gives: dates, numbers with their
// decimals in one column (negative, small and large ones, the markers'
// empty values), the units and states as written.
TEST_F(XlsxCli, TheCsvForASpreadsheetOpensInCalcWithTheManualsSettings) {
    const fs::path in = Make("markers.orv", orvik::test::RecordingWithMarkers());
    const fs::path ramp = Make("ramp.orv", Layout2Recording(31, 12, 23, 40, 600, {-2.5f, 0.125f, 1e-6f, 12345.75f}));
    for (const fs::path& recording : {in, ramp}) {
        SCOPED_TRACE(recording.filename().string());
        for (const auto& [args, out] : std::vector<std::pair<std::vector<std::string>, std::string>>{
                 {{"csv", recording.string(), "plain.csv", "--year", "2026"}, "plain.csv"},
                 {{"csv", recording.string(), "excel.csv", "--excel", "--year", "2026"}, "excel.csv"}}) {
            const auto r = Export(args);
            ASSERT_EQ(r.exitCode, 0) << out << r.err;
        }
        const auto check = Run(
            ORVIK_PYTHON3,
            {ORVIK_XLSX_CHECK, "calc-csv", (dir.path() / "excel.csv").string(), (dir.path() / "plain.csv").string()},
            std::chrono::seconds(300));
        EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
    }
}

// Writing a workbook leaves no file open behind it: libxlsxwriter keeps a
// temporary file per sheet, and one it does not close stays on a Windows
// disk, beside the workbook, for as long as the program runs (the chart's
// sheet, which holds no cell, once left one). Here counted as the open
// descriptors of this process before and after.
TEST_F(XlsxCli, AWorkbookLeavesNoFileOpen) {
    auto openFiles = [] { return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()); };
    const fs::path in = Make("markers.orv", orvik::test::RecordingWithMarkers());
    const auto before = openFiles();
    for (const std::uint32_t rows : {orvik::kExcelRows, 4u}) WriteWithSheetsOf(in, rows, dir.path() / "book.xlsx");
    EXPECT_EQ(openFiles(), before);
    EXPECT_EQ(Leftovers(dir.path(), {"markers.orv", "book.xlsx"}), std::vector<std::string>{});
}

TEST_F(XlsxCli, SheetNames) {
    EXPECT_EQ(orvik::ValuesSheetName(0), "Значения");
    EXPECT_EQ(orvik::ValuesSheetName(1), "Значения 2");
    EXPECT_EQ(orvik::ValuesSheetName(11), "Значения 12");
    EXPECT_EQ(orvik::FiguresSheetName(0), "Итоги");
    EXPECT_EQ(orvik::FiguresSheetName(1), "Итоги 2");
    EXPECT_EQ(orvik::FiguresSheetName(6), "Итоги 7");
}

// Past Excel's 1,048,576 rows: a recording of 1,100,000 one-second records
// with markers and two spikes fills "Значения" and goes on in "Значения 2";
// the chart's decimated series keeps both spikes.
TEST_F(XlsxCli, RecordingPastExcelsRows) {
    HeadingValues hv;
    hv.layout = 3;
    hv.period = 1;
    hv.year = 2026;
    Bytes r = orvik::test::MakeHeading(hv);
    constexpr int kRecords = 1100000;
    r.reserve(r.size() + 4 * kRecords);
    for (int i = 0; i < kRecords; ++i) {
        if (i % 1000 == 999) Append(r, orvik::test::Above(3));
        else if (i == 700001) Append(r, orvik::test::Value(3, 49.5f));
        else if (i == 1048600) Append(r, orvik::test::Value(3, -7.25f));
        else Append(r, orvik::test::Value(3, 10.0f + static_cast<float>(i % 600) / 100.0f));
    }
    const fs::path in = Make("big.orv", r);
    const auto x = Export({"xlsx", in.string(), "big.xlsx"});
    ASSERT_EQ(x.exitCode, 0) << x.err;
    ExpectReadBack(in, dir.path() / "big.xlsx", {}, orvik::kExcelRows, std::chrono::seconds(600));
}

// Past Excel's rows in the figures: 1,010,000 hourly records (a row each
// by hour, and some 42,000 days) fill "Итоги" with 1,048,576 rows, and the
// days go on in "Итоги 2" under their title and header rows again; the
// values fit one sheet. Read back with the figures alone (the values of so
// many records are read back above). All but one record a day are above
// range, so that most rows have no figures to read: the reader's time goes
// by the cells, and the figures of every kind of row are read back above.
TEST_F(XlsxCli, FiguresPastExcelsRows) {
    HeadingValues hv;
    hv.layout = 3;
    hv.period = 3600;
    hv.year = 2026;
    Bytes r = orvik::test::MakeHeading(hv);
    constexpr int kRecords = 1010000;
    r.reserve(r.size() + 4 * kRecords);
    for (int i = 0; i < kRecords; ++i)
        Append(r, i % 24 == 5 ? orvik::test::Value(3, 20.0f + static_cast<float>(i % 17)) : orvik::test::Above(3));
    const fs::path in = Make("hourly.orv", r);
    const auto x = Export({"xlsx", in.string(), "hourly.xlsx"});
    ASSERT_EQ(x.exitCode, 0) << x.err;
    ExpectReadBack(in, dir.path() / "hourly.xlsx", {}, orvik::kExcelRows, std::chrono::seconds(600), true);
    EXPECT_NE(lastCheck.find("the figures in 2 sheet(s)"), std::string::npos) << lastCheck;
}

// An output that is the input, or standard output, is refused; a failed
// workbook leaves an existing file as it was and nothing else behind.
TEST_F(XlsxCli, RefusalsAndFailuresLeaveFilesAsTheyWere) {
    const Bytes recording = orvik::test::RecordingWithMarkers();
    const fs::path in = Make("in.orv", recording);
    {
        const auto r = Export({"xlsx", in.string(), in.string()});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.err.find(orvik::files::kSameFileRefusal), std::string::npos) << r.err;
        EXPECT_EQ(orvik::test::ReadBytes(in), recording);
    }
    for (const char* out : {"-", "/dev/stdout"}) {
        const auto r = Export({"xlsx", in.string(), out});
        EXPECT_EQ(r.exitCode, 2) << out;
        EXPECT_EQ(r.out, "");
    }
    {
        const auto r = Export({"xlsx", in.string()});
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_NE(r.err.find("xlsx: нужны ФАЙЛ.orv и ВЫХОД.xlsx"), std::string::npos) << r.err;
    }
    // A start on the 31st of February is no date: the records cannot be
    // given times.
    HeadingValues hv;
    hv.layout = 3;
    hv.day = 31;
    hv.month = 2;
    Bytes bad = orvik::test::MakeHeading(hv);
    Append(bad, orvik::test::Value(3, 1.0f));
    const fs::path badIn = Make("bad.orv", bad);
    orvik::test::WriteText(dir.path() / "old.xlsx", "the file before");
    const auto r = Export({"xlsx", badIn.string(), "old.xlsx"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("31.02"), std::string::npos) << r.err;
    EXPECT_EQ(orvik::test::ReadText(dir.path() / "old.xlsx"), "the file before");
    // Excel's dates begin in 1900: an earlier year is refused, not written
    // as a number Excel shows as "####".
    {
        const auto early = Export({"xlsx", in.string(), "old.xlsx", "--year", "1899"});
        EXPECT_EQ(early.exitCode, 1);
        EXPECT_NE(early.err.find("с 01.03.1900 по 31.12.9999"), std::string::npos) << early.err;
        EXPECT_EQ(orvik::test::ReadText(dir.path() / "old.xlsx"), "the file before");
    }
    // A folder that is not there is named with the file asked for.
    {
        const auto missing = Export({"xlsx", in.string(), "нет такой папки/Отчёт.xlsx"});
        EXPECT_EQ(missing.exitCode, 1);
        EXPECT_NE(missing.err.find("нет такой папки/Отчёт.xlsx"), std::string::npos) << missing.err;
    }
    EXPECT_EQ(Leftovers(dir.path(), {"in.orv", "bad.orv", "old.xlsx"}), std::vector<std::string>{});
}

// A workbook shows dates from 01.03.1900 to 31.12.9999: before 1 March 1900
// Excel counts a 29 February that LibreOffice does not, and the two would
// show a record a day apart. A record outside is refused, and so is a last
// hour or day of figures that ends at 01.01.10000; an older file stays as it
// was, and the year after (before) writes the workbook.
TEST_F(XlsxCli, DatesAWorkbookCannotShowAreRefused) {
    const fs::path endsAt = Make("ends.orv", Layout2Recording(31, 12, 23, 0, 600, {5.0f, 5.0f, 5.0f}));
    const fs::path crosses = Make("crosses.orv", NewYearRecording());
    const fs::path february = Make("february.orv", Layout2Recording(28, 2, 23, 50, 600, {1.0f, 1.0f, 1.0f}));
    struct Case {
        fs::path in;
        std::string year, message, yearThatFits;
    };
    for (const auto& [in, year, message, yearThatFits] : std::vector<Case>{
             {endsAt, "9999", "Итоги до записи №3 (начало регистрации «31.12 23:00:00») кончаются позже 31.12.9999",
              "9998"},
             {crosses, "9999", "Время записи №8 (начало регистрации «31.12 23:25:00») книга Excel не покажет верно",
              "9998"},
             {february, "1900",
              "Время записи №1 (начало регистрации «28.02 23:50:00») книга Excel не покажет верно: в ней верны даты с "
              "01.03.1900 по 31.12.9999",
              "1901"}}) {
        SCOPED_TRACE(in.filename().string());
        orvik::test::WriteBytes(dir.path() / "old.xlsx", {'o', 'l', 'd'});
        const auto r = Export({"xlsx", in.string(), "old.xlsx", "--year", year});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
        EXPECT_EQ(orvik::test::ReadText(dir.path() / "old.xlsx"), "old");
        EXPECT_EQ(Export({"xlsx", in.string(), "old.xlsx", "--year", yearThatFits}).exitCode, 0);
    }
}

// On a Russian system the workbook is the one the C locale writes, byte for
// byte (but for the moment it was made): libxlsxwriter formats its numbers
// with printf, which would write "46402,075" there. Shown for the command
// run under each locale, and for the writer called in a process whose
// locale is Russian (as the window's is, under Qt's setlocale(LC_ALL, "")).
TEST_F(XlsxCli, ARussianLocaleWritesTheBytesOfTheCLocale) {
    ASSERT_TRUE(orvik::test::HaveRussianLocale()) << orvik::test::kNoRussianLocale;
    const std::vector<std::pair<std::string, Bytes>> recordings = {
        {"markers.orv", orvik::test::RecordingWithMarkers()},
        {"new-year.orv", NewYearRecording()},
        {"unit31.orv", UnitRecording(3, 1)},
    };
    auto same = [&](const fs::path& a, const fs::path& b) {
        const auto r = Run(ORVIK_PYTHON3, {ORVIK_XLSX_CHECK, "bytes", a.string(), b.string()});
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    };
    for (const auto& [name, bytes] : recordings) {
        SCOPED_TRACE(name);
        const fs::path in = Make(name, bytes);
        const std::vector<std::string> args{"xlsx", in.string(), "", "--year", "2026", "--decimal-separator", ","};
        auto run = [&](const std::string& out, const std::map<std::string, std::string>& env, bool separator) {
            std::vector<std::string> argv{ORVIK_EXPORT_EXE};
            argv.insert(argv.end(), args.begin(), args.end() - (separator ? 0 : 2));
            argv[3] = (dir.path() / out).string();
            const auto r = orvik::test::RunProgram(argv, dir.path(), env);
            ASSERT_EQ(r.exitCode, 0) << r.err;
        };
        run("c.xlsx", orvik::test::CLocaleEnvironment(), true);
        run("ru.xlsx", orvik::test::RussianLocaleEnvironment(), true);
        // The locale's own separator is the comma given to the others.
        run("ru-default.xlsx", orvik::test::RussianLocaleEnvironment(), false);
        same(dir.path() / "c.xlsx", dir.path() / "ru.xlsx");
        same(dir.path() / "c.xlsx", dir.path() / "ru-default.xlsx");

        // In this process, under a Russian locale.
        using File = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;
        const File recording(std::fopen(in.c_str(), "rb"), &std::fclose);
        ASSERT_NE(recording.get(), nullptr);
        orvik::XlsxOptions options;
        options.HeadingLayout = orvik::DetectHeadingLayout(orvik::ReadRecordingHeading(recording.get(), in.string()));
        options.Year = 2026;
        const std::string before = std::setlocale(LC_ALL, nullptr);
        ASSERT_NE(std::setlocale(LC_ALL, orvik::test::kRussianLocale), nullptr);
        try {
            orvik::WriteXlsxFile((dir.path() / "in-process.xlsx").string(), recording.get(), options, in.string());
        } catch (...) {
            std::setlocale(LC_ALL, before.c_str());
            throw;
        }
        // The locale of the process is as it was.
        EXPECT_STREQ(std::localeconv()->decimal_point, ",");
        std::setlocale(LC_ALL, before.c_str());
        same(dir.path() / "c.xlsx", dir.path() / "in-process.xlsx");
    }
}

}  // namespace

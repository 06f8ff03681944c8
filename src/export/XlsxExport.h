#pragma once
// The Excel workbook of a recording (.xlsx), written with libxlsxwriter in
// its constant-memory mode (one row in memory at a time), so that a
// recording of millions of records costs no more memory than a small one.
//
// Every sheet prints on A4: "Заголовок" on one page, the values under
// their header row on each page, "Итоги" landscape and as wide as the page,
// "График" alone on one landscape page.
//
// Sheets, in this order:
//   "Заголовок"   the recording's name (XlsxOptions::RecordingTitle, or the
//                 file name of the recording read) and the eight heading items,
//                 labelled as the text export labels them;
//   "Значения"    a frozen header row "Время | Расход, <unit> | Состояние",
//                 then one row per record: its moment as an Excel date and
//                 time (shown ДД.ММ.ГГГГ чч:мм:сс), the flow as a number
//                 (the same number the CSV writes; empty for the over-range
//                 markers and for a value that is no finite number) and the
//                 state in the words of the CSV for a spreadsheet
//                 (StateWords.h: "верное", "выше Qmax", "ниже -Qmax",
//                 "ошибочное"); with an autofilter, and the header row
//                 printed at the top of each page. Past Excel's 1,048,576 rows a sheet the
//                 records go on in "Значения 2", "Значения 3", ...;
//   "Итоги"       the figures of orvik-export stats: for the whole
//                 recording, per hour and per day, numbers as numbers and
//                 times as dates, each table under its title and header
//                 rows, a blank row between them. Past a sheet's rows the
//                 tables go on in "Итоги 2", "Итоги 3", ..., each sheet
//                 opening with the title and header rows of the table it
//                 goes on with; a table begins on the next sheet when its
//                 title, header and first row no longer fit;
//   "График"      a worksheet with a line chart of the flow against time
//                 embedded over its cells, titled as the chart window
//                 ("Расход, <unit>"), printed alone on a landscape page.
//                 Up to kChartAllPoints
//                 records it draws every valid record from "Значения";
//                 above that, from a hidden sheet "Данные графика" that
//                 holds the lowest and the highest valid record of each of
//                 kChartBuckets equal runs of records (in their order, a
//                 run without a valid record leaving a gap), so that every
//                 spike stays on the line.

#include <cstdint>
#include <cstdio>
#include <string>

namespace orvik {

// The rows of an Excel sheet.
inline constexpr std::uint32_t kExcelRows = 1048576;

struct XlsxOptions {
    int HeadingLayout = 1;             // layout the heading is read with (1, 2 or 3)
    char16_t DecimalSeparator = u',';  // for the numbers of the heading texts
    int Year = 0;                      // year of the start; 0 takes RecordYear()
    // What "Заголовок" names the recording by (UTF-8): the file the operator
    // opened, or the recording's number and object after a download, as the
    // view's title has it. Empty: the file name of the recording read.
    std::string RecordingTitle;
    // Rows of a sheet: of a values sheet, its header row included (2 or
    // more), and of a figures sheet (3 or more); tests take fewer than
    // Excel's to see the split.
    std::uint32_t RowsPerSheet = kExcelRows;
};

inline constexpr std::uint64_t kChartAllPoints = 50000;
inline constexpr std::uint64_t kChartBuckets = 12500;

// The sheet names of the values: "Значения", "Значения 2", ...; of the
// figures: "Итоги", "Итоги 2", ...; `index` counts from 0.
std::string ValuesSheetName(std::uint64_t index);
std::string FiguresSheetName(std::uint64_t index);

// Writes the workbook of the recording held in `recording` (heading first)
// into the file `bookName`, a name in the form the C library's narrow
// calls take (files::NarrowName), with libxlsxwriter's temporary files in
// the folder `tmpdir` (the same form). A failed read throws FileError
// naming `recordingName`; a start that is no valid date, or a record time
// a workbook cannot show as it is (before 01.03.1900, where Excel and the
// other readers differ by a day, or after 9999), ConversionError; a failure
// of the workbook's own writing FileError naming `outName`. The file
// `bookName` is then incomplete: the caller removes it.
void WriteXlsxWorkbook(const std::string& bookName, const std::string& tmpdir, std::FILE* recording,
                       const XlsxOptions& options, const std::string& recordingName, const std::string& outName);

// Writes the workbook into the file `outName` (UTF-8) whole or not at all,
// as every other output: the workbook is made in a temporary file with a
// name of plain ASCII letters in the output's folder (libxlsxwriter takes
// only narrow names, which Windows reads in its ANSI code page), then
// copied through a ReplacingFileWriter, which takes the target's place
// once it is complete. An existing file stays as it was when anything
// fails. Errors as WriteXlsxWorkbook.
void WriteXlsxFile(const std::string& outName, std::FILE* recording, const XlsxOptions& options,
                   const std::string& recordingName);

}  // namespace orvik

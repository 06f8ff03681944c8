#pragma once
// The CSV export of a recording, for spreadsheets and data tools: UTF-8, a
// header row and one row per measurement record, lines ended by CR LF (as
// RFC 4180 has them), no byte-order mark.
//
//     time,value,unit,state
//     2026-12-31T23:58:00,50,л/с,ok
//     2026-12-31T23:59:00,,л/с,above range
//
// time   the record's moment, ISO 8601 without a zone, with the true year: the
//        start is read in the given year, and a recording that runs past New
//        Year goes on in the next one.
// value  the shortest plain decimal number with a full stop that reads back
//        as the same single-precision value (1.5, 0.1, -0.25, 0.0000001, -0);
//        never exponent notation. Large values are whole numbers, whose
//        length no choice of digits changes; they are written with the
//        digits of their exact value (16777216, 100000000, and the largest,
//        3.4028235e38, as 340282346638528859811704183484516925440, 39
//        digits), the smallest subnormal ones with up to 45 decimals. Empty
//        for the over-range markers and for values that are no finite number.
// unit   the flow unit of the recording (FlowUnitText).
// state  ok, above range, below range, or invalid for a value that is not a
//        number or infinite, or lies beyond the chart's flow axis
//        (kFlowAxisEnd × Qmax: no measurement; its value is written).
//
// A field is quoted only when it holds the separator, a double quote or a
// line break; none of the fields above ever does.
//
// For a spreadsheet set up for Russian (ExcelCsvOptions): a UTF-8
// byte-order mark first, so that it reads the unit as UTF-8 and not in its
// own code page; ';' between the fields, ',' as the decimal separator of
// the values, a blank in place of the "T" between date and time, the form
// such a spreadsheet takes for a date with a time, and the header and the
// states in Russian, for the operator who reads them (верное, выше Qmax,
// ниже -Qmax, ошибочное):
//
//     время;значение;единица;состояние
//     2026-12-31 23:59:00;2,5;л/с;верное

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

#include "archive/Records.h"

namespace orvik {

struct CsvOptions {
    int HeadingLayout = 1;        // layout the heading is read with (1, 2 or 3)
    int Year = 0;                 // year of the start; 0 takes RecordYear()
    char Separator = ',';         // ',', ';' or '\t'
    char DecimalSeparator = '.';  // '.' or ',' (a ',' needs another field separator)
    char DateTimeJoin = 'T';      // between the date and the time: 'T' or ' '
    bool ByteOrderMark = false;   // begin with the UTF-8 byte-order mark
    bool RussianNames = false;    // the header and the states in Russian
};

// The options for a spreadsheet that reads ',' as the decimal separator
// (a Russian Excel or LibreOffice): byte-order mark, ';', ',', a blank and
// Russian names.
CsvOptions ExcelCsvOptions(int headingLayout, int year);

// Whether `c` may separate the fields: a comma, a semicolon or a tab.
bool IsCsvSeparator(char c);

// `field` as one CSV field: as it stands, or in double quotes with its
// quotes doubled when it holds the separator, a quote, CR or LF.
std::string CsvField(std::string_view field, char separator);

// The value column's text of a finite value, written into `out` (at least
// kCsvValueTextSize bytes); returns its length.
inline constexpr std::size_t kCsvValueTextSize = 64;
std::size_t CsvValueText(char* out, float value);

// A record's moment as the time column writes it (YYYY-MM-DD, `join`,
// HH:MM:SS), written into `out` (at least kCsvTimeTextSize bytes); returns
// its length.
inline constexpr std::size_t kCsvTimeTextSize = 32;
std::size_t CsvTimeText(char* out, const RecordMoment& moment, char join);

// Writes the CSV of the recording held in `recording` (heading first) to
// `out`, one record at a time. Options that would make the file ambiguous
// (a decimal separator equal to the field separator, or any other than '.'
// and ',') throw std::invalid_argument before anything is written. A start that is no valid date throws
// ConversionError after the header row; a failed read or write throws
// FileError naming `recordingName` or `outName`. What was written before an
// error stays written; the output is flushed but not closed.
void WriteCsv(std::FILE* out, std::FILE* recording, const CsvOptions& options, const std::string& recordingName = {},
              const std::string& outName = {});

}  // namespace orvik

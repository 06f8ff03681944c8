#pragma once
// The figures of a recording as CSV (orvik-export stats): UTF-8, lines ended
// by CR LF, one header row and one row per period of the table:
//
//     start,end,records,valid,volume,volume_unit,mean,min,min_time,max,max_time,above,below,invalid
//     2026-12-31T23:00:00,2027-01-01T00:00:00,60,58,4.5,м3,4.6551724137931,3.9,2026-12-31T23:20:00,...
//
// start, end    the period (FigureTable), times as the CSV of the records
//               writes them, with the same year
// records       the records of the period; valid, above, below, invalid
//               how many of them are of each kind
// volume        what passed during the valid records' periods, in
//               volume_unit; mean the mean of the valid values
// min, max      the lowest and highest valid value, written as the CSV of
//               the records writes a value; min_time, max_time the time of
//               the first record holding it
//
// Numbers have a full stop and are the shortest plain text that reads back
// as the same number. Without a valid record in the period, volume, mean,
// min, max and their times are empty.
//
// For a spreadsheet set up for Russian (Excel): a UTF-8 byte-order mark,
// ';' between the fields, ',' in the numbers, a blank between date and
// time, and the columns named in Russian.

#include <cstdio>
#include <string>
#include <vector>

#include "analysis/Figures.h"

namespace orvik {

struct FiguresCsvOptions {
    int HeadingLayout = 1;
    int Year = 0;  // year of the start; 0 takes ClockYear()
    FigureGrouping Grouping = FigureGrouping::Whole;
    bool Excel = false;
};

// The names of the columns, in English or (for a spreadsheet) in Russian,
// as the header row has them before any quoting.
std::vector<std::string> FiguresColumnNames(bool russian);

// The header row of the CSV, without the line end.
std::string FiguresCsvHeader(bool excel);

// Writes the figures of the recording held in `recording` (heading first)
// to `out`, each row as it is made, so that the memory does not grow with
// the rows. Nothing is written before the records are read and the table
// is known to be writable: a failed read throws FileError naming
// `recordingName`, a start that is no valid date or a table past
// 31.12.9999 ConversionError, with no output; a failed write throws
// FileError naming `outName` (the rows before it may have been written).
// The output is flushed, not closed.
void WriteFiguresCsv(std::FILE* out, std::FILE* recording, const FiguresCsvOptions& options,
                     const std::string& recordingName = {}, const std::string& outName = {});

}  // namespace orvik

#pragma once
// The text export of a recording: eight heading lines, an underline and one
// line per measurement record, in Windows-1251 with CR LF line ends.

#include <cstdio>
#include <string>

#include "archive/Formats.h"

namespace orvik {

struct ExportOptions {
    int HeadingLayout = 1;             // layout the heading is read with (1, 2 or 3)
    char16_t DecimalSeparator = u',';  // for the numbers of the heading texts
    int Year = 0;                      // year of the record dates; 0 takes RecordYear()
};

// Writes the export of the recording held in `recording` (heading first)
// to `out`, one record at a time. A start that is no valid date throws
// ConversionError after the heading lines and the underline were written;
// a failed read or write throws FileError naming `recordingName` or
// `outName`, with the system's reason. Whatever was written before an error
// stays written; the output is flushed but not closed.
void WriteExport(std::FILE* out, std::FILE* recording, const ExportOptions& options,
                 const std::string& recordingName = {}, const std::string& outName = {});

// The same from the recording file at `recordingPath` into the file at
// `outPath`, which is created anew and written directly: an export that
// fails leaves the file with the lines written before the failure. To keep
// an existing file whole instead, write through WriteFileReplacing
// (ReplacingFileWriter.h).
void WriteExportFile(const std::string& outPath, const std::string& recordingPath, const ExportOptions& options);

}  // namespace orvik

#pragma once
// The lines of the text report, formatted on demand.
//
// The report is a short block of fixed lines (the heading block and, for the
// table, its three header lines) followed by one row per measurement record.
// The fixed lines are kept as texts; a row is formatted only when somebody
// asks for it, from the record read at byte 27 + i × RecordWidth of the
// recording file, which stays open while the report is shown. So a
// recording of a million records costs a few bytes per exceptional row and
// a small read cache, not a million strings.
//
// Texts are UTF-8. Columns and character offsets count UTF-16 code units,
// as a text widget counts characters; the plain text of the report is its
// lines joined by "\n", without a newline after the last line.

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "archive/Formats.h"
#include "archive/Heading.h"
#include "archive/Records.h"

namespace orvik {

// How a line is drawn: regular or bold at the report's 12 points, or the
// 8-point regular weight of the table rows.
enum class LineStyle : std::uint8_t { Regular, Bold, Small };

struct ReportLine {
    std::string text;
    LineStyle style = LineStyle::Regular;

    bool operator==(const ReportLine&) const = default;
};

// The 24 lines of the heading block: for each of the eight items an empty
// line, its label in bold and the value line (52 spaces and the field text).
// The labels depend on the heading layout.
std::vector<ReportLine> HeadingBlockLines(const RecordingHeading& heading, int headingLayout);

// The three bold header lines of the value table; the last one ends in the
// flow unit of the recording.
std::vector<ReportLine> TableHeaderLines(const RecordSettings& settings);

// One table row: 18 spaces, the record's time text, 33 spaces and its value
// text (" Q>Qmax", " Q<-Qmax", or the value in at least 8 characters).
// Written into `out` (at least kMaxRowBytes bytes); returns its length.
// Every character of a row is ASCII.
inline constexpr std::size_t kMaxRowBytes = 160;
std::size_t FormatTableRow(char* out, const RecordClock& clock, const Record& record, int valueDecimals);

// A place in the report's text.
struct TextPos {
    std::uint64_t line = 0;
    std::size_t column = 0;  // UTF-16 code units from the start of the line

    auto operator<=>(const TextPos&) const = default;
};

class ReportLines {
public:
    // The length of a row whose value text fills its 8 characters exactly.
    static constexpr std::size_t kRowLength = 18 + 14 + 33 + 8;

    ReportLines() = default;
    ~ReportLines();
    ReportLines(const ReportLines&) = delete;
    ReportLines& operator=(const ReportLines&) = delete;

    // Forgets every line and closes the recording.
    void Clear();

    // Opens the recording file for reading and returns its heading. The
    // file stays open for the rows until CloseRecording or Clear. Throws
    // FileError when it cannot be opened or is shorter than a heading.
    HeadingBytes OpenRecording(const std::string& path);
    void CloseRecording();

    // Appends fixed lines; only before the table starts.
    void AddLine(std::string text, LineStyle style);
    void AddLines(const std::vector<ReportLine>& lines);

    // The rows will follow the lines added so far, read with `settings`
    // and dated in `year`. No row exists before FillRows.
    void StartTable(const RecordSettings& settings, int year);

    // Reads the records of the open recording once, from the first one, and
    // makes one row of each. A start that is no valid date (ConversionError,
    // at the first record) or a failed read (FileError) ends the reading:
    // the rows made before it stay, and the error is thrown on.
    std::uint64_t FillRows();

    std::size_t FixedLineCount() const { return fixed_.size(); }
    std::uint64_t RowCount() const { return rows_; }
    std::uint64_t LineCount() const { return fixed_.size() + rows_; }

    LineStyle Style(std::uint64_t line) const;
    // The text of a line. A row is read from the recording; a failed read
    // throws FileError.
    std::string Text(std::uint64_t line) const;
    // Writes a row's text into `out` (kMaxRowBytes); returns its length.
    std::size_t RowText(std::uint64_t row, char* out) const;
    // Length of a line in UTF-16 code units, without reading the file.
    std::size_t Length(std::uint64_t line) const;
    // The longest line, in UTF-16 code units.
    std::size_t MaxLength() const;

    // Offsets in the plain text (lines joined by "\n").
    std::uint64_t CharacterCount() const;
    std::uint64_t LineStart(std::uint64_t line) const;
    // The line that holds `offset`; an offset on a line's "\n" belongs to
    // that line, one past the end to the last line.
    std::uint64_t LineOfOffset(std::uint64_t offset) const;
    TextPos PosOfOffset(std::uint64_t offset) const;
    std::uint64_t OffsetOf(TextPos pos) const { return LineStart(pos.line) + pos.column; }
    TextPos End() const;

    // Hands the plain text from `from` up to `to` to `piece`, in pieces of
    // UTF-8 (line texts and the "\n" between them).
    void VisitText(TextPos from, TextPos to, const std::function<void(std::string_view)>& piece) const;
    std::string TextBetween(TextPos from, TextPos to) const;
    // The whole plain text.
    std::string PlainText() const { return TextBetween(TextPos{}, End()); }

private:
    // A row whose length is not kRowLength (an over-range marker, a value
    // wider than its field), with the sum of such differences up to and
    // including it.
    struct LongShort {
        std::uint64_t row;
        std::uint32_t length;
        std::int64_t shiftThrough;
    };

    const std::uint8_t* RecordBytes(std::uint64_t row) const;
    std::uint64_t RowStart(std::uint64_t row) const;
    std::size_t RowLength(std::uint64_t row) const;
    std::uint64_t FixedEnd() const;  // offset of the first row

    std::string path_;
    std::FILE* file_ = nullptr;

    std::vector<ReportLine> fixed_;
    std::vector<std::uint64_t> fixedStart_;  // offset of each fixed line
    std::vector<std::size_t> fixedLength_;   // UTF-16 length of each fixed line

    bool table_ = false;
    RecordSettings settings_;
    int year_ = 0;
    std::optional<RecordClock> clock_;
    std::uint64_t rows_ = 0;
    std::vector<LongShort> odd_;  // by row
    std::size_t maxRowLength_ = 0;

    // Two blocks of records read from the file, the one used last first.
    struct Block {
        std::uint64_t first = UINT64_MAX;  // first row of the block
        std::uint64_t count = 0;
        std::vector<std::uint8_t> bytes;
    };
    mutable Block blocks_[2];
};

}  // namespace orvik

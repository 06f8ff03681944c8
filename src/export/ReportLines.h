#pragma once
// The lines of the text report, formatted on demand.
//
// The report is a short block of fixed lines (the heading block and, for a
// table, its header lines) followed by the rows of a table, which are
// formatted only when somebody asks for them. The fixed lines are kept as
// texts; the rows come from a ReportRows source, which knows their lengths
// without formatting them. The value table is one such source: a row is
// formatted from the record read at byte 27 + i × RecordWidth of the
// recording file, which stays open while the report is shown. So a
// recording of a million records costs a few bytes per exceptional row and
// a small read cache, not a million strings. The tables of figures are
// another (export/FiguresText.h).
//
// Texts are UTF-8. Columns and character offsets count UTF-16 code units,
// as a text widget counts characters; the plain text of the report is its
// lines joined by "\n", without a newline after the last line.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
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

// The lengths of rows that mostly share one length, as a table's rows do:
// that length, and each row of another length with the running sum of the
// differences, so that the start of any row is found in O(log k) for k
// such rows, and nothing is kept for the others.
class RowLengths {
public:
    explicit RowLengths(std::size_t usual = 0) : usual_(usual) {}

    // The length of the next row.
    void Add(std::size_t length) {
        if (length != usual_) {
            shift_ += static_cast<std::int64_t>(length) - static_cast<std::int64_t>(usual_);
            odd_.push_back({count_, static_cast<std::uint32_t>(length), shift_});
        }
        longest_ = std::max(longest_, length);
        ++count_;
    }

    std::uint64_t Count() const { return count_; }
    std::size_t Usual() const { return usual_; }
    std::size_t Length(std::uint64_t row) const;
    // Where row `row` (up to Count()) starts, counted from the first row's
    // start, every row followed by one newline.
    std::uint64_t Start(std::uint64_t row) const;
    // The last row that starts at or before `offset` (counted as Start); 0
    // without rows.
    std::uint64_t RowAt(std::uint64_t offset) const;
    // The longest row; 0 without rows.
    std::size_t Longest() const { return longest_; }

private:
    struct Odd {
        std::uint64_t row;
        std::uint32_t length;
        std::int64_t shiftThrough;  // the sum of the differences up to and including this row
    };
    std::vector<Odd>::const_iterator OddAtOrAfter(std::uint64_t row) const;

    std::size_t usual_;
    std::uint64_t count_ = 0;
    std::int64_t shift_ = 0;
    std::size_t longest_ = 0;
    std::vector<Odd> odd_;  // by row
};

// The rows of a report's table, formatted when they are asked for.
class ReportRows {
public:
    virtual ~ReportRows() = default;
    // Their number and lengths (UTF-16 code units), known without
    // formatting them.
    virtual const RowLengths& Lengths() const = 0;
    // The UTF-8 text of row `row` (below Lengths().Count()) in `out`, in
    // place of what it held. A row read from a file throws FileError when
    // the file no longer holds it.
    virtual void Text(std::uint64_t row, std::string& out) const = 0;
    // Whether every row is ASCII, so that a column is a byte offset.
    virtual bool Ascii() const { return false; }
};

class ReportLines {
public:
    // The length of a value table's row whose value text fills its 8
    // characters exactly.
    static constexpr std::size_t kRowLength = 18 + 14 + 33 + 8;

    ReportLines() = default;
    ~ReportLines();
    ReportLines(const ReportLines&) = delete;
    ReportLines& operator=(const ReportLines&) = delete;

    // Forgets every line and closes the recording.
    void Clear();

    // Opens the recording file for reading and returns its heading. The
    // file stays open for the rows of the value table until Clear or the
    // next OpenRecording, which forget those rows. Throws FileError when it
    // cannot be opened or is shorter than a heading.
    HeadingBytes OpenRecording(const std::string& path);

    // Appends fixed lines; only before the rows.
    void AddLine(std::string text, LineStyle style);
    void AddLines(const std::vector<ReportLine>& lines);

    // The value table: its rows will follow the lines added so far, read
    // from the open recording with `settings` and dated in `year`. No row
    // exists before FillRows.
    void StartTable(const RecordSettings& settings, int year);

    // Reads the records of the open recording once, from the first one, and
    // makes one row of each. A start that is no valid date (ConversionError,
    // at the first record) or a failed read (FileError) ends the reading:
    // the rows made before it stay, and the error is thrown on.
    std::uint64_t FillRows();

    // Any other table: `rows` follow the lines added so far (in place of
    // any rows before).
    void SetRows(std::unique_ptr<const ReportRows> rows);

    std::size_t FixedLineCount() const { return fixed_.size(); }
    std::uint64_t RowCount() const { return rows_ ? rows_->Lengths().Count() : 0; }
    std::uint64_t LineCount() const { return fixed_.size() + RowCount(); }

    LineStyle Style(std::uint64_t line) const;
    // The text of a line. A row read from the recording throws FileError
    // when the read fails.
    std::string Text(std::uint64_t line) const;
    // Row `row`'s text in `out`, in place of what it held.
    void RowText(std::uint64_t row, std::string& out) const;
    // Whether every row is ASCII.
    bool AsciiRows() const { return rows_ && rows_->Ascii(); }
    // Length of a line in UTF-16 code units, without formatting it.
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
    void CloseRecording();
    std::uint64_t FixedEnd() const;  // offset of the first row

    std::string path_;
    std::FILE* file_ = nullptr;  // until the value table's rows take it

    std::vector<ReportLine> fixed_;
    std::vector<std::uint64_t> fixedStart_;  // offset of each fixed line
    std::vector<std::size_t> fixedLength_;   // UTF-16 length of each fixed line

    bool table_ = false;
    RecordSettings settings_;
    int year_ = 0;
    std::unique_ptr<const ReportRows> rows_;
};

// Writes the report's lines to the file `path` as they read: in
// Windows-1251, each ended by CR LF, the rows formatted a few at a time;
// whole or not at all (files/ReplacingFileWriter.h). A failed write throws
// FileError naming `path`.
void WriteReportLinesFile(const std::string& path, const ReportLines& lines);

}  // namespace orvik

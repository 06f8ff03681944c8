// The lines of the text report, formatted on demand.

#include "export/ReportLines.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "archive/Cp1251.h"
#include "files/FileError.h"
#include "files/RegularFile.h"
#include "files/ReplacingFileWriter.h"

namespace orvik {

namespace {

// The value lines of the heading block start at this column; the table rows have their own indents
// below.
constexpr std::size_t kValueIndent = 52;

constexpr const char* kTableTitle = "      Дата и время измерения,       Измеренное значение,";
constexpr const char* kTableColumns = "      месяц/день/час-мин:сек                 ";

// These three widths and kValueWidth add up to 18 + 14 + 33 + 8 = 73, which is
// ReportLines::kRowLength, the usual length RecordRows gives its RowLengths. Change them together,
// or the lengths no longer agree with the formatted rows.
constexpr std::size_t kTimeIndent = 18;
constexpr std::size_t kTimeLength = 14;
constexpr std::size_t kValueGap = 33;
constexpr int kValueWidth = 8;

// Records read from the file at a time for the rows on demand.
constexpr std::uint64_t kBlockRecords = 4096;

// Below these magnitudes a value's text, sign included, fits its 8
// characters for 0 to 3 decimals; at or above them it is formatted to learn
// its length.
constexpr float kFitsField[] = {9999999.0f, 99999.0f, 9999.0f, 999.0f};

// The length of a row of this record.
std::size_t RowLengthOf(const ValueBuffer& buffer, int decimals) {
    // The length has to equal what FormatTableRow returns for the same record, because offsets are
    // computed from this length while the text comes from there. strlen counts bytes, which are
    // also UTF-16 units as long as the texts are ASCII.
    switch (ClassifyRecordValue(buffer)) {
        case RecordClass::AboveRange: return kTimeIndent + kTimeLength + kValueGap + std::strlen(kAboveRangeText);
        case RecordClass::BelowRange: return kTimeIndent + kTimeLength + kValueGap + std::strlen(kBelowRangeText);
        case RecordClass::InRange: break;
    }
    const float value = RecordValue(buffer);
    // With 2 decimals the bound is 9999: the widest text below it is "-9999.00" after rounding,
    // exactly 8 characters. A NaN fails the comparison and so goes on to be formatted and
    // measured, as does any decimals outside 0 to 3, which would index past the array.
    if (decimals >= 0 && decimals <= 3 && std::fabs(value) < kFitsField[decimals]) return ReportLines::kRowLength;
    char text[kMaxRowBytes];
    return kTimeIndent + kTimeLength + kValueGap + FormatRecordValueTo(text, value, kValueWidth, decimals);
}

}  // namespace

std::vector<ReportLine> HeadingBlockLines(const RecordingHeading& heading, int headingLayout) {
    const std::string indent(kValueIndent, ' ');
    std::vector<ReportLine> lines;
    // Three lines for each of eight items; the number only sizes the allocation.
    lines.reserve(24);
    for (const auto& [label, field] : HeadingItems(heading, headingLayout)) {
        lines.push_back({std::string(), LineStyle::Regular});
        lines.push_back({label, LineStyle::Bold});
        lines.push_back({indent + *field, LineStyle::Regular});
    }
    return lines;
}

std::vector<ReportLine> TableHeaderLines(const RecordSettings& settings) {
    return {
        {std::string(), LineStyle::Bold},
        {kTableTitle, LineStyle::Bold},
        {kTableColumns + FlowUnitText(settings.FlowUnitCode, settings.HeadingLayout), LineStyle::Bold},
    };
}

// Fills the row from left to right and returns how far it got. That length marks the end of the
// text: the range texts are copied without their terminating zero.
std::size_t FormatTableRow(char* out, const RecordClock& clock, const Record& record, int valueDecimals) {
    char* p = out;
    std::memset(p, ' ', kTimeIndent);
    p += kTimeIndent;
    clock.TextAt(record.TimeIndex, p);
    p += kTimeLength;
    std::memset(p, ' ', kValueGap);
    p += kValueGap;
    switch (ClassifyRecordValue(record.Buffer)) {
        case RecordClass::AboveRange:
            std::memcpy(p, kAboveRangeText, std::strlen(kAboveRangeText));
            p += std::strlen(kAboveRangeText);
            break;
        case RecordClass::BelowRange:
            std::memcpy(p, kBelowRangeText, std::strlen(kBelowRangeText));
            p += std::strlen(kBelowRangeText);
            break;
        case RecordClass::InRange:
            p += FormatRecordValueTo(p, RecordValue(record.Buffer), kValueWidth, valueDecimals);
            break;
    }
    return static_cast<std::size_t>(p - out);
}

// A row that has no entry in odd_ has the usual length, so the row found must match exactly and
// not merely be the next one.
std::size_t RowLengths::Length(std::uint64_t row) const {
    const auto it = OddAtOrAfter(row);
    return it != odd_.end() && it->row == row ? it->length : usual_;
}

// The binary search relies on odd_ being sorted by row, which holds because Add appends with a
// growing count_.
std::vector<RowLengths::Odd>::const_iterator RowLengths::OddAtOrAfter(std::uint64_t row) const {
    return std::lower_bound(odd_.begin(), odd_.end(), row, [](const Odd& o, std::uint64_t r) { return o.row < r; });
}

std::uint64_t RowLengths::Start(std::uint64_t row) const {
    // The sum of the differences of the odd rows before this one.
    const auto it = OddAtOrAfter(row);
    // The entry before the one found holds the sum for all earlier odd rows; the row's own
    // difference moves only the rows after it. With a usual length of 73 and row 2 of length 75,
    // Start(2) is 2 × 74 = 148 and Start(3) is 3 × 74 + 2 = 224. The sum is signed because a row
    // can be shorter than usual.
    const std::int64_t shift = it == odd_.begin() ? 0 : std::prev(it)->shiftThrough;
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(row * (usual_ + 1)) + shift);
}

// Binary search over Start, which grows by at least one per row, even for empty rows. An offset on
// a row's newline gives that row, and one past the end gives the last row.
std::uint64_t RowLengths::RowAt(std::uint64_t offset) const {
    if (count_ == 0) return 0;
    std::uint64_t low = 0;
    std::uint64_t high = count_ - 1;
    while (low < high) {
        // Rounded up, so that low = mid always advances. With low 3 and high 4, rounding down
        // would give 3 again and the loop would not end.
        const std::uint64_t mid = low + (high - low + 1) / 2;
        if (Start(mid) <= offset) low = mid;
        else high = mid - 1;
    }
    return low;
}

namespace {

// The rows of the value table, one per record of the recording, read from
// the file when asked for.
class RecordRows final : public ReportRows {
public:
    // Takes ownership of `file`, which the destructor closes; the caller must give up its own
    // pointer.
    RecordRows(std::FILE* file, std::string path, const RecordSettings& settings)
        : file_(file), path_(std::move(path)), settings_(settings), lengths_(ReportLines::kRowLength) {}
    ~RecordRows() override { std::fclose(file_); }
    RecordRows(const RecordRows&) = delete;
    RecordRows& operator=(const RecordRows&) = delete;

    // Reads every record once, from the first one, and notes its row's
    // length; the clock is made at the first record, `year` its year.
    void Fill(int year) {
        RecordReader reader(file_, settings_, path_);
        Record record;
        while (reader.Next(record)) {
            // The start is read as a date once, at the first record.
            if (!clock_) clock_.emplace(settings_.Start, settings_.SamplePeriod, year);
            // The row is counted only once the clock exists and the record has been read, so an
            // error thrown earlier in the loop leaves exactly the rows completed before it.
            lengths_.Add(RowLengthOf(record.Buffer, settings_.ValueDecimals));
        }
    }

    const RowLengths& Lengths() const override { return lengths_; }
    bool Ascii() const override { return true; }
    // Const, yet it may move the file position and reorder the cached blocks, so calls must not
    // run at the same time on different threads.
    void Text(std::uint64_t row, std::string& out) const override {
        out.clear();
        if (row >= lengths_.Count() || !clock_) return;
        Record record;
        // Aligns a narrow record to the end of a four-byte field: width 2 gives firstByte 3 and
        // fills bytes 2 and 3, width 4 starts at byte 0. A width above 4 would start before the
        // buffer.
        const int firstByte = 5 - settings_.RecordWidth;
        std::memcpy(record.Buffer.data() + (firstByte - 1), RecordBytes(row),
                    static_cast<std::size_t>(settings_.RecordWidth));
        record.TimeIndex = static_cast<std::uint64_t>(settings_.FirstTimeIndex) + row;
        char text[kMaxRowBytes];
        out.assign(text, FormatTableRow(text, *clock_, record, settings_.ValueDecimals));
    }

private:
    // The bytes of record `row`, which must be below Lengths().Count(). Use them before the next
    // call, which may read another block over them.
    const std::uint8_t* RecordBytes(std::uint64_t row) const;

    // Owned from construction to destruction.
    std::FILE* file_;
    std::string path_;
    RecordSettings settings_;
    // Empty until Fill meets the first record, so a recording without records never has its start
    // converted.
    std::optional<RecordClock> clock_;
    RowLengths lengths_;

    // Two blocks of records read from the file, the one used last first.
    struct Block {
        // No row lies in a block with this value and a count of 0, so it marks the block as empty.
        std::uint64_t first = UINT64_MAX;  // first row of the block
        std::uint64_t count = 0;
        std::vector<std::uint8_t> bytes;
    };
    mutable Block blocks_[2];
};

const std::uint8_t* RecordRows::RecordBytes(std::uint64_t row) const {
    const auto width = static_cast<std::uint64_t>(settings_.RecordWidth);
    for (int k = 0; k < 2; ++k) {
        Block& block = blocks_[k];
        if (row >= block.first && row < block.first + block.count) {
            // Keeps the block used last in front, so that the next miss overwrites the other one.
            // Swapping exchanges the vectors' storage without copying records.
            if (k == 1) std::swap(blocks_[0], blocks_[1]);
            return blocks_[0].bytes.data() + (row - blocks_[0].first) * width;
        }
    }
    // Read into the block used longer ago, which then becomes the first.
    std::swap(blocks_[0], blocks_[1]);
    Block& block = blocks_[0];
    // The block counts as empty while it is being refilled. If the seek or the read throws, a
    // later call then can't take its partial bytes for records.
    block.first = UINT64_MAX;
    // Blocks start at multiples of kBlockRecords: row 10000 falls into the block that starts at
    // 8192. If there are 10100 rows, that block holds the remaining 1908 records.
    const std::uint64_t first = row / kBlockRecords * kBlockRecords;
    const std::uint64_t count = std::min(kBlockRecords, lengths_.Count() - first);
    block.bytes.resize(static_cast<std::size_t>(count * width));
    // An error flag left by an earlier read would make the ferror check below report a plain short
    // read as a read error.
    std::clearerr(file_);
    if (!files::SeekFile(file_, kHeadingSize + first * width))
        throw files::FileError(files::FileAction::Seek, path_, errno);
    const std::size_t got = std::fread(block.bytes.data(), 1, block.bytes.size(), file_);
    // A short read without an error flag means the file now ends before records that Fill had
    // counted.
    if (got != block.bytes.size()) {
        if (std::ferror(file_)) throw files::FileError(files::FileAction::Read, path_, errno);
        throw files::FileError(files::FileAction::ReadPastEnd, path_);
    }
    // Set only after the whole block has arrived, which makes it findable.
    block.first = first;
    block.count = count;
    return block.bytes.data() + (row - first) * width;
}

}  // namespace

ReportLines::~ReportLines() { CloseRecording(); }

// settings_ and year_ keep their old values, but FillRows doesn't look at them while table_ is
// false.
void ReportLines::Clear() {
    CloseRecording();
    fixed_.clear();
    fixedStart_.clear();
    fixedLength_.clear();
    table_ = false;
}

// The handle goes into file_ before the heading is read, so if that read throws, CloseRecording
// still closes it later. Fixed lines and a started table are left as they are; Clear drops those.
HeadingBytes ReportLines::OpenRecording(const std::string& path) {
    CloseRecording();
    file_ = files::OpenRegularFile(path);
    path_ = path;
    return ReadRecordingHeading(file_, path_);
}

// The open recording belongs either to file_ or, after FillRows, to the rows, whose destructor
// closes it. Both places have to be emptied here.
void ReportLines::CloseRecording() {
    if (file_ != nullptr) std::fclose(file_);
    file_ = nullptr;
    rows_.reset();
}

void ReportLines::AddLine(std::string text, LineStyle style) {
    // Taken before anything is appended, since FixedEnd reads the last elements of the vectors.
    // The length likewise has to be measured before the text is moved away.
    const std::uint64_t start = FixedEnd();
    fixedStart_.push_back(start);
    fixedLength_.push_back(Utf16Length(text));
    fixed_.push_back({std::move(text), style});
}

void ReportLines::AddLines(const std::vector<ReportLine>& lines) {
    for (const ReportLine& line : lines) AddLine(line.text, line.style);
}

void ReportLines::StartTable(const RecordSettings& settings, int year) {
    table_ = true;
    settings_ = settings;
    year_ = year;
    // If these rows had taken over the recording, this closes it, and FillRows makes no rows until
    // OpenRecording is called again.
    rows_.reset();
}

std::uint64_t ReportLines::FillRows() {
    // A second call also ends here, since the first one handed file_ over: it drops the rows and
    // returns 0.
    if (!table_ || file_ == nullptr) {
        rows_.reset();
        return 0;
    }
    // The rows take the recording over: it stays open while they are shown.
    auto rows = std::make_unique<RecordRows>(file_, path_, settings_);
    // The rows close the file from now on; keeping the pointer would close it twice.
    file_ = nullptr;
    // rows_ points to const rows, so filling them needs this reference. They are stored before
    // Fill runs so that the rows read before an error remain in the report.
    RecordRows& filling = *rows;
    rows_ = std::move(rows);
    filling.Fill(year_);
    return RowCount();
}

void ReportLines::SetRows(std::unique_ptr<const ReportRows> rows) {
    // Makes a later FillRows drop these rows instead of reading a recording.
    table_ = false;
    rows_ = std::move(rows);
}

LineStyle ReportLines::Style(std::uint64_t line) const {
    return line < fixed_.size() ? fixed_[line].style : LineStyle::Small;
}

void ReportLines::RowText(std::uint64_t row, std::string& out) const {
    if (!rows_ || row >= rows_->Lengths().Count()) {
        out.clear();
        return;
    }
    rows_->Text(row, out);
}

std::string ReportLines::Text(std::uint64_t line) const {
    if (line < fixed_.size()) return fixed_[line].text;
    std::string row;
    RowText(line - fixed_.size(), row);
    return row;
}

// Lines past the end have length 0, matching the empty text that Text gives for them.
std::size_t ReportLines::Length(std::uint64_t line) const {
    if (line < fixed_.size()) return fixedLength_[line];
    const std::uint64_t row = line - fixed_.size();
    return row < RowCount() ? rows_->Lengths().Length(row) : 0;
}

std::size_t ReportLines::MaxLength() const {
    std::size_t longest = rows_ ? rows_->Lengths().Longest() : 0;
    for (const std::size_t length : fixedLength_) longest = std::max(longest, length);
    return longest;
}

// The 1 is the newline after the last fixed line, so this is also where the next fixed line would
// start. Lines of lengths 0 and 5 start at 0 and 1, and the end is 7.
std::uint64_t ReportLines::FixedEnd() const {
    return fixed_.empty() ? 0 : fixedStart_.back() + fixedLength_.back() + 1;
}

std::uint64_t ReportLines::LineStart(std::uint64_t line) const {
    if (line < fixed_.size()) return fixedStart_[line];
    const std::uint64_t row = line - fixed_.size();
    return FixedEnd() + (rows_ ? rows_->Lengths().Start(row) : 0);
}

std::uint64_t ReportLines::CharacterCount() const {
    const std::uint64_t lines = LineCount();
    if (lines == 0) return 0;
    // Nothing follows the last line: two lines of lengths 5 and 3 give 6 + 3 = 9.
    return LineStart(lines - 1) + Length(lines - 1);
}

std::uint64_t ReportLines::LineOfOffset(std::uint64_t offset) const {
    const std::uint64_t lines = LineCount();
    if (lines == 0) return 0;
    if (RowCount() == 0 || offset < FixedEnd()) {
        const auto it = std::upper_bound(fixedStart_.begin(), fixedStart_.end(), offset);
        return static_cast<std::uint64_t>(std::max<std::ptrdiff_t>(0, std::distance(fixedStart_.begin(), it) - 1));
    }
    return fixed_.size() + rows_->Lengths().RowAt(offset - FixedEnd());
}

TextPos ReportLines::PosOfOffset(std::uint64_t offset) const {
    const std::uint64_t line = LineOfOffset(offset);
    const std::uint64_t start = LineStart(line);
    const std::uint64_t column = offset > start ? offset - start : 0;
    // Limits the column to the line's length, so an offset past the end of the report becomes its
    // end.
    return TextPos{line, static_cast<std::size_t>(std::min<std::uint64_t>(column, Length(line)))};
}

TextPos ReportLines::End() const {
    const std::uint64_t lines = LineCount();
    if (lines == 0) return TextPos{};
    return TextPos{lines - 1, Length(lines - 1)};
}

void ReportLines::VisitText(TextPos from, TextPos to, const std::function<void(std::string_view)>& piece) const {
    // The two ends may come in either order, as when a selection is made backwards.
    if (to < from) std::swap(from, to);
    const std::uint64_t lines = LineCount();
    if (lines == 0 || from.line >= lines) return;
    if (to.line >= lines) to = End();
    const bool asciiRows = AsciiRows();
    std::string row;
    for (std::uint64_t line = from.line; line <= to.line; ++line) {
        std::string_view text;
        const bool isRow = line >= fixed_.size();
        if (!isRow) {
            text = fixed_[line].text;
        } else {
            // The next row overwrites this string, so `piece` must copy what it wants to keep
            // beyond its call.
            RowText(line - fixed_.size(), row);
            text = row;
        }
        // In ASCII rows a column is a byte offset.
        const bool ascii = isRow && asciiRows;
        const std::size_t begin =
            line == from.line ? (ascii ? std::min(from.column, text.size()) : Utf8OffsetOfColumn(text, from.column))
                              : 0;
        const std::size_t end = line == to.line
                                    ? (ascii ? std::min(to.column, text.size()) : Utf8OffsetOfColumn(text, to.column))
                                    : text.size();
        // An empty part is not handed over, but its line's newline still is, so empty lines
        // survive.
        if (end > begin) piece(text.substr(begin, end - begin));
        // Only between visited lines, so the text ends at `to` without an extra newline.
        if (line != to.line) piece("\n");
    }
}

std::string ReportLines::TextBetween(TextPos from, TextPos to) const {
    std::string text;
    VisitText(from, to, [&text](std::string_view p) { text += p; });
    return text;
}

void WriteReportLinesFile(const std::string& path, const ReportLines& lines) {
    files::WriteFileReplacing(path, [&](std::FILE* file) {
        constexpr std::size_t kBuffer = 1 << 20;
        std::string text;
        std::string line;
        // The size is checked only after a line has been added, so the buffer runs past kBuffer by
        // up to one line; the extra room usually avoids a reallocation.
        text.reserve(kBuffer + 4096);
        const auto flush = [&] {
            if (std::fwrite(text.data(), 1, text.size(), file) != text.size())
                throw files::FileError(files::FileAction::Write, path, errno);
            text.clear();
        };
        for (std::uint64_t i = 0; i < lines.LineCount(); ++i) {
            // RowText reuses the storage of `line` from row to row, where Text would make a new
            // string each time.
            if (i < lines.FixedLineCount()) line = lines.Text(i);
            else lines.RowText(i - lines.FixedLineCount(), line);
            text += Utf8ToCp1251(line);
            // Every line gets its ending, including the last, unlike PlainText.
            text += "\r\n";
            if (text.size() >= kBuffer) flush();
        }
        // Writes what is left below the threshold; with nothing left, fwrite returns 0, which
        // equals the size and is no error.
        flush();
    });
}

}  // namespace orvik

#include "export/FiguresCsv.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <optional>
#include <vector>

#include "archive/Records.h"
#include "archive/StateWords.h"
#include "export/CsvExport.h"
#include "files/FileError.h"

namespace orvik {

namespace {

constexpr const char* kColumns[] = {"start", "end",      "records", "valid",    "volume", "volume_unit", "mean",
                                    "min",   "min_time", "max",     "max_time", "above",  "below",       "invalid"};
// The same columns for a spreadsheet in Russian.
constexpr const char* kRussianColumns[] = {
    "\u043D\u0430\u0447\u0430\u043B\u043E",        // начало
    "\u043A\u043E\u043D\u0435\u0446",              // конец
    "\u0437\u0430\u043F\u0438\u0441\u0435\u0439",  // записей
    kStateCountWords.valid,
    "\u043E\u0431\u044A\u0451\u043C",                                                   // объём
    "\u0435\u0434\u0438\u043D\u0438\u0446\u0430 \u043E\u0431\u044A\u0451\u043C\u0430",  // единица объёма
    "\u0441\u0440\u0435\u0434\u043D\u0438\u0439",                                       // средний
    "\u043C\u0438\u043D",                                                               // мин
    "\u0432\u0440\u0435\u043C\u044F \u043C\u0438\u043D",                                // время мин
    "\u043C\u0430\u043A\u0441",                                                         // макс
    "\u0432\u0440\u0435\u043C\u044F \u043C\u0430\u043A\u0441",                          // время макс
    kStateCountWords.above,
    kStateCountWords.below,
    kStateCountWords.invalid,
};
static_assert(std::size(kColumns) == std::size(kRussianColumns));

constexpr const char* kLineEnd = "\r\n";

struct Style {
    char separator;
    char decimal;
    char join;
};

// The texts of a row are written at `at`, which moves past them; a row
// takes at most kMaxRowBytes (its volume unit, "м3" or "л", within the
// last term).
constexpr std::size_t kNumberText = 400;  // a double in the fixed format, every digit
constexpr std::size_t kMaxRowBytes = 4 * kCsvTimeTextSize + 2 * kNumberText + 2 * kCsvValueTextSize + 6 * 24 + 256;

char* PutNumberText(char* at, std::size_t n, char decimal) {
    if (decimal != '.') std::replace(at, at + n, '.', decimal);
    return at + n;
}

char* PutDouble(char* at, double value, char decimal) {
    // The fixed format without a precision: the shortest plain text that
    // reads back as the same double.
    const auto result = std::to_chars(at, at + kNumberText, value, std::chars_format::fixed);
    return PutNumberText(at, static_cast<std::size_t>(result.ptr - at), decimal);
}

char* PutValue(char* at, float value, char decimal) { return PutNumberText(at, CsvValueText(at, value), decimal); }

char* PutCount(char* at, std::uint64_t n) { return std::to_chars(at, at + 24, n).ptr; }

// The times of a table's rows as the CSV of the records writes them, from
// seconds since 1970: the date is worked out once a day, the rows of one
// day only write their time of day.
class TimeTexts {
public:
    explicit TimeTexts(char join) : join_(join) {}

    char* Put(char* at, long long seconds) {
        long long day = seconds / 86400;
        long long second = seconds % 86400;
        if (second < 0) {
            second += 86400;
            --day;
        }
        if (day != day_ || length_ == 0) {
            day_ = day;
            length_ = CsvTimeText(text_, MomentOfSeconds(day * 86400), join_);
        }
        char* time = text_ + length_ - 8;  // HH:MM:SS
        const auto two = [](char* to, long long v) {
            to[0] = static_cast<char>('0' + v / 10);
            to[1] = static_cast<char>('0' + v % 10);
        };
        two(time, second / 3600);
        two(time + 3, second / 60 % 60);
        two(time + 6, second % 60);
        std::memcpy(at, text_, length_);
        return at + length_;
    }

private:
    char join_;
    long long day_ = 0;
    std::size_t length_ = 0;
    char text_[kCsvTimeTextSize] = {};
};

// Writes the CSV row of `row` of `table` at `at`, its line end included;
// returns where it ends.
char* PutRow(char* at, const FigureTable& table, std::uint64_t row, const std::string& unit, const Style& s,
             TimeTexts& times) {
    const auto [begin, end] = table.Records(row);
    const RangeFigures f = table.Figures().Range(begin, end);
    const char sep = s.separator;
    at = times.Put(at, table.StartSeconds(row));
    *at++ = sep;
    at = times.Put(at, table.EndSeconds(row));
    *at++ = sep;
    at = PutCount(at, f.Records());
    *at++ = sep;
    at = PutCount(at, f.valid);
    *at++ = sep;
    if (f.HasValid()) at = PutDouble(at, f.volume, s.decimal);
    *at++ = sep;
    std::memcpy(at, unit.data(), unit.size());
    at += unit.size();
    *at++ = sep;
    if (f.HasValid()) at = PutDouble(at, f.Mean(), s.decimal);
    *at++ = sep;
    if (f.HasValid()) {
        at = PutValue(at, f.min, s.decimal);
        *at++ = sep;
        at = times.Put(at, table.RecordSeconds(f.minIndex));
        *at++ = sep;
        at = PutValue(at, f.max, s.decimal);
        *at++ = sep;
        at = times.Put(at, table.RecordSeconds(f.maxIndex));
    } else {
        for (int i = 0; i < 3; ++i) *at++ = sep;
    }
    *at++ = sep;
    at = PutCount(at, f.above);
    *at++ = sep;
    at = PutCount(at, f.below);
    *at++ = sep;
    at = PutCount(at, f.invalid);
    *at++ = '\r';
    *at++ = '\n';
    return at;
}

}  // namespace

std::vector<std::string> FiguresColumnNames(bool russian) {
    const auto& names = russian ? kRussianColumns : kColumns;
    return std::vector<std::string>(std::begin(names), std::end(names));
}

std::string FiguresCsvHeader(bool excel) {
    const char sep = excel ? ';' : ',';
    std::string header;
    for (const std::string& name : FiguresColumnNames(excel)) {
        if (!header.empty()) header += sep;
        header += CsvField(name, sep);
    }
    return header;
}

void WriteFiguresCsv(std::FILE* out, std::FILE* recording, const FiguresCsvOptions& options,
                     const std::string& recordingName, const std::string& outName) {
    const HeadingBytes heading = ReadRecordingHeading(recording, recordingName);
    const RecordSettings settings = ReadRecordSettings(heading, options.HeadingLayout);
    RecordFigures figures;
    ReadFigures(recording, settings, figures, recordingName);
    const Style style = options.Excel ? Style{';', ',', ' '} : Style{',', '.', 'T'};

    // The rows are written as they are made, a buffer at a time: the
    // table's length costs no memory. The checks come first, so that a
    // table that cannot be written writes nothing. Without records no
    // clock is started: a start that is no date fails only a recording
    // that has records.
    std::optional<RecordClock> clock;
    std::optional<FigureTable> table;
    if (figures.Count() > 0) {
        clock.emplace(RecordingClock(settings, options.Year));
        table.emplace(figures, RecordTimes{*clock, static_cast<std::uint64_t>(settings.FirstTimeIndex)},
                      options.Grouping);
        table->RequireFourDigitYears(StartText(settings.Start));
    }

    constexpr std::size_t kBuffer = 1 << 20;
    std::vector<char> buffer(kBuffer + kMaxRowBytes + 64);
    char* const first = buffer.data();
    char* at = first;
    const auto flush = [&] {
        const auto n = static_cast<std::size_t>(at - first);
        if (std::fwrite(first, 1, n, out) != n) throw files::FileError(files::FileAction::Write, outName, errno);
        at = first;
    };
    std::string head = options.Excel ? "\xEF\xBB\xBF" : "";
    head += FiguresCsvHeader(options.Excel);
    head += kLineEnd;
    if (std::fwrite(head.data(), 1, head.size(), out) != head.size())
        throw files::FileError(files::FileAction::Write, outName, errno);
    if (table) {
        const std::string unit = CsvField(figures.Unit().unit, style.separator);
        TimeTexts timeTexts(style.join);
        for (std::uint64_t row = 0; row < table->Count(); ++row) {
            at = PutRow(at, *table, row, unit, style, timeTexts);
            if (static_cast<std::size_t>(at - first) >= kBuffer) flush();
        }
    }
    flush();
    if (std::fflush(out) != 0) throw files::FileError(files::FileAction::Write, outName, errno);
}

}  // namespace orvik

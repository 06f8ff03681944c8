#include "export/CsvExport.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>
#include <stdexcept>

#include "files/FileError.h"
#include "archive/Records.h"
#include "archive/StateWords.h"

namespace orvik {

namespace {

// The column names and the states: for data tools, and in Russian for the
// operator's spreadsheet.
struct CsvWords {
    const char* header[4];
    const char* ok;
    const char* above;
    const char* below;
    const char* invalid;
};
constexpr CsvWords kEnglish{{"time", "value", "unit", "state"}, "ok", "above range", "below range", "invalid"};
constexpr CsvWords kRussian{{"время", "значение", "единица", "состояние"},
                            kStateWords.valid,
                            kStateWords.above,
                            kStateWords.below,
                            kStateWords.invalid};
constexpr const char* kLineEnd = "\r\n";
constexpr std::size_t kFlushSize = 64 * 1024;

// Writes `v` as exactly `digits` decimal digits, with leading zeros.
char* Digits(char* out, long long v, int digits) {
    for (int i = digits - 1; i >= 0; --i) {
        out[i] = static_cast<char>('0' + v % 10);
        v /= 10;
    }
    return out + digits;
}

// YYYY-MM-DDTHH:MM:SS (the caller keeps the year within four digits).
char* IsoTime(char* out, const RecordMoment& m, char join) {
    out = Digits(out, m.year, 4);
    *out++ = '-';
    out = Digits(out, m.month, 2);
    *out++ = '-';
    out = Digits(out, m.day, 2);
    *out++ = join;
    out = Digits(out, m.hour, 2);
    *out++ = ':';
    out = Digits(out, m.minute, 2);
    *out++ = ':';
    return Digits(out, m.second, 2);
}

void Write(std::FILE* out, const std::string& bytes, const std::string& name) {
    if (bytes.empty()) return;
    if (std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size())
        throw files::FileError(files::FileAction::Write, name, errno);
}

}  // namespace

std::size_t CsvTimeText(char* out, const RecordMoment& moment, char join) {
    return static_cast<std::size_t>(IsoTime(out, moment, join) - out);
}

bool IsCsvSeparator(char c) { return c == ',' || c == ';' || c == '\t'; }

std::string CsvField(std::string_view field, char separator) {
    if (field.find_first_of(std::string{separator, '"', '\r', '\n'}) == std::string_view::npos)
        return std::string(field);
    std::string quoted = "\"";
    for (const char c : field) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

std::size_t CsvValueText(char* out, float value) {
    // The fixed format without a precision is the shortest plain text that
    // reads back as the same float; of whole numbers, whose length is fixed,
    // it writes the exact digits.
    const auto result = std::to_chars(out, out + kCsvValueTextSize, value, std::chars_format::fixed);
    return static_cast<std::size_t>(result.ptr - out);
}

CsvOptions ExcelCsvOptions(int headingLayout, int year) {
    CsvOptions o;
    o.HeadingLayout = headingLayout;
    o.Year = year;
    o.Separator = ';';
    o.DecimalSeparator = ',';
    o.DateTimeJoin = ' ';
    o.ByteOrderMark = true;
    o.RussianNames = true;
    return o;
}

void WriteCsv(std::FILE* out, std::FILE* recording, const CsvOptions& options, const std::string& recordingName,
              const std::string& outName) {
    if (!IsCsvSeparator(options.Separator))
        throw std::invalid_argument("the CSV separator must be a comma, a semicolon or a tab");
    if (options.DecimalSeparator != '.' && options.DecimalSeparator != ',')
        throw std::invalid_argument("the CSV decimal separator must be a full stop or a comma");
    if (options.DecimalSeparator == options.Separator)
        throw std::invalid_argument("the CSV decimal separator must differ from the field separator");
    if (options.DateTimeJoin != 'T' && options.DateTimeJoin != ' ')
        throw std::invalid_argument("date and time are joined by \"T\" or a blank");
    const int layout = options.HeadingLayout;
    const HeadingBytes heading = ReadRecordingHeading(recording, recordingName);
    const RecordSettings settings = ReadRecordSettings(heading, layout);
    const char sep = options.Separator;

    std::string buffer;
    buffer.reserve(kFlushSize + 256);
    if (options.ByteOrderMark) buffer += "\xEF\xBB\xBF";
    const CsvWords& words = options.RussianNames ? kRussian : kEnglish;
    for (const char* name : words.header) {
        if (name != words.header[0]) buffer += sep;
        buffer += CsvField(name, sep);
    }
    buffer += kLineEnd;

    // Everything after the value: the unit, the separator before the state.
    const std::string unit = std::string(1, sep) + CsvField(FlowUnitText(settings.FlowUnitCode, layout), sep) + sep;
    const std::string ok = CsvField(words.ok, sep) + kLineEnd;
    const std::string above = CsvField(words.above, sep) + kLineEnd;
    const std::string below = CsvField(words.below, sep) + kLineEnd;
    const std::string invalid = CsvField(words.invalid, sep) + kLineEnd;

    const double limit = MeasurableLimit(settings);
    std::optional<RecordClock> clock;
    Record record;
    std::uint64_t written = 0;  // records so far
    try {
        RecordReader reader(recording, settings, recordingName);
        while (reader.Next(record)) {
            // The clock is set at the first record, so that a start that is
            // no date fails only a recording that has records.
            if (!clock) clock.emplace(RecordingClock(settings, options.Year));
            char row[32 + kCsvValueTextSize];
            ++written;
            const RecordMoment moment = clock->At(record.TimeIndex);
            // Past the last ISO 8601 date the output stops, as at a start
            // that is no date; the rows before it stay.
            if (moment.year > 9999) throw RecordPastLastDate(written, StartText(settings.Start));
            char* p = IsoTime(row, moment, options.DateTimeJoin);
            *p++ = sep;
            const std::string* state = &ok;
            switch (ClassifyRecordValue(record.Buffer)) {
                case RecordClass::AboveRange: state = &above; break;
                case RecordClass::BelowRange: state = &below; break;
                case RecordClass::InRange: {
                    // A value past the chart's flow axis is written as it
                    // is, and marked invalid.
                    const float value = RecordValue(record.Buffer);
                    if (std::isfinite(value)) {
                        const std::size_t n = CsvValueText(p, value);
                        if (options.DecimalSeparator != '.') std::replace(p, p + n, '.', options.DecimalSeparator);
                        p += n;
                    }
                    if (!IsMeasurable(value, limit)) state = &invalid;
                    break;
                }
            }
            buffer.append(row, static_cast<std::size_t>(p - row));
            buffer += unit;
            buffer += *state;
            if (buffer.size() >= kFlushSize) {
                Write(out, buffer, outName);
                buffer.clear();
            }
        }
    } catch (...) {
        // Keep what was produced before the failure.
        try {
            Write(out, buffer, outName);
            std::fflush(out);
        } catch (const files::FileError&) {
        }
        throw;
    }
    Write(out, buffer, outName);
    if (std::fflush(out) != 0) throw files::FileError(files::FileAction::Write, outName, errno);
}

}  // namespace orvik

#include "export/FiguresText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>
#include <utility>

#include "archive/Cp1251.h"
#include "archive/StateWords.h"
#include "export/CsvExport.h"

namespace orvik {

namespace {

// Texts of the line and the table.
const char* const kDash = " \u2013 ";                                     // " – "
const char* const kVolume = "\u043E\u0431\u044A\u0451\u043C ";            // "объём "
const char* const kMean = "\u0441\u0440\u0435\u0434\u043D\u0438\u0439 ";  // "средний "
const char* const kMin = "\u043C\u0438\u043D ";                           // "мин "
const char* const kMax = "\u043C\u0430\u043A\u0441 ";                     // "макс "
const char* const kNoValid =
    "\u043D\u0435\u0442 \u0432\u0435\u0440\u043D\u044B\u0445 "
    "\u0437\u043D\u0430\u0447\u0435\u043D\u0438\u0439";  // "нет верных значений"
const char* const kNoRecords = "\u043D\u0435\u0442 \u0437\u0430\u043F\u0438\u0441\u0435\u0439";  // "нет записей"
const char* const kDays = "\u0441\u0443\u0442";                                                  // "сут"
const char* const kHours = "\u0447";                                                             // "ч"
const char* const kMinutes = "\u043C\u0438\u043D";                                               // "мин"
const char* const kSeconds = "\u0441";                                                           // "с"

std::string Separator(char16_t c) {
    std::string s;
    AppendUtf8(s, c);
    return s;
}

// Room for a number's text: a double in the fixed format, and a separator
// of up to three bytes in place of its full stop.
constexpr std::size_t kNumberText = 400 + 4;

// `digits` into `out`, the separator in place of the full stop; the length.
std::size_t PutWithSeparator(char* out, std::string_view digits, std::string_view separator) {
    char* at = out;
    for (const char c : digits) {
        if (c == '.') {
            std::memcpy(at, separator.data(), separator.size());
            at += separator.size();
        } else {
            *at++ = c;
        }
    }
    return static_cast<std::size_t>(at - out);
}

// A double with `decimals` decimals after the separator, into `out`
// (kNumberText bytes); the length.
std::size_t NumberText(char* out, double value, int decimals, std::string_view separator) {
    char text[400];
    const auto r = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    std::string_view digits(text, static_cast<std::size_t>(r.ptr - text));
    if (digits.find_first_not_of("-0.") == std::string_view::npos && digits[0] == '-')
        digits.remove_prefix(1);  // no "-0,00"
    return PutWithSeparator(out, digits, separator);
}
std::string Number(double value, int decimals, const std::string& separator) {
    char text[kNumberText];
    return std::string(text, NumberText(text, value, decimals, separator));
}

// A flow value as the CSV writes it (the shortest text that reads back as
// the same float), with the windows' separator: a minimum of 0.2512 under a
// display of no decimals reads "0,2512", not "0", which an engineer would
// take for a stopped flow. Into `out` (kNumberText bytes); the length.
std::size_t ValueText(char* out, float value, std::string_view separator) {
    char text[kCsvValueTextSize];
    return PutWithSeparator(out, std::string_view(text, CsvValueText(text, value)), separator);
}
std::string Value(float value, const std::string& separator) {
    char text[kNumberText];
    return std::string(text, ValueText(text, value, separator));
}

std::string Two(int v) { return std::string{static_cast<char>('0' + v / 10), static_cast<char>('0' + v % 10)}; }

// "16.01 15:00", with ":ss" when the records' times need seconds.
std::string DayTime(const RecordMoment& m, bool seconds) {
    std::string s = Two(m.day) + '.' + Two(m.month) + ' ' + Two(m.hour) + ':' + Two(m.minute);
    if (seconds) s += ':' + Two(m.second);
    return s;
}

// "15:00" on the day the range starts, "17.01 15:00" on another.
std::string TimeWithin(const RecordMoment& m, const RecordMoment& start, bool seconds) {
    if (m.year == start.year && m.month == start.month && m.day == start.day) return DayTime(m, seconds).substr(6);
    return DayTime(m, seconds);
}

std::string Count(std::uint64_t n) { return std::to_string(n); }

int VolumeDecimals(const FiguresTextStyle& style) { return std::max(2, style.valueDecimals); }

// The table's columns: their widths, the first one's text padded on the
// left, every other one's as well, a longer one keeping a blank before it,
// so that two columns never run together.
constexpr std::size_t kFirstWidth = 11;
constexpr std::size_t kRecordsWidth = 9;
constexpr std::size_t kValidWidth = 8;
constexpr std::size_t kVolumeWidth = 14;
constexpr std::size_t kNumberWidth = 12;  // mean, minimum, maximum
constexpr std::size_t kTimeWidth = 7;
constexpr std::size_t kOutOfRangeWidth = 11;
constexpr std::size_t kInvalidWidth = 7;
// A row whose numbers all fit their columns.
constexpr std::size_t kRowLength = kFirstWidth + kRecordsWidth + kValidWidth + kVolumeWidth + 3 * kNumberWidth +
                                   2 * kTimeWidth + kOutOfRangeWidth + kInvalidWidth;

// How much a text of `length` characters widens its column.
std::size_t Widening(std::size_t length, std::size_t width) { return length >= width ? length + 1 - width : 0; }
std::size_t FirstWidening(std::size_t length, std::size_t width) { return length > width ? length - width : 0; }

void AppendRight(std::string& line, std::string_view text, std::size_t width) {
    const std::size_t length = Utf8Length(text);
    line.append(length >= width ? 1 : width - length, ' ');
    line += text;
}
void AppendFirst(std::string& line, std::string_view text, std::size_t width) {
    const std::size_t length = Utf8Length(text);
    if (length < width) line.append(width - length, ' ');
    line += text;
}
std::string Right(const std::string& text, std::size_t width) {
    std::string s;
    AppendRight(s, text, width);
    return s;
}
std::string First(const std::string& text, std::size_t width) {
    std::string s;
    AppendFirst(s, text, width);
    return s;
}

std::size_t Digits(std::uint64_t n) {
    std::size_t digits = 1;
    while (n >= 10) {
        n /= 10;
        ++digits;
    }
    return digits;
}

// The number of characters of Value(value, ·): where the value lies says it
// fits a column of kNumberWidth (at most 9 significant digits, the most a
// float's shortest text has, and a full stop), else it is measured.
std::size_t ValueLength(float value) {
    const bool fits = value == 0.0f || (value >= 0.1f && value < 1e7f) || (value <= -1.0f && value > -1e7f);
    if (fits) return kNumberWidth - 1;
    char text[kCsvValueTextSize];
    return CsvValueText(text, value);
}

// Below these magnitudes a number with `decimals` decimals, its sign
// included, is shorter than `width` characters.
double FitsBelow(std::size_t width, int decimals) {
    return std::pow(10.0, static_cast<double>(width) - 3.0 - decimals) - 1.0;
}

}  // namespace

std::string DurationText(long long seconds) {
    if (seconds <= 0) return std::string("0 ") + kSeconds;
    const long long parts[] = {seconds / 86400, seconds / 3600 % 24, seconds / 60 % 60, seconds % 60};
    const char* const units[] = {kDays, kHours, kMinutes, kSeconds};
    std::string s;
    for (int i = 0; i < 4; ++i) {
        if (parts[i] == 0) continue;
        if (!s.empty()) s += ' ';
        s += std::to_string(parts[i]) + ' ' + units[i];
    }
    return s;
}

std::string FiguresLineText(const RangeFigures& f, const RecordTimes& times, std::uint16_t period,
                            const VolumeUnit& unit, const FiguresTextStyle& style) {
    if (f.Records() == 0) return kNoRecords;
    const bool seconds = period % 60 != 0;
    const std::string sep = Separator(style.decimalSeparator);
    const RecordMoment from = times.At(f.begin);
    const long long fromSeconds = SecondsOfMoment(from);
    const long long toSeconds = SecondsOfMoment(times.At(f.end - 1)) + period;
    std::string s = DayTime(from, seconds) + kDash + DayTime(MomentOfSeconds(toSeconds), seconds) + " (" +
                    DurationText(toSeconds - fromSeconds) + "): ";
    if (f.HasValid()) {
        s += kVolume + Number(f.volume, VolumeDecimals(style), sep) + ' ' + unit.unit + "; ";
        s += kMean + Number(f.Mean(), VolumeDecimals(style), sep) + ' ' + style.flowUnit + "; ";
        s += kMin + Value(f.min, sep) + " (" + TimeWithin(times.At(f.minIndex), from, seconds) + "); ";
        s += kMax + Value(f.max, sep) + " (" + TimeWithin(times.At(f.maxIndex), from, seconds) + "); ";
    } else {
        s += std::string(kNoValid) + "; ";
    }
    s += std::string(kOutOfRangeWords) + ' ' + Count(f.above + f.below);
    if (f.invalid > 0) s += std::string("; ") + kStateCountWords.invalid + ' ' + Count(f.invalid);
    return s;
}

FigureTableText::FigureTableText(std::shared_ptr<const RecordFigures> figures, const RecordClock& clock,
                                 std::uint64_t firstTimeIndex, const FiguresTextStyle& style, FigureGrouping grouping)
    : figures_(std::move(figures)),
      clock_(clock),
      table_(*figures_, RecordTimes{clock_, firstTimeIndex}, grouping),
      style_(style),
      separator_(Separator(style.decimalSeparator)),
      volumePerValue_(static_cast<double>(figures_->Period()) / figures_->Unit().timeBase),
      volumeFitsBelow_(FitsBelow(kVolumeWidth, VolumeDecimals(style))),
      meanFitsBelow_(FitsBelow(kNumberWidth, VolumeDecimals(style))),
      lengths_(kRowLength) {
    for (std::uint64_t row = 0; row < table_.Count(); ++row) lengths_.Add(MeasureRow(row));
}

std::string FigureTableText::Title() const {
    return std::string("\u0418\u0442\u043E\u0433\u0438 ") +  // "Итоги по часам" / "Итоги по суткам"
           (table_.Grouping() == FigureGrouping::Hour ? "\u043F\u043E \u0447\u0430\u0441\u0430\u043C"
                                                      : "\u043F\u043E \u0441\u0443\u0442\u043A\u0430\u043C");
}

std::string FigureTableText::Heads() const {
    return First("\u041D\u0430\u0447\u0430\u043B\u043E", kFirstWidth) +          // Начало
           Right("\u0417\u0430\u043F\u0438\u0441\u0435\u0439", kRecordsWidth) +  // Записей
           Right("\u0412\u0435\u0440\u043D\u044B\u0445", kValidWidth) +          // Верных
           Right(std::string("\u041E\u0431\u044A\u0451\u043C, ") + figures_->Unit().unit, kVolumeWidth) +  // Объём, м3
           Right("\u0421\u0440\u0435\u0434\u043D\u0438\u0439", kNumberWidth) +  // Средний
           Right("\u041C\u0438\u043D", kNumberWidth) +
           Right("\u0412\u0440\u0435\u043C\u044F", kTimeWidth) +  // Мин Время
           Right("\u041C\u0430\u043A\u0441", kNumberWidth) +
           Right("\u0412\u0440\u0435\u043C\u044F", kTimeWidth) +                      // Макс Время
           Right("\u0412\u043D\u0435 \u0434\u0438\u0430\u043F.", kOutOfRangeWidth) +  // Вне диап.
           Right("\u041E\u0448\u0438\u0431.", kInvalidWidth);                         // Ошиб.
}

void FigureTableText::Text(std::uint64_t row, std::string& line) const {
    line.clear();
    if (row >= table_.Count()) return;
    const auto [begin, end] = table_.Records(row);
    const RangeFigures f = figures_->Range(begin, end);
    const RecordMoment m = MomentOfSeconds(table_.StartSeconds(row));
    // Every text is made in a buffer of its own: a million rows saved or
    // copied make no string but the row.
    char text[kNumberText];
    const auto put = [&](std::size_t length, std::size_t width) {
        AppendRight(line, std::string_view(text, length), width);
    };
    const auto count = [&](std::uint64_t n, std::size_t width) {
        put(static_cast<std::size_t>(std::to_chars(text, text + sizeof text, n).ptr - text), width);
    };
    const auto two = [](char* at, long long v) {
        at[0] = static_cast<char>('0' + v / 10);
        at[1] = static_cast<char>('0' + v % 10);
    };
    // "dd.mm hh:mm" or "dd.mm.yyyy".
    two(text, m.day);
    text[2] = '.';
    two(text + 3, m.month);
    std::size_t first = 5;
    if (table_.Grouping() == FigureGrouping::Hour) {
        text[5] = ' ';
        two(text + 6, m.hour);
        text[8] = ':';
        two(text + 9, m.minute);
        first = 11;
    } else {
        text[5] = '.';
        first = static_cast<std::size_t>(std::to_chars(text + 6, text + sizeof text, m.year).ptr - text);
    }
    AppendFirst(line, std::string_view(text, first), kFirstWidth);
    count(f.Records(), kRecordsWidth);
    count(f.valid, kValidWidth);
    if (f.HasValid()) {
        // The time of an extreme within an hour or a day.
        const auto hourMinute = [&](std::uint64_t record) {
            long long second = table_.RecordSeconds(record) % 86400;
            if (second < 0) second += 86400;
            two(text, second / 3600);
            text[2] = ':';
            two(text + 3, second / 60 % 60);
            put(5, kTimeWidth);
        };
        const int decimals = VolumeDecimals(style_);
        put(NumberText(text, f.volume, decimals, separator_), kVolumeWidth);
        put(NumberText(text, f.Mean(), decimals, separator_), kNumberWidth);
        put(ValueText(text, f.min, separator_), kNumberWidth);
        hourMinute(f.minIndex);
        put(ValueText(text, f.max, separator_), kNumberWidth);
        hourMinute(f.maxIndex);
    } else {
        const std::string_view none = "\u2014";  // —
        AppendRight(line, none, kVolumeWidth);
        AppendRight(line, none, kNumberWidth);
        AppendRight(line, none, kNumberWidth);
        AppendRight(line, "", kTimeWidth);
        AppendRight(line, none, kNumberWidth);
        AppendRight(line, "", kTimeWidth);
    }
    count(f.above + f.below, kOutOfRangeWidth);
    count(f.invalid, kInvalidWidth);
}

std::size_t FigureTableText::MeasureRow(std::uint64_t row) const {
    const auto [begin, end] = table_.Records(row);
    const RangeFigures f = figures_->CountsAndExtremes(begin, end);
    std::size_t length = kRowLength;
    // The first column: "dd.mm hh:mm", or "dd.mm." and the year, which
    // needs more than five digits only from the year 100000.
    if (table_.Grouping() == FigureGrouping::Day) {
        static const long long kSixDigitYears = SecondsOfMoment(RecordMoment{100000, 1, 1, 0, 0, 0});
        if (table_.StartSeconds(row) >= kSixDigitYears)
            length += FirstWidening(
                6 + Digits(static_cast<std::uint64_t>(MomentOfSeconds(table_.StartSeconds(row)).year)), kFirstWidth);
    }
    length += Widening(Digits(f.Records()), kRecordsWidth);
    length += Widening(Digits(f.valid), kValidWidth);
    if (f.HasValid()) {
        const int decimals = VolumeDecimals(style_);
        // The volume and the mean are bounded by the largest magnitude: the
        // sum is taken only where the bound does not show that they fit.
        const double largest = std::max(std::fabs(static_cast<double>(f.min)), std::fabs(static_cast<double>(f.max)));
        const bool volumeFits = static_cast<double>(f.valid) * largest * volumePerValue_ < volumeFitsBelow_;
        const bool meanFits = largest < meanFitsBelow_;
        if (!volumeFits || !meanFits) {
            const RangeFigures whole = figures_->Range(begin, end);
            length += Widening(Utf8Length(Number(whole.volume, decimals, separator_)), kVolumeWidth);
            length += Widening(Utf8Length(Number(whole.Mean(), decimals, separator_)), kNumberWidth);
        }
        length += Widening(ValueLength(f.min), kNumberWidth);
        length += Widening(ValueLength(f.max), kNumberWidth);
    }
    length += Widening(Digits(f.above + f.below), kOutOfRangeWidth);
    length += Widening(Digits(f.invalid), kInvalidWidth);
    return length;
}

}  // namespace orvik

#include "analysis/FiguresText.h"

#include <algorithm>
#include <charconv>

#include "archive/Cp1251.h"
#include "archive/CsvExport.h"

namespace orvik {

namespace {

// Texts of the line and the table.
const char* const kDash = " \u2013 ";                                                   // " – "
const char* const kVolume = "\u043E\u0431\u044A\u0451\u043C ";                          // "объём "
const char* const kMean = "\u0441\u0440\u0435\u0434\u043D\u0438\u0439 ";                // "средний "
const char* const kMin = "\u043C\u0438\u043D ";                                         // "мин "
const char* const kMax = "\u043C\u0430\u043A\u0441 ";                                   // "макс "
const char* const kOutOfRange =
    "\u0432\u043D\u0435 \u0434\u0438\u0430\u043F\u0430\u0437\u043E\u043D\u0430 ";       // "вне диапазона "
const char* const kInvalid = "\u043E\u0448\u0438\u0431\u043E\u0447\u043D\u044B\u0445 ";  // "ошибочных "
const char* const kNoValid =
    "\u043D\u0435\u0442 \u0432\u0435\u0440\u043D\u044B\u0445 "
    "\u0437\u043D\u0430\u0447\u0435\u043D\u0438\u0439";                                 // "нет верных значений"
const char* const kNoRecords = "\u043D\u0435\u0442 \u0437\u0430\u043F\u0438\u0441\u0435\u0439";  // "нет записей"
const char* const kDays = "\u0441\u0443\u0442";                                         // "сут"
const char* const kHours = "\u0447";                                                    // "ч"
const char* const kMinutes = "\u043C\u0438\u043D";                                      // "мин"
const char* const kSeconds = "\u0441";                                                  // "с"

std::string Separator(char16_t c) {
    std::string s;
    AppendUtf8(s, c);
    return s;
}

// A double with `decimals` decimals after the separator.
std::string Number(double value, int decimals, const std::string& separator) {
    char text[400];
    const auto r = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    std::string s(text, r.ptr);
    if (s.find_first_not_of("-0.") == std::string::npos && s[0] == '-') s.erase(0, 1);  // no "-0,00"
    const std::size_t dot = s.find('.');
    if (dot != std::string::npos) s.replace(dot, 1, separator);
    return s;
}

// A flow value as the CSV writes it (the shortest text that reads back as
// the same float), with the windows' separator: a minimum of 0.2512 under a
// display of no decimals reads "0,2512", not "0", which an engineer would
// take for a stopped flow.
std::string Value(float value, const std::string& separator) {
    char text[kCsvValueTextSize];
    std::string s(text, CsvValueText(text, value));
    const std::size_t dot = s.find('.');
    if (dot != std::string::npos) s.replace(dot, 1, separator);
    return s;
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

// A column of the table: the text padded with blanks on the left to
// `width` characters; a longer one keeps a blank before it, so that two
// columns never run together.
std::string Right(const std::string& text, std::size_t width) {
    const std::size_t length = Utf8Length(text);
    return length >= width ? ' ' + text : std::string(width - length, ' ') + text;
}
// The first column, which no column stands before.
std::string First(const std::string& text, std::size_t width) {
    const std::size_t length = Utf8Length(text);
    return length >= width ? text : std::string(width - length, ' ') + text;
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
        s += kMin + Value(f.min, sep) + " (" + TimeWithin(times.At(f.minIndex), from, seconds) +
             "); ";
        s += kMax + Value(f.max, sep) + " (" + TimeWithin(times.At(f.maxIndex), from, seconds) +
             "); ";
    } else {
        s += std::string(kNoValid) + "; ";
    }
    s += kOutOfRange + Count(f.above + f.below);
    if (f.invalid > 0) s += std::string("; ") + kInvalid + Count(f.invalid);
    return s;
}

std::vector<std::string> FigureTableLines(const std::vector<FigureRow>& rows, const RecordTimes& times,
                                          const VolumeUnit& unit, const FiguresTextStyle& style,
                                          FigureGrouping grouping) {
    const std::string sep = Separator(style.decimalSeparator);
    const bool byHour = grouping == FigureGrouping::Hour;
    std::vector<std::string> lines;
    // "Итоги по часам" / "Итоги по суткам", then the column heads.
    lines.push_back(std::string("\u0418\u0442\u043E\u0433\u0438 ") +
                    (byHour ? "\u043F\u043E \u0447\u0430\u0441\u0430\u043C" : "\u043F\u043E \u0441\u0443\u0442\u043A\u0430\u043C"));
    const std::size_t w = 12;
    lines.push_back(First("\u041D\u0430\u0447\u0430\u043B\u043E", 11) +                               // Начало
                    Right("\u0417\u0430\u043F\u0438\u0441\u0435\u0439", 9) +                          // Записей
                    Right("\u0412\u0435\u0440\u043D\u044B\u0445", 8) +                                // Верных
                    Right(std::string("\u041E\u0431\u044A\u0451\u043C, ") + unit.unit, w + 2) +        // Объём, м3
                    Right("\u0421\u0440\u0435\u0434\u043D\u0438\u0439", w) +                          // Средний
                    Right("\u041C\u0438\u043D", w) + Right("\u0412\u0440\u0435\u043C\u044F", 7) +       // Мин Время
                    Right("\u041C\u0430\u043A\u0441", w) + Right("\u0412\u0440\u0435\u043C\u044F", 7) +  // Макс Время
                    Right("\u0412\u043D\u0435 \u0434\u0438\u0430\u043F.", 11) +                        // Вне диап.
                    Right("\u041E\u0448\u0438\u0431.", 7));                                             // Ошиб.
    for (const FigureRow& row : rows) {
        const RangeFigures& f = row.figures;
        const RecordMoment& m = row.start;
        std::string line = byHour ? First(DayTime(m, false), 11) : First(Two(m.day) + '.' + Two(m.month) + '.' + std::to_string(m.year), 11);
        line += Right(Count(f.Records()), 9) + Right(Count(f.valid), 8);
        if (f.HasValid()) {
            // The time of an extreme within an hour or a day.
            const auto at = [&](std::uint64_t index) {
                const RecordMoment t = times.At(index);
                return Two(t.hour) + ':' + Two(t.minute);
            };
            line += Right(Number(f.volume, VolumeDecimals(style), sep), w + 2);
            line += Right(Number(f.Mean(), VolumeDecimals(style), sep), w);
            line += Right(Value(f.min, sep), w) + Right(at(f.minIndex), 7);
            line += Right(Value(f.max, sep), w) + Right(at(f.maxIndex), 7);
        } else {
            line += Right("\u2014", w + 2) + Right("\u2014", w) + Right("\u2014", w) + Right("", 7) +
                    Right("\u2014", w) + Right("", 7);
        }
        line += Right(Count(f.above + f.below), 11) + Right(Count(f.invalid), 7);
        lines.push_back(line);
    }
    return lines;
}

}  // namespace orvik

#include "analysis/FiguresCsv.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <optional>

#include "archive/CsvExport.h"
#include "archive/Records.h"
#include "files/FileError.h"

namespace orvik {

namespace {

constexpr const char* kColumns[] = {"start", "end",     "records",  "valid", "volume", "volume_unit", "mean",
                                    "min",   "min_time", "max",     "max_time", "above", "below",    "invalid"};
// The same columns for a spreadsheet in Russian.
constexpr const char* kRussianColumns[] = {
    "\u043D\u0430\u0447\u0430\u043B\u043E",                      // начало
    "\u043A\u043E\u043D\u0435\u0446",                            // конец
    "\u0437\u0430\u043F\u0438\u0441\u0435\u0439",                // записей
    "\u0432\u0435\u0440\u043D\u044B\u0445",                      // верных
    "\u043E\u0431\u044A\u0451\u043C",                            // объём
    "\u0435\u0434\u0438\u043D\u0438\u0446\u0430 \u043E\u0431\u044A\u0451\u043C\u0430",  // единица объёма
    "\u0441\u0440\u0435\u0434\u043D\u0438\u0439",                // средний
    "\u043C\u0438\u043D",                                        // мин
    "\u0432\u0440\u0435\u043C\u044F \u043C\u0438\u043D",         // время мин
    "\u043C\u0430\u043A\u0441",                                  // макс
    "\u0432\u0440\u0435\u043C\u044F \u043C\u0430\u043A\u0441",   // время макс
    "\u0432\u044B\u0448\u0435",                                  // выше
    "\u043D\u0438\u0436\u0435",                                  // ниже
    "\u043E\u0448\u0438\u0431\u043E\u0447\u043D\u044B\u0445",    // ошибочных
};
static_assert(std::size(kColumns) == std::size(kRussianColumns));

constexpr const char* kLineEnd = "\r\n";

struct Style {
    char separator;
    char decimal;
    char join;
};

void AppendNumberText(std::string& line, char* text, std::size_t n, char decimal) {
    if (decimal != '.') std::replace(text, text + n, '.', decimal);
    line.append(text, n);
}

void AppendDouble(std::string& line, double value, char decimal) {
    // The fixed format without a precision: the shortest plain text that
    // reads back as the same double.
    char text[400];
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
    AppendNumberText(line, text, static_cast<std::size_t>(result.ptr - text), decimal);
}

void AppendValue(std::string& line, float value, char decimal) {
    char text[kCsvValueTextSize];
    AppendNumberText(line, text, CsvValueText(text, value), decimal);
}

void AppendTime(std::string& line, const RecordMoment& moment, char join) {
    char text[kCsvTimeTextSize];
    line.append(text, CsvTimeText(text, moment, join));
}

std::string Row(const FigureRow& row, const RecordTimes& times, const std::string& unit, const Style& s) {
    const RangeFigures& f = row.figures;
    std::string line;
    const char sep = s.separator;
    AppendTime(line, row.start, s.join);
    line += sep;
    AppendTime(line, row.end, s.join);
    line += sep + std::to_string(f.Records()) + sep + std::to_string(f.valid) + sep;
    if (f.HasValid()) AppendDouble(line, f.volume, s.decimal);
    line += sep + CsvField(unit, sep) + sep;
    if (f.HasValid()) AppendDouble(line, f.Mean(), s.decimal);
    line += sep;
    if (f.HasValid()) {
        AppendValue(line, f.min, s.decimal);
        line += sep;
        AppendTime(line, times.At(f.minIndex), s.join);
        line += sep;
        AppendValue(line, f.max, s.decimal);
        line += sep;
        AppendTime(line, times.At(f.maxIndex), s.join);
    } else {
        line += std::string(3, sep);
    }
    line += sep + std::to_string(f.above) + sep + std::to_string(f.below) + sep + std::to_string(f.invalid);
    line += kLineEnd;
    return line;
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

    std::string text;
    if (options.Excel) text += "\xEF\xBB\xBF";
    text += FiguresCsvHeader(options.Excel);
    text += kLineEnd;
    if (figures.Count() > 0) {
        const RecordClock clock = CsvRecordClock(settings, options.Year);
        const RecordTimes times{clock, static_cast<std::uint64_t>(settings.FirstTimeIndex)};
        const std::string& unit = figures.Unit().unit;
        const std::vector<FigureRow> rows = FigureTable(figures, times, options.Grouping);
        RequireFourDigitYears(rows, times, StartText(settings.Start));
        for (const FigureRow& row : rows) text += Row(row, times, unit, style);
    }
    if (std::fwrite(text.data(), 1, text.size(), out) != text.size() || std::fflush(out) != 0)
        throw files::FileError(files::FileAction::Write, outName, errno);
}

}  // namespace orvik

#include "Arguments.h"

#include <set>

#include "archive/Cp1251.h"
#include "archive/CsvExport.h"
#include "common/CommandLine.h"

namespace orvik::export_tool {

using tools::ParseWholeNumber;
using tools::UsageError;

namespace {

// The one character of a UTF-8 argument.
char16_t ParseSeparator(const std::string& text) {
    std::size_t pos = 0;
    const char32_t cp = text.empty() ? U'\0' : orvik::NextUtf8CodePoint(text, pos);
    if (text.empty() || pos != text.size()) throw UsageError("--decimal-separator needs exactly one character");
    if (cp == 0xFFFD) throw UsageError("--decimal-separator needs one valid character");
    if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F))
        throw UsageError("--decimal-separator needs one printable character");
    // A character that belongs to a number would change the number it
    // stands in: "0" turns 1.658E+8 into 10658E+8.
    if ((cp >= U'0' && cp <= U'9') || cp == U'+' || cp == U'-' || cp == U'E' || cp == U'e' || cp == U' ' ||
        cp == 0xA0)
        throw UsageError("--decimal-separator '" + text + "' is part of a number; give a separator such as ',' or '.'");
    // The heading texts are written in Windows-1251; a separator it lacks
    // would turn into a question mark.
    if (!orvik::Cp1251Holds(cp))
        throw UsageError("--decimal-separator '" + text + "' has no Windows-1251 code; the heading numbers could not show it");
    return static_cast<char16_t>(cp);
}

// The field separator of csv: a comma, a semicolon or a tab.
char ParseCsvSeparator(const std::string& text) {
    if (text == "tab") return '\t';
    if (text.size() != 1 || !orvik::IsCsvSeparator(text[0]))
        throw UsageError("--separator must be \",\", \";\" or a tab (\"tab\"), not '" + text + "'");
    return text[0];
}

}  // namespace

Arguments Parse(const std::vector<std::string>& argv) {
    const std::size_t argc = argv.size();
    if (argc < 2) throw UsageError("no command given");
    Arguments args;
    args.command = argv[1];
    if (args.command == "--help" || args.command == "-h") {
        args.help = true;
        return args;
    }
    if (args.command != "text" && args.command != "csv" && args.command != "stats" && args.command != "xlsx" &&
        args.command != "summary" && args.command != "extract" && args.command != "history")
        throw UsageError("unknown command '" + args.command + "'");
    std::set<std::string> given;
    bool optionsEnded = false;
    for (std::size_t i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) throw UsageError(a + " needs a value");
            return argv[++i];
        };
        const bool option = !optionsEnded && a.size() > 1 && a[0] == '-';
        // Two values of one option leave it open which one was meant.
        if (option && a != "--" && !given.insert(a == "-h" ? std::string("--help") : a).second)
            throw UsageError(a + " is given more than once");
        if (!option) {
            if (a.empty()) throw UsageError("an empty file name");
            args.positional.push_back(a);
        } else if (a == "--") {
            optionsEnded = true;  // what follows are file names, even when they begin with '-'
        } else if (a == "--help" || a == "-h") {
            args.help = true;
        } else if (a == "--decimal-separator") {
            args.decimalSeparator = ParseSeparator(value());
        } else if (a == "--separator") {
            args.separator = ParseCsvSeparator(value());
        } else if (a == "--year") {
            args.year = static_cast<int>(ParseWholeNumber(value(), a, 1, 9999));
        } else if (a == "--speed-index") {
            args.speedIndex = static_cast<int>(ParseWholeNumber(value(), a, 1, 3));
        } else if (a == "--by") {
            const std::string by = value();
            if (by == "all") args.by = orvik::FigureGrouping::Whole;
            else if (by == "hour") args.by = orvik::FigureGrouping::Hour;
            else if (by == "day") args.by = orvik::FigureGrouping::Day;
            else throw UsageError("--by must be all, hour or day, not '" + by + "'");
        } else if (a == "--excel") {
            args.excel = true;
        } else if (a == "--wide") {
            args.wide = true;
        } else if (a == "--folder") {
            args.folder = value();
        } else if (a == "--port") {
            args.port = static_cast<int>(ParseWholeNumber(value(), a, 1, 16));
        } else if (a == "--lvtk") {
            args.lvtk = true;
        } else if (a == "--recording") {
            args.recording = static_cast<int>(ParseWholeNumber(value(), a, 1, 50));
        } else {
            throw UsageError("unknown option '" + a + "'");
        }
    }
    if (args.help) return args;
    if (args.command == "history") {
        if (args.folder && args.folder->empty()) throw UsageError("--folder needs a folder");
        if (!args.positional.empty() && args.positional[0] == "add") {
            if (args.decimalSeparator || args.separator || args.excel || args.year || args.recording || args.by)
                throw UsageError("history add takes only --speed-index, --wide, --port, --lvtk and --folder");
            const std::size_t files = args.positional.size() - 1;
            if (args.lvtk) {
                if (files != 2) throw UsageError("history add --lvtk needs OS.lvtk and S.lvtk");
                if (args.speedIndex || args.wide) throw UsageError("the LVTK unit's blocks take no --speed-index or --wide");
            } else {
                if (files != 1) throw UsageError("history add needs one ARCHIVE");
                if (!args.speedIndex) throw UsageError("history add needs --speed-index");
            }
            return args;
        }
        if (args.decimalSeparator || args.separator || args.excel || args.year || args.speedIndex || args.wide ||
            args.recording || args.port || args.lvtk || args.by)
            throw UsageError("history takes only --folder");
        if (!args.positional.empty()) throw UsageError("history takes no file");
        return args;
    }
    if (args.folder) throw UsageError("--folder belongs to history");
    if (args.port || args.lvtk) throw UsageError("--port and --lvtk belong to history add");
    const bool archiveCommand =
        args.command != "text" && args.command != "csv" && args.command != "stats" && args.command != "xlsx";
    if (!archiveCommand && (args.speedIndex || args.wide || args.recording))
        throw UsageError("--speed-index, --wide and --recording belong to the archive commands");
    if (archiveCommand && !args.speedIndex) throw UsageError(args.command + " needs --speed-index");
    if (args.command == "summary" && args.recording) throw UsageError("summary takes no --recording");
    if (args.command == "extract" && !args.recording) throw UsageError("extract needs --recording");
    if (args.command != "csv" && args.separator) throw UsageError("--separator belongs to csv");
    if (args.command != "csv" && args.command != "stats" && args.excel)
        throw UsageError("--excel belongs to csv and stats");
    if (args.command != "stats" && args.by) throw UsageError("--by belongs to stats");
    if (args.command == "stats" && args.decimalSeparator)
        throw UsageError{"stats writes numbers with \".\" and takes no --decimal-separator; "
                         "for spreadsheets that read \",\" as the decimal separator use --excel"};
    // The comma is the decimal separator there.
    if (args.excel && args.separator == ',')
        throw UsageError("--excel writes \",\" in the values; the fields take \";\" (default) or a tab");
    // CSV values always have a full stop; the comma of a locale is served
    // by the semicolon separator instead.
    if (args.command == "csv" && args.decimalSeparator)
        throw UsageError{"csv writes values with \".\" and takes no --decimal-separator; "
                         "for spreadsheets that read \",\" as the decimal separator use --excel"};

    const std::size_t n = args.positional.size();
    if (args.command == "text" && (n < 1 || n > 2)) throw UsageError("text needs FILE.orv and at most OUT.txt");
    if (args.command == "csv" && (n < 1 || n > 2)) throw UsageError("csv needs FILE.orv and at most OUT.csv");
    if (args.command == "stats" && (n < 1 || n > 2)) throw UsageError("stats needs FILE.orv and at most OUT.csv");
    if (args.command == "xlsx" && n != 2) throw UsageError("xlsx needs FILE.orv and OUT.xlsx");
    if (args.command == "summary" && n != 1) throw UsageError("summary needs one ARCHIVE");
    if (args.command == "extract" && n != 2) throw UsageError("extract needs ARCHIVE and OUT.orv");
    return args;
}

}  // namespace orvik::export_tool

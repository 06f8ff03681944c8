/*
 * Turns the argument list of the command line into an Arguments value, or throws UsageError with a
 * message that main prints above the usage text. One table of options and one grammar of commands
 * drive both the parsing and the help. Each option's handler checks its own value and stores it,
 * and options not given leave their fields at the defaults. Parse then checks what the table
 * cannot express: operand counts, the history forms, and options that exclude each other. The
 * functions that run the commands index the operands without checking again, so these checks must
 * stay in step with them.
 */
#include "Arguments.h"

#include <iterator>

#include "archive/Cp1251.h"
#include "common/CommandLine.h"
#include "export/CsvExport.h"

namespace orvik::export_tool {

using tools::ParseWholeNumber;
using tools::UsageError;

namespace {

// The one character of a UTF-8 argument.
char16_t ParseSeparator(std::string_view text) {
    // The decoder moves pos past the first character, so a pos short of the end means more text
    // follows: "," ends at 1 of 1 byte and passes, ",," stops at 1 of 2 and is refused. Counting
    // bytes would not do, since one Cyrillic letter takes two.
    const std::string given(text);
    std::size_t pos = 0;
    const char32_t cp = given.empty() ? U'\0' : orvik::NextUtf8CodePoint(given, pos);
    if (given.empty() || pos != given.size()) throw UsageError("--decimal-separator: нужен ровно один знак");
    // U+FFFD is the replacement character, the mark of bytes that are not valid UTF-8. One typed
    // as such is refused as well.
    if (cp == 0xFFFD) throw UsageError("--decimal-separator: нужен один допустимый знак");
    // Covers both control ranges and DEL, so a tab is refused here although --separator accepts
    // one.
    if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) throw UsageError("--decimal-separator: нужен один печатный знак");
    // A character that belongs to a number would change the number it
    // stands in: "0" turns 1.658E+8 into 10658E+8.
    if ((cp >= U'0' && cp <= U'9') || cp == U'+' || cp == U'-' || cp == U'E' || cp == U'e' || cp == U' ' || cp == 0xA0)
        throw UsageError("--decimal-separator «" + given +
                         "» — часть записи числа; укажите разделитель вроде «,» или «.»");
    // The heading texts are written in Windows-1251; a separator it lacks
    // would turn into a question mark.
    if (!orvik::Cp1251Holds(cp))
        throw UsageError("--decimal-separator «" + given +
                         "»: этого знака нет в кодировке Windows-1251, числа заголовка не могут его показать");
    // The narrowing loses nothing: each character of Windows-1251 lies below U+10000 and fits one
    // UTF-16 unit. This relies on the Cp1251Holds check above.
    return static_cast<char16_t>(cp);
}

// The field separator of csv: a comma, a semicolon or a tab.
char ParseCsvSeparator(std::string_view text) {
    // The word has to be tested before the length check, which would refuse its three bytes.
    if (text == "tab") return '\t';
    // The length is tested first, so text[0] is not read from an empty argument. A character of
    // several UTF-8 bytes is refused by its length too.
    if (text.size() != 1 || !orvik::IsCsvSeparator(text[0]))
        throw UsageError("--separator: «,», «;» или табуляция («tab»), а не «" + std::string(text) + "»");
    return text[0];
}

using V = std::string_view;
using Option = tools::Option<Arguments>;
using tools::Use;

// Handlers receive the Arguments being filled, the value, and a name that ParseWholeNumber takes
// along with the allowed range. Optional fields stay empty when the option is absent, and the
// commands put in their own defaults, such as ";" or "," for the csv separator. The year starts at
// 1 because main passes 0 on to mean that no year was given.
constexpr Option kOptions[] = {
    {"--decimal-separator",
     {},
     "C",
     "десятичный разделитель чисел заголовка (по\n"
     "умолчанию — тот, что в языковых настройках системы)",
     [](Arguments& a, V v, V) { a.decimalSeparator = ParseSeparator(v); }},
    {"--year",
     {},
     "ГГГГ",
     "год, в котором запись начинается; записи после\n"
     "Нового года относятся к следующему (по умолчанию:\n"
     "у записи с заголовком третьего вида — год,\n"
     "записанный в её заголовке, у других — текущий год\n"
     "по часам компьютера)",
     [](Arguments& a, V v, V n) { a.year = static_cast<int>(ParseWholeNumber(v, n, 1, 9999)); }},
    {"--separator",
     {},
     "C",
     "разделитель полей: «,» (по умолчанию), «;» (для\n"
     "таблиц, в которых «,» — десятичный разделитель)\n"
     "или табуляция (также «tab»)",
     [](Arguments& a, V v, V) { a.separator = ParseCsvSeparator(v); }},
    {"--by",
     {},
     "all|hour|day",
     "одна строка на всю запись (all, по умолчанию), на\n"
     "каждый час (hour) или на каждые сутки (day) по\n"
     "времени записей",
     [](Arguments& a, V v, V) {
         // The match is exact, so "Hour" is refused. Without the option the field stays empty and
         // RunStats groups by Whole.
         if (v == "all") a.by = orvik::FigureGrouping::Whole;
         else if (v == "hour") a.by = orvik::FigureGrouping::Hour;
         else if (v == "day") a.by = orvik::FigureGrouping::Day;
         else throw UsageError("--by: all, hour или day, а не «" + std::string(v) + "»");
     }},
    {"--excel",
     {},
     {},
     "для таблицы, настроенной на русский язык (Excel,\n"
     "LibreOffice): метка порядка байтов UTF-8, «;» между\n"
     "полями (или табуляция с --separator tab), «,» в\n"
     "значениях, пробел между датой и временем, столбцы\n"
     "(и состояния в csv) названы по-русски",
     [](Arguments& a, V, V) { a.excel = true; }},
    {"--speed-index",
     {},
     "S",
     "индекс скорости, на которой архив считан: 1, 2 или 3",
     [](Arguments& a, V v, V n) { a.speedIndex = static_cast<int>(ParseWholeNumber(v, n, 1, 3)); }},
    {"--wide", {}, {}, "прибор сообщил о трёхбайтовых адресах", [](Arguments& a, V, V) { a.wide = true; }},
    {"--recording",
     {},
     "I",
     "номер записи в архиве, от 1 до 50",
     [](Arguments& a, V v, V n) { a.recording = static_cast<int>(ParseWholeNumber(v, n, 1, 50)); }},
    {"--folder",
     {},
     "ПАПКА",
     "папка журнала считываний (в Windows также\n\\\\сервер\\ресурс\\...)",
     [](Arguments& a, V v, V) { a.folder = std::string(v); }},
    {"--port",
     {},
     "N",
     "порт, на котором архив считан, от 1 до 16\n(по умолчанию 1)",
     [](Arguments& a, V v, V n) { a.port = static_cast<int>(ParseWholeNumber(v, n, 1, 16)); }},
    {"--lvtk", {}, {}, "файлы — два блока блока ЛВТК", [](Arguments& a, V, V) { a.lvtk = true; }},
    {"--help", "-h", {}, "этот текст", [](Arguments& a, V, V) { a.help = true; }},
};

// The common tail of two messages; the command's name goes in front, hence the leading space.
constexpr const char* kNoDecimalSeparator =
    " пишет значения с «.» и не принимает --decimal-separator; для таблиц, в которых «,» — "
    "десятичный разделитель, есть --excel";
// These strings are built at program start and the grammar uses them, so ExportGrammar must not be
// called from the initializer of a global in another source file.
const std::string kCsvNoDecimalSeparator = "csv" + std::string(kNoDecimalSeparator);
const std::string kStatsNoDecimalSeparator = "stats" + std::string(kNoDecimalSeparator);

// Built once, on the first call, and shared by Parse and Usage. "history" and "history add" are
// separate entries with their own options. RunSummary and RunExtract dereference speedIndex and
// recording without a test, so those options must stay Required there. The options marked
// InOperands already appear in the operand text of "history add", and Parse checks how they
// combine.
const tools::Grammar<Arguments>& ExportGrammar() {
    static const tools::Grammar<Arguments> grammar{
        "orvik-export",
        kOptions,
        {
            {"text",
             "ФАЙЛ.orv [ВЫХОД.txt]",
             {{"--decimal-separator"}, {"--year"}},
             "текстовый экспорт файла записи в ВЫХОД.txt или на стандартный вывод"},
            {"csv",
             "ФАЙЛ.orv [ВЫХОД.csv]",
             {{"--separator"}, {"--excel"}, {"--year"}},
             "записи файла записи в CSV (UTF-8, строка заголовков\n"
             "time,value,unit,state, время в ISO 8601 с годом, значения с «.»)\n"
             "в ВЫХОД.csv или на стандартный вывод",
             {{"--decimal-separator", kCsvNoDecimalSeparator}}},
            {"stats",
             "ФАЙЛ.orv [ВЫХОД.csv]",
             {{"--by"}, {"--excel"}, {"--year"}},
             "итоги файла записи в CSV (UTF-8, CR LF) в ВЫХОД.csv или на\n"
             "стандартный вывод: по часам, по суткам или за всю запись (по\n"
             "умолчанию) объём, среднее, наименьшее и наибольшее значения\n"
             "достоверных записей и сколько записей выше диапазона, ниже диапазона\n"
             "и недостоверных; строка заголовков:\n"
             "start,end,records,valid,volume,volume_unit,mean,min,min_time,max,\n"
             "max_time,above,below,invalid",
             {{"--decimal-separator", kStatsNoDecimalSeparator}}},
            {"xlsx",
             "ФАЙЛ.orv ВЫХОД.xlsx",
             {{"--decimal-separator"}, {"--year"}},
             "книга Excel файла записи: его заголовок, записи (время — датами,\n"
             "значения — числами), итоги stats по часам и по суткам и график\n"
             "расхода"},
            {"summary",
             "АРХИВ",
             {{"--speed-index", Use::Required}, {"--wide"}, {"--decimal-separator"}, {"--year", Use::Ignored}},
             "таблица сводки считанного архива (через табуляцию, UTF-8)"},
            {"extract",
             "АРХИВ ВЫХОД.orv",
             {{"--speed-index", Use::Required},
              {"--recording", Use::Required},
              {"--wide"},
              {"--decimal-separator", Use::Ignored},
              {"--year", Use::Ignored}},
             "запись I считанного архива в файл записи"},
            {"history",
             "",
             {{"--folder"}},
             "считывания из журнала считываний программы, по одному в строке,\n"
             "через табуляцию: время, прибор (meter или lvtk), порт, параметры,\n"
             "с которыми архив читается (--speed-index S [--wide]), размер\n"
             "в байтах, число записей, номера объектов или скважин, состояние\n"
             "(ok; damaged — повреждено; writing — ещё записывается) и файл\n"
             "архива (у lvtk два); на стандартный вывод ошибок — какая папка\n"
             "выведена"},
            {"history add",
             "{АРХИВ --speed-index S [--wide] | --lvtk OS.lvtk S.lvtk}",
             {{"--speed-index", Use::InOperands},
              {"--wide", Use::InOperands},
              {"--lvtk", Use::InOperands},
              {"--port"},
              {"--folder"}},
             "внести в журнал считываний считанный архив расходомера (АРХИВ:\n"
             "bigtmp.dat программы, не больше 16 МиБ - 1 байт) или два файла\n"
             "блоков блока ЛВТК, как программа вносит считывание; S — индекс\n"
             "скорости, на которой ответил расходомер (1, 2 или 3), --wide — что\n"
             "он сообщил о трёхбайтовых адресах: архив вносится, только если его\n"
             "оглавление при них читается; выводит внесённые файлы\n"
             "папка журнала обеих команд: --folder ПАПКА, иначе ORVIK_HISTORY_DIR,\n"
             "иначе настройка программы history/folder, иначе папка данных\n"
             "программы"},
        },
        {"--help"},
        tools::Repeats::Refused,
        "--help",
        "всё после него — имена файлов, также начинающиеся\nс «-»",
    };
    return grammar;
}

}  // namespace

// The closing text states the exit codes in prose, so a change to the statuses main returns has to
// be made here too. The --version it mentions is not in the grammar: main answers it before
// calling Parse, and only when it is the sole argument.
std::string Usage() {
    return tools::Usage(ExportGrammar(), {},
                        "ВЫХОД «-» (или /dev/stdout) — стандартный вывод. Каждый параметр\n"
                        "указывается не больше одного раза; --help выводит этот текст,\n"
                        "--version — версию программы. Код выхода: 0 — успех; 1 — ошибка\n"
                        "файла или данных или стандартный вывод не записан (сообщение на\n"
                        "стандартном выводе ошибок); 2 — неверные аргументы (с этим текстом).\n");
}

Arguments Parse(const std::vector<std::string>& argv) {
    // argv[0] is the program's name, so fewer than two entries means no command. The test also
    // makes reading argv[1] below valid.
    if (argv.size() < 2) throw UsageError("не указана команда");
    Arguments args;
    // Here --help stands where a command name is expected, so it is answered before the grammar is
    // consulted. Whatever follows it is ignored, and the command stays empty.
    if (argv[1] == "--help" || argv[1] == "-h") {
        args.help = true;
        return args;
    }
    const std::vector<std::string> rest(std::next(argv.begin()), argv.end());
    const tools::CommandLine<Arguments> line = tools::ReadCommandLine(rest, ExportGrammar());
    // The option handlers fill args here, so this has to come before args.help and the other
    // fields are tested.
    line.Apply(args);
    // Only the first word is stored: both history forms give "history", and line.command->name
    // tells them apart.
    args.command = rest[0];
    args.positional = line.operands;
    // Leaves before the operand checks, so "csv --help" shows the help instead of complaining
    // about a missing file.
    if (args.help) return args;
    // The word "add" goes back in front of the files: "history add a.dat" gives {"add", "a.dat"}.
    // RunHistory takes a non-empty list as the sign of an add, and RunHistoryAdd skips the first
    // element.
    if (line.command->name == "history add") args.positional.insert(args.positional.begin(), "add");
    for (const std::string& p : args.positional)
        if (p.empty()) throw UsageError("пустое имя файла");

    // For "history add" this count includes the word "add".
    const std::size_t n = args.positional.size();
    // Each path in this branch returns or throws, so the checks further down concern the other
    // commands only.
    if (args.command == "history") {
        // An absent --folder is fine, since the folder is then chosen by other means; one given as
        // an empty string is an error.
        if (args.folder && args.folder->empty()) throw UsageError("--folder: нужна папка");
        if (line.command->name == "history") {
            if (n != 0) throw UsageError("history не принимает файлов");
            return args;
        }
        // Cannot wrap below zero: "add" was inserted above, so n is at least 1. With {"add",
        // "a.dat"}, n is 2 and files is 1.
        const std::size_t files = n - 1;
        if (args.lvtk) {
            if (files != 2) throw UsageError("history add --lvtk: нужны OS.lvtk и S.lvtk");
            if (args.speedIndex || args.wide) throw UsageError("у блоков блока ЛВТК нет --speed-index и --wide");
        } else {
            if (files != 1) throw UsageError("history add: нужен один АРХИВ");
            // RunHistoryAdd falls back to index 1 when none is given. This check keeps that
            // fallback to the --lvtk form, so a meter archive is not kept under an index nobody
            // stated.
            if (!args.speedIndex) throw UsageError("history add: нужен --speed-index");
        }
        return args;
    }
    // The comma is the decimal separator there.
    if (args.excel && args.separator == ',')
        throw UsageError("--excel пишет «,» в значениях; поля разделяет «;» (по умолчанию) или табуляция");
    // One operand sends the result to standard output, two name the output as well. A "-" counts
    // as an operand here and is interpreted later by OutputFile.
    const bool oneOrTwo = n == 1 || n == 2;
    if (args.command == "text" && !oneOrTwo) throw UsageError("text: нужен ФАЙЛ.orv и не больше одного ВЫХОД.txt");
    if (args.command == "csv" && !oneOrTwo) throw UsageError("csv: нужен ФАЙЛ.orv и не больше одного ВЫХОД.csv");
    if (args.command == "stats" && !oneOrTwo) throw UsageError("stats: нужен ФАЙЛ.orv и не больше одного ВЫХОД.csv");
    // Both names are required because RunXlsx reads positional[1] directly and does not write to
    // standard output.
    if (args.command == "xlsx" && n != 2) throw UsageError("xlsx: нужны ФАЙЛ.orv и ВЫХОД.xlsx");
    if (args.command == "summary" && n != 1) throw UsageError("summary: нужен один АРХИВ");
    if (args.command == "extract" && n != 2) throw UsageError("extract: нужны АРХИВ и ВЫХОД.orv");
    return args;
}

}  // namespace orvik::export_tool

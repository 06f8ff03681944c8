#pragma once
// What the command-line tools share: the reading of a command line from a
// table of its options and commands, the usage text written from the same
// table, the error for a command line a tool cannot run, and the reading of
// a whole number from an argument.
//
// A tool describes itself once: each option (its name, a short name, the
// value it takes, its description and what it sets) and each command (its
// words, what follows them, the options it takes). ReadCommandLine reads
// an argument list by that table and Usage writes the usage from it, so that
// the usage names every command and every option a command takes.

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace orvik::tools {

// A command line the tool cannot run. Its text says what is wrong; the tool
// prints it with its usage and ends with its usage exit status.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A whole number from `min` to `max`, written in decimal or, after "0x", in
// hexadecimal. No sign, blank or other character is taken. `what` names the
// argument in the error's text.
inline std::uint64_t ParseWholeNumber(std::string_view text, std::string_view what, std::uint64_t min,
                                      std::uint64_t max) {
    int base = 10;
    std::string_view digits = text;
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        base = 16;
        digits.remove_prefix(2);
    }
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
    const bool whole = !digits.empty() && end == digits.data() + digits.size() &&
                       (error == std::errc() || error == std::errc::result_out_of_range);
    if (!whole) throw UsageError(std::string(what) + ": не целое число: «" + std::string(text) + "»");
    if (error == std::errc::result_out_of_range || value < min || value > max)
        throw UsageError(std::string(what) + ": " + std::string(text) + " — не от " + std::to_string(min) + " до " +
                         std::to_string(max));
    return value;
}

// One option of a tool. `set` gets the value (empty for a flag) and the
// option's name, as given in the table.
template <class Target>
struct Option {
    std::string_view name;       // "--year"
    std::string_view shortName;  // "-h", or empty
    std::string_view valueName;  // what the value is called in the usage ("ГГГГ"); empty: a flag
    std::string_view help;       // its description in the usage, lines separated by '\n'
    void (*set)(Target& target, std::string_view value, std::string_view option);
};

// How a command takes an option: as one it may be given (shown in brackets
// in the command's line of the usage), one it must be given (shown without),
// one that the text of its operands shows already, or one it takes and
// ignores (it has no effect there; a script that gives it still runs), which
// the usage does not name for it.
enum class Use { Optional, Required, InOperands, Ignored };

struct Takes {
    std::string_view option;
    Use use = Use::Optional;
};

// An option a command refuses with a text of its own, saying what to give
// instead.
struct Refusal {
    std::string_view option;
    std::string_view text;
};

// One command: its words ("history add": the command "history" whose first
// operand is "add"), the text of what follows them in the usage, the options
// it takes and what it does.
struct Command {
    std::string_view name;
    std::string_view operands;
    std::vector<Takes> options;
    std::string_view help;
    std::vector<Refusal> refusals = {};
};

// Whether an option may be given twice: refused (two values leave it open
// which one was meant), or the last one counts.
enum class Repeats { Refused, LastCounts };

template <class Target>
struct Grammar {
    std::string_view tool;                     // the program's name, as the usage shows it
    std::span<const Option<Target>> options;   // every option of the tool
    std::vector<Command> commands;             // none: a tool without commands, which takes every option
    std::vector<std::string_view> everywhere;  // options every command takes (--help)
    Repeats repeats = Repeats::Refused;
    std::string_view helpOption;  // given it, the line is not checked further: the usage is wanted
    std::string_view endOfOptions = "всё после него — операнды, также начинающиеся с «-»";  // "--" in the usage
};

template <class Target>
struct GivenOption {
    const Option<Target>* option;
    std::string value;
};

// A command line as read: the command (none for a tool without commands),
// the options in the order given, and the operands.
template <class Target>
struct CommandLine {
    const Command* command = nullptr;
    std::vector<GivenOption<Target>> options;
    std::vector<std::string> operands;
    bool help = false;  // the grammar's help option was given

    bool Has(std::string_view name) const {
        for (const GivenOption<Target>& given : options)
            if (given.option->name == name) return true;
        return false;
    }
    // Calls each option's `set`, in the order given.
    void Apply(Target& target) const {
        for (const GivenOption<Target>& given : options) given.option->set(target, given.value, given.option->name);
    }
};

namespace detail {

inline std::string Quoted(std::string_view text) { return "«" + std::string(text) + "»"; }

inline bool Takes(const Command& command, std::string_view option) {
    for (const tools::Takes& t : command.options)
        if (t.option == option) return true;
    return false;
}

// The commands that take `option` and say so in the usage, comma-separated.
inline std::string Takers(const std::vector<Command>& commands, std::string_view option) {
    std::string takers;
    for (const Command& c : commands)
        for (const tools::Takes& t : c.options)
            if (t.option == option && t.use != Use::Ignored)
                takers += (takers.empty() ? "" : ", ") + std::string(c.name);
    return takers;
}

// The first word of a command's name.
inline std::string_view FirstWord(std::string_view name) { return name.substr(0, name.find(' ')); }

}  // namespace detail

// Reads `args` (the arguments after the program's name) by `grammar`:
//   - a tool with commands takes the command's first word first; a command
//     of more words ("history add") is chosen when the operands begin with
//     its other words;
//   - an argument that begins with '-' (but "-" alone) is an option, up to
//     "--", after which every argument is an operand; an option's value is
//     the argument after it, whatever it begins with;
//   - an unknown option, a missing value, a repeated option (Repeats::
//     Refused), an option the command does not take, and a Required option
//     not given are refused with a UsageError.
// With the help option given, nothing is checked after the options are read.
template <class Target>
CommandLine<Target> ReadCommandLine(const std::vector<std::string>& args, const Grammar<Target>& grammar) {
    CommandLine<Target> line;
    std::size_t i = 0;
    std::string commandWord;
    if (!grammar.commands.empty()) {
        if (args.empty()) throw UsageError("не указана команда");
        commandWord = args[0];
        bool known = false;
        for (const Command& c : grammar.commands) known = known || detail::FirstWord(c.name) == commandWord;
        if (!known) throw UsageError("неизвестная команда " + detail::Quoted(commandWord));
        i = 1;
    }
    bool optionsEnded = false;
    for (; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (optionsEnded || a.size() < 2 || a[0] != '-') {
            line.operands.push_back(a);
            continue;
        }
        if (a == "--") {
            optionsEnded = true;  // what follows are operands, even when they begin with '-'
            continue;
        }
        const Option<Target>* option = nullptr;
        for (const Option<Target>& candidate : grammar.options)
            if (a == candidate.name || (!candidate.shortName.empty() && a == candidate.shortName)) option = &candidate;
        if (option == nullptr) throw UsageError("неизвестный параметр " + detail::Quoted(a));
        if (grammar.repeats == Repeats::Refused && line.Has(option->name))
            throw UsageError("параметр " + a + " указан не один раз");
        std::string value;
        if (!option->valueName.empty()) {
            if (i + 1 >= args.size())
                throw UsageError("после " + a + " нужно значение " + std::string(option->valueName));
            value = args[++i];
        }
        if (option->name == grammar.helpOption) line.help = true;
        line.options.push_back({option, std::move(value)});
    }
    if (grammar.commands.empty() || line.help) return line;

    // The command of the most words that the operands continue.
    for (const Command& c : grammar.commands) {
        if (detail::FirstWord(c.name) != commandWord) continue;
        std::size_t words = 0;
        std::string_view rest = c.name.substr(commandWord.size());
        bool fits = true;
        while (fits && !rest.empty()) {
            rest.remove_prefix(1);  // the blank
            const std::string_view word = detail::FirstWord(rest);
            fits = words < line.operands.size() && line.operands[words] == word;
            ++words;
            rest.remove_prefix(word.size());
        }
        if (fits && (line.command == nullptr || c.name.size() > line.command->name.size())) line.command = &c;
    }
    if (line.command == nullptr) throw UsageError("неизвестная команда " + detail::Quoted(commandWord));
    const Command& command = *line.command;
    const std::size_t extraWords = static_cast<std::size_t>(std::count(command.name.begin(), command.name.end(), ' '));
    line.operands.erase(line.operands.begin(), line.operands.begin() + static_cast<std::ptrdiff_t>(extraWords));

    for (const GivenOption<Target>& given : line.options) {
        const std::string_view name = given.option->name;
        for (const Refusal& r : command.refusals)
            if (r.option == name) throw UsageError(std::string(r.text));
        bool everywhere = false;
        for (const std::string_view e : grammar.everywhere) everywhere = everywhere || e == name;
        if (everywhere || detail::Takes(command, name)) continue;
        const std::string takers = detail::Takers(grammar.commands, name);
        throw UsageError("команда " + std::string(command.name) + " не принимает параметр " + std::string(name) +
                         (takers.empty() ? std::string() : "; он для команд: " + takers));
    }
    for (const tools::Takes& t : command.options)
        if (t.use == Use::Required && !line.Has(t.option))
            throw UsageError("команде " + std::string(command.name) + " нужен параметр " + std::string(t.option));
    return line;
}

namespace detail {

// The number of characters (not bytes) of a UTF-8 text.
inline std::size_t Width(std::string_view text) {
    std::size_t n = 0;
    for (const char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

// A command's line of the usage, broken before an option or operand (never
// inside brackets) where it would pass column 79; the lines after the first
// are indented by 8.
inline void AppendSynopsis(std::string& out, const std::string& synopsis) {
    constexpr std::size_t kWidth = 79;
    std::size_t lineStart = 0;  // where the current line begins in `synopsis`
    std::size_t lastBreak = std::string::npos;
    std::size_t indent = 0;
    int depth = 0;
    for (std::size_t i = 0; i <= synopsis.size(); ++i) {
        const bool end = i == synopsis.size();
        const char c = end ? ' ' : synopsis[i];
        if (c == '[' || c == '{') ++depth;
        if (c == ']' || c == '}') --depth;
        if (c != ' ' || depth != 0) continue;
        if (indent + Width(std::string_view(synopsis).substr(lineStart, i - lineStart)) > kWidth &&
            lastBreak != std::string::npos && lastBreak > lineStart) {
            out += std::string(indent, ' ') + synopsis.substr(lineStart, lastBreak - lineStart) + "\n";
            lineStart = lastBreak + 1;
            indent = 8;
        }
        lastBreak = i;
    }
    out += std::string(indent, ' ') + synopsis.substr(lineStart) + "\n";
}

inline void AppendLines(std::string& out, std::string_view text, std::string_view indent) {
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        out += indent;
        out += text.substr(0, end);
        out += '\n';
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
}

}  // namespace detail

// The usage: `intro`, then each command's line (the program, the command,
// its operands and the options it shows) with its description, then every
// option with its value and description, and for an option that not every
// command takes, the commands that do; then `outro`.
template <class Target>
std::string Usage(const Grammar<Target>& grammar, std::string_view intro, std::string_view outro) {
    auto find = [&](std::string_view name) -> const Option<Target>* {
        for (const Option<Target>& o : grammar.options)
            if (o.name == name) return &o;
        return nullptr;
    };
    // Appended piece by piece: GCC 12 at -O3 warns falsely of overlapping
    // copies in `"literal" + std::string` (GCC bug 105651).
    auto withValue = [](const Option<Target>& o) {
        std::string text(o.name);
        if (!o.valueName.empty()) {
            text += ' ';
            text += o.valueName;
        }
        return text;
    };
    std::string out(intro);
    if (!grammar.commands.empty()) {
        out += "вызов:\n";
        for (const Command& c : grammar.commands) {
            std::string synopsis = "  " + std::string(grammar.tool) + " " + std::string(c.name);
            if (!c.operands.empty()) {
                synopsis += ' ';
                synopsis += c.operands;
            }
            for (const Use use : {Use::Required, Use::Optional})
                for (const Takes& t : c.options) {
                    const Option<Target>* o = find(t.option);
                    if (t.use != use || o == nullptr) continue;
                    synopsis += use == Use::Required ? " " : " [";
                    synopsis += withValue(*o);
                    if (use != Use::Required) synopsis += ']';
                }
            detail::AppendSynopsis(out, synopsis);
            detail::AppendLines(out, c.help, "      ");
        }
        out += "параметры:\n";
    }
    std::size_t column = 0;
    for (const Option<Target>& o : grammar.options) {
        std::string head = withValue(o);
        if (!o.shortName.empty()) head = std::string(o.shortName) + ", " + head;
        column = (std::max)(column, detail::Width(head));
    }
    column = (std::min)(column, std::size_t{22});
    const std::string indent(column + 5, ' ');
    auto row = [&](const std::string& head, std::string_view text) {
        const std::size_t width = detail::Width(head);
        std::string first = "  " + head;
        if (width <= column) {
            first += std::string(column - width + 3, ' ');
        } else {
            out += first + "\n";
            first = indent;
        }
        const std::size_t end = text.find('\n');
        out += first + std::string(text.substr(0, end)) + "\n";
        if (end != std::string_view::npos) detail::AppendLines(out, text.substr(end + 1), indent);
    };
    for (const Option<Target>& o : grammar.options) {
        std::string head = withValue(o);
        if (!o.shortName.empty()) head = std::string(o.shortName) + ", " + head;
        std::string text(o.help);
        bool everywhere = grammar.commands.empty();
        for (const std::string_view e : grammar.everywhere) everywhere = everywhere || e == o.name;
        const std::string takers = everywhere ? std::string() : detail::Takers(grammar.commands, o.name);
        if (!takers.empty()) text += "\n(" + takers + ")";
        row(head, text);
    }
    if (!grammar.endOfOptions.empty()) row("--", grammar.endOfOptions);
    out += outro;
    return out;
}

}  // namespace orvik::tools

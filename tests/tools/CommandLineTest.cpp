#include "common/CommandLine.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace orvik::tools {
namespace {

TEST(WholeNumber, TakesDecimalAndHexadecimalWithinItsRange) {
    struct Case {
        const char* text;
        std::uint64_t min, max, value;
    };
    const Case cases[] = {
        {"0", 0, 10, 0},       {"16", 1, 16, 16}, {"0x1B", 0, 255, 27},
        {"0Xff", 0, 255, 255}, {"007", 0, 10, 7}, {"4294967295", 0, 0xFFFFFFFFu, 0xFFFFFFFFu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseWholeNumber(c.text, "--n", c.min, c.max), c.value);
    }
}

TEST(WholeNumber, RefusesWhatIsNoWholeNumberOrOutOfRange) {
    struct Case {
        const char* text;
        std::uint64_t min, max;
        const char* message;
    };
    const Case cases[] = {
        {"", 0, 10, "--n: не целое число: «»"},
        {"x", 0, 10, "--n: не целое число: «x»"},
        {"-1", 0, 10, "--n: не целое число: «-1»"},
        {"+1", 0, 10, "--n: не целое число: «+1»"},
        {" 1", 0, 10, "--n: не целое число: « 1»"},
        {"1 ", 0, 10, "--n: не целое число: «1 »"},
        {"1.5", 0, 10, "--n: не целое число: «1.5»"},
        {"0x", 0, 10, "--n: не целое число: «0x»"},
        {"0xG", 0, 10, "--n: не целое число: «0xG»"},
        {"12", 0, 10, "--n: 12 — не от 0 до 10"},
        {"0", 1, 16, "--n: 0 — не от 1 до 16"},
        {"99999999999999999999999", 0, 10, "--n: 99999999999999999999999 — не от 0 до 10"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            ParseWholeNumber(c.text, "--n", c.min, c.max);
            ADD_FAILURE() << "taken";
        } catch (const UsageError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

// A small tool of three commands, as the tools describe theirs: "get" and
// "put", and "put all", a command of two words.
struct Line {
    std::string command;
    bool help = false;
    bool flag = false;
    std::optional<std::string> value;
    std::vector<std::string> order;  // the options in the order they were set
};

using V = std::string_view;

constexpr Option<Line> kOptions[] = {
    {"--flag",
     "-f",
     {},
     "a flag",
     [](Line& l, V, V n) {
         l.flag = true;
         l.order.emplace_back(n);
     }},
    {"--value",
     {},
     "V",
     "a value\nof two lines",
     [](Line& l, V v, V n) {
         l.value = std::string(v);
         l.order.emplace_back(n);
     }},
    {"--force", {}, {}, "put only", [](Line& l, V, V n) { l.order.emplace_back(n); }},
    {"--target", {}, "T", "what to put it to", [](Line& l, V, V n) { l.order.emplace_back(n); }},
    {"--ignored", {}, {}, "get takes it and ignores it", [](Line& l, V, V n) { l.order.emplace_back(n); }},
    {"--help", "-h", {}, "this text", [](Line& l, V, V) { l.help = true; }},
};

Grammar<Line> Tool(Repeats repeats) {
    return Grammar<Line>{
        "tool",
        kOptions,
        {
            {"get", "FILE", {{"--flag"}, {"--value"}, {"--ignored", Use::Ignored}}, "gets FILE"},
            {"put",
             "FILE",
             {{"--force"}, {"--target", Use::Required}},
             "puts FILE",
             {{"--value", "put takes no value: give --target"}}},
            {"put all", "", {{"--force"}, {"--flag", Use::InOperands}}, "puts everything"},
        },
        {"--help"},
        repeats,
        "--help",
    };
}

struct Read {
    std::string command;  // the command's words
    std::vector<std::string> operands;
    Line line;
};

Read ReadLine(const std::vector<std::string>& args, Repeats repeats = Repeats::Refused) {
    const Grammar<Line> grammar = Tool(repeats);
    const CommandLine<Line> read = ReadCommandLine(args, grammar);
    Read r;
    if (read.command != nullptr) r.command = std::string(read.command->name);
    r.operands = read.operands;
    read.Apply(r.line);
    return r;
}

TEST(CommandLineTable, ReadsTheCommandItsOptionsAndOperands) {
    struct Case {
        std::vector<std::string> args;
        const char* command;
        std::vector<std::string> operands;
        std::vector<std::string> order;
    };
    const Case cases[] = {
        {{"get", "a"}, "get", {"a"}, {}},
        {{"get", "--flag", "a", "--value", "v"}, "get", {"a"}, {"--flag", "--value"}},
        {{"get", "-f", "a"}, "get", {"a"}, {"--flag"}},
        // A value is the next argument, whatever it begins with.
        {{"get", "--value", "--flag", "a"}, "get", {"a"}, {"--value"}},
        {{"get", "--value", "", "a"}, "get", {"a"}, {"--value"}},
        // "-" alone is an operand; after "--" everything is.
        {{"get", "-"}, "get", {"-"}, {}},
        {{"get", "--", "--flag", "-x"}, "get", {"--flag", "-x"}, {}},
        {{"get", "--", "--"}, "get", {"--"}, {}},
        // An ignored option is taken.
        {{"get", "a", "--ignored"}, "get", {"a"}, {"--ignored"}},
        // The command of two words, also with options before its second word.
        {{"put", "all"}, "put all", {}, {}},
        {{"put", "--force", "all", "x"}, "put all", {"x"}, {"--force"}},
        {{"put", "all", "--flag"}, "put all", {}, {"--flag"}},
        {{"put", "a", "--target", "t"}, "put", {"a"}, {"--target"}},
        // "all" after "--" is still the command's word: the words are operands.
        {{"put", "--", "all"}, "put all", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const Read r = ReadLine(c.args);
        EXPECT_EQ(r.command, c.command);
        EXPECT_EQ(r.operands, c.operands);
        EXPECT_EQ(r.line.order, c.order);
    }
}

TEST(CommandLineTable, RefusesWhatTheTableDoesNotAllowAndSaysWhy) {
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    const Case cases[] = {
        {{}, "не указана команда"},
        {{"fetch"}, "неизвестная команда «fetch»"},
        {{"all"}, "неизвестная команда «all»"},
        {{"get", "--colour"}, "неизвестный параметр «--colour»"},
        {{"get", "-x"}, "неизвестный параметр «-x»"},
        // The name must be whole: no abbreviation, no "=value".
        {{"get", "--fl"}, "неизвестный параметр «--fl»"},
        {{"get", "--value=v"}, "неизвестный параметр «--value=v»"},
        {{"get", "a", "--value"}, "после --value нужно значение V"},
        // An option of another command names the commands it belongs to.
        {{"get", "a", "--force"}, "команда get не принимает параметр --force; он для команд: put, put all"},
        {{"put", "all", "--target", "t"}, "команда put all не принимает параметр --target; он для команд: put"},
        // A refusal of the command's own, before the general one.
        {{"put", "a", "--value", "v", "--target", "t"}, "put takes no value: give --target"},
        {{"put", "a"}, "команде put нужен параметр --target"},
        // Twice is refused, also by its short name.
        {{"get", "--flag", "--flag"}, "параметр --flag указан не один раз"},
        {{"get", "--flag", "-f"}, "параметр -f указан не один раз"},
        {{"get", "--value", "1", "--value", "2"}, "параметр --value указан не один раз"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        try {
            ReadLine(c.args);
            ADD_FAILURE() << "taken";
        } catch (const UsageError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

TEST(CommandLineTable, ARepeatedOptionCountsLastWhereTheToolSaysSo) {
    const Read r = ReadLine({"get", "--value", "1", "--flag", "--value", "2", "--flag"}, Repeats::LastCounts);
    EXPECT_EQ(r.line.value, "2");
    EXPECT_EQ(r.line.order, (std::vector<std::string>{"--value", "--flag", "--value", "--flag"}));
}

// With the help option the usage is wanted: what the command would refuse
// is not checked; what cannot be read at all still is.
TEST(CommandLineTable, TheHelpOptionStopsTheChecks) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"put", "a", "--help"}, std::vector<std::string>{"get", "--force", "-h"}}) {
        SCOPED_TRACE(testing::PrintToString(args));
        EXPECT_TRUE(ReadLine(args).line.help);
    }
    EXPECT_THROW(ReadLine({"get", "--help", "--colour"}), UsageError);
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(CommandLineTable, TheUsageNamesEveryCommandAndOptionFromTheTable) {
    const Grammar<Line> grammar = Tool(Repeats::Refused);
    const std::string usage = Usage(grammar, "INTRO\n", "OUTRO\n");
    const std::vector<std::string> lines = Lines(usage);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "INTRO");
    EXPECT_EQ(lines.back(), "OUTRO");
    // Each command's line: the required options bare, the others in
    // brackets, neither the ignored nor those its operands show.
    const std::vector<std::string> expected = {
        "  tool get FILE [--flag] [--value V]",
        "      gets FILE",
        "  tool put FILE --target T [--force]",
        "      puts FILE",
        "  tool put all [--force]",
        "      puts everything",
        "параметры:",
        "  -f, --flag   a flag",
        "               (get, put all)",
        "  --value V    a value",
        "               of two lines",
        "               (get)",
        "  --force      put only",
        "               (put, put all)",
        "  --target T   what to put it to",
        "               (put)",
        "  --ignored    get takes it and ignores it",
        "  -h, --help   this text",
        "  --           всё после него — операнды, также начинающиеся с «-»",
    };
    ASSERT_GE(lines.size(), expected.size() + 3);
    EXPECT_EQ(lines[1], "вызов:");
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(lines[i + 2], expected[i]) << i;
}

// A command's line longer than the screen breaks between its parts, never
// inside brackets, and goes on indented.
TEST(CommandLineTable, ALongCommandLineBreaksBetweenItsParts) {
    Grammar<Line> grammar = Tool(Repeats::Refused);
    grammar.commands = {{"get",
                         "{FIRST-ALTERNATIVE-OF-MANY-WORDS | SECOND [ALTERNATIVE] OF MANY WORDS}",
                         {{"--flag"}, {"--value"}, {"--force"}, {"--target"}},
                         "gets"}};
    const std::vector<std::string> lines = Lines(Usage(grammar, {}, {}));
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[1], "  tool get");
    EXPECT_EQ(lines[2], "        {FIRST-ALTERNATIVE-OF-MANY-WORDS | SECOND [ALTERNATIVE] OF MANY WORDS}");
    EXPECT_EQ(lines[3], "        [--flag] [--value V] [--force] [--target T]");
    for (const std::string& line : lines) {
        std::size_t width = 0;
        for (const char c : line) width += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        EXPECT_LE(width, 79u) << line;
    }
}

}  // namespace
}  // namespace orvik::tools

// orvik-export and orvik-linkcheck as programs: their usage names every
// command, they speak Russian whatever the locale, and output they could not
// write (standard output closed or full) ends them with 1 and a message.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "support/Bytes.h"
#include "support/Process.h"
#include "support/RussianLocale.h"
#include "support/SampleRecordings.h"
#include "support/TempDir.h"

namespace {

using orvik::test::RunProgram;
using orvik::test::RunResult;

class ToolOutput : public testing::Test {
protected:
    void SetUp() override {
        recording_ = (dir_.path() / "запись 1.orv").string();
        orvik::test::WriteBytes(recording_, orvik::test::kSampleLayout2);
    }

    // The program with its standard output sent by `redirect` (a shell
    // redirection), its standard error caught; no port folder to find.
    RunResult Run(const std::vector<std::string>& args, const std::string& redirect = {},
                  std::map<std::string, std::string> env = orvik::test::CLocaleEnvironment()) {
        std::vector<std::string> argv = {"sh", "-c", "exec \"$@\" " + redirect, "sh"};
        argv.insert(argv.end(), args.begin(), args.end());
        env["ORVIK_PORT_DIR"] = dir_.path().string();
        env["ORVIK_HISTORY_DIR"] = (dir_.path() / "history").string();
        return RunProgram(argv, dir_.path(), env);
    }

    orvik::test::TempDir dir_;
    std::string recording_;
};

// The lines of the usage that begin a command: the program and the command.
TEST_F(ToolOutput, TheUsageHasALineForEveryCommand) {
    struct Case {
        const char* program;
        std::vector<std::string> commands;
    };
    const Case cases[] = {
        {ORVIK_EXPORT_EXE, {"text", "csv", "stats", "xlsx", "summary", "extract", "history", "history add"}},
        {ORVIK_LINKCHECK_EXE, {"scan", "download", "open", "wait", "exchange", "ports", "upload"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        const RunResult help = Run({c.program, "--help"});
        ASSERT_EQ(help.exitCode, 0) << help.err;
        EXPECT_EQ(help.out.rfind("вызов:\n", 0), 0u) << help.out;
        const std::string name = std::string(c.program).substr(std::string(c.program).rfind('/') + 1);
        for (const std::string& command : c.commands) {
            const std::string line = "\n  " + name + " " + command;
            const std::size_t at = help.out.find(line);
            ASSERT_NE(at, std::string::npos) << command << "\n" << help.out;
            // The command itself, not the start of a longer one's name.
            const char after = help.out[at + line.size()];
            EXPECT_TRUE(after == ' ' || after == '\n') << command;
        }
        // A usage error prints the same usage after its message.
        const RunResult wrong = Run({c.program, "bogus"});
        EXPECT_EQ(wrong.exitCode, 2);
        EXPECT_NE(wrong.err.find("«bogus»\n" + help.out), std::string::npos) << wrong.err;
    }
}

// The same Russian words under the C locale and the Russian one, byte for
// byte, the option names as they are.
TEST_F(ToolOutput, MessagesAreRussianInEveryLocale) {
#ifndef _WIN32
    if (!orvik::test::HaveRussianLocale()) FAIL() << orvik::test::kNoRussianLocale;
#endif
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string message;
    };
    const std::string absent = (dir_.path() / "нет.orv").string();
    const std::vector<Case> cases = {
        {{ORVIK_EXPORT_EXE}, 2, "orvik-export: не указана команда\n"},
        {{ORVIK_EXPORT_EXE, "text", recording_, "--colour"}, 2, "orvik-export: неизвестный параметр «--colour»\n"},
        {{ORVIK_EXPORT_EXE, "text", recording_, "--year"}, 2, "orvik-export: после --year нужно значение ГГГГ\n"},
        {{ORVIK_EXPORT_EXE, "text", recording_, "--separator", ";"},
         2,
         "orvik-export: команда text не принимает параметр --separator; он для команд: csv\n"},
        {{ORVIK_EXPORT_EXE, "history", "add", recording_, "--speed-index", "2", "--year", "2020"},
         2,
         "orvik-export: команда history add не принимает параметр --year; он для команд: text, csv, stats, xlsx\n"},
        {{ORVIK_EXPORT_EXE, "summary", recording_}, 2, "orvik-export: команде summary нужен параметр --speed-index\n"},
        {{ORVIK_EXPORT_EXE, "csv", recording_, "--excel", "--excel"},
         2,
         "orvik-export: параметр --excel указан не один раз\n"},
        {{ORVIK_EXPORT_EXE, "text", recording_, "--year", "0"}, 2, "orvik-export: --year: 0 — не от 1 до 9999\n"},
        {{ORVIK_EXPORT_EXE, "csv", recording_, "--decimal-separator", ","},
         2,
         "orvik-export: csv пишет значения с «.» и не принимает --decimal-separator; для таблиц, в которых «,» — "
         "десятичный разделитель, есть --excel\n"},
        {{ORVIK_EXPORT_EXE, "text", absent}, 1, "orvik-export: Не удалось открыть файл: " + absent},
        {{ORVIK_LINKCHECK_EXE}, 2, "orvik-linkcheck: не указана команда\n"},
        {{ORVIK_LINKCHECK_EXE, "scan", "--stop-after", "5"},
         2,
         "orvik-linkcheck: команда scan не принимает параметр --stop-after; он для команд: download\n"},
        {{ORVIK_LINKCHECK_EXE, "wait", "1", "x"}, 2, "orvik-linkcheck: МС: не целое число: «x»\n"},
        {{ORVIK_LINKCHECK_EXE, "upload", "t.tbl", "--yes", "--no"},
         2,
         "orvik-linkcheck: --yes или --no указывается один раз\n"},
        {{ORVIK_LINKCHECK_EXE, "download", "--port"}, 2, "orvik-linkcheck: после --port нужно значение ИМЯ\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const RunResult inC = Run(c.args, {}, orvik::test::CLocaleEnvironment());
        const RunResult inRussian = Run(c.args, {}, orvik::test::RussianLocaleEnvironment());
        EXPECT_EQ(inC.exitCode, c.status) << inC.err;
        EXPECT_EQ(inC.err.rfind(c.message, 0), 0u) << inC.err;
        EXPECT_EQ(inRussian.exitCode, inC.exitCode);
        EXPECT_EQ(inRussian.err, inC.err);
        EXPECT_EQ(inC.out, "");
    }
}

// Output that could not be written is a failure with a message, for every
// command that writes to standard output; a closed standard output never
// becomes a file the command opens.
TEST_F(ToolOutput, AClosedOrFullStandardOutputEndsWith1AndSaysSo) {
    const std::vector<std::vector<std::string>> commands = {
        {ORVIK_EXPORT_EXE, "--help"},
        {ORVIK_EXPORT_EXE, "text", "--help"},
        {ORVIK_EXPORT_EXE, "--version"},
        {ORVIK_EXPORT_EXE, "text", recording_},
        {ORVIK_EXPORT_EXE, "csv", recording_, "-"},
        {ORVIK_EXPORT_EXE, "stats", recording_, "--by", "hour"},
        {ORVIK_LINKCHECK_EXE, "--help"},
        {ORVIK_LINKCHECK_EXE, "--version"},
        {ORVIK_LINKCHECK_EXE, "open", "1"},
        {ORVIK_LINKCHECK_EXE, "scan"},
    };
    struct Redirect {
        const char* shell;
        const char* reason;
    };
    const Redirect redirects[] = {
        {">&-", "(он закрыт)"},
        {">/dev/full", "(на диске нет места)"},
    };
    for (const std::vector<std::string>& args : commands) {
        const std::string program = args[0].substr(args[0].rfind('/') + 1);
        for (const Redirect& r : redirects) {
            SCOPED_TRACE(testing::PrintToString(args) + " " + r.shell);
            const RunResult run = Run(args, r.shell);
            EXPECT_EQ(run.exitCode, 1) << run.err;
            EXPECT_NE(run.err.find(program + ": Ошибка записи файла: стандартный вывод " + r.reason), std::string::npos)
                << run.err;
        }
        // Written where it can be, the same command succeeds (scan finds no
        // instrument: its own status).
        const RunResult fine = Run(args);
        EXPECT_EQ(fine.exitCode, args[1] == "scan" ? 3 : 0) << fine.err;
        EXPECT_FALSE(fine.out.empty());
    }
    EXPECT_EQ(orvik::test::ReadBytes(recording_), orvik::test::kSampleLayout2);
}

// A command that writes nothing to standard output does not fail for it.
TEST_F(ToolOutput, ACommandWritingAFileNeedsNoStandardOutput) {
    const std::string out = (dir_.path() / "выход.txt").string();
    const RunResult r = Run({ORVIK_EXPORT_EXE, "text", recording_, out}, ">&-");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_FALSE(orvik::test::ReadText(out).empty());
}

}  // namespace

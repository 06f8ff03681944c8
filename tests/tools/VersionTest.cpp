// Each program names its version on one line with --version, from the
// project's version, and does nothing else: no window, no working file.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/Process.h"
#include "support/TempDir.h"

namespace {

TEST(VersionOption, EachProgramPrintsItsNameAndTheProjectVersionOnOneLine) {
    struct Case {
        const char* name;
        const char* program;
    };
    std::vector<Case> cases{{"orvik-export", ORVIK_EXPORT_EXE}, {"orvik-linkcheck", ORVIK_LINKCHECK_EXE}};
#ifdef ORVIK_WINDOW_EXE
    cases.push_back({"orvik", ORVIK_WINDOW_EXE});
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        orvik::test::TempDir dir;
        // No display: the window program must answer without one.
        const orvik::test::RunResult r =
            orvik::test::RunProgram({c.program, "--version"}, dir.path(), {{"QT_QPA_PLATFORM", "none-such"}});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, std::string(c.name) + " " + ORVIK_TEST_VERSION + "\n");
        EXPECT_EQ(r.err, "");
        // Nothing was made in the folder it ran in (the window program's
        // lock file, the working files).
        EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
    }
}

// The window program's --help, without a window too: its options and
// variables.
TEST(VersionOption, TheWindowProgramsHelpNeedsNoDisplay) {
#ifdef ORVIK_WINDOW_EXE
    orvik::test::TempDir dir;
    const orvik::test::RunResult r =
        orvik::test::RunProgram({ORVIK_WINDOW_EXE, "--help"}, dir.path(), {{"QT_QPA_PLATFORM", "none-such"}});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out.rfind("usage: orvik", 0), 0u) << r.out;
    for (const char* named : {"--service", "--version", "ORVIK_PORT_DIR", "ORVIK_TRACE", "ORVIK_HISTORY_DIR"})
        EXPECT_NE(r.out.find(named), std::string::npos) << named;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
#else
    GTEST_SKIP() << "a build without the window program";
#endif
}

TEST(VersionOption, AnythingAfterItIsNoVersionRequest) {
    orvik::test::TempDir dir;
    const orvik::test::RunResult r = orvik::test::RunProgram({ORVIK_EXPORT_EXE, "--version", "x"}, dir.path());
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.out, "");
}

}  // namespace

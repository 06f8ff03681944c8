// Starting the driver program: what runs, with which arguments, and what
// each failure to start is called.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "lvtk/Driver.h"
#include "support/Bytes.h"
#include "support/TempDir.h"

namespace orvik::lvtk {
namespace {

namespace fs = std::filesystem;
using test::ReadText;
using test::TempDir;
using test::WriteText;

void MakeExecutable(const fs::path& path, const std::string& contents, bool executable = true) {
    WriteText(path, contents);
    fs::permissions(path, executable ? fs::perms(0755) : fs::perms(0644));
}

// A script that writes its own path and its arguments, one a line, into
// `out`, through a temporary name so the file appears whole.
std::string RecorderScript(const fs::path& out) {
    return "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > '" + out.string() + ".tmp'\nmv '" + out.string() + ".tmp' '" +
           out.string() + "'\n";
}

// Waits (a bounded time) for a file the started program writes.
bool WaitFor(const fs::path& path) {
    for (int i = 0; i < 1000; ++i) {
        if (fs::exists(path)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST(DriverStart, Texts) {
    EXPECT_EQ(DriverStartText(DriverStart::Started), nullptr);
    EXPECT_STREQ(DriverStartText(DriverStart::NotFound), "программа-драйвер не найдена");
    EXPECT_STREQ(DriverStartText(DriverStart::OutOfMemory), "недостаточно памяти");
    EXPECT_STREQ(DriverStartText(DriverStart::BadCall), "некорректный вызов программы-драйвера");
    EXPECT_STREQ(DriverFileName(), "lvtkdriver");
    EXPECT_EQ(DriverPath("/a b"), "/a b/lvtkdriver");
    EXPECT_EQ(DriverArguments(4294967296ull), (std::vector<std::string>{"4294967296", "1"}));
}

TEST(DriverStart, FailuresToStart) {
    TempDir work;
    const fs::path driver = work.path() / "lvtkdriver";
    const struct {
        const char* name;
        std::function<void()> prepare;
        DriverStart result;
    } cases[] = {
        {"no driver", [] {}, DriverStart::NotFound},
        {"a file without the execute bit", [&] { MakeExecutable(driver, RecorderScript(work.path() / "ran"), false); },
         DriverStart::BadCall},
        {"an executable file that is no program",
         [&] { MakeExecutable(driver, std::string("\x01\x02\x03 not a program\n", 19)); }, DriverStart::BadCall},
        {"a folder of that name", [&] { fs::create_directory(driver); }, DriverStart::BadCall},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(driver);
        c.prepare();
        EXPECT_EQ(StartDriver(work.path().string(), 12345), c.result);
    }
    EXPECT_FALSE(fs::exists(work.path() / "ran"));
}

// Blanks and a double quote in the working directory change nothing: the
// driver in that folder runs, with the handle and 1, and nothing else does
// (a program named after the part before the first blank stands ready).
TEST(DriverStart, RunsExactlyTheDriverInTheWorkingDirectory) {
    TempDir root;
    const fs::path work = root.path() / "my \"work\" dir";
    fs::create_directory(work);
    const fs::path ran = root.path() / "ran";
    const fs::path decoyRan = root.path() / "decoy-ran";
    MakeExecutable(work / "lvtkdriver", RecorderScript(ran));
    MakeExecutable(root.path() / "my", RecorderScript(decoyRan));
    MakeExecutable(root.path() / "my \"work\"", RecorderScript(decoyRan));

    EXPECT_EQ(StartDriver(work.string(), 987654321), DriverStart::Started);
    ASSERT_TRUE(WaitFor(ran));
    EXPECT_EQ(ReadText(ran), (work / "lvtkdriver").string() + "\n987654321\n1\n");
    EXPECT_FALSE(fs::exists(decoyRan));
}

// Each click starts a driver of its own; nothing waits for either.
TEST(DriverStart, EveryStartIsADriverOfItsOwn) {
    TempDir work;
    MakeExecutable(work.path() / "lvtkdriver", "#!/bin/sh\necho \"$1\" > \"$(dirname \"$0\")/ran-$$\"\n");
    EXPECT_EQ(StartDriver(work.path().string(), 1), DriverStart::Started);
    EXPECT_EQ(StartDriver(work.path().string(), 2), DriverStart::Started);
    int seen = 0;
    for (int i = 0; i < 1000 && seen < 2; ++i) {
        seen = 0;
        for (const auto& e : fs::directory_iterator(work.path()))
            if (e.path().filename().string().rfind("ran-", 0) == 0 && fs::file_size(e.path()) > 0) ++seen;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(seen, 2);
}

}  // namespace
}  // namespace orvik::lvtk

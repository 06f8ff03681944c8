// Names the operator gives are opened only as what they should be: a FIFO
// or a device never blocks the program.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "files/FileError.h"
#include "files/FilePath.h"
#include "files/RegularFile.h"
#include "support/Bytes.h"
#include "support/FileErrors.h"
#include "support/TempDir.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace orvik::files {
namespace {

using test::Failure;

TEST(RegularFile, ARegularFileOpensWhateverItsName) {
    test::TempDir dir;
    // The program's file names are UTF-8 text; the test's own helpers take
    // paths.
    const std::string path = Utf8Name(dir.path() / FsPath("Запись №1 от 5 мая.orv"));
    test::WriteText(FsPath(path), "abc");
    std::FILE* in = OpenRegularFile(path);
    char got[4] = {};
    EXPECT_EQ(std::fread(got, 1, 3, in), 3u);
    std::fclose(in);
    EXPECT_STREQ(got, "abc");

    const std::string report = Utf8Name(dir.path() / FsPath("Отчёт.txt"));
    std::FILE* out = CreateOutputFile(report);
    EXPECT_GE(std::fputs("x", out), 0);
    EXPECT_EQ(std::fclose(out), 0);
    EXPECT_EQ(test::ReadText(FsPath(report)), "x");

    const FileError missing = Failure([&] { OpenRegularFile(Utf8Name(dir.path() / FsPath("нет.orv"))); });
    EXPECT_EQ(missing.action(), FileAction::Open);
    EXPECT_EQ(missing.sysError(), ENOENT);
    const FileError folder = Failure([&] { OpenRegularFile(dir.path().string()); });
    EXPECT_EQ(folder.action(), FileAction::Open);
    // A folder is said to be one, not a channel or a device.
    EXPECT_EQ(folder.sysError(), EISDIR);
}

#ifndef _WIN32
// A FIFO with nobody at its other end would block an open for good, both
// for reading and for writing; it is refused at once instead. A device is
// no file to read, but it may still take output.
TEST(RegularFile, FifosAndDevicesAreRefusedWithoutBlocking) {
    test::TempDir dir;
    const std::string fifo = dir.File("канал.orv");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& name : {fifo, std::string("/dev/null")}) {
        SCOPED_TRACE(name);
        const FileError e = Failure([&] { OpenRegularFile(name); });
        EXPECT_EQ(e.action(), FileAction::Open);
        EXPECT_EQ(e.sysError(), kNotARegularFile);
        EXPECT_NE(std::string(e.what()).find(name + " (" + SystemErrorText(kNotARegularFile) + ")"), std::string::npos)
            << e.what();
    }
    const FileError out = Failure([&] { CreateOutputFile(fifo); });
    EXPECT_EQ(out.action(), FileAction::Create);
    EXPECT_EQ(out.sysError(), kNotARegularFile);

    std::FILE* null = CreateOutputFile("/dev/null");
    ASSERT_NE(null, nullptr);
    std::fclose(null);
}

// A working file is created only as a regular file of its own: what else
// stands at its name (a link, whole or broken, a FIFO with or without a
// reader, a folder) is refused without blocking, and neither it nor a file
// it points to is changed.
TEST(RegularFile, WorkingFilesAreNeverWrittenThroughLinksOrIntoFifos) {
    namespace fs = std::filesystem;
    test::TempDir dir;
    const std::string work = dir.File("bigtmp.dat");
    test::WriteText(dir.File("imp.txt"), "imported");
    const struct {
        const char* what;
        std::function<void()> prepare;
        int reason;
    } cases[] = {
        {"a link to a file", [&] { fs::create_symlink("imp.txt", work); }, kSymbolicLink},
        {"a broken link", [&] { fs::create_symlink("new.txt", work); }, kSymbolicLink},
        {"a link to a device", [&] { fs::create_symlink("/dev/null", work); }, kSymbolicLink},
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(work.c_str(), 0600), 0); }, kNotARegularFile},
        {"a folder", [&] { fs::create_directory(work); }, EISDIR},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.prepare();
        const fs::file_type before = fs::symlink_status(work).type();
        const FileError e = Failure([&] { CreateWorkingFile(work); });
        EXPECT_EQ(e.action(), FileAction::Create);
        EXPECT_EQ(e.sysError(), c.reason) << e.what();
        EXPECT_EQ(fs::symlink_status(work).type(), before);
        EXPECT_EQ(test::ReadText(dir.File("imp.txt")), "imported");
        EXPECT_FALSE(fs::exists(dir.File("new.txt")));
        fs::remove_all(work);
    }
    // A FIFO that somebody reads would take the bytes: refused all the same.
    ASSERT_EQ(::mkfifo(work.c_str(), 0600), 0);
    const int reader = ::open(work.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_EQ(Failure([&] { CreateWorkingFile(work); }).sysError(), kNotARegularFile);
    ::close(reader);
    fs::remove(work);

    // A regular file is emptied and written; so is a new one.
    test::WriteText(work, std::string(100, 'x'));
    for (int round = 0; round < 2; ++round) {
        std::FILE* f = CreateWorkingFile(work);
        EXPECT_GE(std::fputs("ab", f), 0);
        EXPECT_EQ(std::fclose(f), 0);
        EXPECT_EQ(test::ReadText(work), "ab");
        fs::remove(work);
    }
}
#endif

}  // namespace
}  // namespace orvik::files

// Names the operator gives are opened only as what they should be: a FIFO
// or a device never blocks the program.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "files/FileError.h"
#include "files/FilePath.h"
#include "files/RegularFile.h"
#include "support/Bytes.h"
#include "support/FileErrors.h"
#include "support/TempDir.h"

#ifndef _WIN32
#include <sys/stat.h>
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
    RequireRegularFile(path);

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
        EXPECT_NE(std::string(e.what()).find(name + " (" + SystemErrorText(kNotARegularFile) + ")"),
                  std::string::npos)
            << e.what();
    }
    const FileError out = Failure([&] { CreateOutputFile(fifo); });
    EXPECT_EQ(out.action(), FileAction::Create);
    EXPECT_EQ(out.sysError(), kNotARegularFile);

    std::FILE* null = CreateOutputFile("/dev/null");
    ASSERT_NE(null, nullptr);
    std::fclose(null);
}
#endif

}  // namespace
}  // namespace orvik::files

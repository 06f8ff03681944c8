/*
 * Checks the file operations that must not touch what already stands at a name: moving to a free
 * name, creating a new file, reading a regular file up to a limit, and syncing a folder. A taken
 * name is an ordinary answer, false from a move and a null pointer from a creation, so a caller
 * can try another name. Other failures, such as a missing source or parent folder, throw
 * FileError. Links get cases of their own, because following one would read or create a file
 * somewhere else.
 */
#include "files/ExclusiveFile.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "files/FileError.h"
#include "files/FilePath.h"
#include "support/Bytes.h"
#include "support/TempDir.h"

namespace orvik::files {
namespace {

namespace fs = std::filesystem;

class ExclusiveFileTest : public ::testing::Test {
protected:
    // Must stay declared ahead of folder_, whose initializer uses it: members are initialized in
    // order of declaration.
    test::TempDir dir_;
    // Blanks and Cyrillic letters on the way to every call.
    fs::path folder_ = dir_.path() / FsPath("общая папка");
    void SetUp() override { fs::create_directories(folder_); }
};

// Both ways of taking a name behave alike: a free name is taken, any name
// that exists (a file, a folder, a link that points nowhere) is refused
// and left as it was, and the moved file keeps its bytes.
TEST_F(ExclusiveFileTest, AMoveTakesOnlyAFreeName) {
    const std::pair<const char*, std::function<bool(const fs::path&, const fs::path&)>> ways[] = {
        {"no-replace", MoveNoReplace}, {"placeholder", MoveNoReplaceByPlaceholder}};
    for (const auto& [way, move] : ways) {
        SCOPED_TRACE(way);
        // Each way starts from an empty folder; names left by the first, such as the moved file,
        // would otherwise be taken for the second.
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        const fs::path from = folder_ / ".keep-1.tmp";
        test::WriteText(from, "новое");

        test::WriteText(folder_ / FsPath("занято.dat"), "old");
        EXPECT_FALSE(move(from, folder_ / FsPath("занято.dat")));
        EXPECT_EQ(test::ReadText(folder_ / FsPath("занято.dat")), "old");
        fs::create_directory(folder_ / "folder.dat");
        EXPECT_FALSE(move(from, folder_ / "folder.dat"));
#ifndef _WIN32
        fs::create_symlink(dir_.path() / "nowhere", folder_ / "link.dat");
        EXPECT_FALSE(move(from, folder_ / "link.dat"));
        // exists() follows links, so this looks at the link's target: the refused move must not
        // have created a file through it.
        EXPECT_FALSE(fs::exists(dir_.path() / "nowhere"));
#endif
        // The same source served all the refused moves, so one check here shows that none of them
        // consumed or altered it.
        EXPECT_EQ(test::ReadText(from), "новое");

        ASSERT_TRUE(move(from, folder_ / FsPath("свободно.dat")));
        EXPECT_FALSE(fs::exists(from));
        EXPECT_EQ(test::ReadText(folder_ / FsPath("свободно.dat")), "новое");
        // A missing source throws instead of returning false, which would read as a taken name.
        // The target must stay free as well, with no placeholder left on it.
        EXPECT_THROW(move(folder_ / "missing.tmp", folder_ / "free.dat"), FileError);
        EXPECT_FALSE(fs::exists(folder_ / "free.dat"));
    }
}

TEST_F(ExclusiveFileTest, ANewFileIsNeverOneThatExists) {
    std::FILE* f = CreateNewFile(folder_ / FsPath("новый файл"));
    ASSERT_NE(f, nullptr);
    std::fputs("x", f);
    std::fclose(f);
    EXPECT_EQ(CreateNewFile(folder_ / FsPath("новый файл")), nullptr);
    EXPECT_EQ(test::ReadText(folder_ / FsPath("новый файл")), "x");
#ifndef _WIN32
    // The link's target does not exist, so a creation that followed the link would succeed and
    // make it.
    fs::create_symlink(dir_.path() / "target", folder_ / "link");
    EXPECT_EQ(CreateNewFile(folder_ / "link"), nullptr);
    EXPECT_FALSE(fs::exists(dir_.path() / "target"));
#endif
    EXPECT_THROW(CreateNewFile(folder_ / "no folder" / "file"), FileError);
}

TEST_F(ExclusiveFileTest, ReadsARegularFileUpToItsLimit) {
    test::WriteText(folder_ / "a.info", "12345");
    // The limit is inclusive: five bytes pass with a limit of 5. With 4 the read fails with EFBIG
    // instead of returning a shortened text.
    const auto bytes = ReadRegularFileNoFollow(folder_ / "a.info", 5);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "12345");
    try {
        ReadRegularFileNoFollow(folder_ / "a.info", 4);
        ADD_FAILURE() << "read past the limit";
    } catch (const FileError& e) {
        EXPECT_EQ(e.sysError(), EFBIG);
    }
    try {
        ReadRegularFileNoFollow(folder_ / "missing", 4);
        ADD_FAILURE() << "read a missing file";
    } catch (const FileError& e) {
        EXPECT_EQ(e.sysError(), ENOENT);
    }
}

#ifndef _WIN32
// Even a link to a readable regular file is refused. The FIFO has no writer, so a plain blocking
// open for reading would hang the test, and /dev/zero never ends. A folder gets the same reason
// here as the others, not EISDIR.
TEST_F(ExclusiveFileTest, ReadsNoLinkFifoDeviceOrFolder) {
    test::WriteText(folder_ / "real", "x");
    fs::create_symlink(folder_ / "real", folder_ / "link");
    fs::create_symlink("/dev/zero", folder_ / "zero");
    ASSERT_EQ(::mkfifo((folder_ / "fifo").c_str(), 0600), 0);
    for (const fs::path& p : {folder_ / "link", folder_ / "zero", folder_ / "fifo", fs::path("/dev/zero"), folder_}) {
        SCOPED_TRACE(p.string());
        try {
            ReadRegularFileNoFollow(p, 1024);
            ADD_FAILURE() << "read it";
        } catch (const FileError& e) {
            EXPECT_EQ(e.sysError(), kNotARegularFile);
            EXPECT_EQ(e.action(), FileAction::Open);
        }
    }
}

TEST_F(ExclusiveFileTest, SyncsAFolderAndReportsOneThatIsNot) {
    EXPECT_NO_THROW(SyncFolder(folder_));
    EXPECT_THROW(SyncFolder(folder_ / "missing"), FileError);
}
#endif

}  // namespace
}  // namespace orvik::files

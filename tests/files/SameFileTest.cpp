/*
 * Checks that SameFile answers by the file a path leads to, not by the text of the path or the
 * bytes in the file. SetUp gives each test two files with equal contents and an empty folder, and
 * the tests then ask about respelled paths, absent or unusable paths, and hard and symbolic links.
 * A path that leads to no file is not the same as anything, itself included. The link test adapts
 * to which kinds of link the system lets it create.
 */
#include "files/SameFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>

#include "support/Bytes.h"
#include "support/TempDir.h"

namespace orvik::files {
namespace {

namespace fs = std::filesystem;

class SameFileTest : public testing::Test {
protected:
    test::TempDir dir;
    std::string file = dir.File("a.orv");
    std::string twin = dir.File("b.orv");  // other file, same bytes

    void SetUp() override {
        test::WriteText(file, "recording");
        test::WriteText(twin, "recording");
        // sub has to exist: on POSIX a path such as sub/../a.orv resolves only if sub is a real
        // folder.
        fs::create_directory(dir.path() / "sub");
    }
};

TEST_F(SameFileTest, EverySpellingOfOneFile) {
    const fs::path p(file);
    const std::string spellings[] = {
        file,
        (p.parent_path() / "." / "a.orv").string(),
        (p.parent_path() / "sub" / ".." / "a.orv").string(),
        (p.parent_path() / "sub" / ".." / "." / "a.orv").string(),
#ifdef _WIN32
        (p.parent_path() / "A.ORV").string(),  // names do not differ by case
#endif
    };
    for (const std::string& spelling : spellings) {
        SCOPED_TRACE(spelling);
        EXPECT_TRUE(SameFile(file, spelling));
        EXPECT_TRUE(SameFile(spelling, file));
    }
}

TEST_F(SameFileTest, OtherAndMissingFilesAreNotTheSame) {
    const std::string missing = dir.File("absent.orv");
    struct Case {
        const char* what;
        std::string a;
        std::string b;
    };
    // Each pair must give false and not an exception. The missing file paired with itself shows
    // that equal text is not enough, and a.orv/x asks for something below a regular file.
    const Case cases[] = {
        {"two files with the same bytes", file, twin},
        {"a file and a missing one", file, missing},
        {"a missing file and a file", missing, file},
        {"a missing file and itself", missing, missing},
        {"a file and its folder", file, dir.path().string()},
        {"a file and a path through it", file, file + "/x"},
        {"an empty path", file, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(SameFile(c.a, c.b));
    }
    // After a rename the old name no longer leads to the file.
    const std::string moved = dir.File("moved.orv");
    fs::rename(file, moved);
    EXPECT_FALSE(SameFile(file, moved));
    EXPECT_TRUE(SameFile(moved, dir.File("sub/../moved.orv")));
}

TEST_F(SameFileTest, LinksLeadToTheirFile) {
    const std::string hard = dir.File("hard.orv");
    const std::string soft = dir.File("soft.orv");
    const std::string chain = dir.File("chain.orv");
    const std::string dangling = dir.File("dangling.orv");
    std::error_code hardError, softError;
    fs::create_hard_link(file, hard, hardError);
    fs::create_symlink(file, soft, softError);
    // The target soft.orv is relative, so it is looked up in the folder that holds the link. Each
    // further link is tried only if the ones before it were made, so softError keeps the first
    // failure.
    if (!softError) fs::create_symlink("soft.orv", chain, softError);
    if (!softError) fs::create_symlink(dir.File("absent.orv"), dangling, softError);
    if (hardError && softError) GTEST_SKIP() << "no links on this system: " << hardError.message();

    if (!hardError) {
        EXPECT_TRUE(SameFile(file, hard));
        EXPECT_TRUE(SameFile(hard, file));
        EXPECT_FALSE(SameFile(twin, hard));
    } else {
        ADD_FAILURE() << "hard link not made (" << hardError.message() << "), its case is not checked";
    }
    if (!softError) {
        EXPECT_TRUE(SameFile(file, soft));
        EXPECT_TRUE(SameFile(soft, file));
        EXPECT_TRUE(SameFile(chain, file)) << "a link to a link";
        EXPECT_FALSE(SameFile(soft, twin));
        EXPECT_FALSE(SameFile(dangling, dangling)) << "a link to nothing is no file";
        if (!hardError) {
            EXPECT_TRUE(SameFile(soft, hard));
        }
    } else {
        std::cout << "[   NOTE   ] symbolic links not made here (" << softError.message() << "), not checked\n";
    }
}

}  // namespace
}  // namespace orvik::files

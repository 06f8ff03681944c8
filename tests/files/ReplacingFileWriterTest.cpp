#include "files/ReplacingFileWriter.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <string>
#include <system_error>

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "support/Bytes.h"
#include "support/TempDir.h"
#include "files/FileError.h"
#include "support/FileErrors.h"

namespace orvik::files {
namespace {

namespace fs = std::filesystem;

void Put(std::FILE* f, const std::string& bytes) {
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
}

using test::Failure;

#ifndef _WIN32
bool RunningAsRoot() { return ::geteuid() == 0; }
#endif

class ReplacingFileTest : public testing::Test {
protected:
    test::TempDir dir;
    std::string target = dir.File("export.txt");

    // The names in the folder: nothing may be left there but what the test
    // put there and the target.
    std::set<std::string> Names() const { return NamesIn(dir.path()); }
    static std::set<std::string> NamesIn(const fs::path& folder) {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
        return names;
    }
};

TEST_F(ReplacingFileTest, ACommittedFileTakesThePlaceOfTheOldOne) {
    const std::string old(100000, 'x');  // longer than the new contents
    struct Case {
        const char* what;
        bool existing;
    };
    for (const Case c : {Case{"no file before", false}, Case{"a longer file before", true}}) {
        SCOPED_TRACE(c.what);
        if (c.existing) {
            test::WriteText(target, old);
        } else {
            fs::remove(target);
        }
        {
            ReplacingFileWriter writer(target);
            Put(writer.file(), "new\r\n");
            // Until the commit the old file is all there is at the target.
            if (c.existing) {
                EXPECT_EQ(test::ReadText(target), old);
            } else {
                EXPECT_FALSE(fs::exists(target));
            }
            writer.Commit();
        }
        EXPECT_EQ(test::ReadText(target), "new\r\n");
        EXPECT_EQ(Names(), (std::set<std::string>{"export.txt"}));
    }
}

TEST_F(ReplacingFileTest, AFailureLeavesTheOldFileAndNoTemporaryFile) {
    struct Case {
        const char* what;
        bool existing;
    };
    for (const Case c : {Case{"an existing file", true}, Case{"no file before", false}}) {
        SCOPED_TRACE(c.what);
        if (c.existing) {
            test::WriteText(target, "old");
        } else {
            fs::remove(target);
        }
        // The producer of the contents fails half-way.
        EXPECT_THROW(WriteFileReplacing(target,
                                        [](std::FILE* f) {
                                            Put(f, std::string(200000, 'y'));
                                            throw std::runtime_error("the producer failed");
                                        }),
                     std::runtime_error);
        // A writer dropped without a commit.
        {
            ReplacingFileWriter writer(target);
            Put(writer.file(), "never committed");
        }
        if (c.existing) {
            EXPECT_EQ(test::ReadText(target), "old");
        } else {
            EXPECT_FALSE(fs::exists(target));
        }
        EXPECT_EQ(Names(), c.existing ? std::set<std::string>{"export.txt"} : std::set<std::string>{});
    }
}

TEST_F(ReplacingFileTest, AFolderThatIsNotThereIsACreateError) {
    const std::string nowhere = dir.File("missing/export.txt");
    const FileError e = Failure([&] { WriteFileReplacing(nowhere, [](std::FILE*) {}); });
    EXPECT_EQ(e.action(), FileAction::Create);
    EXPECT_EQ(e.path(), nowhere);
    EXPECT_EQ(e.sysError(), ENOENT);
    EXPECT_TRUE(Names().empty());
}

TEST_F(ReplacingFileTest, AFolderWithoutWritePermissionKeepsTheOldFile) {
#ifdef _WIN32
    GTEST_SKIP() << "POSIX folder permissions";
#else
    if (RunningAsRoot()) GTEST_SKIP() << "running as root, where permissions do not bite";
    // A folder that takes no new files: the temporary file cannot be made.
    const fs::path locked = dir.path() / "locked";
    fs::create_directory(locked);
    const std::string inLocked = (locked / "export.txt").string();
    test::WriteText(inLocked, "kept");
    ASSERT_EQ(::chmod(locked.c_str(), 0555), 0);
    const FileError e = Failure([&] { WriteFileReplacing(inLocked, [](std::FILE* f) { Put(f, "new"); }); });
    ::chmod(locked.c_str(), 0755);
    EXPECT_EQ(e.action(), FileAction::Create);
    EXPECT_EQ(e.path(), inLocked);
    EXPECT_EQ(e.sysError(), EACCES);
    EXPECT_EQ(test::ReadText(inLocked), "kept");
    EXPECT_EQ(NamesIn(locked), (std::set<std::string>{"export.txt"}));
#endif
}

TEST_F(ReplacingFileTest, AReadOnlyFileIsNotReplaced) {
#ifndef _WIN32
    if (RunningAsRoot()) GTEST_SKIP() << "running as root, where permissions do not bite";
#endif
    // Replacing it would get round its protection; it is refused as an
    // open for writing would be.
    test::WriteText(target, "read only");
    fs::permissions(target, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const FileError e = Failure([&] { WriteFileReplacing(target, [](std::FILE* f) { Put(f, "new"); }); });
    fs::permissions(target, fs::perms::owner_write, fs::perm_options::add);
    EXPECT_EQ(e.action(), FileAction::Create);
    EXPECT_EQ(e.path(), target);
    EXPECT_EQ(e.sysError(), EACCES);
    EXPECT_EQ(test::ReadText(target), "read only");
    EXPECT_EQ(Names(), (std::set<std::string>{"export.txt"}));
}

TEST_F(ReplacingFileTest, TheReplacementKeepsThePermissionsOfTheOldFile) {
#ifdef _WIN32
    GTEST_SKIP() << "POSIX permissions";
#else
    test::WriteText(target, "old");
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    WriteFileReplacing(target, [](std::FILE* f) { Put(f, "new"); });
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(test::ReadText(target), "new");
#endif
}

#ifndef _WIN32
// The replacement keeps the old file's mode but never its set-user-ID or
// set-group-ID bit; made by root, it keeps the old file's owner and group
// as well (a file of nobody's stays nobody's, readable to them).
TEST_F(ReplacingFileTest, TheReplacementKeepsTheOwnerAndDropsSetIdBits) {
    constexpr uid_t kNobody = 65534;
    struct Case {
        mode_t before;
        mode_t after;
        bool nobodys;  // owned by nobody (root only)
    };
    const Case cases[] = {
        {04755, 0755, false}, {02750, 0750, false}, {06711, 0711, false},
        {04755, 0755, true},  {0600, 0600, true},   {02644, 0644, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::oct << c.before << (c.nobodys ? " of nobody" : ""));
        if (c.nobodys && !RunningAsRoot()) continue;
        test::WriteText(target, "old");
        if (c.nobodys) {
            ASSERT_EQ(::chown(target.c_str(), kNobody, kNobody), 0);
        }
        ASSERT_EQ(::chmod(target.c_str(), c.before), 0);
        struct stat old {};
        ASSERT_EQ(::stat(target.c_str(), &old), 0);
        WriteFileReplacing(target, [](std::FILE* f) { Put(f, "new"); });
        struct stat st {};
        ASSERT_EQ(::stat(target.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.after);
        EXPECT_EQ(st.st_uid, old.st_uid);
        EXPECT_EQ(st.st_gid, old.st_gid);
        EXPECT_EQ(test::ReadText(target), "new");
        fs::remove(target);
    }
}

// A chain of links that never ends names no file: an error with the
// system's reason, and the links stay as they were.
TEST_F(ReplacingFileTest, ALinkLoopIsAnError) {
    const std::string loop1 = dir.File("loop1");
    fs::create_symlink("loop2", loop1);
    fs::create_symlink("loop1", dir.File("loop2"));
    const FileError e = Failure([&] { WriteFileReplacing(loop1, [](std::FILE* f) { Put(f, "new"); }); });
    EXPECT_EQ(e.action(), FileAction::Create);
    EXPECT_EQ(e.sysError(), ELOOP);
    EXPECT_NE(std::string(e.what()).find("слишком много символических ссылок"), std::string::npos) << e.what();
    EXPECT_TRUE(fs::is_symlink(loop1));
    EXPECT_EQ(fs::read_symlink(loop1), "loop2");
    EXPECT_EQ(Names(), (std::set<std::string>{"loop1", "loop2"}));
}

// A writable file in a folder that takes no new files: the folder is the
// reason, and the message names it. As root the check runs as nobody.
TEST_F(ReplacingFileTest, AReadOnlyFolderIsNamedAsTheReason) {
    const fs::path locked = dir.path() / "locked";
    fs::create_directory(locked);
    const std::string inLocked = (locked / "export.txt").string();
    test::WriteText(inLocked, "kept");
    ASSERT_EQ(::chmod(inLocked.c_str(), 0666), 0);
    ASSERT_EQ(::chmod(locked.c_str(), 0555), 0);
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    const auto check = [&]() -> std::string {
        try {
            WriteFileReplacing(inLocked, [](std::FILE* f) { Put(f, "new"); });
            return "no error";
        } catch (const FileError& e) {
            const std::string expected = "нет права записи в папку " + locked.string() + "/";
            if (e.sysError() != EACCES) return std::string("reason ") + std::to_string(e.sysError());
            if (std::string(e.what()).find(expected) == std::string::npos) return e.what();
            return "";
        }
    };
    std::string outcome;
    if (RunningAsRoot()) {
        int pipe[2];
        ASSERT_EQ(::pipe(pipe), 0);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(pipe[0]);
            std::string result = ::setgid(65534) == 0 && ::setuid(65534) == 0 ? check() : "cannot become nobody";
            (void)!::write(pipe[1], result.data(), result.size());
            ::_exit(0);
        }
        ::close(pipe[1]);
        char buffer[512];
        ssize_t n;
        while ((n = ::read(pipe[0], buffer, sizeof buffer)) > 0) outcome.append(buffer, static_cast<std::size_t>(n));
        ::close(pipe[0]);
        ::waitpid(pid, nullptr, 0);
    } else {
        outcome = check();
    }
    ::chmod(locked.c_str(), 0755);
    EXPECT_EQ(outcome, "");
    EXPECT_EQ(test::ReadText(inLocked), "kept");
    EXPECT_EQ(NamesIn(locked), (std::set<std::string>{"export.txt"}));
}
#endif

TEST_F(ReplacingFileTest, ALinkedTargetIsReplacedWhereItPoints) {
    const fs::path elsewhere = dir.path() / "elsewhere";
    fs::create_directory(elsewhere);
    const std::string real = (elsewhere / "real.txt").string();
    test::WriteText(real, "old");
    std::error_code ec;
    fs::create_symlink(fs::path("elsewhere") / "real.txt", target, ec);
    if (ec) GTEST_SKIP() << "no symbolic links here: " << ec.message();
    WriteFileReplacing(target, [](std::FILE* f) { Put(f, "new"); });
    EXPECT_TRUE(fs::is_symlink(target)) << "the link stays a link";
    EXPECT_EQ(test::ReadText(real), "new");
    EXPECT_EQ(NamesIn(elsewhere), (std::set<std::string>{"real.txt"}));
    EXPECT_EQ(Names(), (std::set<std::string>{"elsewhere", "export.txt"}));

    // A link to a file not there yet creates that file.
    const std::string dangling = dir.File("dangling.txt");
    fs::create_symlink(fs::path("elsewhere") / "later.txt", dangling);
    WriteFileReplacing(dangling, [](std::FILE* f) { Put(f, "later"); });
    EXPECT_TRUE(fs::is_symlink(dangling));
    EXPECT_EQ(test::ReadText((elsewhere / "later.txt").string()), "later");
}

TEST_F(ReplacingFileTest, ADeviceIsWrittenDirectly) {
#ifdef _WIN32
    // On Windows a device name answers in every folder (NUL, COM1, CON):
    // as an output it would send a report down a serial line or nowhere
    // and report success. It is refused as no regular file.
    const FileError e = Failure([] { WriteFileReplacing("NUL", [](std::FILE* f) { Put(f, "discarded"); }); });
    EXPECT_EQ(e.action(), FileAction::Create);
    EXPECT_EQ(e.sysError(), kNotARegularFile);
    EXPECT_TRUE(Names().empty());
#else
    WriteFileReplacing("/dev/null", [](std::FILE* f) { Put(f, "discarded"); });
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
    // The device stays what it is, and a full disk reports its reason.
    const FileError e = Failure([] {
        WriteFileReplacing("/dev/full", [](std::FILE* f) {
            const std::string block(100000, 'z');
            if (std::fwrite(block.data(), 1, block.size(), f) != block.size())
                throw FileError(FileAction::Write, "/dev/full", errno);
        });
    });
    EXPECT_EQ(e.action(), FileAction::Write);
    EXPECT_EQ(e.sysError(), ENOSPC);
    EXPECT_TRUE(fs::is_character_file("/dev/full"));
    // The same when the failure only shows at the flush.
    const FileError late = Failure([] { WriteFileReplacing("/dev/full", [](std::FILE* f) { std::fputc('z', f); }); });
    EXPECT_EQ(late.action(), FileAction::Write);
    EXPECT_EQ(late.path(), "/dev/full");
    EXPECT_EQ(late.sysError(), ENOSPC);
#endif
}

TEST_F(ReplacingFileTest, CopyFileReplacing) {
    const std::string source = dir.File("smalltmp.dat");
    test::Bytes bytes(200000);  // more than one buffer
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    test::WriteBytes(source, bytes);
    test::WriteText(target, std::string(300000, 'x'));
    CopyFileReplacing(source, target);
    EXPECT_EQ(test::ReadBytes(target), bytes);
    test::WriteBytes(source, {});
    CopyFileReplacing(source, target);
    EXPECT_TRUE(test::ReadBytes(target).empty()) << "an empty file copies as one";
    EXPECT_EQ(Names(), (std::set<std::string>{"export.txt", "smalltmp.dat"}));

    // Onto itself: it refuses nothing, and the file stays as it was.
    test::WriteBytes(source, bytes);
    CopyFileReplacing(source, source);
    EXPECT_EQ(test::ReadBytes(source), bytes);

    // A missing source: an open error naming it, the target untouched.
    test::WriteText(target, "old");
    const std::string absent = dir.File("absent.orv");
    FileError e = Failure([&] { CopyFileReplacing(absent, target); });
    EXPECT_EQ(e.action(), FileAction::Open);
    EXPECT_EQ(e.path(), absent);
    EXPECT_EQ(e.sysError(), ENOENT);
    EXPECT_EQ(test::ReadText(target), "old");
    // A target that cannot be made: an error naming the target.
    const std::string nowhere = dir.File("missing/copy.orv");
    e = Failure([&] { CopyFileReplacing(source, nowhere); });
    EXPECT_EQ(e.action(), FileAction::Create);
    EXPECT_EQ(e.path(), nowhere);
    EXPECT_EQ(Names(), (std::set<std::string>{"export.txt", "smalltmp.dat"}));
}

TEST_F(ReplacingFileTest, ASourceThatCannotBeReadLeavesTheTarget) {
    // A folder is no file to copy: it is refused before anything is made,
    // and the message says it is a folder.
    test::WriteText(target, "old");
    const FileError e = Failure([&] { CopyFileReplacing(dir.path().string(), target); });
    EXPECT_EQ(e.action(), FileAction::Open);
    EXPECT_EQ(e.sysError(), EISDIR);
    EXPECT_NE(std::string(e.what()).find(SystemErrorText(EISDIR)), std::string::npos) << e.what();
    EXPECT_EQ(test::ReadText(target), "old");
    EXPECT_EQ(Names(), (std::set<std::string>{"export.txt"}));
}

}  // namespace
}  // namespace orvik::files

// Keeping into a folder that other workstations write at the same moment,
// on a share that does not honour exclusive creates: a stand-in for the
// folder's steps lets a rival keeper come between at the worst moment, as
// it did on Samba through a FUSE client. And the one-copy rule: the same
// bytes kept at once by several keepers stay once, under the earliest name.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "files/FileError.h"
#include "files/FilePath.h"
#include "history/FolderFiles.h"
#include "history/History.h"
#include "history/InfoFile.h"
#include "support/Bytes.h"
#include "support/SampleRecordings.h"
#include "support/TempDir.h"

namespace orvik::history {
namespace {

namespace fs = std::filesystem;
using test::Bytes;

Bytes Archive(int well) { return test::SampleMeterArchive({well}); }

Origin At(int second) {
    Origin o;
    o.port = 2;
    o.speedIndex = 2;
    o.time = Moment{2027, 1, 1, 0, 0, second};
    return o;
}

// The steps of a share whose exclusive create and rename that never
// replaces are a check, then a create or rename: each refuses a name it
// sees taken, but a rival that passed the same check at the same moment
// gets through. `rival` runs after every move onto a name, as such a rival
// would right then.
class CheckThenActShare final : public FolderFiles {
public:
    std::function<void(const fs::path& to)> rival;
    std::function<void(const fs::path& from, const fs::path& to)> failing;
    int moves = 0;

    std::FILE* CreateNew(const fs::path& path) override {
        std::error_code ec;
        if (fs::exists(fs::symlink_status(path, ec))) return nullptr;
        std::FILE* f = files::OpenStdioFile(files::Utf8Name(path), "wb");  // creates or truncates
        if (f == nullptr) throw files::FileError(files::FileAction::Create, files::Utf8Name(path), errno);
        return f;
    }
    bool MoveNoReplace(const fs::path& from, const fs::path& to) override {
        ++moves;
        if (failing) failing(from, to);
        std::error_code ec;
        if (fs::exists(fs::symlink_status(to, ec))) return false;
        fs::rename(from, to);  // replaces whatever came meanwhile
        if (rival) rival(to);
        return true;
    }
    // A share whose new folders are decided by no one (the claims of the
    // keepers do not keep each other out): the rival comes between all the same.
    bool MakeFolder(const fs::path& path) override {
        fs::create_directory(path);
        return true;
    }
};

class SharedFolderTest : public ::testing::Test {
protected:
    test::TempDir dir_;
#ifdef _WIN32
    fs::path folder_ = dir_.path() / "shared history";
#else
    fs::path folder_ = dir_.path() / "общая папка" / "журнал";
#endif
    CheckThenActShare share_;

    void SetUp() override {
        fs::create_directories(folder_);
        testing::SetFolderFiles(&share_);
    }
    void TearDown() override { testing::SetFolderFiles(nullptr); }

    fs::path Source(const std::string& name, const Bytes& bytes) {
        const fs::path p = dir_.path() / name;
        test::WriteBytes(p, bytes);
        return p;
    }
    KeepResult Keep(const Bytes& bytes, int second = 0) {
        return KeepMeterArchive(folder_, Source("bigtmp.dat", bytes), At(second));
    }
    // A rival keeper's file, written whole and renamed over `to`.
    void RivalWrites(const fs::path& to, const Bytes& bytes) {
        const fs::path rivalTemporary = dir_.path() / "rival.tmp";
        test::WriteBytes(rivalTemporary, bytes);
        fs::rename(rivalTemporary, to);
    }
    // The .info a keeper writes for `bytes` kept as `name`.
    std::string InfoOf(const std::string& name, const Bytes& bytes, int second = 0) {
        Entry e;
        e.name = name;
        e.origin = At(second);
        e.files = {folder_ / (name + ".dat")};
        e.sizes = {bytes.size()};
        e.hash = Fnv1a(bytes.data(), bytes.size());
        e.layout = 2;
        e.recordings = 1;
        return InfoText(e);
    }
    std::map<std::string, Bytes> Whole() {
        std::map<std::string, Bytes> whole;
        for (const Entry& e : ListEntries(folder_))
            if (e.Whole()) whole[e.name] = ReadEntry(e)[0];
        return whole;
    }
    std::vector<std::string> Temporaries() {
        std::vector<std::string> found;
        for (const auto& f : fs::directory_iterator(folder_)) {
            const std::string name = files::Utf8Name(f.path().filename());
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".tmp") == 0) found.push_back(name);
        }
        return found;
    }
};

// Two keepers "win" NAME.dat at once and the second's rename replaces the
// first's file: the first must not say "kept" with a .info that names the
// other's bytes. It reads back, finds the file is not its own, withdraws
// its .info, leaves the other's file alone and keeps under the next name.
TEST_F(SharedFolderTest, KeptOnlyWhenTheFilesReadBackAsOurOwn) {
    const Bytes mine = Archive(1), theirs = Archive(2);
    share_.rival = [&](const fs::path& to) {
        if (to.filename() == "2027-01-01_00-00-00.dat") RivalWrites(to, theirs);
    };
    const KeepResult kept = Keep(mine);
    EXPECT_TRUE(kept.added);
    EXPECT_EQ(kept.name, "2027-01-01_00-00-00-2");
    EXPECT_EQ(Whole(), (std::map<std::string, Bytes>{{"2027-01-01_00-00-00-2", mine}}));
    EXPECT_FALSE(fs::exists(folder_ / "2027-01-01_00-00-00.info"));
    EXPECT_EQ(test::ReadBytes(folder_ / "2027-01-01_00-00-00.dat"), theirs) << "the rival's file stays its own";
    EXPECT_TRUE(Temporaries().empty());
}

// A keeper that finds its .info's name taken gives its data files back only
// after reading that they are its own: the rival that took the name (and
// replaced the data file meanwhile) keeps its entry whole.
TEST_F(SharedFolderTest, AGiveBackReadsThatTheFileIsOurOwnFirst) {
    const Bytes mine = Archive(1), theirs = Archive(2);
    share_.rival = [&](const fs::path& to) {
        if (to.filename() != "2027-01-01_00-00-00.dat") return;
        RivalWrites(to, theirs);
        test::WriteText(folder_ / "2027-01-01_00-00-00.info", InfoOf("2027-01-01_00-00-00", theirs));
    };
    const KeepResult kept = Keep(mine);
    EXPECT_EQ(kept.name, "2027-01-01_00-00-00-2");
    EXPECT_EQ(Whole(),
              (std::map<std::string, Bytes>{{"2027-01-01_00-00-00", theirs}, {"2027-01-01_00-00-00-2", mine}}));
    EXPECT_TRUE(Temporaries().empty());
}

// A share on which every name a keeper takes turns out to be another's is
// reported, not looped on; nothing of the keep stays.
TEST_F(SharedFolderTest, AShareThatNeverLetsANameBeTakenIsReported) {
    share_.rival = [&](const fs::path& to) {
        if (files::Utf8Name(to.extension()) == ".dat") RivalWrites(to, Archive(99));
    };
    try {
        Keep(Archive(1));
        ADD_FAILURE() << "kept on a share that never keeps a name";
    } catch (const KeepRefused& e) {
        EXPECT_NE(std::string(e.what()).find("папка журнала не даёт исключительного создания файлов: "),
                  std::string::npos)
            << e.what();
    }
    EXPECT_TRUE(Whole().empty());
    for (const auto& f : fs::directory_iterator(folder_))
        EXPECT_NE(files::Utf8Name(f.path().extension()), ".info") << f.path();
    EXPECT_TRUE(Temporaries().empty());
}

// A step that fails for any reason but a taken name ends the keep at once
// with its own error, and leaves nothing behind.
TEST_F(SharedFolderTest, AFailedStepEndsTheKeepAtOnce) {
    share_.failing = [](const fs::path&, const fs::path& to) {
        throw files::FileError(files::FileAction::Replace, files::Utf8Name(to), EIO);
    };
    try {
        Keep(Archive(1));
        ADD_FAILURE() << "kept through a failing share";
    } catch (const files::FileError& e) {
        EXPECT_EQ(e.sysError(), EIO);
    }
    EXPECT_EQ(share_.moves, 1);
    EXPECT_TRUE(fs::is_empty(folder_));
}

// The one-copy rule: of two whole entries holding the same bytes, the one
// with the later name goes, whichever keeper finds them; the earliest stays.
TEST_F(SharedFolderTest, TheSameBytesKeptAtOnceStayOnceUnderTheEarliestName) {
    const Bytes same = Archive(5);
    {
        SCOPED_TRACE("another keeper finishes an earlier copy meanwhile");
        // Its data file is there already, its .info comes while this keep is
        // under way.
        test::WriteBytes(folder_ / "2027-01-01_00-00-00.dat", same);
        share_.rival = [&](const fs::path& to) {
            if (to.filename() == "2027-01-01_00-00-00-2.info")
                test::WriteText(folder_ / "2027-01-01_00-00-00.info", InfoOf("2027-01-01_00-00-00", same));
        };
        const KeepResult kept = Keep(same);
        EXPECT_FALSE(kept.added);
        EXPECT_EQ(kept.name, "2027-01-01_00-00-00");
        EXPECT_EQ(Whole(), (std::map<std::string, Bytes>{{"2027-01-01_00-00-00", same}}));
    }
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    {
        SCOPED_TRACE("another keeper keeps a later copy meanwhile");
        share_.rival = [&](const fs::path& to) {
            if (to.filename() != "2027-01-01_00-00-00.info") return;
            test::WriteBytes(folder_ / "2027-01-01_00-00-00-2.dat", same);
            test::WriteText(folder_ / "2027-01-01_00-00-00-2.info", InfoOf("2027-01-01_00-00-00-2", same));
        };
        const KeepResult kept = Keep(same);
        EXPECT_TRUE(kept.added);
        EXPECT_EQ(kept.name, "2027-01-01_00-00-00");
        EXPECT_EQ(Whole(), (std::map<std::string, Bytes>{{"2027-01-01_00-00-00", same}}));
    }
    // Names of one second go by their number, not as text: "-10" is later than "-9".
    EXPECT_TRUE(LaterName("2027-01-01_00-00-00-10", "2027-01-01_00-00-00-9"));
    EXPECT_TRUE(LaterName("2027-01-01_00-00-00-2", "2027-01-01_00-00-00"));
    EXPECT_TRUE(LaterName("2027-01-01_00-00-01", "2027-01-01_00-00-00-9"));
    EXPECT_FALSE(LaterName("2027-01-01_00-00-00", "2027-01-01_00-00-00"));
}

#ifndef _WIN32
// A name that cannot be asked about is an error of its own, not a taken
// name: here the longest of an entry's names is too long for the system,
// and the keep used to run through 100,000 names and then say "файл уже
// существует".
TEST_F(SharedFolderTest, ANameThatCannotBeAskedAboutIsAnError) {
    testing::SetFolderFiles(nullptr);
    // A folder path whose own files fit the system's limit, but not the
    // entry's longest name (NAME.os.lvtk).
    fs::path deep = folder_;
    const std::size_t target = 4070;
    while (files::Utf8Name(deep).size() + 201 < target) deep /= std::string(200, 'd');
    deep /= std::string(target - files::Utf8Name(deep).size() - 1, 'e');
    ASSERT_EQ(files::Utf8Name(deep).size(), target);
    fs::create_directories(deep);
    try {
        KeepMeterArchive(deep, Source("bigtmp.dat", Archive(1)), At(0));
        ADD_FAILURE() << "kept where its names cannot be";
    } catch (const files::FileError& e) {
        EXPECT_EQ(e.sysError(), ENAMETOOLONG) << e.what();
    }
}

// Eight keepers of the same archive in one second, beside keepers of other
// archives, each a process of its own on the real file system: every
// archive is in exactly one whole entry, and nothing else is left.
TEST(SharedFolderKeepers, EightKeepersOfTheSameArchiveKeepOneEntry) {
    test::TempDir dir;
    const fs::path folder = dir.path() / "журнал";
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        fs::remove_all(folder);
        fs::create_directories(folder);
        const fs::path go = dir.path() / "go";
        fs::remove(go);
        std::vector<Bytes> archives;
        std::vector<pid_t> children;
        for (int k = 0; k < 12; ++k) {
            // Eight of the same bytes, four of their own.
            const Bytes archive = Archive(k < 8 ? 1000 + round : 2000 + 10 * round + k);
            archives.push_back(archive);
            const fs::path source = dir.path() / ("bigtmp" + std::to_string(k) + ".dat");
            test::WriteBytes(source, archive);
            const pid_t pid = ::fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                while (!fs::exists(go)) ::usleep(100);
                int status = 0;
                try {
                    KeepMeterArchive(folder, source, At(0));
                } catch (...) {
                    status = 1;
                }
                ::_exit(status);
            }
            children.push_back(pid);
        }
        test::WriteText(go, "");
        for (const pid_t pid : children) {
            int status = 0;
            ASSERT_EQ(::waitpid(pid, &status, 0), pid);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
        std::vector<Bytes> kept;
        for (const Entry& e : ListEntries(folder)) {
            EXPECT_EQ(e.problem, "") << e.name;
            if (e.Whole()) kept.push_back(ReadEntry(e)[0]);
        }
        std::sort(archives.begin(), archives.end());
        archives.erase(std::unique(archives.begin(), archives.end()), archives.end());
        std::sort(kept.begin(), kept.end());
        EXPECT_EQ(kept, archives);
        std::size_t files = 0;
        for (const auto& f : fs::directory_iterator(folder)) files += f.is_directory() ? 0 : 1;  // claims apart
        EXPECT_EQ(files, 2 * archives.size());
    }
}
#endif

}  // namespace
}  // namespace orvik::history

#include "history/History.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "archive/Formats.h"
#include "files/FileError.h"
#include "history/History.h"
#include "sim/ArchiveGenerator.h"
#include "support/Bytes.h"
#include "support/SampleRecordings.h"
#include "support/TempDir.h"

namespace orvik::history {
namespace {

namespace fs = std::filesystem;
using test::Bytes;

Bytes MeterArchive(std::initializer_list<int> wells) { return test::SampleMeterArchive(wells); }

// Only the second varies between calls: 15 leads to the entry name 2026-12-14_13-44-15, and tests
// pass other seconds to set the order of their entries. Speed index 2 and wide = false match the
// directory that MeterArchive builds.
Origin MeterOrigin(int second = 15) {
    Origin o;
    o.instrument = Instrument::Meter;
    o.port = 3;
    o.speedIndex = 2;
    o.wide = false;
    o.time = Moment{2026, 12, 14, 13, 44, second};
    return o;
}

class HistoryTest : public ::testing::Test {
protected:
    test::TempDir dir_;
    // A folder that does not exist yet, with blanks, and Cyrillic letters
    // where the file calls take UTF-8 (the Windows build reads narrow names
    // in the ANSI code page).
#ifdef _WIN32
    fs::path folder_ = dir_.path() / "download history" / "kept";
    fs::path work_ = dir_.path() / "work folder";
#else
    fs::path folder_ = dir_.path() / "журнал считываний" / "история";
    fs::path work_ = dir_.path() / "рабочая папка";
#endif

    void SetUp() override { fs::create_directories(work_); }

    fs::path Source(const char* name, const Bytes& bytes) {
        const fs::path p = work_ / name;
        test::WriteBytes(p, bytes);
        return p;
    }
    KeepResult KeepMeter(const Bytes& bytes, const Origin& origin = MeterOrigin()) {
        return KeepMeterArchive(folder_, Source("bigtmp.dat", bytes), origin);
    }
    // The files in the history folder; the claims of the names kept (folders) apart.
    std::size_t FileCount() const {
        std::size_t n = 0;
        for (const auto& e : fs::directory_iterator(folder_)) n += e.is_directory() ? 0 : 1;
        return n;
    }
};

TEST_F(HistoryTest, KeepsAMeterArchiveWithWhatReadsItAgain) {
    const Bytes archive = MeterArchive({12345, 7, 12345});
    const KeepResult kept = KeepMeter(archive);
    EXPECT_TRUE(kept.added);
    EXPECT_EQ(kept.name, "2026-12-14_13-44-15");
    EXPECT_EQ(test::ReadBytes(folder_ / "2026-12-14_13-44-15.dat"), archive);
    EXPECT_EQ(FileCount(), 2u);  // the archive and its .info, no temporary file
    // The name's claim, an empty folder, stays a day.
    EXPECT_TRUE(fs::is_directory(folder_ / ".keep-2026-12-14_13-44-15"));
    EXPECT_TRUE(fs::is_empty(folder_ / ".keep-2026-12-14_13-44-15"));

    const std::vector<Entry> entries = ListEntries(folder_);
    ASSERT_EQ(entries.size(), 1u);
    const Entry& e = entries[0];
    EXPECT_EQ(e.problem, "");
    EXPECT_EQ(e.name, kept.name);
    EXPECT_EQ(e.origin.instrument, Instrument::Meter);
    EXPECT_EQ(e.origin.port, 3);
    EXPECT_EQ(e.origin.speedIndex, 2);
    EXPECT_FALSE(e.origin.wide);
    EXPECT_EQ(MomentText(e.origin.time), "2026-12-14 13:44:15");
    EXPECT_EQ(e.TotalSize(), archive.size());
    EXPECT_EQ(e.layout, 2);
    EXPECT_EQ(e.recordings, 3);
    EXPECT_EQ(e.objects, (std::vector<std::string>{"12345", "7"}));
    const auto data = ReadEntry(e);
    ASSERT_EQ(data.size(), 1u);
    EXPECT_EQ(data[0], archive);
}

TEST_F(HistoryTest, WideAndSpeedIndexAreKept) {
    Origin o = MeterOrigin();
    // These values differ from those MeterOrigin sets (index 2, narrow, port 3), so a listing that
    // fell back on fixed values would fail here.
    o.speedIndex = 3;
    o.wide = true;
    o.port = 16;
    KeepMeter(Bytes(150, 0xFF), o);  // an archive without recordings is kept too
    const auto entries = ListEntries(folder_);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].origin.speedIndex, 3);
    EXPECT_TRUE(entries[0].origin.wide);
    EXPECT_EQ(entries[0].origin.port, 16);
    EXPECT_EQ(entries[0].recordings, 0);
    EXPECT_TRUE(entries[0].objects.empty());
}

TEST_F(HistoryTest, TheSameBytesAreKeptOnce) {
    const Bytes archive = MeterArchive({1, 2});
    ASSERT_TRUE(KeepMeter(archive, MeterOrigin(15)).added);
    const KeepResult again = KeepMeter(archive, MeterOrigin(40));
    EXPECT_FALSE(again.added);
    EXPECT_EQ(again.name, "2026-12-14_13-44-15");
    EXPECT_EQ(ListEntries(folder_).size(), 1u);

    // Same size, other bytes: a new entry.
    Bytes other = archive;
    other.back() ^= 0x01;
    EXPECT_TRUE(KeepMeter(other, MeterOrigin(41)).added);
    // The same bytes from the LVTK unit are another instrument's.
    const Bytes half1(archive.begin(), archive.begin() + 10), half2(archive.begin() + 10, archive.end());
    Origin lvtk = MeterOrigin(42);
    EXPECT_TRUE(KeepLvtkBlocks(folder_, Source("os_tmp.lvtk", half1), Source("s_tmp.lvtk", half2), lvtk).added);
    // The same two blocks split elsewhere are other blocks.
    const Bytes cut1(archive.begin(), archive.begin() + 11), cut2(archive.begin() + 11, archive.end());
    EXPECT_TRUE(
        KeepLvtkBlocks(folder_, Source("os_tmp.lvtk", cut1), Source("s_tmp.lvtk", cut2), MeterOrigin(43)).added);
    EXPECT_FALSE(
        KeepLvtkBlocks(folder_, Source("os_tmp.lvtk", cut1), Source("s_tmp.lvtk", cut2), MeterOrigin(44)).added);
    EXPECT_EQ(ListEntries(folder_).size(), 4u);
}

// A kept copy that was damaged since does not count as kept: the new one is.
TEST_F(HistoryTest, ADamagedCopyDoesNotStopANewOne) {
    const Bytes archive = MeterArchive({5});
    KeepMeter(archive, MeterOrigin(15));
    Bytes damaged = archive;
    // Byte 120 lies past the 100 directory bytes, in the recording. The size stays right, so the
    // duplicate check has to look at the bytes on disk and cannot rely on what the .info file says
    // of them.
    damaged[120] ^= 0xFF;
    test::WriteBytes(folder_ / "2026-12-14_13-44-15.dat", damaged);
    EXPECT_TRUE(KeepMeter(archive, MeterOrigin(16)).added);
}

TEST_F(HistoryTest, DownloadsOfOneSecondGetNumberedNamesNewestFirst) {
    KeepMeter(MeterArchive({1}));
    KeepMeter(MeterArchive({2}));
    KeepMeter(MeterArchive({3}));
    KeepMeter(MeterArchive({4}), MeterOrigin(10));  // earlier
    const auto entries = ListEntries(folder_);
    ASSERT_EQ(entries.size(), 4u);
    // Time decides first, then the number within one second: -3, -2, the plain name. The entry of
    // second 10 comes last although it was kept after the others.
    EXPECT_EQ(entries[0].name, "2026-12-14_13-44-15-3");
    EXPECT_EQ(entries[1].name, "2026-12-14_13-44-15-2");
    EXPECT_EQ(entries[2].name, "2026-12-14_13-44-15");
    EXPECT_EQ(entries[3].name, "2026-12-14_13-44-10");
    EXPECT_EQ(entries[0].objects, std::vector<std::string>{"3"});
}

TEST_F(HistoryTest, KeepsTheLvtkBlocks) {
    const Bytes first;  // an empty first block is a block
    const Bytes second = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    Origin o = MeterOrigin();
    o.speedIndex = 3;
    const KeepResult kept = KeepLvtkBlocks(folder_, Source("os_tmp.lvtk", first), Source("s_tmp.lvtk", second), o);
    ASSERT_TRUE(kept.added);
    EXPECT_EQ(test::ReadBytes(folder_ / (kept.name + ".os.lvtk")), first);
    EXPECT_EQ(test::ReadBytes(folder_ / (kept.name + ".s.lvtk")), second);
    const auto entries = ListEntries(folder_);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].origin.instrument, Instrument::Lvtk);
    // Sizes stand in block order, the .os.lvtk file first. The empty block keeps its place as 0,
    // so the position still tells which block is which.
    EXPECT_EQ(entries[0].sizes, (std::vector<std::uint64_t>{0, 10}));
    EXPECT_EQ(entries[0].problem, "");
    EXPECT_EQ(ReadEntry(entries[0]), (std::vector<Bytes>{first, second}));
    EXPECT_EQ(InstrumentText(entries[0].origin.instrument), "ЛВТК");
}

// Every kind of damage is told for its entry alone; the others read as before.
TEST_F(HistoryTest, DamagedEntriesAreToldAndTheOthersStayReadable) {
    struct Case {
        const char* what;
        std::function<void(const fs::path& folder, const std::string& name)> damage;
        bool seenInListing;  // or only when the bytes are read
        const char* text;
    };
    const Case cases[] = {
        {"truncated", [](const fs::path& f, const std::string& n) { fs::resize_file(f / (n + ".dat"), 150); }, true,
         ".dat: 150 байт вместо"},
        {"missing", [](const fs::path& f, const std::string& n) { fs::remove(f / (n + ".dat")); }, true, "нет файла"},
        {"byte changed",
         [](const fs::path& f, const std::string& n) {
             Bytes b = test::ReadBytes(f / (n + ".dat"));
             b[130] ^= 0x40;
             test::WriteBytes(f / (n + ".dat"), b);
         },
         false, "содержимое файлов изменилось"},
        {"info garbled",
         [](const fs::path& f, const std::string& n) {
             test::WriteText(f / (n + ".info"), "orvik-history 1\nport x\n");
         },
         true, "сведения о записи неверны"},
        {"info of another program",
         [](const fs::path& f, const std::string& n) { test::WriteText(f / (n + ".info"), ""); }, true,
         "сведения о записи неверны"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(folder_);
        KeepMeter(MeterArchive({1}), MeterOrigin(1));
        KeepMeter(MeterArchive({2}), MeterOrigin(2));
        KeepMeter(MeterArchive({3}), MeterOrigin(3));
        c.damage(folder_, "2026-12-14_13-44-02");
        const auto entries = ListEntries(folder_);
        ASSERT_EQ(entries.size(), 3u);
        const Entry& bad = entries[1];
        EXPECT_EQ(bad.name, "2026-12-14_13-44-02");
        EXPECT_EQ(MomentText(bad.origin.time), "2026-12-14 13:44:02");
        EXPECT_EQ(!bad.problem.empty(), c.seenInListing);
        try {
            ReadEntry(bad);
            ADD_FAILURE() << "read a damaged entry";
        } catch (const DamagedEntry& e) {
            EXPECT_NE(std::string(e.what()).find(c.text), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("Запись журнала 2026-12-14_13-44-02 повреждена"), std::string::npos);
        }
        // The window puts "повреждена: " before the problem: it says so once.
        EXPECT_EQ(bad.problem.find("поврежд"), std::string::npos) << bad.problem;
        EXPECT_EQ(ReadEntry(entries[0])[0], MeterArchive({3}));
        EXPECT_EQ(ReadEntry(entries[2])[0], MeterArchive({1}));
        // A damaged entry can be deleted whole.
        DeleteEntry(bad);
        EXPECT_EQ(ListEntries(folder_).size(), 2u);
        EXPECT_FALSE(fs::exists(folder_ / "2026-12-14_13-44-02.dat"));
        EXPECT_FALSE(fs::exists(folder_ / "2026-12-14_13-44-02.info"));
    }
}

TEST_F(HistoryTest, DeleteRemovesTheEntryAlone) {
    KeepMeter(MeterArchive({1}), MeterOrigin(1));
    KeepLvtkBlocks(folder_, Source("os_tmp.lvtk", {1}), Source("s_tmp.lvtk", {2}), MeterOrigin(2));
    auto entries = ListEntries(folder_);
    ASSERT_EQ(entries.size(), 2u);
    DeleteEntry(entries[0]);  // the LVTK entry, the newer
    entries = ListEntries(folder_);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].origin.instrument, Instrument::Meter);
    // What remains is the meter entry's .dat and .info; the three files of the LVTK entry are
    // gone.
    EXPECT_EQ(FileCount(), 2u);
}

// A folder that cannot be made: nothing is kept and the error names it;
// the working file is untouched.
TEST_F(HistoryTest, AFolderThatCannotBeWrittenFailsWithAFileError) {
    fs::create_directories(folder_.parent_path());
    // The parent is a real folder and only the last step is taken by a regular file, so the
    // failure concerns folder_ itself and the error must carry its path.
    test::WriteText(folder_, "a regular file where the folder should be");
    const Bytes archive = MeterArchive({1});
    try {
        KeepMeter(archive);
        ADD_FAILURE() << "kept into a regular file";
    } catch (const files::FileError& e) {
        EXPECT_EQ(e.action(), files::FileAction::Create);
        EXPECT_EQ(e.path(), folder_.string());
    }
    EXPECT_EQ(test::ReadBytes(work_ / "bigtmp.dat"), archive);
    // A regular file in the folder's place is an error for the listing as well, unlike a folder
    // that does not exist, which lists as empty.
    EXPECT_THROW(ListEntries(folder_), files::FileError);
}

#ifndef _WIN32
TEST_F(HistoryTest, AFolderWithoutWritePermissionLeavesNoHalfEntry) {
    if (::geteuid() == 0) GTEST_SKIP() << "root writes into any folder";
    fs::create_directories(folder_);
    KeepMeter(MeterArchive({1}), MeterOrigin(1));
    // Read and execute stay, so names in the folder can still be looked up and only making new
    // files fails.
    fs::permissions(folder_, fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_THROW(KeepMeter(MeterArchive({2}), MeterOrigin(2)), files::FileError);
    // EXPECT_THROW does not leave the test when it fails, so the permissions come back in either
    // case.
    fs::permissions(folder_, fs::perms::owner_all);
    // These are the first entry's two files: the failed keep left no data file, no .info and no
    // temporary file.
    EXPECT_EQ(FileCount(), 2u);
    EXPECT_EQ(ListEntries(folder_).size(), 1u);
}
#endif

TEST_F(HistoryTest, AMissingSourceKeepsNothing) {
    // The listing below comes out empty whether or not the failed keep had already made folder_.
    EXPECT_THROW(KeepMeterArchive(folder_, work_ / "bigtmp.dat", MeterOrigin()), files::FileError);
    EXPECT_FALSE(fs::exists(folder_ / "2026-12-14_13-44-15.dat"));
    EXPECT_TRUE(ListEntries(folder_).empty());
}

// Data files without their .info (a keep cut short by a crash) are listed
// as a damaged entry that can be deleted, and their name is not used again.
TEST_F(HistoryTest, DataFilesWithoutInfoAreADamagedEntry) {
    fs::create_directories(folder_);
    test::WriteBytes(folder_ / "2026-12-14_13-44-15.dat", {1, 2, 3});
    test::WriteBytes(folder_ / "2026-12-14_13-00-00-2.os.lvtk", {4});
    // Left behind an hour ago: no keep is under way any more.
    const auto anHourAgo = fs::file_time_type::clock::now() - std::chrono::hours(1);
    fs::last_write_time(folder_ / "2026-12-14_13-44-15.dat", anHourAgo);
    fs::last_write_time(folder_ / "2026-12-14_13-00-00-2.os.lvtk", anHourAgo);
    auto entries = ListEntries(folder_);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_FALSE(entries[0].readable);
    EXPECT_EQ(entries[0].name, "2026-12-14_13-44-15");
    EXPECT_EQ(entries[0].origin.instrument, Instrument::Meter);
    EXPECT_EQ(MomentText(entries[0].origin.time), "2026-12-14 13:44:15");
    EXPECT_NE(entries[0].problem.find("нет сведений о записи"), std::string::npos) << entries[0].problem;
    EXPECT_FALSE(entries[0].writing);
    EXPECT_EQ(entries[0].origin.port, 0) << "nothing tells the port";
    EXPECT_EQ(entries[1].origin.instrument, Instrument::Lvtk);
    EXPECT_THROW(ReadEntry(entries[0]), DamagedEntry);

    EXPECT_EQ(KeepMeter(MeterArchive({1})).name, "2026-12-14_13-44-15-2");
    EXPECT_EQ(test::ReadBytes(folder_ / "2026-12-14_13-44-15.dat"), (Bytes{1, 2, 3}));
    DeleteEntry(ListEntries(folder_)[1]);
    EXPECT_FALSE(fs::exists(folder_ / "2026-12-14_13-44-15.dat"));
    EXPECT_EQ(ListEntries(folder_).size(), 2u);

    // A whole meter archive without its .info still opens: its directory
    // shows how it was read.
    const struct {
        int speedIndex;
        bool wide;
    } layouts[] = {{1, false}, {2, false}, {3, true}};
    for (const auto& layout : layouts) {
        SCOPED_TRACE(layout.speedIndex);
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        Origin o = MeterOrigin();
        o.speedIndex = layout.speedIndex;
        o.wide = layout.wide;
        // The archive as it was kept, then its .info lost.
        sim::ArchivePlan plan;
        plan.speedIndex = layout.speedIndex;
        plan.wide = layout.wide;
        plan.recordings = 3;
        plan.valuesPerRecording = 40;
        const Bytes archive = sim::GenerateArchive(plan);
        KeepMeter(archive, o);
        fs::remove(folder_ / "2026-12-14_13-44-15.info");
        fs::last_write_time(folder_ / "2026-12-14_13-44-15.dat", anHourAgo);
        entries = ListEntries(folder_);
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_NE(entries[0].problem.find("нет сведений о записи"), std::string::npos);
        EXPECT_TRUE(entries[0].readable);
        EXPECT_EQ(entries[0].origin.port, 0);
        EXPECT_EQ(DirectoryFormatFor(entries[0].origin.speedIndex, entries[0].origin.wide).DirectorySize(),
                  DirectoryFormatFor(o.speedIndex, o.wide).DirectorySize());
        EXPECT_EQ(entries[0].recordings, 3);
        EXPECT_EQ(ReadEntry(entries[0])[0], archive);
    }
}

// Only the history's own names are entries: a stranger's files in a shared
// folder are neither listed nor read nor deleted, and its odd names are
// passed over.
TEST_F(HistoryTest, OnlyTheHistorysOwnNamesAreEntries) {
    fs::create_directories(folder_);
    const char* strangers[] = {"readme.info",
                               "readme.dat",
                               "2026-12-14_13-44-15.txt",
                               "2026-12-14 13-44-15.info",
                               "2026-12-14_13-44-15-0.info",
                               "2026-12-14_13-44-15-x.dat",
                               "x2026-12-14_13-44-15.info",
                               "2026-12-14_13-44.info",
                               "notes.s.lvtk"};
    for (const char* name : strangers) test::WriteText(folder_ / name, "the user's own");
    KeepMeter(MeterArchive({7}));
    const auto entries = ListEntries(folder_);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "2026-12-14_13-44-15");
    EXPECT_EQ(entries[0].problem, "");
    DeleteEntry(entries[0]);
    for (const char* name : strangers) EXPECT_EQ(test::ReadText(folder_ / name), "the user's own") << name;
    EXPECT_TRUE(ListEntries(folder_).empty());
}

// An .info names its own entry's files and no others: a hand-made or copied
// one that names a stranger's file (or another entry's) describes a damaged
// entry, and deleting that entry leaves the stranger's file alone.
TEST_F(HistoryTest, AnInfoNamesOnlyItsOwnFiles) {
    const Bytes archive = MeterArchive({1});
    KeepMeter(archive, MeterOrigin(1));
    KeepLvtkBlocks(folder_, Source("os_tmp.lvtk", {1, 2}), Source("s_tmp.lvtk", {3}), MeterOrigin(2));
    test::WriteText(folder_ / "readme.dat", "the user's own");
    auto replaced = [](std::string text, const std::string& from, const std::string& to) {
        const std::size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos) text.replace(at, from.size(), to);
        return text;
    };
    // The entry 2026-12-14_13-44-09 kept anew for each case (a meter archive
    // or two blocks of its own), then its .info changed.
    const Bytes ninth = MeterArchive({9});
    const std::string dat = "file 2026-12-14_13-44-09.dat " + std::to_string(ninth.size());
    const std::string os = "file 2026-12-14_13-44-09.os.lvtk 2", sLine = "file 2026-12-14_13-44-09.s.lvtk 1";
    const struct {
        const char* what;
        bool lvtk;
        std::function<std::string(const std::string&)> change;
        bool whole;
    } cases[] = {
        {"its own file", false, [](const std::string& t) { return t; }, true},
        {"its own files", true, [](const std::string& t) { return t; }, true},
        {"a stranger's file", false, [&](const std::string& t) { return replaced(t, dat, "file readme.dat 14"); },
         false},
        {"another entry's file", false,
         [&](const std::string& t) {
             return replaced(t, dat, "file 2026-12-14_13-44-01.dat " + std::to_string(archive.size()));
         },
         false},
        {"its own name of the other instrument", false,
         [&](const std::string& t) {
             return replaced(t, dat, "file 2026-12-14_13-44-09.os.lvtk " + std::to_string(ninth.size()));
         },
         false},
        {"its own file twice", true, [&](const std::string& t) { return replaced(t, sLine, os); }, false},
        {"its own files in the wrong order", true,
         [&](const std::string& t) { return replaced(replaced(replaced(t, os, "@"), sLine, os), "@", sLine); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path info = folder_ / "2026-12-14_13-44-09.info";
        if (c.lvtk) KeepLvtkBlocks(folder_, Source("os9.lvtk", {9, 9}), Source("s9.lvtk", {9}), MeterOrigin(9));
        else KeepMeter(ninth, MeterOrigin(9));
        test::WriteText(info, c.change(test::ReadText(info)));
        const auto entries = ListEntries(folder_);
        ASSERT_EQ(entries.size(), 3u);
        const Entry& planted = entries[0];
        ASSERT_EQ(planted.name, "2026-12-14_13-44-09");
        if (c.whole) {
            EXPECT_EQ(planted.problem, "");
            EXPECT_NO_THROW(ReadEntry(planted));
        } else {
            EXPECT_EQ(planted.problem, "сведения о записи неверны");
            EXPECT_THROW(ReadEntry(planted), DamagedEntry);
        }
        for (const fs::path& f : planted.files)
            EXPECT_EQ(f.filename().string().rfind("2026-12-14_13-44-09", 0), 0u) << f;
        DeleteEntry(planted);
        EXPECT_EQ(test::ReadText(folder_ / "readme.dat"), "the user's own");
        EXPECT_FALSE(fs::exists(info));
        const auto left = ListEntries(folder_);
        ASSERT_EQ(left.size(), 2u);
        for (const Entry& e : left) EXPECT_EQ(e.problem, "") << e.name;
    }
}

// The listing applies the one-copy rule too: copies that keepers which
// could not see each other kept (the same bytes, whole) stay once, under
// the earliest name; the same bytes of the other instrument, or other
// bytes with the same size and hash in their .info, are no copies.
TEST_F(HistoryTest, TheListingKeepsOneCopy) {
    const Bytes archive = MeterArchive({3});
    KeepMeter(archive, MeterOrigin(1));
    for (const char* later : {"2026-12-14_13-44-01-2", "2026-12-14_13-44-01-10", "2026-12-14_13-44-05"}) {
        fs::copy_file(folder_ / "2026-12-14_13-44-01.dat", folder_ / (std::string(later) + ".dat"));
        std::string info = test::ReadText(folder_ / "2026-12-14_13-44-01.info");
        info.replace(info.find("2026-12-14_13-44-01.dat"), 23, std::string(later) + ".dat");
        test::WriteText(folder_ / (std::string(later) + ".info"), info);
    }
    const auto entries = ListEntries(folder_);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "2026-12-14_13-44-01");
    EXPECT_EQ(ReadEntry(entries[0])[0], archive);
    EXPECT_FALSE(fs::exists(folder_ / "2026-12-14_13-44-01-2.dat"));
    EXPECT_FALSE(fs::exists(folder_ / "2026-12-14_13-44-05.info"));
    EXPECT_EQ(FileCount(), 2u);
}

// A data file is never larger than the instrument can send (16 MiB - 1 for
// the meter, 65535 bytes for each LVTK block): a larger one is refused when
// keeping, before it is read, and one planted in the history is a damaged
// entry that is never read.
TEST_F(HistoryTest, SizesAreBoundedBeforeReading) {
    constexpr std::uint64_t kMeterLimit = 16 * 1024 * 1024 - 1;
    EXPECT_EQ(DataLimit(Instrument::Meter, 0), kMeterLimit);
    EXPECT_EQ(DataLimit(Instrument::Lvtk, 0), 65535u);
    EXPECT_EQ(DataLimit(Instrument::Lvtk, 1), 65535u);

    // Keeping: the largest file is kept, one byte more is refused.
    const fs::path largest = work_ / "largest.dat";
    test::WriteBytes(largest, MeterArchive({1}));
    fs::resize_file(largest, kMeterLimit);
    EXPECT_TRUE(KeepMeterArchive(folder_, largest, MeterOrigin(1)).added);
    fs::resize_file(largest, kMeterLimit + 1);
    try {
        KeepMeterArchive(folder_, largest, MeterOrigin(2));
        ADD_FAILURE() << "kept more than a meter can send";
    } catch (const KeepRefused& e) {
        EXPECT_NE(std::string(e.what()).find("больше, чем может передать прибор"), std::string::npos) << e.what();
    }
    // 8 GB (a sparse file): refused at once, nothing read.
    const fs::path huge = work_ / "huge.dat";
    test::WriteBytes(huge, {1});
    fs::resize_file(huge, 8ull * 1000 * 1000 * 1000);
    EXPECT_THROW(KeepMeterArchive(folder_, huge, MeterOrigin(3)), KeepRefused);
    fs::remove(huge);
    EXPECT_THROW(KeepLvtkBlocks(folder_, Source("os.lvtk", Bytes(65536, 1)), Source("s.lvtk", {1}), MeterOrigin(4)),
                 KeepRefused);
    EXPECT_THROW(KeepLvtkBlocks(folder_, Source("os.lvtk", {1}), Source("s.lvtk", Bytes(65536, 1)), MeterOrigin(5)),
                 KeepRefused);
    EXPECT_TRUE(
        KeepLvtkBlocks(folder_, Source("os.lvtk", Bytes(65535, 1)), Source("s.lvtk", Bytes(65535, 2)), MeterOrigin(6))
            .added);
    ASSERT_EQ(ListEntries(folder_).size(), 2u);

    // Planted: a 3 GB archive with a .info that tells its size, an archive
    // grown past the bound since it was kept, and one without a .info.
    KeepMeter(MeterArchive({7}), MeterOrigin(7));
    const fs::path planted = folder_ / "2026-12-14_13-44-07.dat";
    const std::string info = test::ReadText(folder_ / "2026-12-14_13-44-07.info");
    const std::string sizeLine = "file 2026-12-14_13-44-07.dat " + std::to_string(MeterArchive({7}).size());
    std::string bigInfo = info;
    bigInfo.replace(bigInfo.find(sizeLine), sizeLine.size(), "file 2026-12-14_13-44-07.dat 3000000000");
    test::WriteText(folder_ / "2026-12-14_13-44-07.info", bigInfo);
    fs::resize_file(planted, 3000000000ull);
    KeepMeter(MeterArchive({8}), MeterOrigin(8));
    fs::resize_file(folder_ / "2026-12-14_13-44-08.dat", kMeterLimit + 1);
    test::WriteBytes(folder_ / "2026-12-14_13-44-09.dat", {1});
    fs::resize_file(folder_ / "2026-12-14_13-44-09.dat", 17 * 1024 * 1024);
    fs::last_write_time(folder_ / "2026-12-14_13-44-09.dat", fs::file_time_type::clock::now() - std::chrono::hours(1));
    const auto entries = ListEntries(folder_);
    ASSERT_EQ(entries.size(), 5u);
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(entries[i].name);
        EXPECT_NE(entries[i].problem.find("больше, чем может передать прибор"), std::string::npos)
            << entries[i].problem;
        EXPECT_FALSE(entries[i].readable);
        try {
            ReadEntry(entries[i]);
            ADD_FAILURE() << "read an archive larger than a meter can send";
        } catch (const DamagedEntry& e) {
            EXPECT_NE(std::string(e.what()).find("больше, чем может передать прибор"), std::string::npos) << e.what();
        }
    }
    // An entry whose .info tells a size past the bound while the file is
    // small is refused as well, without reading past the bound.
    Entry claimed = entries[3];
    claimed.problem.clear();
    claimed.sizes[0] = 3000000000ull;
    EXPECT_THROW(ReadEntry(claimed), DamagedEntry);
}

// Data files without a .info, minutes old by the folder's own clock: a keep
// under way on another workstation, listed as being written, not as damage.
TEST_F(HistoryTest, AKeepUnderWayIsBeingWrittenNotDamaged) {
    fs::create_directories(folder_);
    test::WriteBytes(folder_ / "2026-12-14_13-44-15.dat", MeterArchive({1}));
    test::WriteBytes(folder_ / "2026-12-14_13-44-16.dat", MeterArchive({2}));
    fs::last_write_time(folder_ / "2026-12-14_13-44-16.dat",
                        fs::file_time_type::clock::now() - std::chrono::minutes(6));
    const auto entries = ListEntries(folder_);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].name, "2026-12-14_13-44-16");
    EXPECT_FALSE(entries[0].writing);
    EXPECT_NE(entries[0].problem.find("нет сведений о записи"), std::string::npos);
    EXPECT_EQ(entries[1].name, "2026-12-14_13-44-15");
    EXPECT_TRUE(entries[1].writing);
    EXPECT_EQ(entries[1].problem, "записывается");
    EXPECT_EQ(entries[1].origin.port, 0);
    EXPECT_THROW(ReadEntry(entries[1]), DamagedEntry);
    // Asking the folder's clock leaves nothing behind.
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder_)) ++files;
    EXPECT_EQ(files, 2u);
}

// The number after the seconds is optional; it has up to six digits and no leading zero, and a
// dash needs a number behind it.
TEST(HistoryNames, EntryNames) {
    EXPECT_TRUE(IsEntryName("2026-12-14_13-44-15"));
    EXPECT_TRUE(IsEntryName("2026-12-14_13-44-15-2"));
    EXPECT_TRUE(IsEntryName("2026-12-14_13-44-15-123456"));
    EXPECT_FALSE(IsEntryName("2026-12-14_13-44-15-1234567"));
    EXPECT_FALSE(IsEntryName("2026-12-14_13-44-15-"));
    EXPECT_FALSE(IsEntryName("2026-12-14_13-44-15-02"));
    EXPECT_FALSE(IsEntryName("2026-12-14_13-44-1"));
    EXPECT_FALSE(IsEntryName("readme"));
    EXPECT_FALSE(IsEntryName(""));
}

TEST_F(HistoryTest, ObjectTextsWithControlBytesSurviveTheInfoFile) {
    KeepMeter(MeterArchive({1}));
    const fs::path info = folder_ / "2026-12-14_13-44-15.info";
    std::string text = test::ReadText(info);
    // The doubled backslashes put \x09 and \x5c into the file as plain characters, and the reader
    // turns them into a tab and a backslash. The line follows what the keep wrote, so its object
    // comes after the archive's own well 1.
    text += "object a\\x09b\\x5cc\n";
    test::WriteText(info, text);
    const auto entries = ListEntries(folder_);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].objects, (std::vector<std::string>{"1", "a\tb\\c"}));
}

// No folder found at all (no home folder): nothing can be kept, and it says so.
TEST_F(HistoryTest, NoFolderKeepsNothing) {
    EXPECT_THROW(KeepMeterArchive(fs::path(), Source("bigtmp.dat", MeterArchive({1})), MeterOrigin()),
                 files::FileError);
}

TEST_F(HistoryTest, AFolderThatDoesNotExistHasNoEntries) { EXPECT_TRUE(ListEntries(folder_).empty()); }

// A kept entry matched by its bytes but deleted by another program before
// the keep could say so does not count: the new download is kept.
TEST_F(HistoryTest, ADuplicateDeletedMeanwhileIsKeptAfterAll) {
    const Bytes archive = MeterArchive({4, 5});
    ASSERT_TRUE(KeepMeter(archive, MeterOrigin(1)).added);
    std::string matched;
    // The hook runs inside the second KeepMeter, once the entry of second 01 is found to match and
    // before the call returns.
    testing::SetDuplicateFoundHook([&](const std::string& name) {
        matched = name;
        for (const Entry& e : ListEntries(folder_))
            if (e.name == name) DeleteEntry(e);
    });
    const KeepResult again = KeepMeter(archive, MeterOrigin(2));
    // The hook refers to matched and to this test object, so it has to be cleared before they go
    // out of scope.
    testing::SetDuplicateFoundHook({});
    EXPECT_EQ(matched, "2026-12-14_13-44-01");
    EXPECT_TRUE(again.added);
    const auto entries = ListEntries(folder_);
    ASSERT_EQ(entries.size(), 1u);
    // The keep gave up the match and went on as with new bytes, so the entry has its own time, 02,
    // and not that of the deleted one.
    EXPECT_EQ(entries[0].name, "2026-12-14_13-44-02");
    EXPECT_EQ(ReadEntry(entries[0])[0], archive);
}

#ifndef _WIN32
// Several programs keep at once, with one clock: each keeps its own, under
// a name of its own, and every entry reads back whole.
TEST_F(HistoryTest, KeepersOfTheSameSecondEachKeepTheirOwn) {
    constexpr int kKeepers = 8;
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        // The children wait until this file appears, so that all eight begin to keep at nearly the
        // same moment.
        const fs::path go = dir_.path() / "go";
        fs::remove(go);
        std::vector<pid_t> children;
        std::vector<Bytes> archives;
        for (int k = 0; k < kKeepers; ++k) {
            // The second well number, k, makes the archives of a round differ. Equal ones from the
            // same instrument would be matched as duplicates and leave fewer entries than keepers.
            archives.push_back(MeterArchive({100 * round + k, k}));
            const fs::path source = work_ / ("bigtmp" + std::to_string(k) + ".dat");
            test::WriteBytes(source, archives.back());
            const pid_t pid = ::fork();
            ASSERT_GE(pid, 0);
            // The child ends with _exit, so the destructors and GoogleTest's reporting, which
            // belong to the parent, do not run a second time in it.
            if (pid == 0) {
                while (!fs::exists(go)) ::usleep(200);
                int status = 0;
                try {
                    // Half of them the LVTK unit's: the two instruments share the names.
                    if (k % 2 == 0) KeepMeterArchive(folder_, source, MeterOrigin());
                    else KeepLvtkBlocks(folder_, source, source, MeterOrigin());
                } catch (...) {
                    // An exception must not carry on into the child's copy of the test run; it
                    // becomes exit status 1, which the parent checks after waitpid.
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
        const auto entries = ListEntries(folder_);
        ASSERT_EQ(entries.size(), static_cast<std::size_t>(kKeepers));
        std::vector<Bytes> found;
        for (const Entry& e : entries) {
            EXPECT_EQ(e.problem, "") << e.name;
            const auto data = ReadEntry(e);
            // Both LVTK blocks were copied from one source, so the first file of either kind of
            // entry is a whole archive.
            found.push_back(data[0]);
        }
        // Which keeper got which name depends on timing, so both lists are sorted before they are
        // compared.
        std::sort(found.begin(), found.end());
        std::sort(archives.begin(), archives.end());
        EXPECT_EQ(found, archives);
        // Nothing left over: eight .info files and twelve data files.
        EXPECT_EQ(FileCount(), static_cast<std::size_t>(kKeepers + kKeepers / 2 + kKeepers));
    }
}

// A FIFO, a device or a link where an entry's file belongs neither hangs
// the listing nor is read: the entry is damaged, the others stay usable.
TEST_F(HistoryTest, OddFilesNamedAsEntriesAreDamagedEntries) {
    KeepMeter(MeterArchive({1}), MeterOrigin(1));
    KeepMeter(MeterArchive({2}), MeterOrigin(2));
    ASSERT_EQ(::mkfifo((folder_ / "2027-01-01_00-00-00.info").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", folder_ / "2027-01-01_00-00-01.info");
    fs::create_directory(folder_ / "2027-01-01_00-00-02.info");
    test::WriteText(folder_ / "2027-01-01_00-00-03.info", std::string(70 * 1024, 'x'));
    // An entry whose archive was swapped for a FIFO.
    fs::remove(folder_ / "2026-12-14_13-44-02.dat");
    ASSERT_EQ(::mkfifo((folder_ / "2026-12-14_13-44-02.dat").c_str(), 0600), 0);

    const auto entries = ListEntries(folder_);
    ASSERT_EQ(entries.size(), 6u);
    const std::pair<const char*, const char*> expected[] = {
        {"2027-01-01_00-00-03", "слишком велик"},   {"2027-01-01_00-00-02", "не обычный файл"},
        {"2027-01-01_00-00-01", "не обычный файл"}, {"2027-01-01_00-00-00", "не обычный файл"},
        {"2026-12-14_13-44-02", "не обычный файл"}, {"2026-12-14_13-44-01", ""},
    };
    for (std::size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(expected[i].first);
        EXPECT_EQ(entries[i].name, expected[i].first);
        if (*expected[i].second == '\0') {
            EXPECT_EQ(entries[i].problem, "");
        } else {
            EXPECT_NE(entries[i].problem.find(expected[i].second), std::string::npos) << entries[i].problem;
        }
        if (i < 5) {
            EXPECT_THROW(ReadEntry(entries[i]), DamagedEntry);
        }
    }
    EXPECT_EQ(MomentText(entries[0].origin.time), "2027-01-01 00:00:03");
    EXPECT_EQ(ReadEntry(entries[5])[0], MeterArchive({1}));
    // Deleting the link removes the link, not /dev/zero.
    DeleteEntry(entries[2]);
    EXPECT_FALSE(fs::is_symlink(fs::symlink_status(folder_ / "2027-01-01_00-00-01.info")));
    EXPECT_TRUE(fs::exists("/dev/zero"));
}

// A link where a kept file would go makes the name taken: the archive never
// lands where the link points, and the link stays as it was.
TEST_F(HistoryTest, ALinkInTheWayIsNeverFollowed) {
    fs::create_directories(folder_);
    const fs::path outside = dir_.path() / "outside";
    fs::create_directories(outside);
    // Each link blocks one name through a different file: the .dat the keep would write, its
    // .info, and further down the .os.lvtk of the other instrument. The plain name, -2 and -3 are
    // thus taken and the keep ends at -4. The first two links point to files that do not exist, so
    // a check that followed them would find those names free.
    fs::create_symlink(outside / "stolen.dat", folder_ / "2026-12-14_13-44-15.dat");
    fs::create_symlink(outside / "stolen.info", folder_ / "2026-12-14_13-44-15-2.info");
    test::WriteText(outside / "mine.txt", "mine");
    fs::create_symlink(outside / "mine.txt", folder_ / "2026-12-14_13-44-15-3.os.lvtk");
    const KeepResult kept = KeepMeter(MeterArchive({9}));
    EXPECT_EQ(kept.name, "2026-12-14_13-44-15-4");
    EXPECT_FALSE(fs::exists(outside / "stolen.dat"));
    EXPECT_FALSE(fs::exists(outside / "stolen.info"));
    EXPECT_EQ(test::ReadText(outside / "mine.txt"), "mine");
    EXPECT_TRUE(fs::is_symlink(folder_ / "2026-12-14_13-44-15.dat"));
    const auto entries = ListEntries(folder_);
    ASSERT_EQ(entries.size(), 4u);
    // The number 4 is the highest within this second, so the kept entry leads and the three
    // blocked names follow as damaged entries.
    EXPECT_EQ(entries[0].name, kept.name);
    EXPECT_EQ(entries[0].problem, "");
    for (std::size_t i = 1; i < entries.size(); ++i) EXPECT_THROW(ReadEntry(entries[i]), DamagedEntry);
}

// The history's own temporary files are removed once a day old; a young
// one may be a keep under way in another program, and a stranger's stays.
TEST_F(HistoryTest, OldTemporaryFilesOfTheHistoryGo) {
    fs::create_directories(folder_);
    const fs::path young = folder_ / ".keep-89abcdef.tmp";
    // The names the history makes, exactly: its own, and those of earlier versions.
    const char* ours[] = {".keep-0123abcd.tmp", "2026-01-01_10-00-00.dat.0123abcd.tmp",
                          "2026-01-01_10-00-00-2.info.89abcdef.tmp", "2026-01-01_10-00-00.os.lvtk.00000000.tmp"};
    // Names that only look like them: the user's.
    const char* strangers[] = {"report.0123abcd.tmp",
                               "2026-01-01_00-00-00 notes for the boss.tmp",
                               "2026-01-01_00-00-00.dat.tmp",
                               "2026-01-01_00-00-00.dat.0123ABCD.tmp",
                               "2026-01-01_00-00-00.txt.0123abcd.tmp",
                               ".keep-0123abcd.tmp.bak",
                               ".keep-0123abc.tmp",
                               ".keep-0123abcX.tmp",
                               ".keep-0123ABCD.tmp",
                               "x.keep-0123abcd.tmp"};
    const auto twoDaysAgo = fs::file_time_type::clock::now() - std::chrono::hours(48);
    for (const char* name : ours) {
        test::WriteText(folder_ / name, "x");
        fs::last_write_time(folder_ / name, twoDaysAgo);
    }
    for (const char* name : strangers) {
        test::WriteText(folder_ / name, "the user's");
        fs::last_write_time(folder_ / name, twoDaysAgo);
    }
    test::WriteText(young, "x");
    // Claims of names: a day old they go, a young one stays, and a folder
    // of the user's that only looks like one stays too.
    for (const char* claim :
         {".keep-2026-01-01_10-00-00", ".keep-2026-01-01_10-00-00-2", ".keep-notes", ".keep-2026-01-01_10-00-01"}) {
        fs::create_directory(folder_ / claim);
        if (std::string(claim) != ".keep-2026-01-01_10-00-01") fs::last_write_time(folder_ / claim, twoDaysAgo);
    }
    test::WriteText(folder_ / ".keep-2026-01-01_10-00-00-3", "a file of that name is no claim");
    fs::last_write_time(folder_ / ".keep-2026-01-01_10-00-00-3", twoDaysAgo);
    KeepMeter(MeterArchive({1}));
    EXPECT_FALSE(fs::exists(folder_ / ".keep-2026-01-01_10-00-00"));
    EXPECT_FALSE(fs::exists(folder_ / ".keep-2026-01-01_10-00-00-2"));
    EXPECT_TRUE(fs::is_directory(folder_ / ".keep-notes"));
    EXPECT_TRUE(fs::is_directory(folder_ / ".keep-2026-01-01_10-00-01"));
    EXPECT_TRUE(fs::exists(folder_ / ".keep-2026-01-01_10-00-00-3"));
    for (const char* name : ours) EXPECT_FALSE(fs::exists(folder_ / name)) << name;
    for (const char* name : strangers) EXPECT_EQ(test::ReadText(folder_ / name), "the user's") << name;
    EXPECT_TRUE(fs::exists(young));
}

// A folder that cannot be read is an error, not an empty history.
TEST_F(HistoryTest, AFolderThatCannotBeReadIsAnError) {
    fs::create_symlink("loop", dir_.path() / "loop");
    EXPECT_THROW(ListEntries(dir_.path() / "loop" / "history"), files::FileError);
    EXPECT_THROW(
        KeepMeterArchive(dir_.path() / "loop" / "history", Source("bigtmp.dat", MeterArchive({1})), MeterOrigin()),
        files::FileError);
}
#endif

TEST(HistoryHash, IsFnv1a) {
    // With no bytes the 64-bit offset basis comes back unchanged, and the null pointer must not be
    // read.
    EXPECT_EQ(Fnv1a(nullptr, 0), 14695981039346656037ull);
    const std::uint8_t a[] = {'a'};
    // FNV-1a xors the byte in before it multiplies; FNV-1 does it the other way round and gives
    // another value here.
    EXPECT_EQ(Fnv1a(a, 1), 0xaf63dc4c8601ec8cull);
    const std::uint8_t foobar[] = {'f', 'o', 'o', 'b', 'a', 'r'};
    EXPECT_EQ(Fnv1a(foobar, 6), 0x85944171f73967e8ull);
    // The third argument carries the hash so far: foo, then bar from that state, equals foobar in
    // one call, so data can be hashed piece by piece.
    EXPECT_EQ(Fnv1a(foobar + 3, 3, Fnv1a(foobar, 3)), Fnv1a(foobar, 6));
}

#ifndef _WIN32
// Restores an environment variable at the end of its scope.
class EnvVar {
public:
    // A null value unsets the variable for the scope. The old value is copied before the change,
    // because setenv may invalidate the pointer that getenv returned.
    EnvVar(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value != nullptr) ::setenv(name, value, 1);
        else ::unsetenv(name);
    }
    ~EnvVar() {
        if (old_) ::setenv(name_, old_->c_str(), 1);
        else ::unsetenv(name_);
    }

private:
    // Only the pointer is held, so the name must outlive the object; the tests pass literals.
    const char* name_;
    // Without a value the variable was not set before, and the destructor unsets it again instead
    // of leaving an empty text.
    std::optional<std::string> old_;
};

TEST(HistoryFolder, TheDefaultComesFromTheEnvironment) {
    struct Case {
        const char* xdg;
        const char* home;
        const char* expected;
    };
    const Case cases[] = {
        {"/xdg", "/home/ivan", "/xdg/OrvikPortativUSB/history"},
        {nullptr, "/home/ivan", "/home/ivan/.local/share/OrvikPortativUSB/history"},
        {"relative", "/home/ivan", "/home/ivan/.local/share/OrvikPortativUSB/history"},
        {nullptr, nullptr, ""},
    };
    for (const Case& c : cases) {
        EnvVar dir("ORVIK_HISTORY_DIR", "/tmp/журнал"), xdg("XDG_DATA_HOME", c.xdg), home("HOME", c.home);
        EXPECT_EQ(DefaultFolder().string(), c.expected);
    }
}

TEST(HistoryFolder, SwitchedOffByOrvikHistoryOff) {
    {
        EnvVar v("ORVIK_HISTORY", "off");
        EXPECT_TRUE(SwitchedOffByEnvironment());
    }
    {
        // The value decides, not the presence of the variable: on leaves the history running, as
        // an unset variable does.
        EnvVar v("ORVIK_HISTORY", "on");
        EXPECT_FALSE(SwitchedOffByEnvironment());
    }
    EnvVar v("ORVIK_HISTORY", nullptr);
    EXPECT_FALSE(SwitchedOffByEnvironment());
}
#endif

}  // namespace
}  // namespace orvik::history

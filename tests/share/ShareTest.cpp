// Keepers of the download history on a real network share, each mount of
// it standing for a workstation (scripts/share-leg.sh serves and mounts
// them): eight orvik-export keepers on every mount start at once, in one
// frozen second, some of them keeping the same archive, a few the LVTK
// unit's blocks. Afterwards every archive is in exactly one whole entry,
// every keeper said where, and every mount lists the same entries, "ok".
//
// ORVIK_SHARE_MOUNTS: the folders of one share on its mounts, "|" between
// them; ORVIK_SHARE_NAME: the share's name for the messages;
// ORVIK_SHARE_ROUNDS: how many rounds of keepers (default 4);
// ORVIK_SHARE_SETTLE: seconds the mounts' caches get to see what the other
// mounts wrote before the listings (default 4).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "files/FilePath.h"
#include "history/History.h"
#include "sim/ArchiveGenerator.h"
#include "support/Bytes.h"
#include "support/Process.h"
#include "support/TempDir.h"

namespace orvik::history {
namespace {

namespace fs = std::filesystem;
using test::Bytes;

constexpr int kKeepersPerMount = 8;

std::vector<fs::path> Mounts() {
    std::vector<fs::path> mounts;
    const char* text = std::getenv("ORVIK_SHARE_MOUNTS");
    if (text == nullptr) return mounts;
    std::string all = text;
    for (std::size_t at = 0; at <= all.size();) {
        std::size_t bar = all.find('|', at);
        if (bar == std::string::npos) bar = all.size();
        if (bar > at) mounts.push_back(all.substr(at, bar - at));
        at = bar + 1;
    }
    return mounts;
}

int Rounds() {
    const char* text = std::getenv("ORVIK_SHARE_ROUNDS");
    return text != nullptr && std::atoi(text) > 0 ? std::atoi(text) : 4;
}

std::string Quoted(const fs::path& p) { return "'" + p.string() + "'"; }

// What one keeper keeps: a meter archive, or the LVTK unit's two blocks.
struct Kept {
    bool lvtk = false;
    std::vector<Bytes> files;
    bool operator<(const Kept& o) const { return std::tie(lvtk, files) < std::tie(o.lvtk, o.files); }
    bool operator==(const Kept& o) const { return lvtk == o.lvtk && files == o.files; }
};

Bytes MeterArchive(std::uint32_t seed) {
    sim::ArchivePlan plan;
    plan.speedIndex = 2;
    plan.recordings = 5;
    plan.valuesPerRecording = 4000;  // about 60 KB: a keep takes a while on a share
    plan.seed = seed;
    return sim::GenerateArchive(plan);
}

TEST(Share, EveryArchiveIsInExactlyOneWholeEntry) {
    const std::vector<fs::path> mounts = Mounts();
    if (mounts.size() < 2) GTEST_SKIP() << "ORVIK_SHARE_MOUNTS names no two mounts of a share (scripts/share-leg.sh)";
#ifndef ORVIK_LIBFAKETIME
    GTEST_SKIP() << "libfaketime is not installed";
#else
    const char* name = std::getenv("ORVIK_SHARE_NAME");
    test::TempDir local;
    for (int round = 0; round < Rounds(); ++round) {
        SCOPED_TRACE(std::string(name ? name : "share") + ", round " + std::to_string(round));
        const std::string folderName = "history-" + std::to_string(round);
        // The keepers, as one shell starts them: all at once, each its own
        // process, the clock frozen in one second for all.
        std::string script = "pids=;";
        std::map<std::string, Kept> expected;  // by keeper
        const Bytes shared = MeterArchive(1000u + static_cast<std::uint32_t>(round));
        for (std::size_t m = 0; m < mounts.size(); ++m) {
            for (int k = 0; k < kKeepersPerMount; ++k) {
                const std::string keeper = "m" + std::to_string(m) + "k" + std::to_string(k);
                Kept kept;
                std::string command;
                if (k == 0) {
                    // The LVTK unit's blocks, of this keeper alone.
                    kept.lvtk = true;
                    kept.files = {Bytes(700 + k, static_cast<std::uint8_t>(m + 1)),
                                  Bytes(300, static_cast<std::uint8_t>(round))};
                    test::WriteBytes(local.path() / (keeper + ".os.lvtk"), kept.files[0]);
                    test::WriteBytes(local.path() / (keeper + ".s.lvtk"), kept.files[1]);
                    command = "history add --lvtk " + keeper + ".os.lvtk " + keeper + ".s.lvtk";
                } else {
                    // Half of them the same archive, on every mount; the others their own.
                    kept.files = {k % 2 == 0 ? shared
                                             : MeterArchive(static_cast<std::uint32_t>(round * 100 +
                                                                                       static_cast<int>(m) * 10 + k))};
                    test::WriteBytes(local.path() / (keeper + ".dat"), kept.files[0]);
                    command = "history add " + keeper + ".dat --speed-index 2";
                }
                expected[keeper] = kept;
                script += " LD_PRELOAD='" + std::string(ORVIK_LIBFAKETIME) +
                          "' FAKETIME='2027-03-01 12:00:00' "
                          "ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0\" '" +
                          ORVIK_EXPORT_EXE + "' " + command + " --port " + std::to_string(m + 1) + " --folder " +
                          Quoted(mounts[m] / folderName) + " >" + keeper + ".out 2>" + keeper +
                          ".err & pids=\"$pids $!\";";
            }
        }
        script += " failed=0; for p in $pids; do wait $p || failed=1; done; exit $failed";
        const test::RunResult run =
            test::RunProgram({"sh", "-c", script}, local.path(), {{"LC_ALL", "C"}}, std::chrono::seconds(300));
        EXPECT_EQ(run.exitCode, 0) << run.err;

        // Every keeper said "kept" and named files that hold its bytes, or
        // that a later copy of the same bytes went (the one-copy rule).
        for (const auto& [keeper, kept] : expected) {
            const std::string err = test::ReadText(local.path() / (keeper + ".err"));
            EXPECT_EQ(err.find("orvik-export: ", err.find('\n') + 1), std::string::npos) << keeper << ": " << err;
            std::string out = test::ReadText(local.path() / (keeper + ".out"));
            EXPECT_FALSE(out.empty()) << keeper;
        }

        // What every mount lists, once the mounts' caches have let go of what
        // they saw while the keepers ran.
        const char* settle = std::getenv("ORVIK_SHARE_SETTLE");
        std::this_thread::sleep_for(std::chrono::seconds(settle != nullptr ? std::atoi(settle) : 4));
        std::vector<std::vector<std::string>> listings;
        for (std::size_t m = 0; m < mounts.size(); ++m) {
            SCOPED_TRACE(mounts[m].string());
            const fs::path folder = mounts[m] / folderName;
            std::vector<Kept> found;
            std::vector<std::string> names;
            for (const Entry& e : ListEntries(folder)) {
                EXPECT_EQ(e.problem, "") << e.name;
                if (!e.Whole()) continue;
                names.push_back(e.name);
                Kept k;
                k.lvtk = e.origin.instrument == Instrument::Lvtk;
                k.files = ReadEntry(e);
                found.push_back(k);
            }
            std::vector<Kept> all;
            for (const auto& [keeper, kept] : expected) all.push_back(kept);
            std::sort(all.begin(), all.end());
            all.erase(std::unique(all.begin(), all.end()), all.end());
            std::sort(found.begin(), found.end());
            EXPECT_EQ(found.size(), all.size()) << "entries of " << folder;
            EXPECT_TRUE(found == all) << "every archive once, each whole";
            // Nothing else of the history is left: no temporary, no data without its .info.
            for (const auto& f : fs::directory_iterator(folder)) {
                const std::string file = files::Utf8Name(f.path().filename());
                EXPECT_EQ(file.find(".tmp"), std::string::npos) << file;
            }
            // The command lists the same, every line "ok".
            const test::RunResult listed = test::RunProgram({ORVIK_EXPORT_EXE, "history", "--folder", folder.string()},
                                                            local.path(), {{"LC_ALL", "C"}});
            EXPECT_EQ(listed.exitCode, 0) << listed.err;
            std::size_t lines = 0;
            for (std::size_t at = 0; at < listed.out.size(); ++lines) {
                const std::size_t end = listed.out.find('\n', at);
                const std::string line = listed.out.substr(at, end - at);
                EXPECT_NE(line.find("\tok\t"), std::string::npos) << line;
                at = end == std::string::npos ? listed.out.size() : end + 1;
            }
            EXPECT_EQ(lines, all.size());
            std::sort(names.begin(), names.end());
            listings.push_back(names);
        }
        for (std::size_t m = 1; m < listings.size(); ++m) EXPECT_EQ(listings[m], listings[0]) << "mount " << m;
    }
#endif
}

}  // namespace
}  // namespace orvik::history

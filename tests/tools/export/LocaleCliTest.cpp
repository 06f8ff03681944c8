// Every output of orvik-export written on a Russian system (ru_RU.UTF-8,
// whose C library writes "0,7" for printf's "%g") is the one the C locale
// writes, byte for byte: the text export, the CSV, the figures, the
// summary, an extracted recording and the history's .info file. Where the
// heading numbers take the locale's decimal separator, the C locale is
// given the same one.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/Bytes.h"
#include "support/FigureRecordings.h"
#include "support/Process.h"
#include "support/RussianLocale.h"
#include "support/SampleRecordings.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using orvik::test::Bytes;

struct Locale {
    const char* name;
    std::map<std::string, std::string> env;
};

class LocaleCli : public testing::Test {
protected:
    orvik::test::TempDir dir;

    void SetUp() override { ASSERT_TRUE(orvik::test::HaveRussianLocale()) << orvik::test::kNoRussianLocale; }

    // Runs orvik-export in `cwd` (the test's folder when empty) with `env`.
    orvik::test::RunResult Export(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
                                  const fs::path& cwd = {}) {
        std::vector<std::string> argv{ORVIK_EXPORT_EXE};
        argv.insert(argv.end(), args.begin(), args.end());
        return orvik::test::RunProgram(argv, cwd.empty() ? dir.path() : cwd, env);
    }

    std::string Make(const std::string& name, const Bytes& bytes) {
        orvik::test::WriteBytes(dir.path() / name, bytes);
        return (dir.path() / name).string();
    }

    // The command's standard output and the file it wrote (`out`, when
    // given) under `env`; it must succeed.
    std::string Output(std::vector<std::string> args, const std::map<std::string, std::string>& env,
                       const std::string& out = {}) {
        if (!out.empty()) fs::remove(dir.path() / out);
        const auto r = Export(args, env);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.err, "");
        return out.empty() ? r.out : r.out + orvik::test::ReadText(dir.path() / out);
    }
};

const std::map<std::string, std::string> kRussian = orvik::test::RussianLocaleEnvironment();
const std::map<std::string, std::string> kC = orvik::test::CLocaleEnvironment();

TEST_F(LocaleCli, RecordingOutputsAreTheBytesOfTheCLocale) {
    const std::vector<std::string> recordings = {
        Make("layout1.orv", orvik::test::kSampleLayout1), Make("layout2.orv", orvik::test::kSampleLayout2),
        Make("layout3.orv", orvik::test::kSampleLayout3), Make("markers.orv", orvik::test::RecordingWithMarkers())};
    // Options the same under both locales.
    const std::vector<std::vector<std::string>> commands = {
        {"text", "--decimal-separator", ","},
        {"text", "--decimal-separator", "."},
        {"csv"},
        {"csv", "--excel"},
        {"csv", "--separator", "tab"},
        {"stats"},
        {"stats", "--by", "hour"},
        {"stats", "--by", "day"},
        {"stats", "--by", "hour", "--excel"},
    };
    for (const std::string& in : recordings) {
        for (std::vector<std::string> command : commands) {
            SCOPED_TRACE(in + " " + command[0] + (command.size() > 1 ? " " + command[1] : ""));
            command.insert(command.begin() + 1, in);
            command.insert(command.end(), {"--year", "2026"});
            const std::string inC = Output(command, kC);
            EXPECT_GT(inC.size(), 20u);
            EXPECT_EQ(Output(command, kRussian), inC);
            // Into a file as well as to standard output.
            command.insert(command.begin() + 2, "out.txt");
            EXPECT_EQ(Output(command, kRussian, "out.txt"), inC);
        }
        // The heading numbers take the locale's comma when none is given.
        EXPECT_EQ(Output({"text", in, "--year", "2026"}, kRussian),
                  Output({"text", in, "--year", "2026", "--decimal-separator", ","}, kC));
    }
}

TEST_F(LocaleCli, ArchiveOutputsAreTheBytesOfTheCLocale) {
    // Recording 1 at offset 100 (address 302), recording 2 after it, read
    // at speed index 2.
    Bytes a = {0x2E, 0x01, 0x55, 0x01, 0xFF, 0xFF};
    a.resize(100, 0x00);
    orvik::test::Append(a, orvik::test::kSampleLayout2);
    orvik::test::Append(a, orvik::test::kSampleLayout1);
    const std::string archive = Make("bigtmp.dat", a);
    const std::vector<std::string> summary = {"summary", archive, "--speed-index", "2"};
    std::vector<std::string> withComma = summary;
    withComma.insert(withComma.end(), {"--decimal-separator", ","});
    const std::string inC = Output(withComma, kC);
    EXPECT_NE(inC.find("50,0"), std::string::npos) << inC;
    EXPECT_EQ(Output(withComma, kRussian), inC);
    EXPECT_EQ(Output(summary, kRussian), inC);

    for (const char* i : {"1", "2"}) {
        const std::vector<std::string> extract = {"extract",     archive, "--speed-index", "2",
                                                  "--recording", i,       "out.orv"};
        EXPECT_EQ(Output(extract, kRussian, "out.orv"), Output(extract, kC, "out.orv"));
    }
}

#ifndef _WIN32
// The history's .info file and its listing, kept at one frozen moment under
// each locale into a folder of its own.
TEST_F(LocaleCli, HistoryIsTheBytesOfTheCLocale) {
    ASSERT_EQ(std::system("command -v faketime >/dev/null 2>&1"), 0) << "faketime is not installed";
    Bytes a = {0x2E, 0x01, 0xFF, 0xFF};
    a.resize(100, 0x00);
    orvik::test::Append(a, orvik::test::kSampleLayout2);
    const std::string archive = Make("архив.dat", a);
    const std::string os = Make("os.lvtk", Bytes(1234, 0x11));
    const std::string s = Make("s.lvtk", Bytes(56789, 0x22));
    std::map<std::string, std::string> listings;
    std::map<std::string, std::vector<std::string>> infos;
    for (const Locale& locale : {Locale{"C", kC}, Locale{"ru", kRussian}}) {
        SCOPED_TRACE(locale.name);
        const fs::path cwd = dir.path() / locale.name;
        fs::create_directory(cwd);
        auto keep = [&](const std::vector<std::string>& what) {
            std::vector<std::string> argv{"faketime", "-f", "2026-03-05 10:20:30", ORVIK_EXPORT_EXE, "history", "add"};
            argv.insert(argv.end(), what.begin(), what.end());
            argv.insert(argv.end(), {"--port", "12", "--folder", "журнал"});
            std::map<std::string, std::string> env = locale.env;
            // The preloaded clock library comes before the address
            // sanitizer's runtime, which is harmless here.
            const char* asan = std::getenv("ASAN_OPTIONS");
            env["ASAN_OPTIONS"] =
                std::string(asan != nullptr ? asan : "") + (asan != nullptr ? ":" : "") + "verify_asan_link_order=0";
            const auto r = orvik::test::RunProgram(argv, cwd, env);
            ASSERT_EQ(r.exitCode, 0) << r.err;
        };
        keep({archive, "--speed-index", "2"});
        keep({"--lvtk", os, s});
        std::vector<std::string>& found = infos[locale.name];
        for (const auto& entry : fs::directory_iterator(cwd / "журнал"))
            if (entry.path().extension() == ".info")
                found.push_back(entry.path().filename().string() + "\n" + orvik::test::ReadText(entry.path()));
        std::sort(found.begin(), found.end());
        ASSERT_EQ(found.size(), 2u);
        const auto listed = Export({"history", "--folder", "журнал"}, locale.env, cwd);
        ASSERT_EQ(listed.exitCode, 0) << listed.err;
        listings[locale.name] = listed.out;
    }
    EXPECT_EQ(infos["ru"], infos["C"]);
    EXPECT_NE(infos["C"][0].find("56789"), std::string::npos) << infos["C"][0] << infos["C"][1];
    EXPECT_EQ(listings["ru"], listings["C"]);
}
#endif

}  // namespace

// orvik-export of the Windows build under wine against the Linux build, on
// the same generated archives: the summary (UTF-8 on standard output), the
// extracted recordings and the text exports (Windows-1251 files, and the
// same bytes on standard output) must be identical byte for byte.

#include <chrono>
#include <map>
#include <string>

#include "WineSupport.h"
#include "sim/ArchiveGenerator.h"
#include "sim/Simulator.h"
#include "support/FigureRecordings.h"
#include "support/SampleRecordings.h"
#include "support/SimConfigs.h"

namespace orvik::wine {
namespace {

using Strings = std::vector<std::string>;

class WineExport : public WineTest {
protected:
    // The same command under wine and natively, each in its own directory
    // with the same input files.
    std::pair<RunResult, RunResult> Both(const Strings& args) {
        Strings win{WineCommand(), WindowsExport().string()};
        win.insert(win.end(), args.begin(), args.end());
        Strings linux{LinuxExport().string()};
        linux.insert(linux.end(), args.begin(), args.end());
        return {RunProgram(win, WinDir(), {{"WINEDEBUG", "-all"}}), RunProgram(linux, LinuxDir())};
    }
    void PutInBoth(const std::string& name, const Bytes& bytes) {
        WriteBytes(WinDir() / name, bytes);
        WriteBytes(LinuxDir() / name, bytes);
    }
};

// Fixed options, so that neither the locale of wine nor the clock decide
// anything.
const Strings kFixed{"--decimal-separator", ",", "--year", "2024"};

// CR LF line ends turned into LF.
std::string WithLfLineEnds(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
    return out;
}

Strings With(Strings args, const Strings& more) {
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

TEST_F(WineExport, SameBytesAsTheLinuxBuild) {
    ASSERT_TRUE(fs::exists(WindowsExport())) << WindowsExport();
    const struct {
        const char* name;
        int layout;
        bool wide;
        int speedIndex;
        std::vector<int> valueCounts;
    } cases[] = {
        {"layout 1, 9600", 1, false, 1, {40, 1, 250}},
        {"layout 2, narrow", 2, false, 2, {120, 0, 7}},
        {"layout 3, wide", 3, true, 3, {300, 64}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim::ArchivePlan plan;
        plan.layout = c.layout;
        plan.wide = c.wide;
        plan.speedIndex = c.speedIndex;
        plan.valueCounts = c.valueCounts;
        plan.seed = static_cast<std::uint32_t>(c.layout * 7 + 1);
        PutInBoth("archive.dat", sim::GenerateArchive(plan));
        Strings archiveArgs{"archive.dat", "--speed-index", std::to_string(c.speedIndex)};
        if (c.wide) archiveArgs.push_back("--wide");

        const auto [winSummary, linuxSummary] = Both(With(With({"summary"}, archiveArgs), kFixed));
        ASSERT_EQ(linuxSummary.exitCode, 0) << linuxSummary.err;
        EXPECT_EQ(winSummary.exitCode, 0) << winSummary.err;
        // Standard output is in text mode on Windows, so lines end in CR LF
        // there; the texts themselves arrive as the same UTF-8.
        EXPECT_EQ(WithLfLineEnds(winSummary.out), linuxSummary.out);
        EXPECT_NE(linuxSummary.out.find("Жидкость"), std::string::npos);

        for (std::size_t i = 1; i <= c.valueCounts.size(); ++i) {
            SCOPED_TRACE("recording " + std::to_string(i));
            const std::string orv = "rec" + std::to_string(i) + ".orv";
            const auto [winExtract, linuxExtract] =
                Both(With(With({"extract"}, archiveArgs), {"--recording", std::to_string(i), orv}));
            ASSERT_EQ(linuxExtract.exitCode, 0) << linuxExtract.err;
            EXPECT_EQ(winExtract.exitCode, 0) << winExtract.err;
            const Bytes recording = ReadBytes(LinuxDir() / orv);
            EXPECT_EQ(ReadBytes(WinDir() / orv), recording);
            // Both text exports start from the same recording file.
            WriteBytes(WinDir() / orv, recording);

            const auto [winText, linuxText] = Both(With({"text", orv, "out.txt"}, kFixed));
            ASSERT_EQ(linuxText.exitCode, 0) << linuxText.err;
            EXPECT_EQ(winText.exitCode, 0) << winText.err;
            const Bytes expected = ReadBytes(LinuxDir() / "out.txt");
            EXPECT_EQ(ReadBytes(WinDir() / "out.txt"), expected);
            ASSERT_GE(expected.size(), 2u);
            EXPECT_EQ(expected[expected.size() - 2], '\r');
            EXPECT_EQ(expected.back(), '\n');

            // On standard output the same bytes, with no line-end conversion.
            const auto [winOut, linuxOut] = Both(With({"text", orv}, kFixed));
            EXPECT_EQ(winOut.exitCode, 0) << winOut.err;
            EXPECT_EQ(Bytes(winOut.out.begin(), winOut.out.end()), expected);
            EXPECT_EQ(Bytes(linuxOut.out.begin(), linuxOut.out.end()), expected);

            // The figures, written row by row, to a file and to standard
            // output.
            for (const char* by : {"all", "hour", "day"}) {
                SCOPED_TRACE(by);
                const auto [winStats, linuxStats] = Both({"stats", orv, "stats.csv", "--by", by, "--year", "2026"});
                ASSERT_EQ(linuxStats.exitCode, 0) << linuxStats.err;
                EXPECT_EQ(winStats.exitCode, 0) << winStats.err;
                const Bytes figures = ReadBytes(LinuxDir() / "stats.csv");
                EXPECT_EQ(ReadBytes(WinDir() / "stats.csv"), figures);
                const auto [winPiped, linuxPiped] = Both({"stats", orv, "--by", by, "--year", "2026", "--excel"});
                EXPECT_EQ(winPiped.exitCode, 0) << winPiped.err;
                EXPECT_EQ(winPiped.out, linuxPiped.out);
                EXPECT_NE(linuxPiped.out.find("\r\n"), std::string::npos);
            }
        }
    }
}

// The Excel workbook of orvik-export.exe, written into "Объект 7\Отчёт.xlsx"
// (libxlsxwriter takes narrow names, which Windows reads in its ANSI code
// page), holds the same cells as the Linux build's: openpyxl compares them.
// Nothing else is left in the folder.
TEST_F(WineExport, WorkbookInACyrillicFolderIsTheLinuxOne) {
    ASSERT_TRUE(fs::exists(WindowsExport())) << WindowsExport();
    PutInBoth("rec.orv", test::RecordingWithMarkers());
    fs::create_directory(WinDir() / "Объект 7");
    fs::create_directory(LinuxDir() / "Объект 7");
    const RunResult win =
        RunProgram(With({WineCommand(), WindowsExport().string(), "xlsx", "rec.orv", "Объект 7\\Отчёт.xlsx"}, kFixed),
                   WinDir(), {{"WINEDEBUG", "-all"}});
    if (win.exitCode == 1 && win.err.find("не пишет книг Excel") != std::string::npos)
        GTEST_SKIP() << "the Windows build has no libxlsxwriter (scripts/xlsxwriter-windows.sh)";
    ASSERT_EQ(win.exitCode, 0) << win.err;
    const RunResult linux =
        RunProgram(With({LinuxExport().string(), "xlsx", "rec.orv", "Объект 7/Отчёт.xlsx"}, kFixed), LinuxDir());
    ASSERT_EQ(linux.exitCode, 0) << linux.err;
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(WinDir() / "Объект 7")) left.push_back(entry.path().filename());
    EXPECT_EQ(left, std::vector<std::string>{"Отчёт.xlsx"});
    const RunResult same =
        RunProgram({ORVIK_PYTHON3, ORVIK_XLSX_CHECK, "same", (WinDir() / "Объект 7/Отчёт.xlsx").string(),
                    (LinuxDir() / "Объект 7/Отчёт.xlsx").string()},
                   LinuxDir());
    EXPECT_EQ(same.exitCode, 0) << same.out << same.err;
}

// On a Russian Windows (wine given the Russian locale, whose C runtime
// then writes "0,7" for printf's "%g") the workbook is the bytes of the
// Linux build's in the C locale, but for the moment it was made: its
// writing runs in the "C" locale on its own thread (_configthreadlocale).
// The heading numbers take the locale's comma, as the Linux build is told.
TEST_F(WineExport, WorkbookOnARussianSystemIsTheCLocalesBytes) {
    ASSERT_TRUE(fs::exists(WindowsExport())) << WindowsExport();
    PutInBoth("rec.orv", test::RecordingWithMarkers());
    const RunResult win =
        RunProgram({WineCommand(), WindowsExport().string(), "xlsx", "rec.orv", "ru.xlsx", "--year", "2024"}, WinDir(),
                   {{"WINEDEBUG", "-all"}, {"LANG", "ru_RU.UTF-8"}, {"LC_ALL", "ru_RU.UTF-8"}});
    if (win.exitCode == 1 && win.err.find("не пишет книг Excel") != std::string::npos)
        GTEST_SKIP() << "the Windows build has no libxlsxwriter (scripts/xlsxwriter-windows.sh)";
    ASSERT_EQ(win.exitCode, 0) << win.err;
    // The C runtime is in the Russian locale there: the heading numbers of
    // the text export take its comma by themselves.
    PutInBoth("layout3.orv", test::kSampleLayout3);
    const RunResult text =
        RunProgram({WineCommand(), WindowsExport().string(), "text", "layout3.orv", "--year", "2024"}, WinDir(),
                   {{"WINEDEBUG", "-all"}, {"LANG", "ru_RU.UTF-8"}, {"LC_ALL", "ru_RU.UTF-8"}});
    ASSERT_EQ(text.exitCode, 0) << text.err;
    EXPECT_NE(text.out.find("50,0 \xEB/c"), std::string::npos) << text.out;
    const RunResult linux =
        RunProgram(With({LinuxExport().string(), "xlsx", "rec.orv", "c.xlsx"}, kFixed), LinuxDir(), {{"LC_ALL", "C"}});
    ASSERT_EQ(linux.exitCode, 0) << linux.err;
    const RunResult same = RunProgram(
        {ORVIK_PYTHON3, ORVIK_XLSX_CHECK, "bytes", (WinDir() / "ru.xlsx").string(), (LinuxDir() / "c.xlsx").string()},
        LinuxDir());
    EXPECT_EQ(same.exitCode, 0) << same.out << same.err;
}

// A device name, as the recording or as the output, is refused at once and
// in Russian: COM3 (here a silent simulator, which would be read for ever,
// or be sent the report), CON, NUL, AUX. Nothing reaches the line.
TEST_F(WineExport, DeviceNamesAreRefused) {
    sim::Simulator silent(PortDir(), 3, test::Silent());
    WirePorts();
    sim::ArchivePlan plan;
    plan.layout = 2;
    plan.valueCounts = {20};
    const Bytes archive = sim::GenerateArchive(plan);
    PutInBoth("archive.dat", archive);
    const auto [winExtract, linuxExtract] =
        Both({"extract", "archive.dat", "--speed-index", "2", "--recording", "1", "rec.orv"});
    ASSERT_EQ(winExtract.exitCode, 0) << winExtract.err;
    const struct {
        Strings args;
        const char* device;
        const char* action;
    } cases[] = {
        {{"text", "COM3"}, "COM3", "Не удалось открыть файл"},
        {{"csv", "COM3"}, "COM3", "Не удалось открыть файл"},
        {{"text", "CON"}, "CON", "Не удалось открыть файл"},
        {{"text", "rec.orv", "COM3"}, "COM3", "Не удалось создать файл"},
        {{"text", "rec.orv", "NUL"}, "NUL", "Не удалось создать файл"},
        {{"csv", "rec.orv", "AUX"}, "AUX", "Не удалось создать файл"},
        {{"extract", "archive.dat", "--speed-index", "2", "--recording", "1", "COM3"},
         "COM3",
         "Не удалось создать файл"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        Strings win{WineCommand(), WindowsExport().string()};
        win.insert(win.end(), c.args.begin(), c.args.end());
        const auto started = std::chrono::steady_clock::now();
        const RunResult r = RunProgram(win, WinDir(), {{"WINEDEBUG", "-all"}}, std::chrono::seconds(60));
        const auto took = std::chrono::steady_clock::now() - started;
        EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
        EXPECT_NE(r.err.find(std::string(c.action) + ": " + c.device + " ("), std::string::npos) << r.err;
        // The refusal itself takes no time; wine's start-up takes some.
        EXPECT_LT(took, std::chrono::seconds(20));
        EXPECT_FALSE(fs::exists(WinDir() / c.device)) << "no file of that name";
    }
    EXPECT_TRUE(silent.events().empty()) << "nothing was sent to the line";
}

// The folder of a Linux path as wine names it: drive Z: is the root.
std::string WinePath(const fs::path& p) {
    std::string text = "Z:" + p.string();
    for (char& c : text)
        if (c == '/') c = '\\';
    return text;
}

// The setting as the window's QSettings writes it on Windows (a REG_SZ value
// under HKEY_CURRENT_USER\Software\orvik\orvik\history) is orvik-export's
// folder too; the listing shows paths as they are, with one backslash, and
// --folder takes "/" as well as "\".
TEST_F(WineExport, HistoryFollowsTheSettingInTheRegistry) {
    const fs::path shared = WinDir() / "общая папка" / "журнал";
    const std::string sharedText = WinePath(shared);
    // Arguments with Cyrillic letters reach wine's programs in the Unix locale's code set.
    const std::map<std::string, std::string> env{
        {"WINEDEBUG", "-all"}, {"LC_ALL", "C.UTF-8"}, {"ORVIK_HISTORY_DIR", ""}};
    const std::string key = "HKCU\\Software\\orvik\\orvik\\history";
    const RunResult set = RunProgram(
        {WineCommand(), "reg", "add", key, "/v", "folder", "/t", "REG_SZ", "/d", sharedText, "/f"}, WinDir(), env);
    ASSERT_EQ(set.exitCode, 0) << set.out << set.err;
    struct Unset {
        std::string key;
        std::map<std::string, std::string> env;
        fs::path dir;
        ~Unset() { RunProgram({WineCommand(), "reg", "delete", key, "/f"}, dir, env); }
    } unset{key, env, WinDir()};

    sim::ArchivePlan plan;
    plan.layout = 2;
    plan.speedIndex = 2;
    plan.valueCounts = {30, 40};
    WriteBytes(WinDir() / "a.dat", sim::GenerateArchive(plan));
    const RunResult added = RunProgram(
        {WineCommand(), WindowsExport().string(), "history", "add", "a.dat", "--speed-index", "2"}, WinDir(), env);
    ASSERT_EQ(added.exitCode, 0) << added.out << added.err;
    const std::string kept = WithLfLineEnds(added.out);
    EXPECT_EQ(kept.rfind(sharedText + "\\", 0), 0u) << kept;
    EXPECT_EQ(kept.find("\\\\"), std::string::npos) << "no doubled backslash: " << kept;
    EXPECT_TRUE(fs::is_directory(shared));

    const RunResult listed = RunProgram({WineCommand(), WindowsExport().string(), "history"}, WinDir(), env);
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    const std::string line = WithLfLineEnds(listed.out);
    EXPECT_NE(line.find("\tok\t" + kept), std::string::npos) << line;
    EXPECT_NE(WithLfLineEnds(listed.err)
                  .find("orvik-export: папка журнала считываний " + sharedText + " (настройка history/folder)"),
              std::string::npos)
        << listed.err;

    // --folder with forward slashes names the same folder, listed the same way.
    std::string forward = sharedText;
    for (char& c : forward)
        if (c == '\\') c = '/';
    const RunResult given =
        RunProgram({WineCommand(), WindowsExport().string(), "history", "--folder", forward}, WinDir(), env);
    ASSERT_EQ(given.exitCode, 0) << given.err;
    EXPECT_EQ(WithLfLineEnds(given.out), line);
    EXPECT_NE(WithLfLineEnds(given.err).find("папка журнала считываний " + sharedText + " (--folder)"),
              std::string::npos)
        << given.err;
}

}  // namespace
}  // namespace orvik::wine

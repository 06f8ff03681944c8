// Tests of the orvik-export program, run as a child process on recordings
// and archives made here. The expected exports are spelled out byte by byte
// (Windows-1251, CR LF).

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "support/Bytes.h"
#include "support/ClosedStreams.h"
#include "support/TempDir.h"
#include "files/FileError.h"
#include "history/History.h"
#include "files/SameFile.h"
#include "support/Process.h"

namespace {

using orvik::test::Bytes;
using orvik::test::ReadText;
using orvik::test::TempDir;
using orvik::test::WriteBytes;

// Layout 1: volume 12345 × 10^-1 m3, duration 02:05:07, Qmax 50.0 m3/h with
// one decimal, cold water, period text "60  ", start 01.10 09:05, diameter
// text "150   ". Records 50.0, 1.5, above Qmax, below -Qmax, -0.25 and two
// bytes that make no record.
const Bytes kLayout1 = {
    0x45, 0x23, 0x01, 0x00, 0x07, 0x05, 0x02, 0x01, 0x00, 0x48, 0x42, 0x10, 0x36, 0x30, 0x20,
    0x20, 0x05, 0x09, 0x01, 0x10, 0x31, 0x35, 0x30, 0x20, 0x20, 0x20, 0x00, 0x00, 0x48, 0x42,
    0x00, 0xC0, 0x3F, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0x00, 0x80, 0xBE, 0x12, 0x34,
};

// Layout 2: volume 0 l, duration 01:30:00, Qmax 50 l/s without decimals,
// diesel fuel, period 60 s, start 31.12 23:58, diameter "100   ", well
// 12345. Records 50.0, 2.5, -2.5, above Qmax; they run into the new year.
const Bytes kLayout2 = {
    0x00, 0x00, 0x00, 0x00, 0x00, 0x30, 0x01, 0x02, 0x00, 0x48, 0x42, 0x85, 0x3C,
    0x00, 0x58, 0x23, 0x31, 0x12, 0x31, 0x30, 0x30, 0x20, 0x20, 0x20, 0x39, 0x30,
    0x00, 0x00, 0x48, 0x42, 0x00, 0x20, 0x40, 0x00, 0x20, 0xC0, 0xFF, 0xFF, 0x7F,
};

// Layout 3: volume 12345 × 10^-1 l, duration 125 min 7 s, Qmax 50.0 l/s
// with one decimal, fuel oil, period 600 s, start 25.12.07 14:30, diameter
// 100.0, well No. 7. Records 12.345, above Qmax, below -Qmax, 0.05, -0.0
// and two bytes that make no record.
const Bytes kLayout3 = {
    0x39, 0x30, 0x00, 0x00, 0x7D, 0x00, 0x07, 0x02, 0x00, 0x00, 0x48, 0x42, 0x93, 0x58, 0x02, 0x25, 0x12,
    0x07, 0x14, 0x30, 0x00, 0x00, 0xC8, 0x42, 0x02, 0x07, 0x55, 0x1F, 0x85, 0x45, 0x41, 0x12, 0xFF, 0xFF,
    0x7F, 0x00, 0xFF, 0xFF, 0xFF, 0xCD, 0xCC, 0x4C, 0x3D, 0x00, 0x00, 0x00, 0x80, 0x01, 0x02,
};

const char kLayout1Export[] =
    "     \xEE\xE1\xFA\xE5\xEA\xF2:                                           ...\r\n"
    "     \xCD\xE0\xF7\xE0\xEB\xEE \xF0\xE5\xE3\xE8\xF1\xF2\xF0\xE0\xF6\xE8\xE8 "
    "(\xE4\xE5\xED\xFC/\xEC\xE5\xF1\xFF\xF6/\xF7\xE0\xF1:\xEC\xE8\xED\xF3\xF2\xE0):       01/10/09:05\r\n"
    "     \xC4\xEB\xE8\xF2\xE5\xEB\xFC\xED\xEE\xF1\xF2\xFC \xF0\xE5\xE3\xE8\xF1\xF2\xF0\xE0\xF6\xE8\xE8, "
    "\xF7:\xEC:\xF1 :                 02:05:07\r\n"
    "     \xCF\xE5\xF0\xE8\xEE\xE4 \xF0\xE5\xE3\xE8\xF1\xF2\xF0\xE0\xF6\xE8\xE8:                               60   "
    "c\r\n"
    "     \xCC\xE0\xEA\xF1\xE8\xEC\xE0\xEB\xFC\xED\xFB\xE9 \xF0\xE0\xF1\xF5\xEE\xE4:                              50,0 "
    "\xEC"
    "3/\xF7\r\n"
    "     \xD2\xE8\xEF \xE6\xE8\xE4\xEA\xEE\xF1\xF2\xE8:                                     \xF5\xEE\xEB. "
    "\xE2\xEE\xE4\xE0   \r\n"
    "     \xC4\xE8\xE0\xEC\xE5\xF2\xF0 \xF2\xF0\xF3\xE1\xEE\xEF\xF0\xEE\xE2\xEE\xE4\xE0:                             "
    "150    \xEC\xEC\r\n"
    "     \xCE\xE1\xFA\xE5\xEC:                                            1234,5 \xEC"
    "3\r\n"
    "________________________________________________________________________\r\n"
    "01.10 09:05:00                50.0 \xEC"
    "3/\xF7\r\n"
    "01.10 09:06:00                 1.5 \xEC"
    "3/\xF7\r\n"
    "01.10 09:07:00 Q>Qmax \xEC"
    "3/\xF7\r\n"
    "01.10 09:08:00 Q<-Qmax \xEC"
    "3/\xF7\r\n"
    "01.10 09:09:00                -0.3 \xEC"
    "3/\xF7\r\n";
const char kLayout2Export[] =
    "     \xB9 \xF1\xEA\xE2\xE0\xE6\xE8\xED\xFB:                                       12345\r\n"
    "     \xCD\xE0\xF7\xE0\xEB\xEE \xF0\xE5\xE3\xE8\xF1\xF2\xF0\xE0\xF6\xE8\xE8 "
    "(\xE4\xE5\xED\xFC/\xEC\xE5\xF1\xFF\xF6/\xF7\xE0\xF1:\xEC\xE8\xED\xF3\xF2\xE0):       31/12/23:58\r\n"
    "     \xC4\xEB\xE8\xF2\xE5\xEB\xFC\xED\xEE\xF1\xF2\xFC \xF0\xE5\xE3\xE8\xF1\xF2\xF0\xE0\xF6\xE8\xE8, "
    "\xF7:\xEC:\xF1 :                 01:30:00\r\n"
    "     \xCF\xE5\xF0\xE8\xEE\xE4 \xF0\xE5\xE3\xE8\xF1\xF2\xF0\xE0\xF6\xE8\xE8:                               60 c\r\n"
    "     \xCC\xE0\xEA\xF1\xE8\xEC\xE0\xEB\xFC\xED\xFB\xE9 \xF0\xE0\xF1\xF5\xEE\xE4:                              50 "
    "\xEB/\xF1\r\n"
    "     \xD2\xE8\xEF \xE6\xE8\xE4\xEA\xEE\xF1\xF2\xE8:                                     \xE4\xE8\xE7. "
    "\xF2\xEE\xEF\xEB\xE8\xE2\xEE\r\n"
    "     \xC4\xE8\xE0\xEC\xE5\xF2\xF0 \xF2\xF0\xF3\xE1\xEE\xEF\xF0\xEE\xE2\xEE\xE4\xE0:                             "
    "100    \xEC\xEC\r\n"
    "     \xCE\xE1\xFA\xE5\xEC:                                            0 \xEB\r\n"
    "________________________________________________________________________\r\n"
    "31.12 23:58:00                  50 \xEB/\xF1\r\n"
    "31.12 23:59:00                   3 \xEB/\xF1\r\n"
    "01.01 00:00:00                  -3 \xEB/\xF1\r\n"
    "01.01 00:01:00 Q>Qmax \xEB/\xF1\r\n";
const char kLayout3Export[] =
    "     \xEE\xE1\xFA\xE5\xEA\xF2:                                           \xF1\xEA\xE2\xE0\xE6\xE8\xED\xE0 \xB9"
    "7\r\n"
    "     \xCD\xE0\xF7\xE0\xEB\xEE \xF0\xE5\xE3\xE8\xF1\xF2\xF0\xE0\xF6\xE8\xE8 "
    "(\xE4\xE5\xED\xFC/\xEC\xE5\xF1\xFF\xF6/\xE3\xEE\xE4/\xF7\xE0\xF1:\xEC\xE8\xED\xF3\xF2\xE0):   25/12/07-14:30\r\n"
    "     \xC4\xEB\xE8\xF2\xE5\xEB\xFC\xED\xEE\xF1\xF2\xFC \xF0\xE5\xE3\xE8\xF1\xF2\xF0\xE0\xF6\xE8\xE8, "
    "\xF7:\xEC:\xF1 :                 2:05:07\r\n"
    "     \xCF\xE5\xF0\xE8\xEE\xE4 \xF0\xE5\xE3\xE8\xF1\xF2\xF0\xE0\xF6\xE8\xE8:                               600 "
    "c\r\n"
    "     \xCC\xE0\xEA\xF1\xE8\xEC\xE0\xEB\xFC\xED\xFB\xE9 \xF0\xE0\xF1\xF5\xEE\xE4:                              50,0 "
    "\xEB/c\r\n"
    "     \xD2\xE8\xEF \xE6\xE8\xE4\xEA\xEE\xF1\xF2\xE8:                                     \xEC\xE0\xE7\xF3\xF2      "
    " \r\n"
    "     \xC4\xE8\xE0\xEC\xE5\xF2\xF0 \xF2\xF0\xF3\xE1\xEE\xEF\xF0\xEE\xE2\xEE\xE4\xE0:                             "
    "100,0 \xEC\xEC\r\n"
    "     \xCE\xE1\xFA\xE5\xEC:                                            1234,5 \xEB\r\n"
    "________________________________________________________________________\r\n"
    "25.12 14:40:00                12.3 \xEB/c\r\n"
    "25.12 14:50:00 Q>Qmax \xEB/c\r\n"
    "25.12 15:00:00 Q<-Qmax \xEB/c\r\n"
    "25.12 15:10:00                 0.1 \xEB/c\r\n"
    "25.12 15:20:00                -0.0 \xEB/c\r\n";

// The CSV of the layout 2 recording started in 2026: its last two records
// fall in 2027. The unit is UTF-8 "л/с".
const char kLayout2Csv[] =
    "time,value,unit,state\r\n"
    "2026-12-31T23:58:00,50,\u043B/\u0441,ok\r\n"
    "2026-12-31T23:59:00,2.5,\u043B/\u0441,ok\r\n"
    "2027-01-01T00:00:00,-2.5,\u043B/\u0441,ok\r\n"
    "2027-01-01T00:01:00,,\u043B/\u0441,above range\r\n";

// A downloaded archive at speed index 2 with narrow addresses: recording 1
// is the layout 2 recording at offset 100 (address 302), recording 2 the
// layout 1 recording after it (address 341).
Bytes Archive() {
    Bytes a = {0x2E, 0x01, 0x55, 0x01, 0xFF, 0xFF};
    a.resize(100, 0x00);
    orvik::test::Append(a, kLayout2);
    orvik::test::Append(a, kLayout1);
    return a;
}

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

class ExportCli : public testing::Test {
protected:
    TempDir dir;

    // The names in the test's folder: a command leaves no file of its own
    // behind (a temporary file, say) but the ones it was asked for.
    std::set<std::string> Names() const {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
            names.insert(entry.path().filename().string());
        return names;
    }

    std::string Path(const std::string& name) const { return dir.File(name); }

    // Runs orvik-export in the C locale.
    Outcome Export(const std::vector<std::string>& args) {
        std::vector<std::string> argv{ORVIK_EXPORT_EXE};
        argv.insert(argv.end(), args.begin(), args.end());
        const orvik::test::RunResult run = orvik::test::RunProgram(argv, dir.path(), {{"LC_ALL", "C"}});
        return Outcome{run.exitCode, run.out, run.err};
    }

    std::string Make(const std::string& name, const Bytes& bytes) {
        WriteBytes(Path(name), bytes);
        return Path(name);
    }
};

TEST_F(ExportCli, TextExportOfEachLayoutByteForByte) {
    struct Case {
        const char* name;
        const Bytes& recording;
        const char* expected;
    };
    const Case cases[] = {
        {"layout1.orv", kLayout1, kLayout1Export},
        {"layout2.orv", kLayout2, kLayout2Export},
        {"layout3.orv", kLayout3, kLayout3Export},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string in = Make(c.name, c.recording);
        const std::string out = Path(std::string(c.name) + ".txt");
        const Outcome toFile = Export({"text", in, out, "--decimal-separator", ",", "--year", "2023"});
        EXPECT_EQ(toFile.status, 0) << toFile.err;
        EXPECT_EQ(ReadText(out), c.expected);
        EXPECT_TRUE(toFile.out.empty());
        const Outcome toStdout = Export({"text", "--year", "2023", "--decimal-separator", ",", in});
        EXPECT_EQ(toStdout.status, 0) << toStdout.err;
        EXPECT_EQ(toStdout.out, c.expected);
    }
}

TEST_F(ExportCli, CsvOfARecording) {
    const std::string in = Make("layout2.orv", kLayout2);
    const std::string out = Path("layout2.csv");
    const Outcome toFile = Export({"csv", in, out, "--year", "2026"});
    EXPECT_EQ(toFile.status, 0) << toFile.err;
    EXPECT_TRUE(toFile.out.empty());
    EXPECT_EQ(ReadText(out), kLayout2Csv);
    const Outcome toStdout = Export({"csv", "--year", "2026", in});
    EXPECT_EQ(toStdout.status, 0) << toStdout.err;
    EXPECT_EQ(toStdout.out, kLayout2Csv);

    // The other separators change the separators and nothing else.
    std::string semicolons = kLayout2Csv;
    std::replace(semicolons.begin(), semicolons.end(), ',', ';');
    std::string tabs = kLayout2Csv;
    std::replace(tabs.begin(), tabs.end(), ',', '\t');
    for (const auto& [separator, expected] : std::vector<std::pair<std::string, std::string>>{
             {";", semicolons}, {"\t", tabs}, {"tab", tabs}, {",", kLayout2Csv}}) {
        SCOPED_TRACE(separator);
        const Outcome r = Export({"csv", in, "--separator", separator, "--year", "2026"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, expected);
    }
    // For a Russian spreadsheet: a byte-order mark, ';', decimal commas, a
    // blank between date and time, and the header and the states in
    // Russian; with a tab instead of ';' if asked.
    const std::string excel =
        "\xEF\xBB\xBF\u0432\u0440\u0435\u043C\u044F;"                                    // время
        "\u0437\u043D\u0430\u0447\u0435\u043D\u0438\u0435;"                              // значение
        "\u0435\u0434\u0438\u043D\u0438\u0446\u0430;"                                    // единица
        "\u0441\u043E\u0441\u0442\u043E\u044F\u043D\u0438\u0435\r\n"                     // состояние
        "2026-12-31 23:58:00;50;\u043B/\u0441;\u0432\u0435\u0440\u043D\u043E\u0435\r\n"  // верное
        "2026-12-31 23:59:00;2,5;\u043B/\u0441;\u0432\u0435\u0440\u043D\u043E\u0435\r\n"
        "2027-01-01 00:00:00;-2,5;\u043B/\u0441;\u0432\u0435\u0440\u043D\u043E\u0435\r\n"
        "2027-01-01 00:01:00;;\u043B/\u0441;\u0432\u044B\u0448\u0435 Qmax\r\n";  // выше Qmax
    std::string excelTabs = excel;
    std::replace(excelTabs.begin(), excelTabs.end(), ';', '\t');
    for (const auto& [args, expected] : std::vector<std::pair<std::vector<std::string>, std::string>>{
             {{"csv", in, "--excel", "--year", "2026"}, excel},
             {{"csv", "--excel", in, "--separator", ";", "--year", "2026"}, excel},
             {{"csv", in, "--separator", "tab", "--excel", "--year", "2026"}, excelTabs}}) {
        SCOPED_TRACE(args[2] + " " + args[3]);
        const Outcome r = Export(args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, expected);
    }
    const std::string excelOut = Path("excel.csv");
    ASSERT_EQ(Export({"csv", in, excelOut, "--excel", "--year", "2026"}).status, 0);
    EXPECT_EQ(ReadText(excelOut), excel);

    // The heading layout comes from the recording itself: layout 3 records
    // are four bytes wide and begin one period after the start.
    const Outcome layout3 = Export({"csv", Make("layout3.orv", kLayout3), "--year", "2007"});
    EXPECT_EQ(layout3.status, 0) << layout3.err;
    EXPECT_EQ(layout3.out.substr(0, layout3.out.find("\r\n", 30)),
              "time,value,unit,state\r\n2007-12-25T14:40:00,12.345,\u043B/c,ok");
}

TEST_F(ExportCli, DecimalSeparatorOfTheLocaleByDefault) {
    const std::string in = Make("layout3.orv", kLayout3);
    const Outcome r = Export({"text", in, "--year", "2023"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The C locale writes a full stop; the record values always do.
    EXPECT_NE(r.out.find(":                              50.0 \xEB/c\r\n"), std::string::npos);
    EXPECT_NE(r.out.find("1234.5 \xEB\r\n"), std::string::npos);
    EXPECT_NE(r.out.find("12.3 \xEB/c\r\n"), std::string::npos);
}

TEST_F(ExportCli, ASeparatorWindows1251LacksIsRefused) {
    const std::string in = Make("layout3.orv", kLayout3);
    const std::string archive = Make("bigtmp.dat", Archive());
    // U+066B, the Arabic decimal separator, and U+2396: no Windows-1251 byte
    // would show them, where they once silently became "?".
    for (const char* separator : {"\xD9\xAB", "\xE2\x8E\x96"}) {
        SCOPED_TRACE(separator);
        const std::string out = Path("refused.txt");
        const Outcome text = Export({"text", in, out, "--decimal-separator", separator});
        EXPECT_EQ(text.status, 2);
        EXPECT_NE(text.err.find("Windows-1251"), std::string::npos) << text.err;
        EXPECT_NE(text.err.find(separator), std::string::npos) << "the message names the separator";
        EXPECT_FALSE(std::filesystem::exists(out));
        const Outcome summary = Export({"summary", archive, "--speed-index", "2", "--decimal-separator", separator});
        EXPECT_EQ(summary.status, 2);
        EXPECT_TRUE(summary.out.empty());
    }
    // Letters the code page has are fine, Cyrillic ones included: б is 0xE1.
    const Outcome cyrillic = Export({"text", in, "--year", "2023", "--decimal-separator", "\xD0\xB1"});
    ASSERT_EQ(cyrillic.status, 0) << cyrillic.err;
    EXPECT_NE(cyrillic.out.find("50\xE1"
                                "0 \xEB/c\r\n"),
              std::string::npos);
}

TEST_F(ExportCli, AStartThatIsNoDateWritesNoFile) {
    Bytes leapDay = kLayout2;
    leapDay[16] = 0x29;  // start 29.02
    leapDay[17] = 0x02;
    const std::string in = Make("leap.orv", leapDay);
    const std::string out = Path("leap.txt");
    const Outcome common = Export({"text", in, out, "--year", "2023"});
    EXPECT_EQ(common.status, 1);
    EXPECT_NE(common.err.find("29.02 23:58:00"), std::string::npos) << common.err;
    // The command writes a whole export or none; the partial file with the
    // heading lines is the window's way, not the command's.
    EXPECT_FALSE(std::filesystem::exists(out));
    EXPECT_EQ(Names(), (std::set<std::string>{"leap.orv"}));

    const Outcome leap = Export({"text", in, out, "--year", "2024"});
    EXPECT_EQ(leap.status, 0) << leap.err;
    EXPECT_NE(ReadText(out).find("29.02 23:59:00"), std::string::npos);
}

TEST_F(ExportCli, SummaryOfAnArchive) {
    const std::string archive = Make("bigtmp.dat", Archive());
    const Outcome r = Export({"summary", archive, "--speed-index", "2", "--decimal-separator", ","});
    EXPECT_EQ(r.status, 0) << r.err;
    // The layout of recording 1 (2) holds for recording 2 as well, whose
    // layout 1 bytes are therefore read as a layout 2 heading; the start
    // bytes 0x01 0x10 land in its diameter text and show as escapes.
    EXPECT_EQ(r.out,
              "\u2116 \u0444\u0430\u0439\u043B\u0430\t\u2116 \u0441\u043A\u0432\u0430\u0436\u0438\u043D\u044B\t"
              "\u041D\u0430\u0447\u0430\u043B\u043E\t\u0414\u043B\u0438\u0442\u0435\u043B\u044C\u043D\u043E\u0441\u0442"
              "\u044C\t"
              "\u041F\u0435\u0440\u0438\u043E\u0434\tQmax\t\u0416\u0438\u0434\u043A\u043E\u0441\u0442\u044C\t"
              "Dy, \u043C\u043C\t\u041E\u0431\u044A\u0435\u043C \u0441\u0443\u043C\u043C.\n"
              "1\t12345\t31/12/23:58\t01:30:00\t60 c\t50 \u043B/\u0441\t\u0434\u0438\u0437. "
              "\u0442\u043E\u043F\u043B\u0438\u0432\u043E\t"
              "100    \u043C\u043C\t0 \u043B\n"
              "2\t8224\t05/09/20:20\t02:05:07\t12342 c\t50,0 \u043C3/\u0447\t\u0445\u043E\u043B. "
              "\u0432\u043E\u0434\u0430   \t"
              "\\x01\\x10"
              "150  \u043C\u043C\t1234,5 \u043C3\n");
}

TEST_F(ExportCli, SummaryHeaderFollowsRecordingOne) {
    Bytes a = {0x2E, 0x01, 0xFF, 0xFF};
    a.resize(100, 0x00);
    orvik::test::Append(a, kLayout3);
    const std::string archive = Make("bigtmp.dat", a);
    const Outcome r = Export({"summary", archive, "--speed-index", "3", "--decimal-separator", "."});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')),
              "\u2116 \u0444\u0430\u0439\u043B\u0430\t\u041E\u0431\u044A\u0435\u043A\u0442\t"
              "\u041D\u0430\u0447\u0430\u043B\u043E\t\u0414\u043B\u0438\u0442\u0435\u043B\u044C\u043D\u043E\u0441\u0442"
              "\u044C\t"
              "\u041F\u0435\u0440\u0438\u043E\u0434\tQmax\t\u0416\u0438\u0434\u043A\u043E\u0441\u0442\u044C\t"
              "Dy, \u043C\u043C\t\u041E\u0431\u044A\u0435\u043C \u0441\u0443\u043C\u043C.");
    EXPECT_NE(
        r.out.find("\n1\t\u0441\u043A\u0432\u0430\u0436\u0438\u043D\u0430 \u21167\t25/12/07-14:30\t2:05:07\t600 c\t"
                   "50.0 \u043B/c\t"),
        std::string::npos)
        << r.out;

    // Wide addresses: three-byte entries and DirectoryBase 203.
    Bytes wide = {0x61, 0x01, 0x00, 0xFF, 0xFF, 0xFF};  // address 353, offset 150
    wide.resize(150, 0x00);
    orvik::test::Append(wide, kLayout3);
    const Outcome w = Export({"summary", Make("wide.dat", wide), "--speed-index", "2", "--wide"});
    ASSERT_EQ(w.status, 0) << w.err;
    EXPECT_NE(w.out.find("\n1\t\u0441\u043A\u0432\u0430\u0436\u0438\u043D\u0430 \u21167\t"), std::string::npos)
        << w.out;
}

TEST_F(ExportCli, SummaryOfAnArchiveWithoutRecordings) {
    Bytes a = {0xFF, 0xFF};
    a.resize(120, 0x00);
    const Outcome r = Export({"summary", Make("empty.dat", a), "--speed-index", "2"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << "the header row alone";
}

TEST_F(ExportCli, SummaryStopsAtAnAddressPastTheArchive) {
    Bytes a = Archive();
    a[2] = 0x00;  // recording 2 at address 0x1000, far past the end
    a[3] = 0x10;
    const Outcome r = Export({"summary", Make("bigtmp.dat", a), "--speed-index", "2"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("bigtmp.dat"), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 2) << "the header and recording 1 stay";
}

TEST_F(ExportCli, ExtractCopiesOneRecording) {
    const std::string archive = Make("bigtmp.dat", Archive());
    const std::string out = Path("two.orv");
    const Outcome r = Export({"extract", archive, "--speed-index", "2", "--recording", "2", out});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(orvik::test::ReadBytes(out), kLayout1);
    const Outcome first = Export({"extract", "--recording", "1", archive, out, "--speed-index", "3"});
    EXPECT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(orvik::test::ReadBytes(out), kLayout2);
    // The extracted file exports like the original.
    const Outcome text = Export({"text", out, "--year", "2023", "--decimal-separator", ","});
    EXPECT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(text.out, kLayout2Export);

    const Outcome missing = Export({"extract", archive, "--speed-index", "2", "--recording", "3", out});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("3"), std::string::npos);
}

// An archive cut short holds its recordings only in part: extract refuses
// them, naming the recording and the bytes missing, and keeps the old file.
TEST_F(ExportCli, ExtractRefusesARecordingTheArchiveHoldsInPart) {
    struct Case {
        std::size_t cut;  // bytes of Archive() kept
        int recording;
        int missing;
    };
    const Case cases[] = {
        {100, 1, 39}, {101, 1, 38}, {127, 1, 12}, {138, 1, 1}, {120, 2, 19}, {138, 2, 1},
    };
    const Bytes whole = Archive();
    const std::string target = Path("good.orv");
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "cut at " << c.cut << ", recording " << c.recording);
        const std::string archive =
            Make("t.dat", Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(c.cut)));
        WriteBytes(target, kLayout1);
        const Outcome r =
            Export({"extract", archive, "--speed-index", "2", "--recording", std::to_string(c.recording), target});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(std::string(orvik::files::FileActionText(orvik::files::FileAction::Damaged)) + ": " +
                             archive + " (запись " + std::to_string(c.recording) + " обрывается: не хватает " +
                             std::to_string(c.missing) + " байт)"),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(orvik::test::ReadBytes(target), kLayout1);
        EXPECT_EQ(Names(), (std::set<std::string>{"t.dat", "good.orv"}));
    }
    // Whole, both are copied; the last one ends with the archive.
    Make("t.dat", whole);
    const Outcome r = Export({"extract", Path("t.dat"), "--speed-index", "2", "--recording", "1", target});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(orvik::test::ReadBytes(target), kLayout2);
}

// A recording whose next directory entry is not above it (equal, below, or
// a wide archive read without --wide) has no bytes of its own: extract
// refuses it, naming it, and writes nothing, neither to a new file nor over
// an old one, nor to standard output.
TEST_F(ExportCli, ExtractRefusesARecordingOfNoLength) {
    Bytes wide = {0x2E, 0x01, 0x00, 0x55, 0x01, 0x00, 0xFF, 0xFF, 0xFF};
    wide.resize(99, 0x00);  // a wide directory starts at address 203
    orvik::test::Append(wide, kLayout2);
    orvik::test::Append(wide, kLayout1);
    struct Case {
        const char* what;
        Bytes directory;  // replaces the start of Archive()
        const char* recording;
        const char* length;
    };
    const Case cases[] = {
        {"equal entries", {0x2E, 0x01, 0x2E, 0x01, 0xFF, 0xFF}, "1", "0"},
        {"a falling entry", {0x55, 0x01, 0x2E, 0x01, 0xFF, 0xFF}, "1", "-39"},
        {"nearly equal entries", {0x2E, 0x01, 0x30, 0x01, 0xFF, 0xFF}, "1", "2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes a = Archive();
        std::copy(c.directory.begin(), c.directory.end(), a.begin());
        const std::string archive = Make("t.dat", a);
        WriteBytes(Path("old.orv"), kLayout1);
        for (const std::string& out : {Path("old.orv"), Path("new.orv"), std::string("-")}) {
            const Outcome r = Export({"extract", archive, "--speed-index", "2", "--recording", c.recording, out});
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.out, "");
            EXPECT_NE(r.err.find(std::string("запись ") + c.recording + " архива " + archive + " длиной " + c.length +
                                 " байт"),
                      std::string::npos)
                << r.err;
        }
        EXPECT_EQ(orvik::test::ReadBytes(Path("old.orv")), kLayout1);
        EXPECT_EQ(Names(), (std::set<std::string>{"t.dat", "old.orv"}));
    }
    // The wide archive read without --wide; with it, recording 1 is copied.
    const std::string archive = Make("wide.dat", wide);
    const Outcome narrow = Export({"extract", archive, "--speed-index", "2", "--recording", "1", Path("w.orv")});
    EXPECT_EQ(narrow.status, 1);
    EXPECT_FALSE(std::filesystem::exists(Path("w.orv")));
    const Outcome read =
        Export({"extract", archive, "--speed-index", "2", "--wide", "--recording", "1", Path("w.orv")});
    EXPECT_EQ(read.status, 0) << read.err;
    EXPECT_EQ(orvik::test::ReadBytes(Path("w.orv")), kLayout2);
}

TEST_F(ExportCli, FilesThatCannotBeUsedExitWith1) {
    const std::string good = Make("good.orv", kLayout1);
    const std::string shortFile = Make("short.orv", Bytes(20, 0x31));
    const std::vector<std::vector<std::string>> cases = {
        {"text", Path("absent.orv")},
        {"text", shortFile},
        {"text", good, Path("no-such-folder/out.txt")},
        {"csv", Path("absent.orv")},
        {"csv", shortFile},
        {"csv", good, Path("no-such-folder/out.csv")},
        {"summary", Path("absent.dat"), "--speed-index", "2"},
        {"summary", Make("cut.dat", Bytes(50, 0x01)), "--speed-index", "2"},
        {"extract", Path("absent.dat"), "--speed-index", "2", "--recording", "1", Path("x.orv")},
        {"extract", Make("bigtmp.dat", Archive()), "--speed-index", "2", "--recording", "1",
         Path("no-such-folder/x.orv")},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(testing::PrintToString(args));
        const Outcome r = Export(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("orvik-export: "), std::string::npos);
        EXPECT_EQ(r.err.find("вызов:"), std::string::npos);
    }
}

TEST_F(ExportCli, WrongArgumentsExitWith2) {
    const std::string good = Make("good.orv", kLayout1);
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"bogus"},
        {"text"},
        {"text", good, Path("a.txt"), Path("b.txt")},
        {"text", good, "--wide"},
        {"text", good, "--speed-index", "2"},
        {"text", good, "--year"},
        {"text", good, "--year", "20x3"},
        {"text", good, "--year", "0"},
        {"text", good, "--decimal-separator", ",,"},
        {"text", good, "--decimal-separator", ""},
        {"text", good, "--colour"},
        {"text", good, "--separator", ";"},
        {"csv"},
        {"csv", good, Path("a.csv"), Path("b.csv")},
        {"csv", good, "--separator", "x"},
        {"csv", good, "--separator", ",,"},
        {"csv", good, "--separator", ""},
        {"csv", good, "--separator", "."},
        {"csv", good, "--separator"},
        {"csv", good, "--decimal-separator", ","},
        {"csv", good, "--excel", "--separator", ","},
        {"csv", good, "--excel", "--decimal-separator", ","},
        {"text", good, "--excel"},
        {"summary", good, "--speed-index", "2", "--excel"},
        {"csv", good, "--speed-index", "2"},
        {"csv", good, "--year", "0"},
        {"summary", good, "--speed-index", "2", "--separator", ","},
        {"summary", good},
        {"summary", good, "--speed-index", "4"},
        {"summary", good, "--speed-index", "2", "--recording", "1"},
        {"extract", good, "--speed-index", "2", Path("x.orv")},
        {"extract", good, "--speed-index", "2", "--recording", "0", Path("x.orv")},
        {"extract", good, "--speed-index", "2", "--recording", "1"},
        {"extract", good, "--speed-index", "2", "--recording", "1", Path("x.orv"), "--folder", "h"},
        {"history", good},
        {"history", "--speed-index", "2"},
        {"history", "--folder"},
        {"history", "--folder", ""},
        {"history", "--year", "2020"},
        {"history", "add"},
        {"history", "add", good},
        {"history", "add", good, good, "--speed-index", "2"},
        {"history", "add", good, "--speed-index", "2", "--year", "2020"},
        {"history", "add", good, "--speed-index", "2", "--port", "17"},
        {"history", "add", "--lvtk", good},
        {"history", "add", "--lvtk", good, good, "--wide"},
        {"history", "--port", "3"},
        {"text", good, "--port", "3"},
        {"csv", good, "--lvtk"},
        {"history", "add", good, "--speed-index", "2", "--port", "3", "--port", "4"},
        // A separator that is part of a number.
        {"text", good, "--decimal-separator", "0"},
        {"text", good, "--decimal-separator", "7"},
        {"text", good, "--decimal-separator", "+"},
        {"text", good, "--decimal-separator", "-"},
        {"text", good, "--decimal-separator", "E"},
        {"text", good, "--decimal-separator", "e"},
        {"text", good, "--decimal-separator", " "},
        {"text", good, "--decimal-separator", "\u00A0"},
        {"text", good, "--decimal-separator", "\t"},
        // An option given twice, an empty file name.
        {"text", good, "--year", "2023", "--year", "2024"},
        {"text", good, "--decimal-separator", ",", "--decimal-separator", ","},
        {"csv", good, "--excel", "--excel"},
        {"extract", good, "--speed-index", "2", "--recording", "1", "--recording", "2", Path("x.orv")},
        {"text", good, ""},
        {"csv", good, ""},
        {"extract", good, "--speed-index", "2", "--recording", "1", ""},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(testing::PrintToString(args));
        const Outcome r = Export(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find("вызов:"), std::string::npos);
        EXPECT_TRUE(r.out.empty());
    }
}

// The history lists each kept download on one line with what summary and
// extract need: the options and the archive file.
TEST_F(ExportCli, HistoryListsTheKeptArchivesForSummaryAndExtract) {
    namespace fs = std::filesystem;
    namespace history = orvik::history;
    const fs::path folder = dir.path() / "журнал считываний";
    const std::string archive = Make("bigtmp.dat", Archive());
    history::Origin o;
    o.port = 4;
    o.speedIndex = 2;
    o.time = history::Moment{2026, 12, 14, 9, 5, 0};
    history::KeepMeterArchive(folder, archive, o);
    o.time.minute = 6;
    o.speedIndex = 3;
    history::KeepLvtkBlocks(folder, Make("os_tmp.lvtk", {1, 2}), Make("s_tmp.lvtk", {3}), o);
    Bytes damaged = Archive();
    damaged.push_back(0);
    o.time.minute = 4;
    o.speedIndex = 1;
    o.wide = true;
    history::KeepMeterArchive(folder, Make("other.dat", damaged), o);
    fs::resize_file(folder / "2026-12-14_09-04-00.dat", 50);

    for (const bool fromEnvironment : {false, true}) {
        SCOPED_TRACE(fromEnvironment ? "ORVIK_HISTORY_DIR" : "--folder");
        const orvik::test::RunResult r =
            fromEnvironment ? orvik::test::RunProgram({ORVIK_EXPORT_EXE, "history"}, dir.path(),
                                                      {{"LC_ALL", "C"}, {"ORVIK_HISTORY_DIR", folder.string()}})
                            : orvik::test::RunProgram({ORVIK_EXPORT_EXE, "history", "--folder", folder.string()},
                                                      dir.path(), {{"LC_ALL", "C"}});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        const std::string f = folder.string() + "/";
        EXPECT_EQ(r.out, "2026-12-14 09:06:00\tlvtk\t4\t-\t3\t-\t\tok\t" + f + "2026-12-14_09-06-00.os.lvtk\t" + f +
                             "2026-12-14_09-06-00.s.lvtk\n"
                             "2026-12-14 09:05:00\tmeter\t4\t--speed-index 2\t" +
                             std::to_string(Archive().size()) + "\t2\t12345, 8224\tok\t" + f +
                             "2026-12-14_09-05-00.dat\n"
                             "2026-12-14 09:04:00\tmeter\t4\t--speed-index 1 --wide\t" +
                             std::to_string(damaged.size()) + "\t2\t\tdamaged\t" + f + "2026-12-14_09-04-00.dat\n");
        EXPECT_NE(r.err.find("2026-12-14_09-04-00"), std::string::npos);
    }

    // summary and extract on a listed archive with its listed options.
    const std::string kept = (folder / "2026-12-14_09-05-00.dat").string();
    const Outcome fromHistory = Export({"summary", kept, "--speed-index", "2", "--decimal-separator", ","});
    const Outcome fromDownload = Export({"summary", archive, "--speed-index", "2", "--decimal-separator", ","});
    EXPECT_EQ(fromHistory.status, 0);
    EXPECT_EQ(fromHistory.out, fromDownload.out);
    const Outcome extract = Export({"extract", kept, "--speed-index", "2", "--recording", "2", Path("2.orv")});
    EXPECT_EQ(extract.status, 0) << extract.err;
    EXPECT_EQ(orvik::test::ReadBytes(Path("2.orv")), kLayout1);

    // No history yet: nothing listed. A folder that is no folder: status 1.
    const Outcome none = Export({"history", "--folder", Path("nothing here")});
    EXPECT_EQ(none.status, 0);
    EXPECT_EQ(none.out, "");
    const Outcome notAFolder = Export({"history", "--folder", archive});
    EXPECT_EQ(notAFolder.status, 1);
}

// "history add" keeps an archive brought from elsewhere as the program keeps
// a download: listed "ok", read back whole, the same bytes kept once.
TEST_F(ExportCli, HistoryAddKeepsAnArchiveAsTheProgramDoes) {
    namespace fs = std::filesystem;
    const fs::path folder = dir.path() / "общая папка" / "журнал";
    const std::string archive = Make("с флешки.dat", Archive());
    const Outcome added =
        Export({"history", "add", archive, "--speed-index", "2", "--port", "5", "--folder", folder.string()});
    ASSERT_EQ(added.status, 0) << added.err;
    ASSERT_EQ(added.out.size() > 5 && added.out.back() == '\n', true) << added.out;
    const std::string kept = added.out.substr(0, added.out.size() - 1);
    EXPECT_EQ(fs::path(kept).parent_path(), folder);
    EXPECT_EQ(orvik::test::ReadBytes(kept), Archive());
    const auto entries = orvik::history::ListEntries(folder);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].problem, "");
    EXPECT_EQ(entries[0].origin.port, 5);
    EXPECT_EQ(entries[0].origin.speedIndex, 2);
    EXPECT_EQ(entries[0].recordings, 2);

    // The same bytes again: the kept file is named, nothing is added.
    const Outcome again = Export({"history", "add", archive, "--speed-index", "2", "--folder", folder.string()});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.out, added.out);

    // The LVTK unit's two blocks.
    const Outcome lvtk =
        Export({"history", "add", "--lvtk", Make("os.lvtk", {1, 2}), Make("s.lvtk", {3}), "--folder", folder.string()});
    EXPECT_EQ(lvtk.status, 0) << lvtk.err;
    EXPECT_NE(lvtk.out.find(".os.lvtk\n"), std::string::npos) << lvtk.out;
    EXPECT_NE(lvtk.out.find(".s.lvtk\n"), std::string::npos) << lvtk.out;
    EXPECT_EQ(orvik::history::ListEntries(folder).size(), 2u);

    // What cannot be kept: status 1, and nothing is added.
    const Outcome notAnArchive =
        Export({"history", "add", Make("short.dat", {1, 2, 3}), "--speed-index", "2", "--folder", folder.string()});
    EXPECT_EQ(notAnArchive.status, 1);
    const Outcome missing =
        Export({"history", "add", Path("missing.dat"), "--speed-index", "2", "--folder", folder.string()});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(orvik::history::ListEntries(folder).size(), 2u);
}

#ifndef _WIN32
// The environment of a program run with libfaketime's clock (FAKETIME:
// a frozen "2027-01-01 00:00:00", or "+2d" ahead), loaded by LD_PRELOAD
// rather than through the faketime wrapper, which fails when started
// several times at once ("sem_open: File exists"). Under AddressSanitizer
// the preloaded library comes before its runtime, which is harmless here
// and told to the runtime.
std::string FakeTimeEnvironment(const std::string& faketime) {
#ifdef ORVIK_LIBFAKETIME
    return "LD_PRELOAD='" + std::string(ORVIK_LIBFAKETIME) + "' FAKETIME='" + faketime +
           "' ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0\"";
#else
    (void)faketime;
    return {};
#endif
}

// Eight keepers at once with one frozen clock second, as eight programs on
// eight workstations sharing the folder: eight entries, all whole.
TEST_F(ExportCli, EightKeepersInOneFrozenSecondKeepEightEntries) {
    if (FakeTimeEnvironment("").empty()) GTEST_SKIP() << "libfaketime is not installed";
    namespace fs = std::filesystem;
    const fs::path folder = dir.path() / "журнал";
    std::string script = "set -e; pids=; for i in 1 2 3 4 5 6 7 8; do " + FakeTimeEnvironment("2027-01-01 00:00:00") +
                         " '" + std::string(ORVIK_EXPORT_EXE) + "' history add a$i.dat --speed-index 2 --folder '" +
                         folder.string() +
                         "' > out$i 2> err$i & pids=\"$pids $!\"; done; for p in $pids; do wait $p; done";
    std::vector<Bytes> archives;
    for (int i = 1; i <= 8; ++i) {
        Bytes a = Archive();
        a.back() = static_cast<std::uint8_t>(i);
        archives.push_back(a);
        Make("a" + std::to_string(i) + ".dat", a);
    }
    const orvik::test::RunResult run = orvik::test::RunProgram({"sh", "-c", script}, dir.path(), {{"LC_ALL", "C"}});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto entries = orvik::history::ListEntries(folder);
    ASSERT_EQ(entries.size(), 8u);
    std::vector<Bytes> found;
    for (const auto& e : entries) {
        EXPECT_EQ(e.problem, "") << e.name;
        EXPECT_EQ(e.name.substr(0, 19), "2027-01-01_00-00-00");
        found.push_back(orvik::history::ReadEntry(e)[0]);
    }
    // Each program printed the file it kept, and that file holds its archive.
    for (int i = 1; i <= 8; ++i) {
        std::string out = orvik::test::ReadText(dir.path() / ("out" + std::to_string(i)));
        ASSERT_FALSE(out.empty());
        out.pop_back();
        EXPECT_EQ(orvik::test::ReadBytes(out), archives[static_cast<std::size_t>(i - 1)]);
    }
    std::sort(found.begin(), found.end());
    std::sort(archives.begin(), archives.end());
    EXPECT_EQ(found, archives);
    const Outcome listed = Export({"history", "--folder", folder.string()});
    EXPECT_EQ(listed.status, 0);
    EXPECT_EQ(std::count(listed.out.begin(), listed.out.end(), '\n'), 8);
    EXPECT_EQ(listed.out.find("damaged"), std::string::npos);
}

// The history's own temporary files are old or young by the folder's
// clock: a workstation whose clock runs two days ahead removes only those
// that are old there, never another's keep under way.
TEST_F(ExportCli, OldTemporariesGoByTheFoldersClock) {
    if (FakeTimeEnvironment("").empty()) GTEST_SKIP() << "libfaketime is not installed";
    namespace fs = std::filesystem;
    const fs::path folder = dir.path() / "журнал";
    fs::create_directories(folder);
    const fs::path underWay = folder / ".keep-0123abcd.tmp", old = folder / ".keep-89abcdef.tmp";
    orvik::test::WriteText(underWay, "another workstation's keep under way");
    orvik::test::WriteText(old, "left behind");
    fs::last_write_time(old, fs::file_time_type::clock::now() - std::chrono::hours(72));
    Make("a.dat", Archive());
    // The file times as the file system has them (NO_FAKE_STAT), the clock two days ahead.
    const std::string script = "NO_FAKE_STAT=1 " + FakeTimeEnvironment("+2d") + " '" + std::string(ORVIK_EXPORT_EXE) +
                               "' history add a.dat --speed-index 2 --folder '" + folder.string() + "'";
    const orvik::test::RunResult run = orvik::test::RunProgram({"sh", "-c", script}, dir.path(), {{"LC_ALL", "C"}});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(fs::exists(underWay));
    EXPECT_FALSE(fs::exists(old));
    EXPECT_EQ(orvik::history::ListEntries(folder).size(), 1u);
}

// history add keeps a meter archive only at the options that read its
// directory, and says which option does not fit; nothing is kept then.
TEST_F(ExportCli, HistoryAddChecksTheLayoutOptions) {
    namespace fs = std::filesystem;
    const fs::path folder = dir.path() / "журнал";
    const Bytes narrow = Archive();  // speed index 2 or 3, two-byte entries low byte first
    Bytes wide = {0x61, 0x01, 0x00, 0x88, 0x01, 0x00, 0xFF, 0xFF, 0xFF};  // 203 + 150 = 353, then 353 + 39
    wide.resize(150, 0x00);
    orvik::test::Append(wide, kLayout2);
    orvik::test::Append(wide, kLayout1);
    Bytes slow = {0x01, 0x19, 0xFF, 0xFF};  // speed index 1: 181 + 100 = 281, high byte first
    slow.resize(100, 0x00);
    orvik::test::Append(slow, kLayout1);
    const struct {
        const char* file;
        Bytes bytes;
        std::vector<std::string> options;
        const char* told;  // empty: kept
    } cases[] = {
        {"narrow.dat",
         narrow,
         {"--speed-index", "1"},
         "--speed-index 1 не подходит к этому архиву: он читается при --speed-index 2 или 3 без --wide"},
        {"narrow.dat",
         narrow,
         {"--speed-index", "2", "--wide"},
         "--wide не подходит к этому архиву: он читается при --speed-index 2 без --wide"},
        {"wide.dat", wide, {"--speed-index", "3"}, "этому архиву нужен --wide: он читается при --speed-index 3 --wide"},
        {"wide.dat",
         wide,
         {"--speed-index", "1"},
         "--speed-index 1 не подходит к этому архиву: он читается при --speed-index 2 или 3 с --wide"},
        {"slow.dat",
         slow,
         {"--speed-index", "2"},
         "--speed-index 2 не подходит к этому архиву: он читается при --speed-index 1"},
        {"noise.dat", Bytes(300, 0x11), {"--speed-index", "2"}, "не читается ни при одном индексе скорости"},
        {"narrow.dat", narrow, {"--speed-index", "3"}, ""},
        {"wide.dat", wide, {"--speed-index", "2", "--wide"}, ""},
        {"slow.dat", slow, {"--speed-index", "1"}, ""},
    };
    std::size_t kept = 0;
    for (const auto& c : cases) {
        std::vector<std::string> args{"history", "add", Make(c.file, c.bytes), "--folder", folder.string()};
        args.insert(args.end(), c.options.begin(), c.options.end());
        SCOPED_TRACE(testing::PrintToString(args));
        const Outcome r = Export(args);
        if (*c.told == '\0') {
            EXPECT_EQ(r.status, 0) << r.err;
            ++kept;
        } else {
            EXPECT_EQ(r.status, 1);
            EXPECT_NE(r.err.find(c.told), std::string::npos) << r.err;
            EXPECT_TRUE(r.out.empty());
        }
        EXPECT_EQ(orvik::history::ListEntries(folder).size(), kept);
    }
    for (const auto& e : orvik::history::ListEntries(folder)) EXPECT_EQ(e.problem, "") << e.name;
}

// A file larger than a meter can send is refused before it is read: 20 MiB
// and 8 GB alike, with the reason, and nothing is kept.
TEST_F(ExportCli, HistoryAddRefusesWhatNoMeterCanSend) {
    namespace fs = std::filesystem;
    const fs::path folder = dir.path() / "журнал";
    for (const std::uintmax_t size : {std::uintmax_t{20} * 1024 * 1024, std::uintmax_t{8} * 1000 * 1000 * 1000}) {
        SCOPED_TRACE(size);
        const std::string big = Make("big.dat", Archive());
        fs::resize_file(big, size);
        const Outcome r = Export({"history", "add", big, "--speed-index", "2", "--folder", folder.string()});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("больше, чем может передать прибор"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("bad_alloc"), std::string::npos) << r.err;
        EXPECT_TRUE(orvik::history::ListEntries(folder).empty());
        fs::remove(big);
    }
}

// The tools follow the window's one folder rule: the setting history/folder
// (as the window writes it) when neither --folder nor ORVIK_HISTORY_DIR is
// given, and the listing names the folder it lists on standard error.
TEST_F(ExportCli, HistoryFollowsTheSettingAndSaysWhichFolder) {
    namespace fs = std::filesystem;
    const fs::path shared = dir.path() / "общая папка" / "журнал; отдел";  // a ";" makes QSettings quote it
    const fs::path config = dir.path() / "config";
    fs::create_directories(config / "orvik");
    orvik::test::WriteText(config / "orvik" / "orvik.conf",
                           "[General]\nport=3\n\n[history]\nenabled=true\nfolder=\"" + shared.string() + "\"\n");
    Make("a.dat", Archive());
    const std::map<std::string, std::string> env{
        {"LC_ALL", "C"}, {"XDG_CONFIG_HOME", config.string()}, {"ORVIK_HISTORY_DIR", ""}};
    const orvik::test::RunResult added =
        orvik::test::RunProgram({ORVIK_EXPORT_EXE, "history", "add", "a.dat", "--speed-index", "2"}, dir.path(), env);
    ASSERT_EQ(added.exitCode, 0) << added.err;
    EXPECT_EQ(fs::path(added.out.substr(0, added.out.size() - 1)).parent_path(), shared);
    const orvik::test::RunResult listed = orvik::test::RunProgram({ORVIK_EXPORT_EXE, "history"}, dir.path(), env);
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    EXPECT_EQ(std::count(listed.out.begin(), listed.out.end(), '\n'), 1);
    EXPECT_EQ(listed.err,
              "orvik-export: папка журнала считываний " + shared.string() + " (настройка history/folder)\n");

    // ORVIK_HISTORY_DIR comes before the setting, --folder before both.
    std::map<std::string, std::string> variable = env;
    variable["ORVIK_HISTORY_DIR"] = (dir.path() / "variable").string();
    const orvik::test::RunResult fromVariable =
        orvik::test::RunProgram({ORVIK_EXPORT_EXE, "history"}, dir.path(), variable);
    EXPECT_EQ(fromVariable.exitCode, 0);
    EXPECT_EQ(fromVariable.out, "");
    EXPECT_EQ(fromVariable.err, "orvik-export: папка журнала считываний " + (dir.path() / "variable").string() +
                                    " (ORVIK_HISTORY_DIR)\n");
    const orvik::test::RunResult fromOption = orvik::test::RunProgram(
        {ORVIK_EXPORT_EXE, "history", "--folder", (dir.path() / "option").string()}, dir.path(), variable);
    EXPECT_EQ(fromOption.err,
              "orvik-export: папка журнала считываний " + (dir.path() / "option").string() + " (--folder)\n");
    // Without any of them, the default folder.
    std::map<std::string, std::string> none = env;
    none["XDG_CONFIG_HOME"] = (dir.path() / "no config").string();
    none["XDG_DATA_HOME"] = (dir.path() / "data").string();
    const orvik::test::RunResult fallback = orvik::test::RunProgram({ORVIK_EXPORT_EXE, "history"}, dir.path(), none);
    EXPECT_EQ(fallback.err, "orvik-export: папка журнала считываний " +
                                (dir.path() / "data" / "OrvikPortativUSB" / "history").string() +
                                " (папка по умолчанию)\n");
}

// A damaged entry shows the time its name holds, an archive swapped for a
// FIFO is no regular file, and a folder that cannot be read is status 1.
TEST_F(ExportCli, HistoryTellsDamageAndReadErrors) {
    namespace fs = std::filesystem;
    const fs::path folder = dir.path() / "журнал";
    fs::create_directories(folder);
    orvik::test::WriteText(folder / "2027-03-04_05-06-07.info", "garbage");
    ASSERT_EQ(::mkfifo((folder / "2027-03-04_05-06-08.info").c_str(), 0600), 0);
    orvik::test::WriteText(folder / "readme.info", "the user's");
    const Outcome r = Export({"history", "--folder", folder.string()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "2027-03-04 05:06:08\t-\t-\t-\t-\t-\t\tdamaged\t-\n"
              "2027-03-04 05:06:07\t-\t-\t-\t-\t-\t\tdamaged\t-\n");
    EXPECT_NE(r.err.find("не обычный файл"), std::string::npos) << r.err;

    fs::create_symlink("loop", dir.path() / "loop");
    const Outcome unreadable = Export({"history", "--folder", (dir.path() / "loop" / "h").string()});
    EXPECT_EQ(unreadable.status, 1);
    EXPECT_NE(unreadable.err.find("символических ссылок"), std::string::npos) << unreadable.err;
}
#endif

TEST_F(ExportCli, SummaryEscapesControlCharacters) {
    // Recording 2 is a layout 1 heading whose period and diameter bytes hold
    // control characters and a backslash; they are copied into its texts as
    // they stand.
    Bytes second(kLayout1.begin(), kLayout1.begin() + 27);
    const std::uint8_t period[4] = {0x31, 0x09, 0x0A, 0x7F};
    const std::uint8_t diameter[6] = {0x5C, 0x0D, 0x00, 0x1B, 0x61, 0x20};
    std::copy(period, period + 4, second.begin() + 12);
    std::copy(diameter, diameter + 6, second.begin() + 20);
    Bytes a = {0x2E, 0x01, 0x5A, 0x01, 0xFF, 0xFF};  // offsets 100 and 144
    a.resize(100, 0x00);
    orvik::test::Append(a, kLayout1);
    orvik::test::Append(a, second);
    const Outcome r = Export({"summary", Make("bigtmp.dat", a), "--speed-index", "2", "--decimal-separator", ","});
    ASSERT_EQ(r.status, 0) << r.err;

    std::vector<std::string> lines;
    for (std::size_t from = 0, end; from < r.out.size(); from = end + 1) {
        end = r.out.find('\n', from);
        ASSERT_NE(end, std::string::npos) << "every row ends with a line feed";
        lines.push_back(r.out.substr(from, end - from));
    }
    ASSERT_EQ(lines.size(), 3u) << r.out;
    std::vector<std::string> cells;
    for (std::size_t from = 0;;) {
        const std::size_t tab = lines[2].find('\t', from);
        cells.push_back(lines[2].substr(from, tab == std::string::npos ? std::string::npos : tab - from));
        if (tab == std::string::npos) break;
        from = tab + 1;
    }
    ASSERT_EQ(cells.size(), 9u) << lines[2];
    EXPECT_EQ(cells[0], "2");
    EXPECT_EQ(cells[4], "1\\t\\n\\x7F c");
    EXPECT_EQ(cells[7],
              "\\\\\\r\\0\\x1B"
              "a  \u043C\u043C");
    for (const std::string& line : lines)
        for (const char c : line) EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 && c != '\t') << line;
    // Recording 1 has nothing to escape.
    EXPECT_EQ(lines[1].substr(0, lines[1].find('\t', 2)), "1\t...");
    EXPECT_NE(lines[1].find("\t60   c\t"), std::string::npos) << lines[1];
}

// What each file in the test's folder holds (links followed), by name.
std::map<std::string, std::string> Contents(const std::filesystem::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.is_regular_file()) files[entry.path().filename().string()] = ReadText(entry.path());
    return files;
}

TEST_F(ExportCli, AnOutputThatIsTheInputIsRefused) {
    const std::string recording = Make("rec.orv", kLayout1);
    const std::string archive = Make("bigtmp.dat", Archive());
    std::filesystem::create_directory(Path("sub"));
    std::filesystem::create_symlink("rec.orv", Path("rec-link.orv"));
    std::filesystem::create_hard_link(recording, Path("rec-hard.orv"));
    std::filesystem::create_symlink("bigtmp.dat", Path("archive-link.dat"));
    std::filesystem::create_hard_link(archive, Path("archive-hard.dat"));
    const auto before = Contents(dir.path());
    const auto names = Names();

    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string out;  // the output argument, which the message names
    };
    const std::vector<std::string> extract = {"extract", "--speed-index", "2", "--recording", "1"};
    auto extractTo = [&](const std::string& in, const std::string& out) {
        std::vector<std::string> args = extract;
        args.push_back(in);
        args.push_back(out);
        return args;
    };
    const Case cases[] = {
        {"text onto itself", {"text", recording, recording}, recording},
        {"text, another spelling (the command runs in the folder)", {"text", "rec.orv", "./rec.orv"}, "./rec.orv"},
        {"text, one more spelling", {"text", recording, Path("sub/../rec.orv")}, Path("sub/../rec.orv")},
        {"text through a symbolic link", {"text", recording, Path("rec-link.orv")}, Path("rec-link.orv")},
        {"text from the link onto the file", {"text", "rec-link.orv", "rec.orv"}, "rec.orv"},
        {"text onto a hard link", {"text", recording, "rec-hard.orv"}, "rec-hard.orv"},
        {"csv onto itself", {"csv", recording, recording}, recording},
        {"csv, another spelling", {"csv", "rec.orv", "./rec.orv"}, "./rec.orv"},
        {"csv through a symbolic link", {"csv", recording, Path("rec-link.orv")}, Path("rec-link.orv")},
        {"csv onto a hard link", {"csv", "rec-hard.orv", recording}, recording},
        {"extract onto the archive", extractTo(archive, archive), archive},
        {"extract, another spelling", extractTo("bigtmp.dat", "sub/../bigtmp.dat"), "sub/../bigtmp.dat"},
        {"extract through a symbolic link", extractTo(archive, "archive-link.dat"), "archive-link.dat"},
        {"extract onto a hard link", extractTo("archive-hard.dat", archive), archive},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome r = Export(c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(std::string(orvik::files::kSameFileRefusal) + ": " + c.out), std::string::npos) << r.err;
        EXPECT_TRUE(r.out.empty());
        EXPECT_EQ(Contents(dir.path()), before);
        EXPECT_EQ(Names(), names);
    }
    EXPECT_TRUE(std::filesystem::is_symlink(Path("rec-link.orv")));
    EXPECT_TRUE(std::filesystem::is_symlink(Path("archive-link.dat")));
    EXPECT_EQ(before.at("rec.orv"), std::string(kLayout1.begin(), kLayout1.end()));

    // Two different files with the same bytes are no conflict.
    const std::string copy = Make("copy.orv", kLayout1);
    const Outcome r = Export({"text", recording, copy, "--year", "2023", "--decimal-separator", ","});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadText(copy), kLayout1Export);
}

TEST_F(ExportCli, AFailedExportLeavesTheOldFileAsItWas) {
    const std::string old = "an earlier export\r\n" + std::string(5000, 'x') + "\r\n";
    Bytes leapDay = kLayout2;
    leapDay[16] = 0x29;  // start 29.02, no date in 2023
    leapDay[17] = 0x02;
    Bytes farAway = Archive();
    farAway[2] = 0x00;  // recording 2 at address 0x1000, past the end of the archive
    farAway[3] = 0x10;
    const std::string leap = Make("leap.orv", leapDay);
    const std::string archive = Make("far.dat", farAway);
    const std::string target = Path("old.txt");

    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string message;
    };
    const Case cases[] = {
        {"a start that is no date, found after the heading lines",
         {"text", leap, target, "--year", "2023"},
         "29.02 23:58:00"},
        {"csv, a start that is no date, found after the header row",
         {"csv", leap, target, "--year", "2023"},
         "29.02 23:58:00"},
        {"a recording outside the archive",
         {"extract", archive, "--speed-index", "2", "--recording", "2", target},
         orvik::files::FileActionText(orvik::files::FileAction::Damaged)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        orvik::test::WriteText(target, old);
        const auto names = Names();
        const Outcome r = Export(c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(ReadText(target), old);
        EXPECT_EQ(Names(), names) << "no temporary file is left";
    }
}

TEST_F(ExportCli, AFolderWithoutWritePermissionKeepsTheOldFile) {
    if (::geteuid() == 0) GTEST_SKIP() << "running as root, where folder permissions do not bite";
    const std::string recording = Make("rec.orv", kLayout1);
    const std::string archive = Make("bigtmp.dat", Archive());
    const std::filesystem::path locked = dir.path() / "locked";
    std::filesystem::create_directory(locked);
    const std::string target = (locked / "old.txt").string();
    orvik::test::WriteText(target, "kept");
    ASSERT_EQ(::chmod(locked.c_str(), 0555), 0);
    const std::vector<std::vector<std::string>> cases = {
        {"text", recording, target},
        {"csv", recording, target},
        {"extract", archive, "--speed-index", "2", "--recording", "1", target},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(testing::PrintToString(args));
        const Outcome r = Export(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(
            r.err.find(std::string(orvik::files::FileActionText(orvik::files::FileAction::Create)) + ": " + target),
            std::string::npos)
            << r.err;
        EXPECT_NE(r.err.find(orvik::files::SystemErrorText(EACCES)), std::string::npos) << r.err;
        EXPECT_EQ(ReadText(target), "kept");
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(locked), std::filesystem::directory_iterator()), 1);
    }
    ::chmod(locked.c_str(), 0755);
}

TEST_F(ExportCli, TheOutputReplacesAnOldFileWhole) {
    const std::string recording = Make("rec.orv", kLayout1);
    const std::string archive = Make("bigtmp.dat", Archive());
    const std::string target = Path("out.txt");
    orvik::test::WriteText(target, std::string(100000, 'x'));  // longer than any output here
    const Outcome text = Export({"text", recording, target, "--year", "2023", "--decimal-separator", ","});
    EXPECT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(ReadText(target), kLayout1Export);
    const Outcome extract = Export({"extract", archive, "--speed-index", "2", "--recording", "1", target});
    EXPECT_EQ(extract.status, 0) << extract.err;
    EXPECT_EQ(orvik::test::ReadBytes(target), kLayout2);
    EXPECT_EQ(Names(), (std::set<std::string>{"rec.orv", "bigtmp.dat", "out.txt"}));

    // An output that is a symbolic link: the file it points to gets the
    // export, and the link stays a link.
    std::filesystem::create_directory(Path("elsewhere"));
    orvik::test::WriteText(Path("elsewhere/real.txt"), "old");
    std::filesystem::create_symlink("elsewhere/real.txt", Path("link.txt"));
    const Outcome linked = Export({"text", recording, Path("link.txt"), "--year", "2023", "--decimal-separator", ","});
    EXPECT_EQ(linked.status, 0) << linked.err;
    EXPECT_TRUE(std::filesystem::is_symlink(Path("link.txt")));
    EXPECT_EQ(ReadText(Path("elsewhere/real.txt")), kLayout1Export);
    EXPECT_EQ(
        std::distance(std::filesystem::directory_iterator(Path("elsewhere")), std::filesystem::directory_iterator()),
        1);
}

TEST_F(ExportCli, ADeviceIsWrittenDirectly) {
    const std::string recording = Make("rec.orv", kLayout1);
    const Outcome null = Export({"text", recording, "/dev/null"});
    EXPECT_EQ(null.status, 0) << null.err;
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
    // A full disk: the reason comes from the failed write call itself.
    const Outcome full = Export({"text", recording, "/dev/full"});
    EXPECT_EQ(full.status, 1);
    EXPECT_NE(full.err.find(std::string(orvik::files::FileActionText(orvik::files::FileAction::Write)) +
                            ": /dev/full (" + orvik::files::SystemErrorText(ENOSPC) + ")"),
              std::string::npos)
        << full.err;
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/full"));
}

// A FIFO as the recording or as the output would block the command for
// good; it is refused at once, and nothing is written.
TEST_F(ExportCli, AFifoIsRefused) {
    const std::string recording = Make("rec.orv", kLayout1);
    const std::string fifo = Path("канал данных");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const Outcome in = Export({"text", fifo, Path("out.txt")});
    EXPECT_EQ(in.status, 1);
    EXPECT_NE(in.err.find(std::string(orvik::files::FileActionText(orvik::files::FileAction::Open)) + ": " + fifo +
                          " (" + orvik::files::SystemErrorText(orvik::files::kNotARegularFile) + ")"),
              std::string::npos)
        << in.err;
    EXPECT_FALSE(std::filesystem::exists(Path("out.txt")));
    const Outcome out = Export({"text", recording, fifo});
    EXPECT_EQ(out.status, 1);
    EXPECT_NE(out.err.find(fifo), std::string::npos) << out.err;
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));
}

// Started with standard output closed, the command writes neither into the
// first file it opens (the recording itself) nor anywhere else, and ends
// with 1: the output it was to give is lost (tests/tools has the message).
TEST_F(ExportCli, AClosedStandardOutputNeverBecomesTheInput) {
    const std::string recording = Make("rec.orv", kLayout1);
    for (const std::set<int>& closed : {std::set<int>{1}, std::set<int>{0, 1, 2}}) {
        SCOPED_TRACE(testing::PrintToString(closed));
        const pid_t pid =
            orvik::test::StartWithClosedStreams({ORVIK_EXPORT_EXE, "csv", recording}, dir.path(), {}, closed);
        EXPECT_EQ(orvik::test::WaitForExit(pid, std::chrono::seconds(20)), std::optional<int>(1));
        EXPECT_EQ(orvik::test::ReadBytes(recording), kLayout1);
    }
}

// Standard output that is the input itself (`>> FILE`) is refused as an
// OUT that is the input: the export would feed on its own output for good.
TEST_F(ExportCli, StandardOutputOntoTheInputIsRefused) {
    const std::string recording = Make("big.orv", kLayout1);
    const std::string archive = Make("bigtmp.dat", Archive());
    const std::vector<std::vector<std::string>> cases = {
        {"text", recording},
        {"csv", recording},
        {"text", recording, "-"},
        {"csv", recording, "/dev/stdout"},
        {"summary", archive, "--speed-index", "2"},
        {"extract", archive, "--speed-index", "2", "--recording", "2", "-"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(testing::PrintToString(args));
        const std::string input = args[1];
        std::vector<std::string> argv = {"sh", "-c", "f=$1; shift; exec \"$0\" \"$@\" >>\"$f\"", ORVIK_EXPORT_EXE,
                                         input};
        argv.insert(argv.end(), args.begin(), args.end());
        const orvik::test::RunResult r =
            orvik::test::RunProgram(argv, dir.path(), {{"LC_ALL", "C"}}, std::chrono::seconds(20));
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.err.find(std::string(orvik::files::kSameFileRefusal) + ": стандартный вывод"), std::string::npos)
            << r.err;
        EXPECT_EQ(orvik::test::ReadBytes(input), input == recording ? kLayout1 : Archive());
    }
}

// "-" as OUT is standard output, and so is /dev/stdout, also when it is a
// pipe; no file of that name is made.
TEST_F(ExportCli, ADashOrDevStdoutAsOutIsStandardOutput) {
    const std::string recording = Make("rec.orv", kLayout1);
    const Outcome dash = Export({"text", recording, "-", "--year", "2023", "--decimal-separator", ","});
    EXPECT_EQ(dash.status, 0) << dash.err;
    EXPECT_EQ(dash.out, kLayout1Export);
    const Outcome extract =
        Export({"extract", Make("bigtmp.dat", Archive()), "--speed-index", "2", "--recording", "2", "-"});
    EXPECT_EQ(extract.status, 0) << extract.err;
    EXPECT_EQ(extract.out, std::string(kLayout1.begin(), kLayout1.end()));
    EXPECT_FALSE(std::filesystem::exists(Path("-")));

    const orvik::test::RunResult piped = orvik::test::RunProgram(
        {"sh", "-c",
         "{ \"$0\" text \"$1\" /dev/stdout --year 2023 --decimal-separator ,; echo \"status $?\" >&2; } | cat",
         ORVIK_EXPORT_EXE, recording},
        dir.path(), {{"LC_ALL", "C"}}, std::chrono::seconds(20));
    EXPECT_NE(piped.err.find("status 0"), std::string::npos) << piped.err;
    EXPECT_EQ(piped.out, kLayout1Export);
}

// "--" ends the options: a file whose name begins with "-" is taken.
TEST_F(ExportCli, TwoDashesEndTheOptions) {
    Make("-rec.orv", kLayout1);
    const Outcome r = Export({"text", "--year", "2023", "--decimal-separator", ",", "--", "-rec.orv", "-out.txt"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadText(Path("-out.txt")), kLayout1Export);
    const Outcome refused = Export({"text", "-rec.orv"});
    EXPECT_EQ(refused.status, 2);
}

// A layout 3 recording keeps its own year: 2007 for kLayout3, whatever the
// clock says, so a 29 February of a leap year reads in any year; --year
// overrides it.
TEST_F(ExportCli, ALayout3RecordingKeepsItsOwnYear) {
    const std::string recording = Make("rec.orv", kLayout3);
    Bytes leap = kLayout3;
    leap[15] = 0x29;  // 29.02.24
    leap[16] = 0x02;
    leap[17] = 0x24;
    const std::string leapDay = Make("leap.orv", leap);
    struct Case {
        std::vector<std::string> args;
        const char* firstRow;  // "" when the text export is compared instead
    };
    const Case cases[] = {
        {{"csv", recording}, "2007-12-25T14:40:00,12.345,"},
        {{"csv", recording, "--year", "2031"}, "2031-12-25T14:40:00,12.345,"},
        {{"csv", leapDay}, "2024-02-29T14:40:00,12.345,"},
        {{"csv", leapDay, "--excel"}, "2024-02-29 14:40:00;12,345;"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const Outcome r = Export(c.args);
        EXPECT_EQ(r.status, 0) << r.err;
        const std::size_t row = r.out.find("\r\n") + 2;
        EXPECT_EQ(r.out.compare(row, std::strlen(c.firstRow), c.firstRow), 0) << r.out;
    }
    // The text export shows no year, and a leap day of its own year is valid.
    const Outcome text = Export({"text", leapDay, "--decimal-separator", ","});
    EXPECT_EQ(text.status, 0) << text.err;
    EXPECT_NE(text.out.find("29.02 14:40:00"), std::string::npos);
    // With a year that has no 29 February, it is refused as before.
    const Outcome given = Export({"text", leapDay, "--year", "2023"});
    EXPECT_EQ(given.status, 1);
}

// The messages say what happened: a folder is a folder, a link loop is
// one, and nothing is made in their place.
TEST_F(ExportCli, MessagesSayWhatTheNameIs) {
    const std::string recording = Make("rec.orv", kLayout1);
    std::filesystem::create_directory(Path("folder.orv"));
    std::filesystem::create_symlink("loop2", Path("loop1"));
    std::filesystem::create_symlink("loop1", Path("loop2"));
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const Case cases[] = {
        {{"text", Path("folder.orv")}, "Не удалось открыть файл: " + Path("folder.orv") + " (это папка)"},
        {{"summary", Path("folder.orv"), "--speed-index", "2"},
         "Не удалось открыть файл: " + Path("folder.orv") + " (это папка)"},
        {{"text", recording, Path("loop1")},
         "Не удалось создать файл: " + Path("loop1") + " (слишком много символических ссылок)"},
        {{"csv", recording, Path("folder.orv")}, "Не удалось создать файл: " + Path("folder.orv") + " (это папка)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const Outcome r = Export(c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    EXPECT_TRUE(std::filesystem::is_symlink(Path("loop1")));
    EXPECT_TRUE(std::filesystem::is_directory(Path("folder.orv")));
    // A date past 31.12.9999 stops the CSV.
    const Outcome late = Export({"csv", Make("late.orv", kLayout2), "--year", "9999"});
    EXPECT_EQ(late.status, 1);
    EXPECT_NE(late.err.find("позже 31.12.9999"), std::string::npos) << late.err;
    EXPECT_EQ(late.out.find("10000-"), std::string::npos) << late.out;
}

TEST_F(ExportCli, HelpExitsWith0) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"text", "--help"}, std::vector<std::string>{"csv", "x.orv", "-h"},
          std::vector<std::string>{"extract", "--help", "--speed-index", "2"}}) {
        SCOPED_TRACE(testing::PrintToString(args));
        const Outcome r = Export(args);
        EXPECT_EQ(r.status, 0);
        EXPECT_NE(r.out.find("вызов:"), std::string::npos);
        EXPECT_TRUE(r.err.empty()) << r.err;
    }
    const Outcome r = Export({"--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("orvik-export text ФАЙЛ.orv"), std::string::npos);
    EXPECT_NE(r.out.find("orvik-export csv ФАЙЛ.orv [ВЫХОД.csv] [--separator C] [--excel]"), std::string::npos);
    EXPECT_NE(r.out.find("--excel "), std::string::npos);
}

}  // namespace

// Tests of the orvik-export program, run as a child process on recordings
// and archives made here. The expected exports are spelled out byte by byte
// (Windows-1251, CR LF).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "TestFiles.h"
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
    0x45, 0x23, 0x01, 0x00, 0x07, 0x05, 0x02, 0x01, 0x00, 0x48, 0x42, 0x10, 0x36, 0x30,
    0x20, 0x20, 0x05, 0x09, 0x01, 0x10, 0x31, 0x35, 0x30, 0x20, 0x20, 0x20, 0x00,
    0x00, 0x48, 0x42, 0x00, 0xC0, 0x3F, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0x00, 0x80, 0xBE, 0x12, 0x34,
};

// Layout 2: volume 0 l, duration 01:30:00, Qmax 50 l/s without decimals,
// diesel fuel, period 60 s, start 31.12 23:58, diameter "100   ", well
// 12345. Records 50.0, 2.5, -2.5, above Qmax; they run into the new year.
const Bytes kLayout2 = {
    0x00, 0x00, 0x00, 0x00, 0x00, 0x30, 0x01, 0x02, 0x00, 0x48, 0x42, 0x85, 0x3C, 0x00,
    0x58, 0x23, 0x31, 0x12, 0x31, 0x30, 0x30, 0x20, 0x20, 0x20, 0x39, 0x30, 0x00,
    0x00, 0x48, 0x42, 0x00, 0x20, 0x40, 0x00, 0x20, 0xC0, 0xFF, 0xFF, 0x7F,
};

// Layout 3: volume 12345 × 10^-1 l, duration 125 min 7 s, Qmax 50.0 l/s
// with one decimal, fuel oil, period 600 s, start 25.12.07 14:30, diameter
// 100.0, well No. 7. Records 12.345, above Qmax, below -Qmax, 0.05, -0.0
// and two bytes that make no record.
const Bytes kLayout3 = {
    0x39, 0x30, 0x00, 0x00, 0x7D, 0x00, 0x07, 0x02, 0x00, 0x00, 0x48, 0x42, 0x93, 0x58,
    0x02, 0x25, 0x12, 0x07, 0x14, 0x30, 0x00, 0x00, 0xC8, 0x42, 0x02, 0x07, 0x55,
    0x1F, 0x85, 0x45, 0x41, 0x12, 0xFF, 0xFF, 0x7F, 0x00, 0xFF, 0xFF, 0xFF,
    0xCD, 0xCC, 0x4C, 0x3D, 0x00, 0x00, 0x00, 0x80, 0x01, 0x02,
};

// The last two bytes of kLayout1 give no line. With one decimal -0.25 becomes -0.3, a tie rounded
// away from zero. The heading takes the comma, the record values keep the full stop. Literals such
// as "\xEC" "3/\xF7" are split because a hex escape takes in any hex digits after it, so \xEC3
// would be one escape too large for a char.
const char kLayout1Export[] =
    "     \xEE\xE1\xFA\xE5\xEA\xF2:                                           ...\r\n"
    "     \xCD\xE0\xF7\xE0\xEB\xEE \xF0\xE5\xE3\xE8\xF1\xF2\xF0\xE0\xF6\xE8\xE8 (\xE4\xE5\xED\xFC/\xEC\xE5\xF1\xFF\xF6/\xF7\xE0\xF1:\xEC\xE8\xED\xF3\xF2\xE0):       01/10/09:05\r\n"
    "     \xC4\xEB\xE8\xF2\xE5\xEB\xFC\xED\xEE\xF1\xF2\xFC \xF0\xE5\xE3\xE8\xF1\xF2\xF0\xE0\xF6\xE8\xE8, \xF7:\xEC:\xF1 :                 02:05:07\r\n"
    "     \xCF\xE5\xF0\xE8\xEE\xE4 \xF0\xE5\xE3\xE8\xF1\xF2\xF0\xE0\xF6\xE8\xE8:                               60   c\r\n"
    "     \xCC\xE0\xEA\xF1\xE8\xEC\xE0\xEB\xFC\xED\xFB\xE9 \xF0\xE0\xF1\xF5\xEE\xE4:                              50,0 \xEC" "3/\xF7\r\n"
    "     \xD2\xE8\xEF \xE6\xE8\xE4\xEA\xEE\xF1\xF2\xE8:                                     \xF5\xEE\xEB. \xE2\xEE\xE4\xE0   \r\n"
    "     \xC4\xE8\xE0\xEC\xE5\xF2\xF0 \xF2\xF0\xF3\xE1\xEE\xEF\xF0\xEE\xE2\xEE\xE4\xE0:                             150    \xEC\xEC\r\n"
    "     \xCE\xE1\xFA\xE5\xEC:                                            1234,5 \xEC" "3\r\n"
    "________________________________________________________________________\r\n"
    "01.10 09:05:00                50.0 \xEC" "3/\xF7\r\n"
    "01.10 09:06:00                 1.5 \xEC" "3/\xF7\r\n"
    "01.10 09:07:00 Q>Qmax \xEC" "3/\xF7\r\n"
    "01.10 09:08:00 Q<-Qmax \xEC" "3/\xF7\r\n"
    "01.10 09:09:00                -0.3 \xEC" "3/\xF7\r\n"
    ;
// Without decimals 2.5 becomes 3 and -2.5 becomes -3, both ties away from zero. The third record
// falls 2 × 60 s after 31.12 23:58 and so on 01.01 00:00.
const char kLayout2Export[] =
    "     \xB9 \xF1\xEA\xE2\xE0\xE6\xE8\xED\xFB:                                       12345\r\n"
    "     \xCD\xE0\xF7\xE0\xEB\xEE \xF0\xE5\xE3\xE8\xF1\xF2\xF0\xE0\xF6\xE8\xE8 (\xE4\xE5\xED\xFC/\xEC\xE5\xF1\xFF\xF6/\xF7\xE0\xF1:\xEC\xE8\xED\xF3\xF2\xE0):       31/12/23:58\r\n"
    "     \xC4\xEB\xE8\xF2\xE5\xEB\xFC\xED\xEE\xF1\xF2\xFC \xF0\xE5\xE3\xE8\xF1\xF2\xF0\xE0\xF6\xE8\xE8, \xF7:\xEC:\xF1 :                 01:30:00\r\n"
    "     \xCF\xE5\xF0\xE8\xEE\xE4 \xF0\xE5\xE3\xE8\xF1\xF2\xF0\xE0\xF6\xE8\xE8:                               60 c\r\n"
    "     \xCC\xE0\xEA\xF1\xE8\xEC\xE0\xEB\xFC\xED\xFB\xE9 \xF0\xE0\xF1\xF5\xEE\xE4:                              50 \xEB/\xF1\r\n"
    "     \xD2\xE8\xEF \xE6\xE8\xE4\xEA\xEE\xF1\xF2\xE8:                                     \xE4\xE8\xE7. \xF2\xEE\xEF\xEB\xE8\xE2\xEE\r\n"
    "     \xC4\xE8\xE0\xEC\xE5\xF2\xF0 \xF2\xF0\xF3\xE1\xEE\xEF\xF0\xEE\xE2\xEE\xE4\xE0:                             100    \xEC\xEC\r\n"
    "     \xCE\xE1\xFA\xE5\xEC:                                            0 \xEB\r\n"
    "________________________________________________________________________\r\n"
    "31.12 23:58:00                  50 \xEB/\xF1\r\n"
    "31.12 23:59:00                   3 \xEB/\xF1\r\n"
    "01.01 00:00:00                  -3 \xEB/\xF1\r\n"
    "01.01 00:01:00 Q>Qmax \xEB/\xF1\r\n"
    ;
// In layout 3 the first record stands one period after the start, 14:30 + 600 s = 14:40, while
// layouts 1 and 2 give it the start time itself. The value -0.0 keeps its sign.
const char kLayout3Export[] =
    "     \xEE\xE1\xFA\xE5\xEA\xF2:                                           \xF1\xEA\xE2\xE0\xE6\xE8\xED\xE0 \xB9" "7\r\n"
    "     \xCD\xE0\xF7\xE0\xEB\xEE \xF0\xE5\xE3\xE8\xF1\xF2\xF0\xE0\xF6\xE8\xE8 (\xE4\xE5\xED\xFC/\xEC\xE5\xF1\xFF\xF6/\xE3\xEE\xE4/\xF7\xE0\xF1:\xEC\xE8\xED\xF3\xF2\xE0):   25/12/07-14:30\r\n"
    "     \xC4\xEB\xE8\xF2\xE5\xEB\xFC\xED\xEE\xF1\xF2\xFC \xF0\xE5\xE3\xE8\xF1\xF2\xF0\xE0\xF6\xE8\xE8, \xF7:\xEC:\xF1 :                 2:05:07\r\n"
    "     \xCF\xE5\xF0\xE8\xEE\xE4 \xF0\xE5\xE3\xE8\xF1\xF2\xF0\xE0\xF6\xE8\xE8:                               600 c\r\n"
    "     \xCC\xE0\xEA\xF1\xE8\xEC\xE0\xEB\xFC\xED\xFB\xE9 \xF0\xE0\xF1\xF5\xEE\xE4:                              50,0 \xEB/c\r\n"
    "     \xD2\xE8\xEF \xE6\xE8\xE4\xEA\xEE\xF1\xF2\xE8:                                     \xEC\xE0\xE7\xF3\xF2       \r\n"
    "     \xC4\xE8\xE0\xEC\xE5\xF2\xF0 \xF2\xF0\xF3\xE1\xEE\xEF\xF0\xEE\xE2\xEE\xE4\xE0:                             100,0 \xEC\xEC\r\n"
    "     \xCE\xE1\xFA\xE5\xEC:                                            1234,5 \xEB\r\n"
    "________________________________________________________________________\r\n"
    "25.12 14:40:00                12.3 \xEB/c\r\n"
    "25.12 14:50:00 Q>Qmax \xEB/c\r\n"
    "25.12 15:00:00 Q<-Qmax \xEB/c\r\n"
    "25.12 15:10:00                 0.1 \xEB/c\r\n"
    "25.12 15:20:00                -0.0 \xEB/c\r\n"
    ;

// The -1 matches none of the exit codes 0, 1 and 2 that the tests expect, so an Outcome left
// unfilled cannot pass for a finished run.
struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

// GoogleTest builds a new fixture object for each test, so names such as bigtmp.dat may recur from
// test to test. Within one test all runs share the directory, and a later run can read what an
// earlier one wrote.
class ExportCli : public testing::Test {
protected:
    TempDir dir;

    std::string Path(const std::string& name) const { return dir.File(name); }

    // Runs orvik-export in the C locale.
    Outcome Export(const std::vector<std::string>& args) {
        std::vector<std::string> argv{ORVIK_EXPORT_EXE};
        argv.insert(argv.end(), args.begin(), args.end());
        // LC_ALL overrides the other locale variables, so the default decimal separator does not
        // depend on the machine that runs the tests.
        const orvik::test::RunResult run = orvik::test::RunProgram(argv, dir.path(), {{"LC_ALL", "C"}});
        return Outcome{run.exitCode, run.out, run.err};
    }

    std::string Make(const std::string& name, const Bytes& bytes) {
        WriteBytes(Path(name), bytes);
        return Path(name);
    }
};

// Each layout is exported into a file and to standard output, with the options in another place
// and order, and both runs must give the same bytes. The year is fixed so that no date hangs on a
// default.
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

// Without --decimal-separator the heading fields follow the process locale, which Export sets to
// C. Layout 3 serves here because its Qmax and its volume both have a decimal.
TEST_F(ExportCli, DecimalSeparatorOfTheLocaleByDefault) {
    const std::string in = Make("layout3.orv", kLayout3);
    const Outcome r = Export({"text", in, "--year", "2023"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The C locale writes a full stop; the record values always do.
    EXPECT_NE(r.out.find(":                              50.0 \xEB/c\r\n"), std::string::npos);
    EXPECT_NE(r.out.find("1234.5 \xEB\r\n"), std::string::npos);
    EXPECT_NE(r.out.find("12.3 \xEB/c\r\n"), std::string::npos);
    // One character of two UTF-8 bytes is accepted, unlike ",," in WrongArgumentsExitWith2. It has
    // no code in the Windows-1251 export, so a question mark takes its place.
    const Outcome other = Export({"text", in, "--year", "2023", "--decimal-separator", "\xD9\xAB"});  // U+066B
    ASSERT_EQ(other.status, 0) << other.err;
    EXPECT_NE(other.out.find("50?0 \xEB/c\r\n"), std::string::npos) << "no such letter in Windows-1251";
}

// 29.02 is a date in 2024 but not in 2023, so the same bytes fail or succeed by --year alone. The
// failed run leaves the heading in the file, because the start is turned into a date after those
// lines are written.
TEST_F(ExportCli, AStartThatIsNoDateLeavesTheHeadingLines) {
    Bytes leapDay = kLayout2;
    leapDay[16] = 0x29;  // start 29.02
    leapDay[17] = 0x02;
    const std::string in = Make("leap.orv", leapDay);
    const std::string out = Path("leap.txt");
    const Outcome common = Export({"text", in, out, "--year", "2023"});
    // Status 1 stands for input that cannot be converted; a wrong command line gives 2.
    EXPECT_EQ(common.status, 1);
    EXPECT_NE(common.err.find("29.02 23:58:00"), std::string::npos) << common.err;
    const std::string text = ReadText(out);
    const std::string underline = std::string(72, '_') + "\r\n";
    // Guards the subtraction below: for a shorter text the unsigned result would wrap to a huge
    // position and substr would throw.
    ASSERT_GE(text.size(), underline.size());
    EXPECT_EQ(text.substr(text.size() - underline.size()), underline);
    std::size_t lines = 0;
    // The comparison adds 0 or 1, so the sum counts line feeds: eight heading lines and the
    // underline.
    for (char c : text) lines += c == '\n';
    EXPECT_EQ(lines, 9u);

    const Outcome leap = Export({"text", in, out, "--year", "2024"});
    EXPECT_EQ(leap.status, 0) << leap.err;
    EXPECT_NE(ReadText(out).find("29.02 23:59:00"), std::string::npos);
}

// A downloaded archive at speed index 2 with narrow addresses: recording 1
// is the layout 2 recording at offset 100 (address 302), recording 2 the
// layout 1 recording after it (address 341).
Bytes Archive() {
    // Two-byte entries, low byte first, ended by FF FF. The offset is the address less 202: 302
    // gives 100, and 341 gives 139, which is 100 plus the 39 bytes of kLayout2. If kLayout2
    // changes its length, the second entry has to change with it.
    Bytes a = {0x2E, 0x01, 0x55, 0x01, 0xFF, 0xFF};
    a.resize(100, 0x00);
    orvik::test::Append(a, kLayout2);
    orvik::test::Append(a, kLayout1);
    return a;
}

// The summary is tab-separated with LF line ends. Its second row shows where layout 2 looks for
// its fields: the first two characters of the period text "60  ", 0x36 and 0x30, are read low byte
// first as 0x3036 = 12342, and two spaces of the diameter text, 0x2020, as well 8224. "\x01\x10"
// stands apart from "150" so that the digits do not join the escape.
TEST_F(ExportCli, SummaryOfAnArchive) {
    const std::string archive = Make("bigtmp.dat", Archive());
    const Outcome r = Export({"summary", archive, "--speed-index", "2", "--decimal-separator", ","});
    EXPECT_EQ(r.status, 0) << r.err;
    // The layout of recording 1 (2) holds for recording 2 as well, whose
    // layout 1 bytes are therefore read as a layout 2 heading.
    EXPECT_EQ(r.out,
              "\u2116 \u0444\u0430\u0439\u043B\u0430\t\u2116 \u0441\u043A\u0432\u0430\u0436\u0438\u043D\u044B\t"
              "\u041D\u0430\u0447\u0430\u043B\u043E\t\u0414\u043B\u0438\u0442\u0435\u043B\u044C\u043D\u043E\u0441\u0442\u044C\t"
              "\u041F\u0435\u0440\u0438\u043E\u0434\tQmax\t\u0416\u0438\u0434\u043A\u043E\u0441\u0442\u044C\t"
              "Dy, \u043C\u043C\t\u041E\u0431\u044A\u0435\u043C \u0441\u0443\u043C\u043C.\n"
              "1\t12345\t31/12/23:58\t01:30:00\t60 c\t50 \u043B/\u0441\t\u0434\u0438\u0437. \u0442\u043E\u043F\u043B\u0438\u0432\u043E\t"
              "100    \u043C\u043C\t0 \u043B\n"
              "2\t8224\t05/09/20:20\t02:05:07\t12342 \t50,0 \u043C3/\u0447\t\u0445\u043E\u043B. \u0432\u043E\u0434\u0430   \t"
              "\x01\x10" "150  \u043C\u043C\t1234,5 \u043C3\n");
}

// The second column name depends on the layout of recording 1, so layout 3 gives another name here
// than layout 2 does in SummaryOfAnArchive.
TEST_F(ExportCli, SummaryHeaderFollowsRecordingOne) {
    Bytes a = {0x2E, 0x01, 0xFF, 0xFF};
    a.resize(100, 0x00);
    orvik::test::Append(a, kLayout3);
    const std::string archive = Make("bigtmp.dat", a);
    const Outcome r = Export({"summary", archive, "--speed-index", "3", "--decimal-separator", "."});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')),
              "\u2116 \u0444\u0430\u0439\u043B\u0430\t\u041E\u0431\u044A\u0435\u043A\u0442\t"
              "\u041D\u0430\u0447\u0430\u043B\u043E\t\u0414\u043B\u0438\u0442\u0435\u043B\u044C\u043D\u043E\u0441\u0442\u044C\t"
              "\u041F\u0435\u0440\u0438\u043E\u0434\tQmax\t\u0416\u0438\u0434\u043A\u043E\u0441\u0442\u044C\t"
              "Dy, \u043C\u043C\t\u041E\u0431\u044A\u0435\u043C \u0441\u0443\u043C\u043C.");
    // The leading line feed ties the match to the start of a row.
    EXPECT_NE(r.out.find("\n1\t\u0441\u043A\u0432\u0430\u0436\u0438\u043D\u0430 \u21167\t25/12/07-14:30\t2:05:07\t600 c\t"
                         "50.0 \u043B/c\t"),
              std::string::npos)
        << r.out;

    // Wide addresses: three-byte entries and DirectoryBase 203.
    Bytes wide = {0x61, 0x01, 0x00, 0xFF, 0xFF, 0xFF};  // address 353, offset 150
    // 353 - 203 = 150. The narrow base of 202 would give 151 and miss the heading by one byte.
    wide.resize(150, 0x00);
    orvik::test::Append(wide, kLayout3);
    const Outcome w = Export({"summary", Make("wide.dat", wide), "--speed-index", "2", "--wide"});
    ASSERT_EQ(w.status, 0) << w.err;
    EXPECT_NE(w.out.find("\n1\t\u0441\u043A\u0432\u0430\u0436\u0438\u043D\u0430 \u21167\t"), std::string::npos) << w.out;
}

// The end mark is the first entry, so no recording 1 exists to choose the header by. This still
// counts as a valid archive.
TEST_F(ExportCli, SummaryOfAnArchiveWithoutRecordings) {
    Bytes a = {0xFF, 0xFF};
    a.resize(120, 0x00);
    const Outcome r = Export({"summary", Make("empty.dat", a), "--speed-index", "2"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << "the header row alone";
}

// The bad address comes to light after recording 1 has been printed, so the run ends with status 1
// but its output so far remains.
TEST_F(ExportCli, SummaryStopsAtAnAddressPastTheArchive) {
    Bytes a = Archive();
    // Low byte first this is 4096, and 4096 - 202 = 3894 lies beyond the 183 bytes of Archive().
    a[2] = 0x00;  // recording 2 at address 0x1000, far past the end
    a[3] = 0x10;
    const Outcome r = Export({"summary", Make("bigtmp.dat", a), "--speed-index", "2"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("bigtmp.dat"), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 2) << "the header and recording 1 stay";
}

// Recording 1 ends where the address of recording 2 begins; the last recording runs to the end of
// the archive, so its two closing bytes that make no record are copied too.
TEST_F(ExportCli, ExtractCopiesOneRecording) {
    const std::string archive = Make("bigtmp.dat", Archive());
    const std::string out = Path("two.orv");
    const Outcome r = Export({"extract", archive, "--speed-index", "2", "--recording", "2", out});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(orvik::test::ReadBytes(out), kLayout1);
    // The target now holds 44 bytes and this recording has 39, so bytes left from the earlier copy
    // would break the comparison below.
    const Outcome first = Export({"extract", "--recording", "1", archive, out, "--speed-index", "3"});
    EXPECT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(orvik::test::ReadBytes(out), kLayout2);
    // The extracted file exports like the original.
    const Outcome text = Export({"text", out, "--year", "2023", "--decimal-separator", ","});
    EXPECT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(text.out, kLayout2Export);

    // The number 3 is well formed but the directory lists two recordings, hence status 1 and not
    // the 2 that number 0 gives.
    const Outcome missing = Export({"extract", archive, "--speed-index", "2", "--recording", "3", out});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("3"), std::string::npos);
}

TEST_F(ExportCli, FilesThatCannotBeUsedExitWith1) {
    const std::string good = Make("good.orv", kLayout1);
    const std::string shortFile = Make("short.orv", Bytes(20, 0x31));
    // These command lines are in order and a file is not: an input is absent or too short (a
    // heading alone takes 27 bytes), or the folder of the output does not exist.
    const std::vector<std::vector<std::string>> cases = {
        {"text", Path("absent.orv")},
        {"text", shortFile},
        {"text", good, Path("no-such-folder/out.txt")},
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
        // The usage text belongs to wrong arguments, so its absence tells the two kinds of failure
        // apart.
        EXPECT_EQ(r.err.find("usage"), std::string::npos);
    }
}

TEST_F(ExportCli, WrongArgumentsExitWith2) {
    const std::string good = Make("good.orv", kLayout1);
    // The file good exists and can be read, so what fails is the arguments: too few or too many
    // files, options of another command, an option without a value or with a bad one, an unknown
    // option, or a required one left out. summary needs --speed-index; extract needs --recording
    // and an output file as well. Recordings count from 1, so 0 is out of range.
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
        {"summary", good},
        {"summary", good, "--speed-index", "4"},
        {"summary", good, "--speed-index", "2", "--recording", "1"},
        {"extract", good, "--speed-index", "2", Path("x.orv")},
        {"extract", good, "--speed-index", "2", "--recording", "0", Path("x.orv")},
        {"extract", good, "--speed-index", "2", "--recording", "1"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(testing::PrintToString(args));
        const Outcome r = Export(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find("usage:"), std::string::npos);
        // The usage text goes to standard error, so a caller who reads the export from standard
        // output gets nothing mixed into it.
        EXPECT_TRUE(r.out.empty());
    }
}

// Help that was asked for counts as success and goes to standard output, unlike the usage text
// after wrong arguments.
TEST_F(ExportCli, HelpExitsWith0) {
    const Outcome r = Export({"--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("orvik-export text FILE.orv"), std::string::npos);
}

}  // namespace

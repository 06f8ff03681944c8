#include "archive/Export.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sstream>
#include <streambuf>

#include "support/Bytes.h"
#include "support/Headings.h"
#include "support/TempDir.h"
#include "files/FileError.h"
#include "archive/Records.h"

namespace orvik {
namespace {

using test::Bytes;
using test::Heading;

std::string Recording(const HeadingBytes& h, const Bytes& data) {
    std::string s(h.begin(), h.end());
    s.append(data.begin(), data.end());
    return s;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t from = 0;
    while (from < text.size()) {
        const std::size_t end = text.find("\r\n", from);
        if (end == std::string::npos) {
            lines.push_back(text.substr(from) + "<no CR LF>");
            break;
        }
        lines.push_back(text.substr(from, end - from));
        from = end + 2;
    }
    return lines;
}

std::string Export(const std::string& recording, int layout, int year = 2023) {
    std::istringstream in(recording);
    std::ostringstream out;
    WriteExport(out, in, ExportOptions{layout, u',', year});
    return out.str();
}

// Windows-1251 bytes of the labels, spelled out.
const std::string kWellLabel = "     \xB9 \xF1\xEA\xE2\xE0\xE6\xE8\xED\xFB:" + std::string(36, ' ');
const std::string kObjectLabel = "     \xEE\xE1\xFA\xE5\xEA\xF2:" + std::string(40, ' ');
// "     Начало регистрации (день/месяц/"
const std::string kStartLabelHead = "     \xCD\xE0\xF7\xE0\xEB\xEE \xF0\xE5\xE3\xE8\xF1\xF2\xF0\xE0\xF6\xE8\xE8 (\xE4\xE5\xED\xFC/\xEC\xE5\xF1\xFF\xF6/";
const std::string kStartLabel = kStartLabelHead + "\xF7\xE0\xF1:\xEC\xE8\xED\xF3\xF2\xE0):    ";
const std::string kStartWithYearLabel = kStartLabelHead + "\xE3\xEE\xE4/\xF7\xE0\xF1:\xEC\xE8\xED\xF3\xF2\xE0):";
const std::string kUnderline(72, '_');
const std::string kCubicMetresPerHour = "\xEC" "3/\xF7";

// Layout 2: well 12345, start 25.12 14:30, period 60 s, 2 decimals, m3/h.
HeadingBytes Layout2() {
    return Heading({{11, 0x20}, {12, 0x3C}, {14, 0x30}, {15, 0x14}, {16, 0x25}, {17, 0x12}, {24, 0x39}, {25, 0x30}});
}

// Layout 3: start 25.12.23 14:20, period 600 s, 2 decimals, m3/h.
HeadingBytes Layout3() {
    return Heading({{4, 0xA7}, {12, 0x20}, {13, 0x58}, {14, 0x02}, {15, 0x25}, {16, 0x12}, {17, 0x23}, {18, 0x14},
                    {19, 0x20}, {24, 0xFF}, {26, 0x55}});
}

TEST(WriteExport, HeadingLinesOfEachLayout) {
    struct Case {
        int layout;
        HeadingBytes heading;
        std::string line1;
        std::string line2;
    };
    const Case cases[] = {
        {2, Layout2(), kWellLabel + "   12345", kStartLabel + "   25/12/14:30"},
        {3, Layout3(), kObjectLabel + "   ...", kStartWithYearLabel + "   25/12/23-14:20"},
        {1, Heading({{12, 0x31}, {13, 0x20}, {14, 0x20}, {15, 0x20}, {18, 0x01}, {19, 0x01}}), kObjectLabel + "   ...",
         kStartLabel + "   01/01/00:00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "layout " << c.layout);
        const std::vector<std::string> lines = Lines(Export(Recording(c.heading, {}), c.layout));
        ASSERT_EQ(lines.size(), 9u);  // no records: the heading and the underline
        EXPECT_EQ(lines[0], c.line1);
        EXPECT_EQ(lines[1], c.line2);
        EXPECT_EQ(lines[8], kUnderline);
        // Every field text begins in column 56, after a label of 55 characters
        // (52 and three spaces on the first two lines).
        for (int i = 2; i < 8; ++i) {
            SCOPED_TRACE(i + 1);
            ASSERT_GT(lines[i].size(), 55u);
            EXPECT_EQ(lines[i].substr(0, 5), "     ");
            EXPECT_NE(lines[i][55], ' ');
        }
        EXPECT_EQ(lines[2].substr(55), c.layout == 3 ? "2:47:00" : "00:00:00");
    }
}

TEST(WriteExport, RecordLines) {
    const float value = 12.345f;
    Bytes data(4);
    std::memcpy(data.data(), &value, 4);  // little-endian host
    for (const std::uint8_t b : {0x12, 0xFF, 0xFF, 0x7F, 0x00, 0xFF, 0xFF, 0xFF}) data.push_back(b);
    data.push_back(0x01);  // a trailing part of a record
    const std::vector<std::string> lines = Lines(Export(Recording(Layout3(), data), 3));
    ASSERT_EQ(lines.size(), 12u);  // 8 heading lines, the underline, 3 records
    EXPECT_EQ(lines[9], "25.12 14:30:00" + std::string(15, ' ') + "12.35 " + kCubicMetresPerHour);
    EXPECT_EQ(lines[10], "25.12 14:40:00 Q>Qmax " + kCubicMetresPerHour);
    EXPECT_EQ(lines[11], "25.12 14:50:00 Q<-Qmax " + kCubicMetresPerHour);
}

TEST(WriteExport, EveryLineEndsWithCrLfAndNothingFollows) {
    const std::string text = Export(Recording(Layout2(), {0x00, 0x48, 0x42}), 2);
    ASSERT_GE(text.size(), 2u);
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
    EXPECT_NE(text.substr(text.size() - 4), "\r\n\r\n");
    EXPECT_EQ(text.find('\n'), text.find("\r\n") + 1);
    EXPECT_EQ(Lines(text).back(), "25.12 14:30:00" + std::string(15, ' ') + "50.00 " + kCubicMetresPerHour);
}

TEST(WriteExport, AnInvalidStartStopsAfterTheHeadingLines) {
    // Layout 2 with start 29.02 read in a common year.
    HeadingBytes h = Layout2();
    h[16] = 0x29;
    h[17] = 0x02;
    std::istringstream in(Recording(h, {0x00, 0x48, 0x42, 0x00, 0x48, 0x42}));
    std::ostringstream out;
    try {
        WriteExport(out, in, ExportOptions{2, u',', 2023});
        ADD_FAILURE() << "no ConversionError";
    } catch (const ConversionError& e) {
        EXPECT_EQ(e.startText(), "29.02 14:30:00");
    }
    const std::vector<std::string> lines = Lines(out.str());
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines[8], kUnderline);
    // The same recording in a leap year exports both records.
    EXPECT_EQ(Lines(Export(Recording(h, {0x00, 0x48, 0x42, 0x00, 0x48, 0x42}), 2, 2024)).size(), 11u);
    // Without records the start is never read.
    EXPECT_EQ(Lines(Export(Recording(h, {}), 2, 2023)).size(), 9u);
}

TEST(WriteExport, MoreThan65536Records) {
    // Layout 2, period 1 s, start 01.01 00:00.
    const HeadingBytes h = Heading({{12, 0x01}, {16, 0x01}, {17, 0x01}});
    const Bytes data(70000 * 3, 0x00);
    const std::string text = Export(Recording(h, data), 2);
    const std::vector<std::string> lines = Lines(text);
    ASSERT_EQ(lines.size(), 9u + 70000u);
    EXPECT_EQ(lines[9 + 65536].substr(0, 14), "01.01 18:12:16");
    EXPECT_EQ(lines.back(), "01.01 19:26:39" + std::string(19, ' ') + "0 " + kCubicMetresPerHour);
}

TEST(WriteExport, ShortRecordingIsAFileError) {
    std::istringstream in(std::string(26, '\0'));
    std::ostringstream out;
    try {
        WriteExport(out, in, ExportOptions{2, u',', 2023}, "smalltmp.dat");
        ADD_FAILURE() << "no FileError";
    } catch (const files::FileError& e) {
        EXPECT_EQ(e.path(), "smalltmp.dat");
    }
    EXPECT_TRUE(out.str().empty());
}

// An output that accepts `room` bytes and then fails.
class FullDisk : public std::streambuf {
public:
    explicit FullDisk(std::size_t room) : room_(room) {}
    std::string written;

protected:
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        const auto take = std::min<std::size_t>(static_cast<std::size_t>(n), room_ - written.size());
        written.append(s, take);
        return static_cast<std::streamsize>(take);
    }
    int_type overflow(int_type c) override {
        if (written.size() >= room_ || traits_type::eq_int_type(c, traits_type::eof())) return traits_type::eof();
        written.push_back(traits_type::to_char_type(c));
        return c;
    }

private:
    std::size_t room_;
};

TEST(WriteExport, AWriteErrorIsAFileError) {
    FullDisk disk(100000);
    std::ostream out(&disk);
    std::istringstream in(Recording(Layout2(), Bytes(30000 * 3, 0x00)));
    try {
        WriteExport(out, in, ExportOptions{2, u',', 2023}, "smalltmp.dat", "export.txt");
        ADD_FAILURE() << "no FileError";
    } catch (const files::FileError& e) {
        EXPECT_EQ(e.path(), "export.txt");
        EXPECT_EQ(e.action(), files::FileAction::Write);
        EXPECT_EQ(e.sysError(), 0) << "a stream keeps no reason for a failed write";
    }
    EXPECT_EQ(disk.written.size(), 100000u);
}

struct CloseFile {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, CloseFile>;

TEST(WriteExport, CFilesGiveTheBytesStreamsGive) {
    test::TempDir dir;
    Bytes values;
    for (int i = 0; i < 40000; ++i) {  // more than one buffer of lines
        const float v = static_cast<float>(i) * 0.37f - 50.0f;
        std::uint8_t b[4];
        std::memcpy(b, &v, 4);
        values.insert(values.end(), b, b + 4);
    }
    struct Case {
        int layout;
        HeadingBytes heading;
    };
    for (const Case& c : {Case{2, Layout2()}, Case{3, Layout3()}}) {
        SCOPED_TRACE(c.layout);
        const std::string recording = Recording(c.heading, values);
        test::WriteText(dir.File("smalltmp.dat"), recording);
        {
            File in(std::fopen(dir.File("smalltmp.dat").c_str(), "rb"));
            File out(std::fopen(dir.File("export.txt").c_str(), "wb"));
            ASSERT_TRUE(in && out);
            WriteExport(out.get(), in.get(), ExportOptions{c.layout, u',', 2023}, "smalltmp.dat", "export.txt");
        }
        EXPECT_EQ(test::ReadText(dir.File("export.txt")), Export(recording, c.layout));
        // Reading the heading from a C file gives the same bytes.
        File in(std::fopen(dir.File("smalltmp.dat").c_str(), "rb"));
        EXPECT_EQ(ReadRecordingHeading(in.get(), "smalltmp.dat"), c.heading);
    }
    // A C file shorter than a heading.
    test::WriteText(dir.File("short.dat"), std::string(26, '\0'));
    File in(std::fopen(dir.File("short.dat").c_str(), "rb"));
    try {
        ReadRecordingHeading(in.get(), "short.dat");
        ADD_FAILURE() << "no FileError";
    } catch (const files::FileError& e) {
        EXPECT_EQ(e.action(), files::FileAction::ReadPastEnd);
        EXPECT_EQ(e.path(), "short.dat");
    }
}

TEST(WriteExport, AFailedWriteToACFileSaysWhy) {
#ifdef _WIN32
    GTEST_SKIP() << "no full device on Windows";
#else
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
    test::TempDir dir;
    test::WriteText(dir.File("smalltmp.dat"), Recording(Layout2(), Bytes(30000 * 3, 0x00)));
    File in(std::fopen(dir.File("smalltmp.dat").c_str(), "rb"));
    File out(std::fopen("/dev/full", "wb"));
    ASSERT_TRUE(in && out);
    try {
        WriteExport(out.get(), in.get(), ExportOptions{2, u',', 2023}, "smalltmp.dat", "export.txt");
        ADD_FAILURE() << "no FileError";
    } catch (const files::FileError& e) {
        EXPECT_EQ(e.action(), files::FileAction::Write);
        EXPECT_EQ(e.path(), "export.txt");
        EXPECT_EQ(e.sysError(), ENOSPC);
    }
#endif
}

TEST(WriteExportFile, WritesAFileAndReportsFilesItCannotUse) {
    test::TempDir dir;
    const std::string recording = dir.File("smalltmp.dat");
    const std::string out = dir.File("export.txt");
    test::WriteText(recording, Recording(Layout2(), {0x00, 0x48, 0x42}));
    test::WriteText(out, std::string(5000, 'x'));  // an existing file is replaced
    WriteExportFile(out, recording, ExportOptions{2, u',', 2023});
    EXPECT_EQ(test::ReadText(out), Export(Recording(Layout2(), {0x00, 0x48, 0x42}), 2));

    const std::string nowhere = dir.File("missing/export.txt");
    try {
        WriteExportFile(nowhere, recording, ExportOptions{2, u',', 2023});
        ADD_FAILURE() << "no FileError";
    } catch (const files::FileError& e) {
        EXPECT_EQ(e.path(), nowhere);
    }
    const std::string absent = dir.File("absent.orv");
    try {
        WriteExportFile(out, absent, ExportOptions{2, u',', 2023});
        ADD_FAILURE() << "no FileError";
    } catch (const files::FileError& e) {
        EXPECT_EQ(e.path(), absent);
        EXPECT_EQ(e.action(), files::FileAction::Open);
        EXPECT_EQ(e.sysError(), ENOENT);
    }
}

// The text window's export writes straight into the chosen file: a failure
// leaves the lines written before it.
TEST(WriteExportFile, AFailureKeepsTheLinesWrittenSoFar) {
    test::TempDir dir;
    HeadingBytes h = Layout2();
    h[16] = 0x29;  // start 29.02, no date in 2023
    h[17] = 0x02;
    const std::string recording = dir.File("smalltmp.dat");
    const std::string out = dir.File("export.txt");
    test::WriteText(recording, Recording(h, {0x00, 0x48, 0x42}));
    test::WriteText(out, std::string(100000, 'x'));
    EXPECT_THROW(WriteExportFile(out, recording, ExportOptions{2, u',', 2023}), ConversionError);
    const std::vector<std::string> lines = Lines(test::ReadText(out));
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines[8], kUnderline);
}

}  // namespace
}  // namespace orvik

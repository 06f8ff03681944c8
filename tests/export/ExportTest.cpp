/*
 * Runs the export code in-process on recordings built in memory and checks the text it writes and
 * the errors it throws. Many tests set single bytes of a heading, join record bytes to it with
 * Recording, pass the result to WriteExport by way of Export, and take the output apart with
 * Lines. The recordings do not say which layout they have, so a caller must pass the one its
 * heading was built for. The error tests catch ConversionError or FileError, and several then
 * check what had been written before the failure.
 */
#include "export/Export.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "support/Bytes.h"
#include "support/Headings.h"
#include "support/ScratchFile.h"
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

// An empty text gives no lines, and an empty line gives an empty entry. Text after the last CR LF
// is kept with a mark, so an unfinished line cannot equal an expected one. A lone LF stays inside
// its line.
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

// The comma shows in the heading fields; record values are expected with a full stop even so.
std::string Export(const std::string& recording, int layout, int year = 2023) {
    const test::ScratchFile in(recording);
    const test::ScratchFile out;
    WriteExport(out.get(), in.get(), ExportOptions{layout, u',', year});
    return out.Contents();
}

// Windows-1251 bytes of the labels, spelled out.
const std::string kWellLabel = "     \xB9 \xF1\xEA\xE2\xE0\xE6\xE8\xED\xFB:" + std::string(36, ' ');
// 12 characters and 40 spaces make 52, as 16 and 36 do in the label above.
const std::string kObjectLabel = "     \xEE\xE1\xFA\xE5\xEA\xF2:" + std::string(40, ' ');
// "     Начало регистрации (день/месяц/"
const std::string kStartLabelHead =
    "     \xCD\xE0\xF7\xE0\xEB\xEE \xF0\xE5\xE3\xE8\xF1\xF2\xF0\xE0\xF6\xE8\xE8 "
    "(\xE4\xE5\xED\xFC/\xEC\xE5\xF1\xFF\xF6/";
// The four spaces make up for the three letters and the slash of the label with the year, so both
// come to 36 + 16 = 52 characters.
const std::string kStartLabel = kStartLabelHead + "\xF7\xE0\xF1:\xEC\xE8\xED\xF3\xF2\xE0):    ";
const std::string kStartWithYearLabel = kStartLabelHead + "\xE3\xEE\xE4/\xF7\xE0\xF1:\xEC\xE8\xED\xF3\xF2\xE0):";
const std::string kUnderline(72, '_');
const std::string kCubicMetresPerHour =
    "\xEC"
    "3/\xF7";

// Layout 2: well 12345, start 25.12 14:30, period 60 s, 2 decimals, m3/h.
HeadingBytes Layout2() {
    // Pairs of byte offset and value. Dates and times carry their decimal digits as hex digits, so
    // 0x14 is 14 hours, while numbers are binary with the low byte first: 0x39 0x30 is 0x3039 =
    // 12345.
    return Heading({{11, 0x20}, {12, 0x3C}, {14, 0x30}, {15, 0x14}, {16, 0x25}, {17, 0x12}, {24, 0x39}, {25, 0x30}});
}

// Layout 3: start 25.12.23 14:20, period 600 s, 2 decimals, m3/h.
HeadingBytes Layout3() {
    // The start begins one byte earlier than in layout 2 and runs day, month, year, hour, minute.
    // The 0xA7 at offset 4 is a duration of 167 minutes, and 0x58 0x02 the period 0x0258 = 600.
    return Heading({{4, 0xA7},
                    {12, 0x20},
                    {13, 0x58},
                    {14, 0x02},
                    {15, 0x25},
                    {16, 0x12},
                    {17, 0x23},
                    {18, 0x14},
                    {19, 0x20},
                    {24, 0xFF},
                    {26, 0x55}});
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
        // 167 minutes are 2 × 60 + 47. Layout 3 writes the hours without a leading zero.
        EXPECT_EQ(lines[2].substr(55), c.layout == 3 ? "2:47:00" : "00:00:00");
    }
}

TEST(WriteExport, RecordLines) {
    const float value = 12.345f;
    Bytes data(4);
    std::memcpy(data.data(), &value, 4);  // little-endian host
    // Two mark records, above and below Qmax. Their lowest bytes differ from 0xFF, so the marks
    // have to be known by the upper three bytes, which are all that a 3-byte record holds.
    for (const std::uint8_t b : {0x12, 0xFF, 0xFF, 0x7F, 0x00, 0xFF, 0xFF, 0xFF}) data.push_back(b);
    data.push_back(0x01);  // a trailing part of a record
    const std::vector<std::string> lines = Lines(Export(Recording(Layout3(), data), 3));
    ASSERT_EQ(lines.size(), 12u);  // 8 heading lines, the underline, 3 records
    // One period after the start: 14:20 + 600 s. The value fills 20 columns, and 12.345f lies
    // slightly above 12.345, so it rounds up.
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

// The start is turned into a date when the first record needs it, with the heading already
// written. That is why the error leaves nine lines and why a recording without records exports in
// any year.
TEST(WriteExport, AnInvalidStartStopsAfterTheHeadingLines) {
    // Layout 2 with start 29.02 read in a common year.
    HeadingBytes h = Layout2();
    h[16] = 0x29;
    h[17] = 0x02;
    const test::ScratchFile in(Recording(h, {0x00, 0x48, 0x42, 0x00, 0x48, 0x42}));
    const test::ScratchFile out;
    try {
        WriteExport(out.get(), in.get(), ExportOptions{2, u',', 2023});
        // Reached when nothing was thrown; without it the test would pass, since the check on the
        // error sits in the catch block.
        ADD_FAILURE() << "no ConversionError";
    } catch (const ConversionError& e) {
        EXPECT_EQ(e.startText(), "29.02 14:30:00");
    }
    const std::vector<std::string> lines = Lines(out.Contents());
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines[8], kUnderline);
    // The same recording in a leap year exports both records.
    EXPECT_EQ(Lines(Export(Recording(h, {0x00, 0x48, 0x42, 0x00, 0x48, 0x42}), 2, 2024)).size(), 11u);
    // Without records the start is never read.
    EXPECT_EQ(Lines(Export(Recording(h, {}), 2, 2023)).size(), 9u);
}

// More records than a 16-bit index can count; an index that wrapped would start the times afresh.
TEST(WriteExport, MoreThan65536Records) {
    // Layout 2, period 1 s, start 01.01 00:00.
    const HeadingBytes h = Heading({{12, 0x01}, {16, 0x01}, {17, 0x01}});
    const Bytes data(70000 * 3, 0x00);
    const std::string text = Export(Recording(h, data), 2);
    const std::vector<std::string> lines = Lines(text);
    ASSERT_EQ(lines.size(), 9u + 70000u);
    // 65536 s = 18 × 3600 + 12 × 60 + 16. The last record has index 69999 and so stands at
    // 19:26:39.
    EXPECT_EQ(lines[9 + 65536].substr(0, 14), "01.01 18:12:16");
    EXPECT_EQ(lines.back(), "01.01 19:26:39" + std::string(19, ' ') + "0 " + kCubicMetresPerHour);
}

// One byte is missing from the heading, which is read whole before any output, so out stays empty.
// The error carries the name passed in, not that of the scratch file.
TEST(WriteExport, ShortRecordingIsAFileError) {
    const test::ScratchFile in(std::string(26, '\0'));
    const test::ScratchFile out;
    try {
        WriteExport(out.get(), in.get(), ExportOptions{2, u',', 2023}, "smalltmp.dat");
        ADD_FAILURE() << "no FileError";
    } catch (const files::FileError& e) {
        EXPECT_EQ(e.path(), "smalltmp.dat");
        EXPECT_EQ(e.action(), files::FileAction::ReadPastEnd);
    }
    EXPECT_TRUE(out.Contents().empty());
}

// Closes C files on every way out of a test. unique_ptr does not call it for a null pointer, so a
// failed open may be held in a File.
struct CloseFile {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, CloseFile>;

#ifdef __GLIBC__
// An output that takes `room` bytes and then fails as a full disk does. The
// C library takes a short write of such a file for a failed one, so the
// write that fills it says why at once.
struct FullDisk {
    // The whole capacity, not what is left. written cannot grow past it, which keeps the
    // subtraction in WriteToFullDisk from wrapping.
    std::size_t room;
    std::string written;
};

ssize_t WriteToFullDisk(void* cookie, const char* data, std::size_t size) {
    auto& disk = *static_cast<FullDisk*>(cookie);
    // With 100 bytes left, a write of 4096 takes 100 and sets errno, though it still returns 100.
    const std::size_t take = std::min(size, disk.room - disk.written.size());
    disk.written.append(data, take);
    if (take < size) errno = ENOSPC;
    return take == 0 ? -1 : static_cast<ssize_t>(take);
}
#endif

TEST(WriteExport, AWriteErrorIsAFileErrorAndKeepsWhatWasWritten) {
#ifndef __GLIBC__
    GTEST_SKIP() << "a C file of the test's own needs the GNU C library";
#else
    FullDisk disk{100000, {}};
    // Declared after disk and therefore closed before disk is destroyed, as fclose may still pass
    // buffered bytes to WriteToFullDisk.
    File out(::fopencookie(&disk, "wb", cookie_io_functions_t{nullptr, WriteToFullDisk, nullptr, nullptr}));
    ASSERT_TRUE(out);
    const test::ScratchFile in(Recording(Layout2(), Bytes(30000 * 3, 0x00)));
    try {
        WriteExport(out.get(), in.get(), ExportOptions{2, u',', 2023}, "smalltmp.dat", "export.txt");
        ADD_FAILURE() << "no FileError";
    } catch (const files::FileError& e) {
        EXPECT_EQ(e.path(), "export.txt");
        EXPECT_EQ(e.action(), files::FileAction::Write);
        EXPECT_EQ(e.sysError(), ENOSPC);
    }
    EXPECT_EQ(disk.written.size(), 100000u);
    EXPECT_EQ(disk.written, Export(Recording(Layout2(), Bytes(30000 * 3, 0x00)), 2).substr(0, 100000));
#endif
}

// An export longer than one piece handed to the file: every record in a
// line of its own, none lost or cut where a piece ends.
TEST(WriteExport, ALongExportKeepsEveryLineWhole) {
    constexpr int kRecords = 40000;  // some 40 bytes a line: many pieces of 64 KiB
    struct Case {
        int layout;
        HeadingBytes heading;
    };
    for (const Case& c : {Case{2, Layout2()}, Case{3, Layout3()}}) {
        SCOPED_TRACE(c.layout);
        const RecordSettings settings = ReadRecordSettings(c.heading, c.layout);
        const auto width = static_cast<std::size_t>(settings.RecordWidth);
        Bytes data;
        std::vector<float> values;
        for (int i = 0; i < kRecords; ++i) {
            float v = static_cast<float>(i) * 0.37f - 50.0f;
            std::uint8_t b[4];
            std::memcpy(b, &v, 4);
            if (width == 3) b[0] = 0;  // a 3-byte record holds the upper three bytes
            // Takes the value back from the trimmed bytes, so the expected text is made from what
            // the recording can hold.
            std::memcpy(&v, b, 4);
            values.push_back(v);
            data.insert(data.end(), b + (4 - width), b + 4);
        }
        const std::vector<std::string> lines = Lines(Export(Recording(c.heading, data), c.layout));
        ASSERT_EQ(lines.size(), 9u + kRecords);
        // The expected lines use the same clock and number format as the library, so this checks
        // how lines are joined, not the formats themselves, which RecordLines spells out.
        const RecordClock clock(settings.Start, settings.SamplePeriod, 2023);
        for (int i = 0; i < kRecords; ++i) {
            char time[14];
            // FirstTimeIndex carries the difference between the layouts: in layout 3 the first
            // record comes one period after the start.
            clock.TextAt(static_cast<std::uint64_t>(settings.FirstTimeIndex + i), time);
            const std::string expected = std::string(time, 14) +
                                         FormatRecordValue(values[i], 20, settings.ValueDecimals) + " " +
                                         kCubicMetresPerHour;
            if (lines[9 + i] != expected) {
                ADD_FAILURE() << "record " << i << ": " << lines[9 + i] << " instead of " << expected;
                // One lost line shifts all later ones, so the first mismatch is enough.
                break;
            }
        }
    }
}

TEST(ReadRecordingHeading, TheFirst27BytesOrAFileError) {
    const test::ScratchFile in(Recording(Layout3(), {1, 2, 3, 4}));
    EXPECT_EQ(ReadRecordingHeading(in.get(), "smalltmp.dat"), Layout3());
    // Again from the start, wherever the file stands.
    EXPECT_EQ(ReadRecordingHeading(in.get(), "smalltmp.dat"), Layout3());
    const test::ScratchFile shorter(std::string(26, '\0'));
    try {
        ReadRecordingHeading(shorter.get(), "short.dat");
        ADD_FAILURE() << "no FileError";
    } catch (const files::FileError& e) {
        EXPECT_EQ(e.action(), files::FileAction::ReadPastEnd);
        EXPECT_EQ(e.path(), "short.dat");
    }
}

// /dev/full opens normally and fails writes with ENOSPC, so here the error comes from an ordinary
// C file. The export, 30000 record lines of 41 bytes, is far longer than a usual stdio buffer.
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
    // The new export is much shorter than 5000 bytes, so any x left at the end would break the
    // equality.
    EXPECT_EQ(test::ReadText(out), Export(Recording(Layout2(), {0x00, 0x48, 0x42}), 2));

    const std::string nowhere = dir.File("missing/export.txt");
    try {
        // The recording is good and the folder is missing, so the error has to name the output;
        // with the absent input below it names the input.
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
    // Nine lines and no x after them: the old content is gone even though the export failed.
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines[8], kUnderline);
}

}  // namespace
}  // namespace orvik

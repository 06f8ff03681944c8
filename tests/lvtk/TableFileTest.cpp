// Propeller table files and the CRC they carry.

#include <gtest/gtest.h>

#include <string>

#include "lvtk/TableFile.h"
#include "support/Bytes.h"
#include "support/RecordingUploadOperator.h"
#include "support/TableFiles.h"
#include "support/TempDir.h"

namespace orvik::lvtk {
namespace {

using test::Box;
using test::Bytes;
using test::RecordingUploadOperator;
using test::TableFile;
using test::TempDir;
using test::WriteBytes;

// The length comes from the string itself, so zero bytes inside the text are part of the sum.
std::uint16_t CrcOfText(const std::string& text) {
    return CrcOf(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// With no bytes the sum stays at its start value, 0xFFFF. The request is given with its length of
// 6 because a plain literal would end at its first zero byte, after 01 03. The wire carries the
// CRC low byte first, so C5 CD there is the value 0xCDC5 here.
TEST(Crc, KnownValues) {
    EXPECT_EQ(CrcOfText("123456789"), 0x4B37);
    EXPECT_EQ(CrcOfText(""), 0xFFFF);
    // A MODBUS read request as it goes on the wire: 01 03 00 00 00 0A C5 CD.
    EXPECT_EQ(CrcOfText(std::string("\x01\x03\x00\x00\x00\x0A", 6)), 0xCDC5);
}

TEST(Crc, RunsOneByteAtATime) {
    // ComputeCRC updates the running value in place. Seeded with kCrcStart it ends at the same
    // 0x4B37 that CrcOf gives for this text, so no closing step is needed.
    std::uint16_t crc = kCrcStart;
    for (const char c : std::string("123456789")) ComputeCRC(static_cast<std::uint8_t>(c), crc);
    EXPECT_EQ(crc, 0x4B37);
    // The same as the tests' own implementation over every byte value.
    Bytes all;
    for (int v = 0; v < 256; ++v) all.push_back(static_cast<std::uint8_t>(v));
    EXPECT_EQ(CrcOf(all), test::ModbusCrc(all.data(), all.size()));
}

class LoadTable : public ::testing::Test {
protected:
    TableLoad Load(const Bytes& contents) {
        WriteBytes(path, contents);
        // Queues the path as the file dialog's answer; LoadAndTell then runs the step that takes
        // it.
        op.files.push_back(path);
        return LoadAndTell();
    }
    // The file step, and what the window tells of a refused file.
    TableLoad LoadAndTell() {
        UploadState state;
        // FileLoad and FileError must both be set before the telling below, which is worked out
        // from this state.
        state.FileLoad = LoadTableFile(op, frame, state.FileError);
        if (state.FileLoad != TableLoad::Loaded) op.Tell(words::UploadTelling(UploadResult::FileRefused, state));
        return state.FileLoad;
    }

    TempDir dir;
    // Must stay declared after dir, whose File() its initializer calls.
    std::string path = dir.File("propeller.tbl");
    RecordingUploadOperator op;
    Frame frame{};
};

TEST_F(LoadTable, WrongLengthIsRefusedBeforeAnyChecksum) {
    // The lengths sit on both sides of the right one, 40 bytes, plus the empty file. The resize
    // below cuts the table short or pads it with a zero.
    for (const std::size_t size : {0u, 39u, 41u}) {
        SCOPED_TRACE(size);
        op = RecordingUploadOperator{};
        // A filler pattern in the frame, so that a write by the refused load would show in the
        // comparison below.
        frame.fill(0xEE);
        Bytes contents = TableFile(7);
        contents.resize(size, 0x00);
        EXPECT_EQ(Load(contents), TableLoad::WrongLength);
        EXPECT_EQ(op.boxes, (std::vector<Box>{{Box::Error, "Неверный формат файла"}}));
        // Nothing was read into the frame.
        Frame untouched;
        untouched.fill(0xEE);
        EXPECT_EQ(frame, untouched);
    }
}

TEST_F(LoadTable, ChecksumMismatch) {
    const struct {
        const char* name;
        std::size_t offset;  // the byte changed
        bool swap;           // the two checksum bytes swapped instead
    } cases[] = {
        {"checksum bytes swapped", 0, true},
        {"a characteristic byte changed", 20, false},
        {"the propeller number changed", 1, false},
        {"the checksum's high byte changed", 39, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new operator for each case, or the boxes of the case before would still be in the list
        // compared below.
        op = RecordingUploadOperator{};
        Bytes contents = TableFile(4660);
        ASSERT_NE(contents[38], contents[39]) << "a swap must change something";
        // A file with its checksum bytes in the wrong order must be refused, which pins the order
        // in which they are stored. The other cases flip the lowest bit of one byte.
        if (c.swap) std::swap(contents[38], contents[39]);
        else contents[c.offset] ^= 0x01;
        EXPECT_EQ(Load(contents), TableLoad::ChecksumMismatch);
        EXPECT_EQ(op.boxes, (std::vector<Box>{{Box::Error, "Содержимое файла искажено"}}));
    }
}

TEST_F(LoadTable, LoadedTableSitsBehindThePositionByte) {
    frame[0] = 0x5A;
    const Bytes contents = TableFile(4660);
    // 4660 is 0x1234 and the file holds it low byte first, so 0x34 comes before 0x12.
    ASSERT_EQ(contents[0], 0x34);
    ASSERT_EQ(contents[1], 0x12);
    EXPECT_EQ(Load(contents), TableLoad::Loaded);
    EXPECT_TRUE(op.boxes.empty());
    EXPECT_EQ(PropellerNumber(frame), 4660);
    EXPECT_EQ(frame[0], 0x5A) << "the position byte is the upload's";
    EXPECT_EQ(Bytes(TableImage(frame).begin(), TableImage(frame).end()), contents);
}

TEST_F(LoadTable, CharacteristicBytesAreCarriedUnchanged) {
    Bytes characteristic;
    // Repeats 00, FF, 1A: values that string handling or a text-mode read could cut off or alter.
    for (int i = 0; i < 36; ++i) characteristic.push_back(i % 3 == 0 ? 0x00 : (i % 3 == 1 ? 0xFF : 0x1A));
    for (const std::uint16_t number : {0, 1, 65535}) {
        SCOPED_TRACE(number);
        const Bytes contents = TableFile(number, 0, characteristic);
        EXPECT_EQ(Load(contents), TableLoad::Loaded);
        EXPECT_EQ(PropellerNumber(frame), number);
        // The 36 bytes start at frame[3], after the position byte and the two bytes of the number,
        // and end at frame[38], before the checksum.
        EXPECT_EQ(Bytes(frame.begin() + 3, frame.begin() + 39), characteristic);
    }
    EXPECT_TRUE(op.boxes.empty());
}

TEST_F(LoadTable, CancelledShowsNothing) {
    // No file is queued, so the dialog returns no choice. The result still goes through Tell,
    // which must show no box for it.
    EXPECT_EQ(LoadAndTell(), TableLoad::Cancelled);
    EXPECT_EQ(op.fileDialogs, 1);
    EXPECT_TRUE(op.boxes.empty());
}

TEST_F(LoadTable, MissingFileIsAnIoFailureNamingTheFile) {
    // The path is queued without creating the file, so the failure comes from opening it and not
    // from its contents.
    op.files.push_back(dir.File("missing.tbl"));
    EXPECT_EQ(LoadAndTell(), TableLoad::IoFailure);
    ASSERT_EQ(op.boxes.size(), 1u);
    EXPECT_EQ(op.boxes[0].kind, Box::Error);
    EXPECT_NE(op.boxes[0].text.find("Не удалось открыть файл"), std::string::npos) << op.boxes[0].text;
    EXPECT_NE(op.boxes[0].text.find(dir.File("missing.tbl")), std::string::npos) << op.boxes[0].text;
}

}  // namespace
}  // namespace orvik::lvtk

#include "archive/Formats.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace orvik {
namespace {

struct FormatCase {
    int speedIndex;
    bool wide;
    int width;
    bool highFirst;
    int base;
};

TEST(DirectoryFormat, DependsOnSpeedIndexAndWideAddresses) {
    const FormatCase cases[] = {
        {1, false, 2, true, 181},  {1, true, 2, true, 181},  // two bytes even when wide
        {2, false, 2, false, 202}, {3, false, 2, false, 202}, {2, true, 3, false, 203}, {3, true, 3, false, 203},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "speed " << c.speedIndex << " wide " << c.wide);
        const DirectoryFormat f = DirectoryFormatFor(c.speedIndex, c.wide);
        EXPECT_EQ(f.entryWidth, c.width);
        EXPECT_EQ(f.highByteFirst, c.highFirst);
        EXPECT_EQ(f.DirectoryBase, c.base);
        EXPECT_EQ(f.DirectorySize(), c.width * 50);
    }
    EXPECT_THROW(DirectoryFormatFor(0, false), std::invalid_argument);
    EXPECT_THROW(DirectoryFormatFor(4, true), std::invalid_argument);
}

struct LayoutCase {
    const char* what;
    std::uint8_t b12, b13, b14, b15, b26;
    int layout;
};

TEST(DetectHeadingLayout, TellsTheThreeLayoutsApart) {
    const LayoutCase cases[] = {
        {"0x55 mark", 0x36, 0x30, 0x20, 0x20, 0x55, 3},
        {"0xA5 mark beats a period text", 0x36, 0x30, 0x20, 0x20, 0xA5, 3},
        {"0xFF mark", 0x3C, 0x00, 0x30, 0x14, 0xFF, 3},
        {"60 and two spaces", 0x36, 0x30, 0x20, 0x20, 0x00, 1},
        {"1234", 0x31, 0x32, 0x33, 0x34, 0x00, 1},
        {"123 and a space", 0x31, 0x32, 0x33, 0x20, 0x00, 1},
        {"9 and three spaces", 0x39, 0x20, 0x20, 0x20, 0x00, 1},
        {"space then digit", 0x31, 0x32, 0x20, 0x33, 0x00, 2},
        {"leading space", 0x20, 0x36, 0x30, 0x20, 0x00, 2},
        {"leading zero", 0x30, 0x30, 0x36, 0x30, 0x00, 2},
        {"16-bit period", 0x3C, 0x00, 0x30, 0x14, 0x00, 2},
        {"digit, space, digit", 0x31, 0x20, 0x32, 0x20, 0x00, 2},
        {"a letter", 0x31, 0x41, 0x20, 0x20, 0x00, 2},
        // A layout 2 heading may look like another layout by accident:
        {"well number high byte 0xA5", 0x3C, 0x00, 0x30, 0x14, 0xA5, 3},
        {"period 0x2031 with minute and hour 0x20", 0x31, 0x20, 0x20, 0x20, 0x12, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        HeadingBytes h{};
        h[12] = c.b12;
        h[13] = c.b13;
        h[14] = c.b14;
        h[15] = c.b15;
        h[26] = c.b26;
        EXPECT_EQ(DetectHeadingLayout(h), c.layout);
    }
}

TEST(DetectHeadingLayout, RecordWidthFollowsTheLayout) {
    EXPECT_EQ(ValueFirstByte(3), 1);
    EXPECT_EQ(ValueFirstByte(1), 2);
    EXPECT_EQ(ValueFirstByte(2), 2);
    EXPECT_EQ(RecordWidth(3), 4);
    EXPECT_EQ(RecordWidth(1), 3);
    EXPECT_EQ(RecordWidth(2), 3);
}

}  // namespace
}  // namespace orvik

#include "archive/HeadingFields.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "support/Headings.h"

namespace orvik {
namespace {

using test::Heading;

TEST(HeadingFields, LittleEndianNumbersAndFloats) {
    const HeadingBytes h = Heading({{0, 0x39},
                                    {1, 0x30},
                                    {2, 0x01},
                                    {3, 0x80},
                                    {8, 0x00},
                                    {9, 0x00},
                                    {10, 0x48},
                                    {11, 0x42},
                                    {20, 0x00},
                                    {21, 0x00},
                                    {22, 0xC8},
                                    {23, 0x42}});
    EXPECT_EQ(HeadingU16(h, 0), 0x3039u);
    EXPECT_EQ(HeadingU24(h, 0), 0x013039u);
    EXPECT_EQ(HeadingU32(h, 0), 0x80013039u);
    EXPECT_EQ(HeadingU16(h, 1), 0x0130u) << "any offset, lowest byte first";
    EXPECT_EQ(HeadingFloat(h, 8), 50.0f);
    EXPECT_EQ(HeadingFloat(h, 20), 100.0f);
    // The upper three bytes 0x00 0x48 0x42 stand for 0x42480000.
    EXPECT_EQ(HeadingUpperFloat(h, 9), 50.0f);
    // The lowest byte of the whole float is dropped by the three-byte form.
    const HeadingBytes fine = Heading({{8, 0x01}, {9, 0x00}, {10, 0x48}, {11, 0x42}});
    EXPECT_GT(HeadingFloat(fine, 8), 50.0f);
    EXPECT_EQ(HeadingUpperFloat(fine, 9), 50.0f);
    const std::uint8_t negative[4] = {0x00, 0x00, 0x80, 0xBF};
    EXPECT_EQ(FloatOfBytes(negative), -1.0f);
    EXPECT_EQ(FloatOfUpperBytes(negative + 1), -1.0f);
    const std::uint8_t nan[3] = {0x00, 0xC0, 0x7F};
    EXPECT_TRUE(std::isnan(FloatOfUpperBytes(nan)));
}

TEST(HeadingFields, DigitPairs) {
    struct Case {
        const char* what;
        DigitPair pair;
        unsigned tens;
        unsigned units;
        const char* text;
        // The two values can part once the units nibble exceeds 9: textValue reads the joined
        // digits as one number, value is tens * 10 + units. For 0x1A that is 110 against 1 * 10 +
        // 10 = 20.
        int textValue;
        unsigned value;
    };
    // Day and month bytes are masked before the split. 0xE5 keeps bits 4-5 (binary 10) as tens 2,
    // and 0x51 keeps bit 4 alone as tens 1; BcdPair would give 14 and 5.
    const Case cases[] = {
        {"plain BCD", BcdPair(0x25), 2, 5, "25", 25, 25},
        {"zero", BcdPair(0x00), 0, 0, "00", 0, 0},
        {"units above 9", BcdPair(0x1A), 1, 10, "110", 110, 20},
        {"tens above 9", BcdPair(0xB3), 11, 3, "113", 113, 113},
        {"both above 9", BcdPair(0xFF), 15, 15, "1515", 1515, 165},
        {"day: bits 6-7 ignored", DayPair(0xE5), 2, 5, "25", 25, 25},
        {"day: bits 4-5 are the tens", DayPair(0x31), 3, 1, "31", 31, 31},
        {"month: bits 5-7 ignored", MonthPair(0x51), 1, 1, "11", 11, 11},
        {"month: a units nibble above 9", MonthPair(0x0D), 0, 13, "013", 13, 13},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.pair.tens, c.tens);
        EXPECT_EQ(c.pair.units, c.units);
        EXPECT_EQ(PairText(c.pair), c.text);
        EXPECT_EQ(PairTextValue(c.pair), c.textValue);
        EXPECT_EQ(PairValue(c.pair), c.value);
    }
}

TEST(HeadingFields, StartFormatAndQmaxWhereEachLayoutKeepsThem) {
    // Distinct bytes at every place any layout reads, so a wrong offset shows.
    HeadingBytes h{};
    for (std::size_t i = 0; i < h.size(); ++i) h[i] = static_cast<std::uint8_t>(0x40 + i);
    h[8] = 0x00;
    h[9] = 0x00;
    h[10] = 0x48;
    h[11] = 0x42;
    struct Case {
        int layout;
        // Layouts 1 and 2 store these from the minute up to the month; layout 3 stores day, month,
        // year, hour, minute.
        std::uint8_t minute, hour, day, month;
        std::uint8_t format;
        float qmax;
    };
    // Layout 3 reads Qmax from bytes 8-11 (0x42480000, 50); layouts 1 and 2
    // take bytes 8-10 as the upper bytes (0x48000000, 131072).
    const Case cases[] = {
        {1, h[16], h[17], h[18], h[19], h[11], 131072.0f},
        {2, h[14], h[15], h[16], h[17], h[11], 131072.0f},
        {3, h[19], h[18], h[15], h[16], h[12], 50.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "layout " << c.layout);
        const StartStamp s = StartStampOf(h, c.layout);
        EXPECT_EQ(s.minute, c.minute);
        EXPECT_EQ(s.hour, c.hour);
        EXPECT_EQ(s.day, c.day);
        EXPECT_EQ(s.month, c.month);
        EXPECT_EQ(FormatByte(h, c.layout), c.format);
        EXPECT_EQ(QmaxOf(h, c.layout), c.qmax);
    }
    EXPECT_EQ(StartYearByte(h), h[17]);

    // 0x9B: liquid 11 (bits 0-3), 1 decimal (bits 4-5), unit code 2 (bits 6-7).
    EXPECT_EQ(LiquidCode(0x9B), 11);
    EXPECT_EQ(QmaxDecimals(0x9B), 1);
    EXPECT_EQ(FlowUnitCode(0x9B), 2);
    EXPECT_EQ(QmaxDecimals(0x30), 3);
    EXPECT_EQ(FlowUnitCode(0xC0), 3);
}

TEST(HeadingFields, StoredPeriodOfEachLayout) {
    struct Case {
        const char* what;
        int layout;
        HeadingBytes heading;
        std::uint16_t period;
    };
    // Layout 1 keeps text: each character adds c - 0x30 after a multiplication by 10, in 16 bits.
    // Four 0x7F give 79 * 1111 = 87769, and less 65536 that is 22233. The first character is not
    // tested for a space, so 0x20 counts as -16, stored as 65520. Layouts 2 and 3 hold a binary
    // number; the extra byte beside it exposes a wrong offset.
    const Case cases[] = {
        {"layout 1: 60 and two spaces", 1, Heading({{12, 0x36}, {13, 0x30}, {14, 0x20}, {15, 0x20}}), 60},
        {"layout 1: four digits", 1, Heading({{12, 0x31}, {13, 0x32}, {14, 0x33}, {15, 0x34}}), 1234},
        {"layout 1: stops at the first space", 1, Heading({{12, 0x39}, {13, 0x20}, {14, 0x35}, {15, 0x35}}), 9},
        {"layout 1: 0 stays 0 here", 1, Heading({{12, 0x30}, {13, 0x20}, {14, 0x20}, {15, 0x20}}), 0},
        {"layout 1: four nines", 1, Heading({{12, 0x39}, {13, 0x39}, {14, 0x39}, {15, 0x39}}), 9999},
        {"layout 1: unchecked characters", 1, Heading({{12, 0x3C}, {13, 0x20}}), 12},
        {"layout 1: 16-bit arithmetic wraps (87769)", 1, Heading({{12, 0x7F}, {13, 0x7F}, {14, 0x7F}, {15, 0x7F}}),
         22233},
        {"layout 1: a leading space wraps below 0", 1, Heading({{12, 0x20}, {13, 0x20}}), 65520},
        {"layout 2: bytes 12-13", 2, Heading({{12, 0x3C}, {13, 0x00}, {14, 0x58}}), 60},
        {"layout 3: bytes 13-14", 3, Heading({{12, 0x3C}, {13, 0x58}, {14, 0x02}}), 600},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(StoredPeriod(c.heading, c.layout), c.period);
    }
}

TEST(HeadingFields, DurationVolumeAndNumbers) {
    const DurationV3 d = DurationOfV3(Heading({{4, 0x70}, {5, 0x17}, {6, 0x07}}));
    EXPECT_EQ(d.minutes, 6000u);
    EXPECT_EQ(d.seconds, 7u);

    struct VolumeCase {
        const char* what;
        int layout;
        HeadingBytes heading;
        std::uint64_t magnitude;
        // Power of ten applied to magnitude: the low four bits of byte 7 less 2 in layouts 1 and
        // 2, less 3 in layout 3. So 12345 with e = 1 is 1234.5, and layout 3 needs e = 2 for the
        // same volume.
        int exponent;
        // Bit 7 of byte 7 in layouts 1 and 2; in layout 3 the top bit of the counter itself, which
        // leaves 31 bits for the magnitude.
        bool negative;
    };
    const VolumeCase cases[] = {
        {"BCD counter, e = 1", 1, Heading({{0, 0x45}, {1, 0x23}, {2, 0x01}, {7, 0x01}}), 12345, -1, false},
        {"BCD counter, negative", 2, Heading({{0, 0x45}, {1, 0x23}, {2, 0x01}, {7, 0x81}}), 12345, -1, true},
        {"eight BCD digits", 1, Heading({{0, 0x99}, {1, 0x99}, {2, 0x99}, {3, 0x99}, {7, 0x03}}), 99999999, 1, false},
        {"bits 4-6 of byte 7 ignored", 1, Heading({{0, 0x01}, {7, 0x72}}), 1, 0, false},
        {"nibbles above 9 count as they stand", 1, Heading({{0, 0x1A}}), 20, -2, false},
        {"layout 3 binary counter", 3, Heading({{0, 0x39}, {1, 0x30}, {7, 0x02}}), 12345, -1, false},
        {"layout 3 sign bit", 3, Heading({{0, 0x01}, {3, 0x80}, {7, 0x03}}), 1, 0, true},
        {"layout 3 e from bits 0-3 only", 3, Heading({{0, 0x3A}, {1, 0x30}, {7, 0x12}}), 12346, -1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const VolumeField v = VolumeOf(c.heading, c.layout);
        EXPECT_EQ(v.magnitude, c.magnitude);
        EXPECT_EQ(v.exponent10, c.exponent);
        EXPECT_EQ(v.negative, c.negative);
    }

    EXPECT_EQ(WellNumber(Heading({{24, 0x39}, {25, 0x30}, {26, 0x00}})), 12345u);
    EXPECT_EQ(WellNumber(Heading({{26, 0x01}})), 65536u);
    // 0xA5 in byte 26 makes byte 8 the high byte of the number, 0x0110 = 272. With the two other
    // values tried here byte 8 is left out and 0x10 = 16 remains.
    EXPECT_EQ(ObjectNumberV3(Heading({{8, 0x01}, {25, 0x10}, {26, 0xA5}})), 272u);
    EXPECT_EQ(ObjectNumberV3(Heading({{8, 0x01}, {25, 0x10}, {26, 0x55}})), 16u);
    EXPECT_EQ(ObjectNumberV3(Heading({{8, 0x01}, {25, 0x10}, {26, 0xFF}})), 16u);
}

}  // namespace
}  // namespace orvik

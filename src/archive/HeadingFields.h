#pragma once
// The numeric fields of a recording heading, decoded in one place for both
// of their readers: the heading texts (Heading.h) and the record settings
// (Records.h). Byte numbers and layouts are those of Formats.h. Nothing here
// checks a value: every byte pattern decodes to something.

#include <bit>
#include <cstdint>
#include <string>

#include "archive/Formats.h"
#include "files/ByteOrder.h"

namespace orvik {

// --- Plain numbers ---------------------------------------------------------

// An IEEE-754 single-precision value from its four bytes, least significant
// first. (Inline: the export reads a million of them.)
inline float FloatOfBytes(const std::uint8_t* bytes) { return std::bit_cast<float>(files::LittleEndian32(bytes)); }
// The same from the upper three bytes alone (bits 8-15, 16-23, 24-31 in that
// order); bits 0-7 of the value are 0.
inline float FloatOfUpperBytes(const std::uint8_t* bytes) {
    return std::bit_cast<float>(files::UpperLittleEndian24(bytes));
}

// Unsigned little-endian numbers and floats starting at byte `at` of a
// heading.
std::uint16_t HeadingU16(const HeadingBytes& heading, int at);
std::uint32_t HeadingU24(const HeadingBytes& heading, int at);
std::uint32_t HeadingU32(const HeadingBytes& heading, int at);
float HeadingFloat(const HeadingBytes& heading, int at);
float HeadingUpperFloat(const HeadingBytes& heading, int at);

// --- BCD digit pairs -------------------------------------------------------

// The two decimal digits a BCD byte holds. A nibble above 9 is kept as it
// is, so a "digit" may be 10 to 15.
struct DigitPair {
    unsigned tens = 0;
    unsigned units = 0;
};

// Both nibbles.
DigitPair BcdPair(std::uint8_t byte);
// A day byte of layouts 1 and 2: the tens are bits 4-5 only.
DigitPair DayPair(std::uint8_t byte);
// A month byte of layouts 1 and 2: the tens are bit 4 only.
DigitPair MonthPair(std::uint8_t byte);

// The pair as text: the tens, then the units, each in decimal without
// leading zeros (so a digit above 9 gives two characters: 0x1A is "110").
std::string PairText(DigitPair pair);
// The number that text reads as (0x1A reads as 110).
int PairTextValue(DigitPair pair);
// The pair's arithmetic value, 10 × tens + units (0x1A is 20).
unsigned PairValue(DigitPair pair);

// --- Fields by layout ------------------------------------------------------

// BCD start of a recording: minute, hour, day and month bytes as the
// heading stores them (the day and month with their layout 1 and 2 bit
// use). The year byte of layout 3 is not part of it.
struct StartStamp {
    std::uint8_t minute = 0;
    std::uint8_t hour = 0;
    std::uint8_t day = 0;    // tens in bits 4-5, units in bits 0-3
    std::uint8_t month = 0;  // tens in bit 4, units in bits 0-3
};
StartStamp StartStampOf(const HeadingBytes& heading, int headingLayout);
// The two-digit year byte of a layout 3 start (byte 17).
std::uint8_t StartYearByte(const HeadingBytes& heading);

// The format byte (11, or 12 in layout 3) and its parts.
std::uint8_t FormatByte(const HeadingBytes& heading, int headingLayout);
int LiquidCode(std::uint8_t formatByte);    // bits 0-3
int QmaxDecimals(std::uint8_t formatByte);  // bits 4-5
int FlowUnitCode(std::uint8_t formatByte);  // bits 6-7

// Maximum flow: three upper float bytes 8-10 in layouts 1 and 2, the whole
// float of bytes 8-11 in layout 3.
float QmaxOf(const HeadingBytes& heading, int headingLayout);

// The sampling period as stored. Layout 1: the decimal text of bytes 12-15
// read as the meter reads it (the first character taken as a digit
// unchecked, further characters up to the first space, 16-bit arithmetic;
// a text of "0" gives 0). Layout 2: bytes 12-13. Layout 3: bytes 13-14.
std::uint16_t StoredPeriod(const HeadingBytes& heading, int headingLayout);

// Layout 3 duration: whole minutes (bytes 4-5) and seconds (byte 6).
struct DurationV3 {
    unsigned minutes = 0;
    unsigned seconds = 0;
};
DurationV3 DurationOfV3(const HeadingBytes& heading);

// The totalised volume as an exact number: magnitude × 10^exponent10,
// negative when `negative`. Layouts 1 and 2: the 8-digit BCD counter of
// bytes 0-3 (pair values, least significant pair first), exponent e − 2 with
// e = bits 0-3 of byte 7, sign bit 7 of byte 7. Layout 3: bits 0-30 of the
// 32-bit number of bytes 0-3, exponent e − 3, sign bit 31.
struct VolumeField {
    std::uint64_t magnitude = 0;
    int exponent10 = 0;
    bool negative = false;
};
VolumeField VolumeOf(const HeadingBytes& heading, int headingLayout);

// Layout 2 well number: the 24-bit number of bytes 24-26 (0: none).
std::uint32_t WellNumber(const HeadingBytes& heading);
// Layout 3 object number: byte 25, plus 256 × byte 8 when byte 26 is 0xA5.
unsigned ObjectNumberV3(const HeadingBytes& heading);

}  // namespace orvik

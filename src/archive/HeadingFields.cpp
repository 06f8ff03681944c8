#include "archive/HeadingFields.h"

#include <cstddef>

namespace orvik {

namespace {

const std::uint8_t* At(const HeadingBytes& h, int at) { return h.data() + static_cast<std::size_t>(at); }

}  // namespace

std::uint16_t HeadingU16(const HeadingBytes& h, int at) { return files::LittleEndian16(At(h, at)); }
std::uint32_t HeadingU24(const HeadingBytes& h, int at) { return files::LittleEndian24(At(h, at)); }
std::uint32_t HeadingU32(const HeadingBytes& h, int at) { return files::LittleEndian32(At(h, at)); }
float HeadingFloat(const HeadingBytes& h, int at) { return FloatOfBytes(At(h, at)); }
float HeadingUpperFloat(const HeadingBytes& h, int at) { return FloatOfUpperBytes(At(h, at)); }

DigitPair BcdPair(std::uint8_t b) { return {static_cast<unsigned>(b >> 4), static_cast<unsigned>(b & 15)}; }
DigitPair DayPair(std::uint8_t b) { return {static_cast<unsigned>((b >> 4) & 3), static_cast<unsigned>(b & 15)}; }
DigitPair MonthPair(std::uint8_t b) { return {static_cast<unsigned>((b >> 4) & 1), static_cast<unsigned>(b & 15)}; }

std::string PairText(DigitPair p) { return std::to_string(p.tens) + std::to_string(p.units); }

int PairTextValue(DigitPair p) {
    return static_cast<int>(p.units >= 10 ? p.tens * 100 + p.units : p.tens * 10 + p.units);
}

unsigned PairValue(DigitPair p) { return 10 * p.tens + p.units; }

StartStamp StartStampOf(const HeadingBytes& h, int layout) {
    switch (layout) {
        case 3: return StartStamp{h[19], h[18], h[15], h[16]};
        case 2: return StartStamp{h[14], h[15], h[16], h[17]};
        default: return StartStamp{h[16], h[17], h[18], h[19]};
    }
}

std::uint8_t StartYearByte(const HeadingBytes& h) { return h[17]; }

std::uint8_t FormatByte(const HeadingBytes& h, int layout) { return layout == 3 ? h[12] : h[11]; }
int LiquidCode(std::uint8_t format) { return format & 15; }
int QmaxDecimals(std::uint8_t format) { return (format >> 4) & 3; }
int FlowUnitCode(std::uint8_t format) { return (format >> 6) & 3; }

float QmaxOf(const HeadingBytes& h, int layout) { return layout == 3 ? HeadingFloat(h, 8) : HeadingUpperFloat(h, 8); }

std::uint16_t StoredPeriod(const HeadingBytes& h, int layout) {
    if (layout == 3) return HeadingU16(h, 13);
    if (layout == 2) return HeadingU16(h, 12);
    // Left-aligned decimal text; the first character is taken as a digit
    // unchecked, and the arithmetic is 16-bit as the meter's is.
    auto period = static_cast<std::uint16_t>(h[12] - 0x30);
    for (int k = 13; k <= 15; ++k) {
        if (h[static_cast<std::size_t>(k)] == 0x20) break;
        period = static_cast<std::uint16_t>(period * 10 + (h[static_cast<std::size_t>(k)] - 0x30));
    }
    return period;
}

DurationV3 DurationOfV3(const HeadingBytes& h) { return DurationV3{HeadingU16(h, 4), h[6]}; }

VolumeField VolumeOf(const HeadingBytes& h, int layout) {
    VolumeField v;
    const int e = h[7] & 15;
    if (layout == 3) {
        const std::uint32_t raw = HeadingU32(h, 0);
        v.magnitude = raw & 0x7FFFFFFFu;
        v.exponent10 = e - 3;
        v.negative = (raw & 0x80000000u) != 0;
        return v;
    }
    // Eight BCD digits, the lowest pair first.
    std::uint64_t place = 1;
    for (std::size_t k = 0; k < 4; ++k) {
        v.magnitude += PairValue(BcdPair(h[k])) * place;
        place *= 100;
    }
    v.exponent10 = e - 2;
    v.negative = (h[7] & 0x80) != 0;
    return v;
}

std::uint32_t WellNumber(const HeadingBytes& h) { return HeadingU24(h, 24); }

unsigned ObjectNumberV3(const HeadingBytes& h) { return h[26] == 0xA5 ? h[25] + 256u * h[8] : h[25]; }

}  // namespace orvik

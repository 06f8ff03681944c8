#include "archive/Heading.h"

#include <bit>
#include <cstdint>

#include "archive/Cp1251.h"
#include "archive/DecimalText.h"
#include "archive/Records.h"

namespace orvik {

std::string_view CutToCharacters(std::string_view utf8, std::size_t n) { return Utf8Prefix(utf8, n); }

std::array<std::string, 8> RecordingHeading::Fields() const {
    return {Object.str(), Start.str(), Duration.str(), Period.str(),
            Qmax.str(),   Liquid.str(), Diameter.str(), Volume.str()};
}

namespace {

const char* const kLiquidsV12[8] = {
    "хол. вода   ", "гор. вода   ", "сточ. воды  ", "мазут       ",
    "бензин      ", "диз. топливо", "раст. масло ", "нефть       ",
};
const char* const kLiquidsV3[8] = {
    "хол. вода   ", "гор. вода   ", "сточ. воды  ", "мазут       ",
    "бензин      ", "диз. топливо", "нефть       ", "спец. среда ",
};

// "c" of the period suffix is the Latin letter.
constexpr const char* kPeriodSuffix = " c";
constexpr const char* kDiameterSuffix = " мм";
constexpr const char* kMissingObject = "...";

std::string Separator(char16_t c) {
    std::string s;
    // Half of a surrogate pair is no character of its own.
    AppendUtf8(s, c >= 0xD800 && c <= 0xDFFF ? U'\uFFFD' : char32_t{c});
    return s;
}

// Digit pair of a BCD byte: tens, then units, each without leading zeros.
std::string Pair(unsigned tens, unsigned units) { return std::to_string(tens) + std::to_string(units); }
std::string Pair(std::uint8_t b) { return Pair(b >> 4, b & 15); }
std::string DayPair(std::uint8_t b) { return Pair((b >> 4) & 3, b & 15); }
std::string MonthPair(std::uint8_t b) { return Pair((b >> 4) & 1, b & 15); }

std::string Stored(const HeadingBytes& h, int first, int count) {
    return Cp1251ToUtf8(std::string_view(reinterpret_cast<const char*>(h.data()) + first, static_cast<std::size_t>(count)));
}

std::string FlowSuffix(int formatByte, int layout) { return " " + FlowUnitText((formatByte >> 6) & 3, layout); }

}  // namespace

std::string LiquidName(int code, int layout) {
    if (code >= 0 && code < 8) return (layout == 3 ? kLiquidsV3 : kLiquidsV12)[code];
    // The meter defines no name for these codes; say which code it was
    // rather than leave an earlier heading's liquid in place.
    return "код " + std::to_string(code);
}

RecordingHeading DecodeHeadingV12(const HeadingBytes& h, int layout, char16_t decimalSeparator) {
    const std::string sep = Separator(decimalSeparator);
    RecordingHeading r;
    const bool v2 = layout == 2;
    if (v2) {
        const std::uint32_t well = h[24] | (h[25] << 8) | (std::uint32_t{h[26]} << 16);
        r.Object = well == 0 ? std::string(kMissingObject) : std::to_string(well);
        r.Start = DayPair(h[16]) + "/" + MonthPair(h[17]) + "/" + Pair(h[15]) + ":" + Pair(h[14]);
        r.Period = std::to_string(h[12] | (h[13] << 8)) + kPeriodSuffix;
        r.Diameter = Stored(h, 18, 6) + kDiameterSuffix;
    } else {
        r.Object = kMissingObject;
        r.Start = DayPair(h[18]) + "/" + MonthPair(h[19]) + "/" + Pair(h[17]) + ":" + Pair(h[16]);
        r.Period = Stored(h, 12, 4) + kPeriodSuffix;
        r.Diameter = Stored(h, 20, 6) + kDiameterSuffix;
    }
    r.Duration = Pair(h[6]) + ":" + Pair(h[5]) + ":" + Pair(h[4]);

    const std::uint8_t format = h[11];
    const float qmax =
        std::bit_cast<float>((std::uint32_t{h[8]} << 8) | (std::uint32_t{h[9]} << 16) | (std::uint32_t{h[10]} << 24));
    r.Qmax = FloatFixedText(qmax, 6, (format >> 4) & 3, sep) + FlowSuffix(format, 1);
    r.Liquid = LiquidName(format & 15, 1);

    // Volume: an 8-digit BCD counter scaled by a power of ten.
    std::uint64_t counter = 0;
    std::uint64_t place = 1;
    for (int k = 0; k < 4; ++k) {
        counter += static_cast<std::uint64_t>(10 * (h[k] >> 4) + (h[k] & 15)) * place;
        place *= 100;
    }
    const int e = h[7] & 15;
    const int decimals = e == 0 ? 2 : e == 1 ? 1 : 0;
    ExactDecimal volume = ExactDecimalOf(counter, e - 2, (h[7] & 0x80) != 0);
    if (volume.IsZero()) volume.negative = false;
    r.Volume = FixedText(volume, 8, decimals, sep) + ((format & 0x80) != 0 ? " л" : " м3");
    return r;
}

RecordingHeading DecodeHeadingV3(const HeadingBytes& h, char16_t decimalSeparator) {
    const std::string sep = Separator(decimalSeparator);
    RecordingHeading r;

    if (h[24] == 0xFF) {
        r.Object = kMissingObject;
    } else {
        const unsigned number = h[26] == 0xA5 ? h[25] + 256u * h[8] : h[25];
        const char* kind = h[24] == 1 ? "трубопровод №" : h[24] == 2 ? "скважина №" : h[24] == 3 ? "КНС №" : "№";
        r.Object = kind + std::to_string(number);
    }
    r.Start = Pair(h[15]) + "/" + Pair(h[16]) + "/" + Pair(h[17]) + "-" + Pair(h[18]) + ":" + Pair(h[19]);

    const unsigned minutes = h[4] | (h[5] << 8);
    const unsigned seconds = h[6];
    r.Duration = std::to_string(minutes / 60) + ":" + std::to_string(minutes % 60 / 10) + std::to_string(minutes % 10) +
                 ":" + std::to_string(seconds / 10) + std::to_string(seconds % 10);
    r.Period = std::to_string(h[13] | (h[14] << 8)) + kPeriodSuffix;

    const std::uint8_t format = h[12];
    const float qmax = std::bit_cast<float>(static_cast<std::uint32_t>(h[8] | (h[9] << 8) | (h[10] << 16)) |
                                            (std::uint32_t{h[11]} << 24));
    r.Qmax = FloatFixedText(qmax, 6, (format >> 4) & 3, sep) + FlowSuffix(format, 3);
    r.Liquid = LiquidName(format & 15, 3);

    const float diameter = std::bit_cast<float>(static_cast<std::uint32_t>(h[20] | (h[21] << 8) | (h[22] << 16)) |
                                                (std::uint32_t{h[23]} << 24));
    r.Diameter = FloatFixedText(diameter, 6, 1, sep) + kDiameterSuffix;

    const std::uint32_t raw = h[0] | (h[1] << 8) | (h[2] << 16) | (std::uint32_t{h[3]} << 24);
    const int e = h[7] & 15;
    const int decimals = h[7] == 0 ? 3 : h[7] == 1 ? 2 : h[7] == 2 ? 1 : 0;
    ExactDecimal volume = ExactDecimalOf(raw & 0x7FFFFFFFu, e - 3, (raw & 0x80000000u) != 0);
    if (volume.IsZero()) volume.negative = false;
    r.Volume = FixedText(volume, 8, decimals, sep) + (((format >> 6) & 3) == 2 ? " л" : " м3");
    return r;
}

RecordingHeading DecodeHeading(const HeadingBytes& heading, int layout, char16_t decimalSeparator) {
    return layout == 3 ? DecodeHeadingV3(heading, decimalSeparator) : DecodeHeadingV12(heading, layout, decimalSeparator);
}

std::array<std::string, 9> SummaryHeaderRow(int layout) {
    return {"№ файла", layout == 2 ? "№ скважины" : "Объект", "Начало", "Длительность", "Период",
            "Qmax",    "Жидкость", "Dy, мм", "Объем сумм."};
}

}  // namespace orvik

#include "archive/Heading.h"

#include <cstdint>

#include "archive/Cp1251.h"
#include "archive/DecimalText.h"
#include "archive/HeadingFields.h"
#include "archive/Records.h"

namespace orvik {

std::array<std::string, 8> RecordingHeading::Fields() const {
    return {Object.str(), Start.str(),  Duration.str(), Period.str(),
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

// Digit pairs of the texts: whole nibbles, or the day and month bytes of
// layouts 1 and 2 with their narrower tens.
std::string Pair(std::uint8_t b) { return PairText(BcdPair(b)); }
std::string DayText(std::uint8_t b) { return PairText(DayPair(b)); }
std::string MonthText(std::uint8_t b) { return PairText(MonthPair(b)); }

std::string Stored(const HeadingBytes& h, int first, int count) {
    return Cp1251ToUtf8(
        std::string_view(reinterpret_cast<const char*>(h.data()) + first, static_cast<std::size_t>(count)));
}

std::string FlowSuffix(std::uint8_t formatByte, int layout) {
    return " " + FlowUnitText(FlowUnitCode(formatByte), layout);
}

// Fixed-point text of the volume: exact, 8 significant digits, no sign on
// a zero.
std::string VolumeText(const VolumeField& v, int decimals, const std::string& sep) {
    ExactDecimal volume = ExactDecimalOf(v.magnitude, v.exponent10, v.negative);
    if (volume.IsZero()) volume.negative = false;
    return FixedText(volume, 8, decimals, sep);
}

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
    const int fields = layout == 2 ? 2 : 1;  // which layout's fields to read
    const StartStamp start = StartStampOf(h, fields);
    r.Start = DayText(start.day) + "/" + MonthText(start.month) + "/" + Pair(start.hour) + ":" + Pair(start.minute);
    if (fields == 2) {
        const std::uint32_t well = WellNumber(h);
        r.Object = well == 0 ? std::string(kMissingObject) : std::to_string(well);
        r.Period = std::to_string(StoredPeriod(h, 2)) + kPeriodSuffix;
        r.Diameter = Stored(h, 18, 6) + kDiameterSuffix;
    } else {
        r.Object = kMissingObject;
        r.Period = Stored(h, 12, 4) + kPeriodSuffix;  // the text as the meter wrote it
        r.Diameter = Stored(h, 20, 6) + kDiameterSuffix;
    }
    r.Duration = Pair(h[6]) + ":" + Pair(h[5]) + ":" + Pair(h[4]);

    const std::uint8_t format = FormatByte(h, fields);
    r.Qmax = FloatFixedText(QmaxOf(h, fields), 6, QmaxDecimals(format), sep) + FlowSuffix(format, 1);
    r.Liquid = LiquidName(LiquidCode(format), 1);

    const int e = h[7] & 15;
    const int decimals = e == 0 ? 2 : e == 1 ? 1 : 0;
    r.Volume = VolumeText(VolumeOf(h, fields), decimals, sep) + ((format & 0x80) != 0 ? " л" : " м3");
    return r;
}

RecordingHeading DecodeHeadingV3(const HeadingBytes& h, char16_t decimalSeparator) {
    const std::string sep = Separator(decimalSeparator);
    RecordingHeading r;

    if (h[24] == 0xFF) {
        r.Object = kMissingObject;
    } else {
        const char* kind = h[24] == 1 ? "трубопровод №" : h[24] == 2 ? "скважина №" : h[24] == 3 ? "КНС №" : "№";
        r.Object = kind + std::to_string(ObjectNumberV3(h));
    }
    // Layout 3 writes day and month with whole nibbles, and the year.
    const StartStamp start = StartStampOf(h, 3);
    r.Start = Pair(start.day) + "/" + Pair(start.month) + "/" + Pair(StartYearByte(h)) + "-" + Pair(start.hour) + ":" +
              Pair(start.minute);

    const DurationV3 duration = DurationOfV3(h);
    const unsigned minutes = duration.minutes;
    const unsigned seconds = duration.seconds;
    r.Duration = std::to_string(minutes / 60) + ":" + std::to_string(minutes % 60 / 10) + std::to_string(minutes % 10) +
                 ":" + std::to_string(seconds / 10) + std::to_string(seconds % 10);
    r.Period = std::to_string(StoredPeriod(h, 3)) + kPeriodSuffix;

    const std::uint8_t format = FormatByte(h, 3);
    r.Qmax = FloatFixedText(QmaxOf(h, 3), 6, QmaxDecimals(format), sep) + FlowSuffix(format, 3);
    r.Liquid = LiquidName(LiquidCode(format), 3);
    r.Diameter = FloatFixedText(HeadingFloat(h, 20), 6, 1, sep) + kDiameterSuffix;

    const int decimals = h[7] == 0 ? 3 : h[7] == 1 ? 2 : h[7] == 2 ? 1 : 0;
    r.Volume = VolumeText(VolumeOf(h, 3), decimals, sep) + (FlowUnitCode(format) == 2 ? " л" : " м3");
    return r;
}

RecordingHeading DecodeHeading(const HeadingBytes& heading, int layout, char16_t decimalSeparator) {
    return layout == 3 ? DecodeHeadingV3(heading, decimalSeparator)
                       : DecodeHeadingV12(heading, layout, decimalSeparator);
}

std::array<HeadingItem, 8> HeadingItems(const RecordingHeading& heading, int layout) {
    return {{
        {layout == 2 ? "     № скважины:" : "     объект:", &heading.Object.str()},
        {layout == 3 ? "     Начало регистрации (день/месяц/год/час:минута):"
                     : "     Начало регистрации (день/месяц/час:минута):",
         &heading.Start.str()},
        {"     Длительность регистрации, ч:м:с :", &heading.Duration.str()},
        {"     Период регистрации:", &heading.Period.str()},
        {"     Максимальный расход:", &heading.Qmax.str()},
        {"     Тип жидкости:", &heading.Liquid.str()},
        {"     Диаметр трубопровода:", &heading.Diameter.str()},
        {"     Объем:", &heading.Volume.str()},
    }};
}

std::array<std::string, 9> SummaryHeaderRow(int layout) {
    return {"№ файла",    layout == 2 ? "№ скважины" : "Объект",
            "Начало",     "Длительность",
            "Период",     "Qmax",
            "Жидкость",   "Dy, мм",
            "Объем сумм."};
}

}  // namespace orvik

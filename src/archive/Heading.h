#pragma once
// The eight texts of a recording heading as the summary grid, the report
// and the export show them.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "archive/Formats.h"

namespace orvik {

// One heading text, kept whole: every place that shows it (the summary
// grid, the heading view, the text export) shows all of it.
class HeadingText {
public:
    HeadingText() = default;
    HeadingText& operator=(std::string_view text) {
        text_ = std::string(text);
        return *this;
    }
    const std::string& str() const { return text_; }
    operator const std::string&() const { return text_; }
    bool operator==(std::string_view other) const { return text_ == other; }

private:
    std::string text_;
};

struct RecordingHeading {
    HeadingText Object;
    HeadingText Start;
    HeadingText Duration;
    HeadingText Period;
    HeadingText Qmax;
    HeadingText Liquid;
    HeadingText Diameter;
    HeadingText Volume;

    // The eight texts in grid order: Object, Start, Duration, Period, Qmax,
    // Liquid, Diameter, Volume.
    std::array<std::string, 8> Fields() const;
};

// Decoders for the three heading layouts. Every field is written. Numbers
// use `decimalSeparator` (the one of the user's regional settings).
// DecodeHeadingV12 decodes the layout 2 fields when `headingLayout` is 2 and
// the layout 1 fields for any other value.
RecordingHeading DecodeHeadingV12(const HeadingBytes& heading, int headingLayout, char16_t decimalSeparator);
RecordingHeading DecodeHeadingV3(const HeadingBytes& heading, char16_t decimalSeparator);
// DecodeHeadingV3 for layout 3, DecodeHeadingV12 otherwise.
RecordingHeading DecodeHeading(const HeadingBytes& heading, int headingLayout, char16_t decimalSeparator);

// Name of a liquid code (0..15) as the heading shows it; codes without a
// name give "код N".
std::string LiquidName(int code, int headingLayout);

// The eight items of a heading report, in the order the text window and the
// text export show them: the item's label (five spaces, its name and a
// colon; the object and the start are named by layout) and its field.
struct HeadingItem {
    const char* label;
    const std::string* field;
};
std::array<HeadingItem, 8> HeadingItems(const RecordingHeading& heading, int headingLayout);

// The header row of the archive summary grid: "№ файла" and the titles of
// the eight heading texts.
std::array<std::string, 9> SummaryHeaderRow(int headingLayout);

}  // namespace orvik

/*
 * Checks how the bytes of a recording's heading become the display texts of its fields. Tables of
 * cases give a few heading bytes by offset, a layout number, a field and the exact text expected.
 * A shared helper picks the decoder for the layout, runs it with a comma as decimal separator and
 * compares the one field. Layouts 1 and 2 share a decoder and a format byte at offset 11, while
 * layout 3 has its own decoder and keeps that byte at offset 12. Further tests cover the liquid
 * names, the separator, the choice of decoder, long texts and the column titles of the summary.
 */
#include "archive/Heading.h"

#include <gtest/gtest.h>

#include <string>

#include "support/Headings.h"

namespace orvik {
namespace {

using test::Heading;

// The order must stay that of RecordingHeading::Fields(), because FieldOf uses the value as an
// index. Duration is 2 and Volume is 7, the same positions the test of whole texts reads directly.
enum Field { Object, Start, Duration, Period, Qmax, Liquid, Diameter, Volume };

// Returns a string of its own, so the text does not depend on the lifetime of what Fields()
// returns.
std::string FieldOf(const RecordingHeading& h, Field f) { return h.Fields()[static_cast<std::size_t>(f)]; }

// One heading, one field and its text. A case lists the bytes that matter to it, and the expected
// texts count on the others being zero: byte 7 = 0x80 alone must read as a volume of "0,00".
struct DecodeCase {
    const char* what;
    // Value 3 selects the layout 3 decoder; other values are handed on to the decoder of layouts 1
    // and 2.
    int layout;
    HeadingBytes heading;
    Field field;
    // Compared exactly, padding spaces included.
    const char* text;
};

// The trace adds the name of the case to a failure, since the failing line is the same for the
// whole table.
void Check(const DecodeCase& c) {
    SCOPED_TRACE(c.what);
    const RecordingHeading h =
        c.layout == 3 ? DecodeHeadingV3(c.heading, u',') : DecodeHeadingV12(c.heading, c.layout, u',');
    EXPECT_EQ(FieldOf(h, c.field), c.text);
}

// Texts below: м = \u043C, с (Cyrillic) = \u0441, ч = \u0447, л = \u043B,
// № = \u2116; a plain c is the Latin letter.
TEST(DecodeHeadingV12, FieldsOfLayouts1And2) {
    // Numbers are stored lowest byte first: well 39 30 00 is 0x003039 = 12345. Qmax in bytes 8-10
    // is the upper three bytes of a float, so 00 48 42 is 0x42480000 = 50.0. Byte 11 holds the
    // liquid in bits 0-3, the decimals in bits 4-5 and the unit in bits 6-7: 0x60 means two
    // decimals and unit 1, "50,00". Volume is packed decimal with its sign in bit 7 of byte 7; the
    // low bits of that byte place the point, so 45 23 01 gives 123,45 for 0, 1234,5 for 1 and
    // 12345 for 2.
    const DecodeCase cases[] = {
        {"layout 2, no well number", 2, Heading({{24, 0x00}, {25, 0x00}, {26, 0x00}}), Object, "..."},
        {"layout 2, well 12345", 2, Heading({{24, 0x39}, {25, 0x30}, {26, 0x00}}), Object, "12345"},
        {"layout 2, well of three bytes", 2, Heading({{24, 0x00}, {25, 0x00}, {26, 0x01}}), Object, "65536"},
        {"layout 1 has no object", 1, Heading({{24, 0x39}, {25, 0x30}}), Object, "..."},
        {"layout 2 start", 2, Heading({{14, 0x30}, {15, 0x14}, {16, 0x25}, {17, 0x12}}), Start, "25/12/14:30"},
        {"bits above the tens ignored", 2, Heading({{14, 0x30}, {15, 0x14}, {16, 0xE5}, {17, 0x51}}), Start,
         "25/11/14:30"},
        {"a nibble above 9 gives two characters", 2, Heading({{14, 0x30}, {15, 0x14}, {16, 0x1A}, {17, 0x12}}), Start,
         "110/12/14:30"},
        {"layout 1 start", 1, Heading({{16, 0x05}, {17, 0x09}, {18, 0x01}, {19, 0x10}}), Start, "01/10/09:05"},
        {"duration layout 1", 1, Heading({{4, 0x07}, {5, 0x05}, {6, 0x02}}), Duration, "02:05:07"},
        {"duration layout 2", 2, Heading({{4, 0x07}, {5, 0x05}, {6, 0x02}}), Duration, "02:05:07"},
        {"layout 1 period text", 1, Heading({{12, 0x36}, {13, 0x30}, {14, 0x20}, {15, 0x20}}), Period, "60   c"},
        {"layout 2 period", 2, Heading({{12, 0x3C}, {13, 0x00}}), Period, "60 c"},
        {"layout 2 period of five digits whole", 2, Heading({{12, 0x10}, {13, 0x27}}), Period, "10000 c"},
        {"qmax in m3/h", 1, Heading({{8, 0x00}, {9, 0x48}, {10, 0x42}, {11, 0x10}}), Qmax, "50,0 \u043C3/\u0447"},
        {"qmax in m3/s, Latin c", 2, Heading({{8, 0x00}, {9, 0x48}, {10, 0x42}, {11, 0x60}}), Qmax, "50,00 \u043C3/c"},
        {"qmax in l/s, Cyrillic", 1, Heading({{8, 0x00}, {9, 0x48}, {10, 0x42}, {11, 0x80}}), Qmax, "50 \u043B/\u0441"},
        {"unit code 3 is l/s too", 2, Heading({{8, 0x00}, {9, 0x48}, {10, 0x42}, {11, 0xC0}}), Qmax,
         "50 \u043B/\u0441"},
        {"qmax of three decimals", 2, Heading({{8, 0x00}, {9, 0xC0}, {10, 0x3F}, {11, 0x30}}), Qmax,
         "1,500 \u043C3/\u0447"},
        {"qmax not a number", 1, Heading({{8, 0x00}, {9, 0xC0}, {10, 0x7F}}), Qmax, "Nan \u043C3/\u0447"},
        {"qmax of seven digits", 1, Heading({{8, 0xB4}, {9, 0x96}, {10, 0x49}}), Qmax, "1,235E+6 \u043C3/\u0447"},
        {"liquid 0", 1, Heading({{11, 0x10}}), Liquid, "\u0445\u043E\u043B. \u0432\u043E\u0434\u0430   "},
        {"liquid 6", 2, Heading({{11, 0x06}}), Liquid, "\u0440\u0430\u0441\u0442. \u043C\u0430\u0441\u043B\u043E "},
        {"liquid 7", 1, Heading({{11, 0x07}}), Liquid, "\u043D\u0435\u0444\u0442\u044C       "},
        {"liquid code 9 has no name", 1, Heading({{11, 0x09}}), Liquid, "\u043A\u043E\u0434 9"},
        {"liquid code 15", 2, Heading({{11, 0x8F}}), Liquid, "\u043A\u043E\u0434 15"},
        {"layout 2 diameter", 2, Heading({{18, 0x31}, {19, 0x30}, {20, 0x30}, {21, 0x20}, {22, 0x20}, {23, 0x20}}),
         Diameter, "100    \u043C\u043C"},
        {"layout 1 diameter as stored", 1,
         Heading({{20, 0xC4}, {21, 0xF3}, {22, 0x35}, {23, 0x30}, {24, 0x20}, {25, 0x20}}), Diameter,
         "\u0414\u044350   \u043C\u043C"},
        {"volume 1234,5", 1, Heading({{0, 0x45}, {1, 0x23}, {2, 0x01}, {7, 0x01}}), Volume, "1234,5 \u043C3"},
        {"negative volume", 2, Heading({{0, 0x45}, {1, 0x23}, {2, 0x01}, {7, 0x81}}), Volume, "-1234,5 \u043C3"},
        {"volume of two decimals", 1, Heading({{0, 0x45}, {1, 0x23}, {2, 0x01}, {7, 0x00}}), Volume, "123,45 \u043C3"},
        {"volume without decimals", 1, Heading({{0, 0x45}, {1, 0x23}, {2, 0x01}, {7, 0x02}}), Volume, "12345 \u043C3"},
        {"nine integer digits go scientific", 1, Heading({{0, 0x99}, {1, 0x99}, {2, 0x99}, {3, 0x99}, {7, 0x03}}),
         Volume, "1E+9 \u043C3"},
        {"eight digits fit", 2, Heading({{0, 0x78}, {1, 0x56}, {2, 0x34}, {3, 0x12}, {7, 0x02}}), Volume,
         "12345678 \u043C3"},
        {"volume in litres", 1, Heading({{0, 0x45}, {1, 0x23}, {2, 0x01}, {7, 0x01}, {11, 0x80}}), Volume,
         "1234,5 \u043B"},
        {"volume in litres with unit code 3", 2, Heading({{0, 0x45}, {1, 0x23}, {7, 0x02}, {11, 0xC0}}), Volume,
         "2345 \u043B"},
        {"negative zero volume has no sign", 1, Heading({{7, 0x80}}), Volume, "0,00 \u043C3"},
    };
    // The table mixes layouts 1 and 2, so one field can be seen at both of its places, such as the
    // start at bytes 16-19 or 14-17.
    for (const auto& c : cases) Check(c);
}

// Layout 3 stores binary values where layouts 1 and 2 use digits or text. Duration is a 16-bit
// count of minutes plus a byte of seconds: 7D 00 07 is 125 minutes 7 s, "2:05:07", and 255 seconds
// are not carried into minutes. The start is written from whole nibbles with no bits masked, so
// day 0xE5 gives 14 and 5, "145", where layout 2 gives "25".
TEST(DecodeHeadingV3, FieldsOfLayout3) {
    // Byte 8 has two uses here: the lowest byte of the Qmax float and, when byte 26 is 0xA5, the
    // high byte of the object number, so 01 and 10 make 0x0110 = 272. The counter in bytes 0-3 is
    // sign and magnitude, so 0x80000001 is -1. The low bits of byte 7 set the scale: 12345 reads
    // 12,345 for 0 and 1234,5 for 2. Value 0x12 still divides by ten but shows no decimals, so
    // 12346 becomes 1235. Eight digits are kept, so 2147483,647 reads "2147483,600".
    const DecodeCase cases[] = {
        {"well 7", 3, Heading({{24, 0x02}, {25, 0x07}, {26, 0x55}}), Object,
         "\u0441\u043A\u0432\u0430\u0436\u0438\u043D\u0430 \u21167"},
        {"pipeline 272 with a wide number", 3, Heading({{8, 0x01}, {24, 0x01}, {25, 0x10}, {26, 0xA5}}), Object,
         "\u0442\u0440\u0443\u0431\u043E\u043F\u0440\u043E\u0432\u043E\u0434 \u2116272"},
        {"narrow number ignores byte 8", 3, Heading({{8, 0x01}, {24, 0x01}, {25, 0x10}, {26, 0x55}}), Object,
         "\u0442\u0440\u0443\u0431\u043E\u043F\u0440\u043E\u0432\u043E\u0434 \u211616"},
        {"pumping station", 3, Heading({{24, 0x03}, {25, 0x01}, {26, 0xFF}}), Object, "\u041A\u041D\u0421 \u21161"},
        {"object without a kind", 3, Heading({{24, 0x09}, {25, 0x05}, {26, 0x55}}), Object, "\u21165"},
        {"kind 0 has no word either", 3, Heading({{24, 0x00}, {25, 0x05}, {26, 0x55}}), Object, "\u21165"},
        {"no object", 3, Heading({{24, 0xFF}, {25, 0x05}, {26, 0xA5}}), Object, "..."},
        {"pipeline 1000 whole", 3, Heading({{8, 0x03}, {24, 0x01}, {25, 0xE8}, {26, 0xA5}}), Object,
         "\u0442\u0440\u0443\u0431\u043E\u043F\u0440\u043E\u0432\u043E\u0434 \u21161000"},
        {"start with year", 3, Heading({{15, 0x25}, {16, 0x12}, {17, 0x07}, {18, 0x14}, {19, 0x30}}), Start,
         "25/12/07-14:30"},
        {"start of whole nibbles, whole", 3, Heading({{15, 0xE5}, {16, 0x51}, {17, 0x07}, {18, 0x14}, {19, 0x30}}),
         Start, "145/51/07-14:30"},
        {"duration 125 minutes 7 s", 3, Heading({{4, 0x7D}, {5, 0x00}, {6, 0x07}}), Duration, "2:05:07"},
        {"duration 6000 minutes whole", 3, Heading({{4, 0x70}, {5, 0x17}, {6, 0x00}}), Duration, "100:00:00"},
        {"duration seconds above 59", 3, Heading({{6, 0xFF}}), Duration, "0:00:255"},
        {"period 600", 3, Heading({{13, 0x58}, {14, 0x02}}), Period, "600 c"},
        {"period 10000 keeps its unit", 3, Heading({{13, 0x10}, {14, 0x27}}), Period, "10000 c"},
        {"qmax in l/s, Latin c", 3, Heading({{10, 0x48}, {11, 0x42}, {12, 0x93}}), Qmax, "50,0 \u043B/c"},
        {"qmax in m3/day", 3, Heading({{10, 0x48}, {11, 0x42}, {12, 0xC0}}), Qmax, "50 \u043C3/\u0441\u0443\u0442"},
        {"qmax in m3/s", 3, Heading({{10, 0x48}, {11, 0x42}, {12, 0x60}}), Qmax, "50,00 \u043C3/c"},
        {"qmax uses all four bytes", 3, Heading({{8, 0x01}, {10, 0x48}, {11, 0x42}, {12, 0x30}}), Qmax,
         "50,000 \u043C3/\u0447"},
        {"negative infinity", 3, Heading({{10, 0x80}, {11, 0xFF}}), Qmax, "-Inf \u043C3/\u0447"},
        {"liquid 3", 3, Heading({{12, 0x93}}), Liquid, "\u043C\u0430\u0437\u0443\u0442       "},
        {"liquid 6 of layout 3", 3, Heading({{12, 0x06}}), Liquid, "\u043D\u0435\u0444\u0442\u044C       "},
        {"liquid 7 of layout 3", 3, Heading({{12, 0x07}}), Liquid,
         "\u0441\u043F\u0435\u0446. \u0441\u0440\u0435\u0434\u0430 "},
        {"liquid code 12 has no name", 3, Heading({{12, 0x0C}}), Liquid, "\u043A\u043E\u0434 12"},
        {"diameter", 3, Heading({{22, 0xC8}, {23, 0x42}}), Diameter, "100,0 \u043C\u043C"},
        {"diameter of nine characters", 3, Heading({{22, 0x7A}, {23, 0x44}}), Diameter, "1000,0 \u043C\u043C"},
        {"diameter of seven digits", 3, Heading({{20, 0x38}, {21, 0xB4}, {22, 0x96}, {23, 0x49}}), Diameter,
         "1,235E+6 \u043C\u043C"},
        {"volume 1234,5", 3, Heading({{0, 0x39}, {1, 0x30}, {7, 0x02}}), Volume, "1234,5 \u043C3"},
        {"volume in litres", 3, Heading({{0, 0x39}, {1, 0x30}, {7, 0x02}, {12, 0x80}}), Volume, "1234,5 \u043B"},
        {"volume in m3 with unit code 3", 3, Heading({{0, 0x39}, {1, 0x30}, {7, 0x02}, {12, 0xC0}}), Volume,
         "1234,5 \u043C3"},
        {"high bits of byte 7 drop the decimals", 3, Heading({{0, 0x3A}, {1, 0x30}, {7, 0x12}}), Volume,
         "1235 \u043C3"},
        {"negative volume", 3, Heading({{0, 0x01}, {3, 0x80}, {7, 0x03}}), Volume, "-1 \u043C3"},
        {"three decimals", 3, Heading({{0, 0x39}, {1, 0x30}, {7, 0x00}}), Volume, "12,345 \u043C3"},
        {"two decimals", 3, Heading({{0, 0x39}, {1, 0x30}, {7, 0x01}}), Volume, "123,45 \u043C3"},
        {"largest counter keeps eight digits", 3, Heading({{0, 0xFF}, {1, 0xFF}, {2, 0xFF}, {3, 0x7F}, {7, 0x00}}),
         Volume, "2147483,600 \u043C3"},
    };
    // The layout of 3 in the cases sends them through DecodeHeadingV3 in Check.
    for (const auto& c : cases) Check(c);
}

// The two tables agree on codes 0-5 and part at 6 and 7: code 7 of layouts 1 and 2 is the liquid
// that layout 3 calls code 6. A code therefore means nothing without its layout.
TEST(LiquidName, EveryCodeOfBothTables) {
    struct Case {
        int code;
        const char* v12;
        const char* v3;
    };
    // Names are padded to twelve characters and the padding is part of the result. The fallback
    // text for a code without a name is not padded.
    const Case cases[] = {
        {0, "\u0445\u043E\u043B. \u0432\u043E\u0434\u0430   ", "\u0445\u043E\u043B. \u0432\u043E\u0434\u0430   "},
        {1, "\u0433\u043E\u0440. \u0432\u043E\u0434\u0430   ", "\u0433\u043E\u0440. \u0432\u043E\u0434\u0430   "},
        {2, "\u0441\u0442\u043E\u0447. \u0432\u043E\u0434\u044B  ",
         "\u0441\u0442\u043E\u0447. \u0432\u043E\u0434\u044B  "},
        {3, "\u043C\u0430\u0437\u0443\u0442       ", "\u043C\u0430\u0437\u0443\u0442       "},
        {4, "\u0431\u0435\u043D\u0437\u0438\u043D      ", "\u0431\u0435\u043D\u0437\u0438\u043D      "},
        {5, "\u0434\u0438\u0437. \u0442\u043E\u043F\u043B\u0438\u0432\u043E",
         "\u0434\u0438\u0437. \u0442\u043E\u043F\u043B\u0438\u0432\u043E"},
        {6, "\u0440\u0430\u0441\u0442. \u043C\u0430\u0441\u043B\u043E ", "\u043D\u0435\u0444\u0442\u044C       "},
        {7, "\u043D\u0435\u0444\u0442\u044C       ", "\u0441\u043F\u0435\u0446. \u0441\u0440\u0435\u0434\u0430 "},
        // No name: the code itself ("код N"), never an earlier heading's liquid.
        {8, "\u043A\u043E\u0434 8", "\u043A\u043E\u0434 8"},
        {15, "\u043A\u043E\u0434 15", "\u043A\u043E\u0434 15"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(LiquidName(c.code, 1), c.v12);
        EXPECT_EQ(LiquidName(c.code, 2), c.v12);
        EXPECT_EQ(LiquidName(c.code, 3), c.v3);
        // The decoders take the code from bits 0-3 of the format byte.
        HeadingBytes h{};
        // The unit bits are set on purpose, to show that the decoder masks them off: code 5 is
        // stored as 0xC5 here and as 0x45 in byte 12, and both must still name liquid 5. One
        // heading serves both decoders because they look for the code at different offsets.
        h[11] = static_cast<std::uint8_t>(0xC0 | c.code);
        h[12] = static_cast<std::uint8_t>(0x40 | c.code);
        EXPECT_EQ(DecodeHeadingV12(h, 2, u',').Liquid.str(), c.v12);
        EXPECT_EQ(DecodeHeadingV3(h, u',').Liquid.str(), c.v3);
    }
    // A nameless code after a named one: the field says so instead of
    // keeping the earlier name.
    HeadingBytes named{};
    // Code 5 has a name and code 9 has none. Decoding them one after the other would give equal
    // texts if the decoder left the field untouched for an unknown code.
    named[11] = 0x05;
    HeadingBytes nameless{};
    nameless[11] = 0x09;
    EXPECT_NE(DecodeHeadingV12(named, 1, u',').Liquid.str(), DecodeHeadingV12(nameless, 1, u',').Liquid.str());
}

TEST(DecodeHeading, DecimalSeparatorIsPassedIn) {
    // Volume bytes 45 23 01 with scale 1 are 1234.5, and Qmax is 50.0 with one decimal, so both
    // fields must contain a separator.
    const HeadingBytes h =
        Heading({{0, 0x45}, {1, 0x23}, {2, 0x01}, {7, 0x01}, {8, 0x00}, {9, 0x48}, {10, 0x42}, {11, 0x10}});
    EXPECT_EQ(DecodeHeadingV12(h, 1, u'.').Qmax.str(), "50.0 \u043C3/\u0447");
    EXPECT_EQ(DecodeHeadingV12(h, 1, u'.').Volume.str(), "1234.5 \u043C3");
    // This separator lies outside ASCII, so it has to be encoded into the text as a whole
    // character; narrowing it to one byte would spoil the field.
    EXPECT_EQ(DecodeHeadingV12(h, 1, u'\u066B').Volume.str(),
              "1234\u066B"
              "5 \u043C3");
}

TEST(DecodeHeading, PicksTheDecoderByLayout) {
    // The same three bytes read differently by layout: kind 2 with number 7 in layout 3, one
    // 24-bit well number in layout 2, and no object at all in layout 1.
    const HeadingBytes h = Heading({{24, 0x02}, {25, 0x07}, {26, 0x55}});
    EXPECT_EQ(DecodeHeading(h, 3, u',').Object.str(), DecodeHeadingV3(h, u',').Object.str());
    EXPECT_EQ(DecodeHeading(h, 2, u',').Object.str(), "5572354");  // 0x550702 as a well number
    EXPECT_EQ(DecodeHeading(h, 1, u',').Object.str(), "...");
    // Any layout other than 2 decodes the layout 1 fields.
    EXPECT_EQ(DecodeHeadingV12(h, 0, u',').Object.str(), "...");
}

// A text is kept whole however long: a long recording's duration, a large
// volume with its unit, a long liquid name.
TEST(RecordingHeading, FieldsKeepTheirWholeText) {
    // The fields are set directly, without a decoder, to check that their storage has no fixed
    // width. The first text is longer than the twelve characters of a liquid name.
    RecordingHeading h;
    h.Liquid = "\u0434\u0438\u0437. \u0442\u043E\u043F\u043B\u0438\u0432\u043E and more";
    EXPECT_EQ(h.Liquid.str(), "\u0434\u0438\u0437. \u0442\u043E\u043F\u043B\u0438\u0432\u043E and more");
    h.Duration = "1000:00:00";
    EXPECT_EQ(h.Duration.str(), "1000:00:00");
    h.Volume = "862954.640 \u043C3";
    EXPECT_EQ(h.Volume.str(), "862954.640 \u043C3");
    // An empty text is a valid value and must come back empty.
    h.Diameter = "";
    EXPECT_EQ(h.Diameter.str(), "");
    // Fields() is called after the assignments and must show the current texts, at the positions
    // the Field enum relies on.
    EXPECT_EQ(h.Fields()[2], "1000:00:00");
    EXPECT_EQ(h.Fields()[7], "862954.640 \u043C3");
}

TEST(SummaryHeaderRow, WellColumnForLayout2) {
    // The file number comes first, so a field's column is its Fields() index plus one: the object
    // is column 1 and the volume, field 7, is column 8. Only the title of column 1 is checked for
    // a change with the layout.
    const auto two = SummaryHeaderRow(2);
    EXPECT_EQ(two[0], "\u2116 \u0444\u0430\u0439\u043B\u0430");
    EXPECT_EQ(two[1], "\u2116 \u0441\u043A\u0432\u0430\u0436\u0438\u043D\u044B");
    for (const int layout : {1, 3}) EXPECT_EQ(SummaryHeaderRow(layout)[1], "\u041E\u0431\u044A\u0435\u043A\u0442");
    EXPECT_EQ(two[8], "\u041E\u0431\u044A\u0435\u043C \u0441\u0443\u043C\u043C.");
}

}  // namespace
}  // namespace orvik

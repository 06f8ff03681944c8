#include "archive/Cp1251.h"

#include <gtest/gtest.h>

#include <string>

namespace orvik {
namespace {

struct CodecCase {
    const char* utf8;
    const char* cp1251;
};

// Bytes spelled out from the code page table.
const CodecCase kCodecCases[] = {
    {"\u043C3/\u0447",
     "\xEC"
     "3/\xF7"},  // м3/ч
    {"\u043C3/c",
     "\xEC"
     "3/c"},                         // м3/c with the Latin c
    {"\u043B/\u0441", "\xEB/\xF1"},  // л/с all Cyrillic
    {"\u043C3/\u0441\u0443\u0442",
     "\xEC"
     "3/\xF1\xF3\xF2"},                                // м3/сут
    {"\u2116", "\xB9"},                                // №
    {"\u0401\u0451", "\xA8\xB8"},                      // Ёё
    {"\u0410\u042F\u0430\u044F", "\xC0\xDF\xE0\xFF"},  // АЯая
    {"\u20AC\u2026\u00A0\u2122", "\x88\x85\xA0\x99"},  // € … nbsp ™
    {"abc 123", "abc 123"},
};

TEST(Cp1251, EncodesAndDecodesKnownTexts) {
    for (const auto& c : kCodecCases) {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(Utf8ToCp1251(c.utf8), c.cp1251);
        EXPECT_EQ(Cp1251ToUtf8(c.cp1251), c.utf8);
    }
}

TEST(Cp1251, EveryByteSurvivesARoundTrip) {
    std::string all;
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
    const std::string utf8 = Cp1251ToUtf8(all);
    EXPECT_EQ(Utf8Length(utf8), 256u);
    EXPECT_EQ(Utf8ToCp1251(utf8), all);
}

TEST(Cp1251, UnencodableAndInvalidInputBecomesQuestionMarks) {
    const CodecCase cases[] = {
        {"\u65E5", "?"},          // a character the code page lacks
        {"a\u03A9b", "a?b"},      // Greek omega
        {"\xFF", "?"},            // not UTF-8 at all
        {"x\xD0", "x?"},          // a sequence cut short
        {"\xC0\xAF", "??"},       // an overlong form
        {"\xED\xA0\x80", "???"},  // an encoded surrogate
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cp1251);
        EXPECT_EQ(Utf8ToCp1251(c.utf8), c.cp1251);
    }
}

TEST(Cp1251, LengthsCountCharactersNotBytes) {
    const std::string liquid = "\u0445\u043E\u043B. \u0432\u043E\u0434\u0430   ";  // хол. вода + 3 spaces
    EXPECT_EQ(Utf8Length(liquid), 12u);
    EXPECT_GT(liquid.size(), 12u);
    const std::string object = "\u0442\u0440\u0443\u0431\u043E\u043F\u0440\u043E\u0432\u043E\u0434 \u21161000";
    EXPECT_EQ(Utf8Length(object), 17u);
}

TEST(Utf8Text, Utf16Columns) {
    EXPECT_EQ(Utf16Length("abc"), 3u);
    EXPECT_EQ(Utf16Length("№ скв"), 5u);
    EXPECT_EQ(Utf16Length("a\xF0\x9F\x98\x80"), 3u);  // a character outside the BMP takes two units
    EXPECT_EQ(Utf8OffsetOfColumn("№ скв", 2), 4u);
    EXPECT_EQ(Utf8OffsetOfColumn("№ скв", 9), std::string("№ скв").size());
}

}  // namespace
}  // namespace orvik

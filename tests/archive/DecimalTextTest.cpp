#include "archive/DecimalText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace orvik {
namespace {

TEST(ExactDecimal, SinglePrecisionValuesAreExpandedExactly) {
    struct Case {
        float value;
        const char* digits;
        int exponent;
    };
    const Case cases[] = {
        {1.0f, "1", 0},
        {0.1f, "100000001490116119384765625", -27},
        {50.0f, "5", 1},
        {12.345f, "1234500026702880859375", -20},
        {16777216.0f, "16777216", 0},
        {std::numeric_limits<float>::max(), "34028234663852885981170418348451692544", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.digits);
        const ExactDecimal d = ExactDecimalOf(c.value);
        EXPECT_FALSE(d.negative);
        EXPECT_EQ(d.digits, c.digits);
        EXPECT_EQ(d.exponent, c.exponent);
    }
    // The smallest subnormal is 2^-149 = 5^149 × 10^-149.
    const ExactDecimal tiny = ExactDecimalOf(std::numeric_limits<float>::denorm_min());
    EXPECT_EQ(tiny.exponent, -149);
    EXPECT_EQ(tiny.digits.substr(0, 11), "14012984643");
    EXPECT_EQ(tiny.digits.size(), 105u);
    EXPECT_TRUE(ExactDecimalOf(-0.0f).negative);
    EXPECT_TRUE(ExactDecimalOf(-0.0f).IsZero());
}

struct FloatCase {
    float value;
    int precision;
    int decimals;
    const char* text;
};

TEST(FloatFixedText, RoundsTheExactValueHalvesAwayFromZero) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const FloatCase cases[] = {
        {50.0f, 6, 1, "50,0"},
        {0.125f, 6, 2, "0,13"},  // an exact tie goes away from zero
        {-0.125f, 6, 2, "-0,13"},
        {2.5f, 6, 0, "3"},
        {-2.5f, 6, 0, "-3"},
        {0.5f, 6, 0, "1"},
        {0.1f, 6, 3, "0,100"},
        {12.345f, 6, 2, "12,35"},  // 12.3450002... is above the half
        {0.0f, 6, 2, "0,00"},
        {-0.0f, 6, 2, "0,00"},     // zero is not negative
        {-0.001f, 6, 2, "-0,00"},  // a negative value keeps its sign
        {1e-7f, 6, 1, "0,0"},
        {100.0f, 6, 1, "100,0"},
        // At most six significant digits; zeros stand for the lost ones.
        {12345.67f, 6, 2, "12345,70"},
        {123456.0f, 6, 3, "123456,000"},
        {999999.0f, 6, 0, "999999"},
        // More integer digits than the precision: scientific notation.
        {1234567.0f, 6, 1, "1,235E+6"},
        {999999.5f, 6, 1, "1E+6"},  // rounds up to seven digits
        {-3e10f, 6, 0, "-3E+10"},
        {nan, 6, 1, "Nan"},
        {inf, 6, 1, "+Inf"},
        {-inf, 6, 1, "-Inf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " P" << c.precision << " d" << c.decimals);
        EXPECT_EQ(FloatFixedText(c.value, c.precision, c.decimals, ","), c.text);
    }
}

TEST(FixedText, ScaledIntegersKeepEveryDigitTheyHave) {
    struct Case {
        std::uint64_t magnitude;
        int exponent;
        bool negative;
        int precision;
        int decimals;
        const char* text;
    };
    const Case cases[] = {
        {12345, -1, false, 8, 1, "1234,5"},     {12345, -1, true, 8, 1, "-1234,5"},
        {12345, -2, false, 8, 2, "123,45"},     {99999999, -2, false, 8, 2, "999999,99"},
        {99999999, 1, false, 8, 0, "1E+9"},  // 999999990: nine integer digits
        {12346, -1, false, 8, 0, "1235"},       {1500, -3, false, 8, 0, "2"},
        {2500, -3, true, 8, 0, "-3"},           {2147483647, -3, false, 8, 3, "2147483,600"},
        {12345678, 0, false, 8, 0, "12345678"}, {0, 0, false, 8, 2, "0,00"},
        {5, 0, false, 0, 3, "5,000"},  // precision 0: no limit
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(FixedText(ExactDecimalOf(c.magnitude, c.exponent, c.negative), c.precision, c.decimals, ","), c.text);
    }
}

TEST(FixedText, SeparatorIsPassedIn) {
    EXPECT_EQ(FloatFixedText(50.0f, 6, 1, "."), "50.0");
    EXPECT_EQ(FloatFixedText(50.0f, 6, 1, "\u066B"),
              "50\u066B"
              "0");
    EXPECT_EQ(FloatFixedText(1234567.0f, 6, 1, "."), "1.235E+6");
}

TEST(ScientificText, RoundsToTheGivenDigits) {
    EXPECT_EQ(ScientificText(ExactDecimalOf(1234567, 0, false), 4, ","), "1,235E+6");
    EXPECT_EQ(ScientificText(ExactDecimalOf(1234567, 0, false), 7, "."), "1.234567E+6");
    EXPECT_EQ(ScientificText(ExactDecimalOf(25, -8, true), 4, ","), "-2,5E-7");
    EXPECT_EQ(ScientificText(ExactDecimalOf(99999, 0, false), 4, ","), "1E+5");
    EXPECT_EQ(ScientificText(ExactDecimalOf(0, 0, false), 4, ","), "0E+0");
}

}  // namespace
}  // namespace orvik

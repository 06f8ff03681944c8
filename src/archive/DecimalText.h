#pragma once
// Exact decimal texts of numbers: fixed-point with a limited number of
// significant digits, falling back to scientific notation. Rounding is
// always done on the exact value, halves away from zero; nothing here
// depends on the C or C++ locale.

#include <cstdint>
#include <string>

namespace orvik {

// A number as an exact decimal: digits × 10^exponent, with a sign.
// `digits` holds no leading zeros; zero is the empty digit string.
struct ExactDecimal {
    bool negative = false;
    std::string digits;
    int exponent = 0;

    bool IsZero() const { return digits.empty(); }
};

// The exact decimal value of a finite single-precision number; the sign is
// the sign bit (so -0.0 is negative zero).
ExactDecimal ExactDecimalOf(float value);

// magnitude × 10^exponent10, negated when `negative`.
ExactDecimal ExactDecimalOf(std::uint64_t magnitude, int exponent10, bool negative);

// Fixed-point text: rounded to `decimals` decimals but keeping at most
// `precision` significant digits (0 = no limit), digits below the limit
// written as zeros; a minus sign when `value.negative`; `decimals` digits
// after `separator` (none and no separator when decimals is 0). A value
// whose rounded integer part needs more than `precision` digits is written
// in scientific notation with `scientificDigits` significant digits (see
// ScientificText); four keep the exponent visible in the short heading
// fields (999999990 gives 1E+9, 1234567 gives 1,235E+6).
std::string FixedText(const ExactDecimal& value, int precision, int decimals, const std::string& separator,
                      int scientificDigits = 4);

// The same for a single-precision value; a value that is not a number gives
// "Nan", infinities "+Inf" and "-Inf". The minus sign is written only for a
// value below zero.
std::string FloatFixedText(float value, int precision, int decimals, const std::string& separator);

// Scientific text: the value rounded to `digits` significant digits (halves
// away from zero), written as one digit, the separator and the further
// digits without trailing zeros, "E", the exponent's sign and its digits:
// 1,235E+6, 1E+9, -2,5E-7.
std::string ScientificText(const ExactDecimal& value, int digits, const std::string& separator);

}  // namespace orvik

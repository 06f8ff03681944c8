#include "archive/DecimalText.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <vector>

namespace orvik {

namespace {

// A non-negative integer as decimal digits, least significant first.
using Digits = std::vector<std::uint8_t>;

Digits DigitsOf(std::uint64_t n) {
    Digits d;
    while (n != 0) {
        d.push_back(static_cast<std::uint8_t>(n % 10));
        n /= 10;
    }
    return d;
}

void MultiplySmall(Digits& d, unsigned factor) {
    unsigned carry = 0;
    for (auto& digit : d) {
        const unsigned v = digit * factor + carry;
        digit = static_cast<std::uint8_t>(v % 10);
        carry = v / 10;
    }
    while (carry != 0) {
        d.push_back(static_cast<std::uint8_t>(carry % 10));
        carry /= 10;
    }
}

ExactDecimal FromDigits(const Digits& d, int exponent, bool negative) {
    ExactDecimal r;
    r.negative = negative;
    r.exponent = exponent;
    std::size_t low = 0;
    while (low < d.size() && d[low] == 0) ++low;  // trailing zeros go into the exponent
    std::size_t high = d.size();
    while (high > low && d[high - 1] == 0) --high;
    if (low == high) {
        r.exponent = 0;
        return r;
    }
    r.exponent += static_cast<int>(low);
    for (std::size_t i = high; i > low; --i) r.digits.push_back(static_cast<char>('0' + d[i - 1]));
    return r;
}

// Power of ten of the leading digit.
int LeadingPower(const ExactDecimal& v) { return static_cast<int>(v.digits.size()) - 1 + v.exponent; }

// The value rounded to a multiple of 10^power, halves away from zero.
ExactDecimal RoundAt(const ExactDecimal& v, int power) {
    if (v.IsZero() || v.exponent >= power) return v;
    const auto n = static_cast<long long>(v.digits.size());
    const long long drop = static_cast<long long>(power) - v.exponent;
    ExactDecimal r;
    r.negative = v.negative;
    if (drop > n) return r;  // below half a unit of the last kept place
    std::string kept = v.digits.substr(0, static_cast<std::size_t>(n - drop));
    const bool up = v.digits[static_cast<std::size_t>(n - drop)] >= '5';
    if (up) {
        long long i = static_cast<long long>(kept.size()) - 1;
        while (i >= 0 && kept[static_cast<std::size_t>(i)] == '9') kept[static_cast<std::size_t>(i--)] = '0';
        if (i < 0) kept.insert(kept.begin(), '1');
        else ++kept[static_cast<std::size_t>(i)];
    }
    // Normalise: no leading zeros, trailing zeros into the exponent.
    const std::size_t first = kept.find_first_not_of('0');
    if (first == std::string::npos) return r;
    kept.erase(0, first);
    int exponent = power;
    while (!kept.empty() && kept.back() == '0') {
        kept.pop_back();
        ++exponent;
    }
    r.digits = std::move(kept);
    r.exponent = exponent;
    return r;
}

char DigitAt(const ExactDecimal& v, int power) {
    if (v.IsZero() || power < v.exponent || power > LeadingPower(v)) return '0';
    return v.digits[static_cast<std::size_t>(LeadingPower(v) - power)];
}

}  // namespace

ExactDecimal ExactDecimalOf(float value) {
    const auto bits = std::bit_cast<std::uint32_t>(value);
    const bool negative = (bits >> 31) != 0;
    const std::uint32_t field = (bits >> 23) & 0xFF;
    std::uint32_t mantissa = bits & 0x7FFFFF;
    int exponent2 = -149;
    if (field != 0) {
        mantissa |= 0x800000;
        exponent2 = static_cast<int>(field) - 150;
    }
    Digits d = DigitsOf(mantissa);
    if (exponent2 >= 0) {
        for (int k = 0; k < exponent2; ++k) MultiplySmall(d, 2);
        return FromDigits(d, 0, negative);
    }
    // m × 2^-k = m × 5^k × 10^-k
    for (int k = 0; k < -exponent2; ++k) MultiplySmall(d, 5);
    return FromDigits(d, exponent2, negative);
}

ExactDecimal ExactDecimalOf(std::uint64_t magnitude, int exponent10, bool negative) {
    return FromDigits(DigitsOf(magnitude), exponent10, negative);
}

std::string ScientificText(const ExactDecimal& value, int digits, const std::string& separator) {
    std::string out;
    if (value.negative) out.push_back('-');
    if (value.IsZero()) return out + "0E+0";
    const int p = std::max(digits, 1);
    const ExactDecimal r = RoundAt(value, LeadingPower(value) - p + 1);
    out.push_back(r.digits[0]);
    if (r.digits.size() > 1) {
        out += separator;
        out.append(r.digits, 1, std::string::npos);
    }
    const int e = LeadingPower(r);
    out += e < 0 ? "E-" : "E+";
    out += std::to_string(e < 0 ? -e : e);
    return out;
}

std::string FixedText(const ExactDecimal& value, int precision, int decimals, const std::string& separator,
                      int scientificDigits) {
    decimals = std::max(decimals, 0);
    int power = -decimals;
    if (precision > 0 && !value.IsZero()) power = std::max(power, LeadingPower(value) - precision + 1);
    const ExactDecimal r = RoundAt(value, power);
    const int top = r.IsZero() ? 0 : std::max(LeadingPower(r), 0);
    if (precision > 0 && top + 1 > precision) return ScientificText(value, scientificDigits, separator);

    std::string out;
    out.reserve(static_cast<std::size_t>(top + decimals + 4));
    if (value.negative) out.push_back('-');
    for (int p = top; p >= 0; --p) out.push_back(DigitAt(r, p));
    if (decimals > 0) {
        out += separator;
        for (int p = -1; p >= -decimals; --p) out.push_back(DigitAt(r, p));
    }
    return out;
}

std::string FloatFixedText(float value, int precision, int decimals, const std::string& separator) {
    if (std::isnan(value)) return "Nan";
    if (std::isinf(value)) return value > 0 ? "+Inf" : "-Inf";
    ExactDecimal exact = ExactDecimalOf(value);
    exact.negative = value < 0;
    return FixedText(exact, precision, decimals, separator);
}

}  // namespace orvik

#pragma once
// The exact sum of single-precision values. Every finite float is a whole
// multiple of 2^-149 below 2^128, so a sum of up to 2^32 of them is a whole
// number of 2^-149 below 2^309: ten 32-bit digits hold it. Adding is exact,
// so the order of the additions does not matter and a value of 3.4e38 next
// to a flow of 5 takes nothing from it; the sum is rounded once, when it is
// read (Value, correctly rounded to the nearest double).
//
// Digit k weighs 2^(32k - 149). An ExactSum lets its digits run past 32
// bits between additions (each addition moves a digit by less than 2^32,
// and a digit has room for 2^31 of them); Stored is the carried form, as a
// table keeps it: the same number as one two's complement number of 320
// bits, in five 64-bit words, so that Stored values add and subtract word
// by word with a carry.

#include <bit>
#include <cmath>
#include <cstdint>

namespace orvik {

class ExactSum {
public:
    static constexpr int kDigits = 10;
    static constexpr int kWords = kDigits / 2;

    // Stored{} is 0; a Stored made without braces holds nothing yet, so that
    // a large table of them is written once, by whoever fills it.
    struct Stored {
        std::uint64_t word[kWords];  // the lowest 64 bits first

        std::uint32_t Digit(int k) const { return static_cast<std::uint32_t>(word[k / 2] >> (32 * (k % 2))); }
        // Adds `other` (the sum within the range the digits hold).
        void Add(const Stored& other) {
            std::uint64_t carry = 0;
            for (int j = 0; j < kWords; ++j) {
                const std::uint64_t t = word[j] + other.word[j];
                const std::uint64_t u = t + carry;
                carry = (t < other.word[j] ? 1 : 0) | (u < t ? 1 : 0);
                word[j] = u;
            }
        }
    };

    // Adds a finite float (an infinite one or NaN is never a valid value).
    void Add(float value) {
        const std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
        const std::uint32_t exponent = (bits >> 23) & 0xFFu;
        std::uint64_t mantissa = bits & 0x7FFFFFu;
        // A normal value is (2^23 + mantissa) × 2^(exponent - 150), that is
        // (2^23 + mantissa) << (exponent - 1) in units of 2^-149; a
        // subnormal one is mantissa units.
        unsigned shift = 0;
        if (exponent != 0) {
            mantissa |= 0x800000u;
            shift = exponent - 1;
        }
        const std::uint64_t units = mantissa << (shift & 31);  // below 2^55
        const unsigned k = shift >> 5;                         // at most 7
        const std::int64_t sign = (bits >> 31) != 0 ? -1 : 1;
        digit_[k] += sign * static_cast<std::int64_t>(units & 0xFFFFFFFFu);
        digit_[k + 1] += sign * static_cast<std::int64_t>(units >> 32);
    }

    // The carried form of a double that is itself an exact sum of at most
    // 64 floats: a whole multiple of 2^-149 below 2^134 in magnitude. Made
    // without a branch on the value, each word written where it goes.
    static void StoreSumOfFloats(double value, Stored& s) {
        const std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
        const int exponent = static_cast<int>((bits >> 52) & 0x7FFu);
        std::uint64_t mantissa = bits & ((std::uint64_t{1} << 52) - 1);
        int shift = -1074 + 149;
        if (exponent != 0) {
            mantissa |= std::uint64_t{1} << 52;
            shift = exponent - 1075 + 149;
        }
        if (shift < 0) {
            // Below 2^-149 only zeros are shifted out: the value is a whole
            // number of units.
            mantissa = -shift < 64 ? mantissa >> -shift : 0;
            shift = 0;
        }
        // The magnitude in units of 2^-149, mantissa << shift (below 2^134),
        // in 64-bit words: `low` in word w, `high` in word w + 1.
        const unsigned w = static_cast<unsigned>(shift) >> 6;  // at most 3
        const unsigned r = static_cast<unsigned>(shift) & 63;
        const std::uint64_t low = mantissa << r;
        const std::uint64_t high = (mantissa >> 1) >> (63 - r);
        // Below zero: the two's complement, ~x + 1.
        const std::uint64_t flip = std::uint64_t{0} - (bits >> 63);
        std::uint64_t carry = flip & 1;
        for (int j = 0; j < kWords; ++j) {
            const std::uint64_t x =
                (static_cast<unsigned>(j) == w ? low : 0) | (static_cast<unsigned>(j) == w + 1 ? high : 0);
            const std::uint64_t t = (x ^ flip) + carry;
            carry = t < carry ? 1 : 0;
            s.word[j] = t;
        }
    }

    void Add(const Stored& s) {
        for (int k = 0; k < kDigits - 1; ++k) digit_[k] += static_cast<std::int64_t>(s.Digit(k));
        digit_[kDigits - 1] += static_cast<std::int32_t>(s.Digit(kDigits - 1));
    }
    void Subtract(const Stored& s) {
        for (int k = 0; k < kDigits - 1; ++k) digit_[k] -= static_cast<std::int64_t>(s.Digit(k));
        digit_[kDigits - 1] -= static_cast<std::int32_t>(s.Digit(kDigits - 1));
    }

    // The carried form.
    Stored Carried() const {
        std::int64_t d[kDigits];
        Carry(d);
        Stored s;
        for (int j = 0; j < kWords; ++j)
            s.word[j] = std::uint64_t{static_cast<std::uint32_t>(d[2 * j])} |
                        std::uint64_t{static_cast<std::uint32_t>(d[2 * j + 1])} << 32;
        return s;
    }

    // The sum, rounded to the nearest double (ties to even).
    double Value() const {
        std::int64_t d[kDigits];
        Carry(d);
        const bool negative = d[kDigits - 1] < 0;
        if (negative) {
            for (std::int64_t& x : d) x = -x;
            Normalize(d);
        }
        int top = kDigits - 1;
        while (top >= 0 && d[top] == 0) --top;
        if (top < 0) return 0.0;
        auto digit = [&](int k) { return k >= 0 ? static_cast<std::uint64_t>(d[k]) : std::uint64_t{0}; };
        // The highest 64 bits, led by a one; the bits below them only tell
        // whether anything was cut off, which the lowest bit keeps (so that
        // the one rounding below never sees a false tie).
        std::uint64_t bits = digit(top) << 32 | digit(top - 1);
        const int lead = std::countl_zero(bits);
        const std::uint64_t next = digit(top - 2);
        std::uint64_t rest = next;
        if (lead > 0) {
            bits = bits << lead | next >> (32 - lead);
            rest = (next << lead) & 0xFFFFFFFFu;
        }
        bool cut = rest != 0;
        for (int k = top - 3; k >= 0 && !cut; --k) cut = d[k] != 0;
        if (cut) bits |= 1;
        const double magnitude = std::ldexp(static_cast<double>(bits), 32 * (top - 1) - lead - 149);
        return negative ? -magnitude : magnitude;
    }

private:
    // Digits 0 to 8 brought to 0 .. 2^32 - 1, what they carry added above.
    static void Normalize(std::int64_t* d) {
        for (int k = 0; k < kDigits - 1; ++k) {
            const std::int64_t carry = d[k] >> 32;  // rounds down, also below zero
            d[k] -= carry * (std::int64_t{1} << 32);
            d[k + 1] += carry;
        }
    }
    void Carry(std::int64_t* d) const {
        for (int k = 0; k < kDigits; ++k) d[k] = digit_[k];
        Normalize(d);
    }

    std::int64_t digit_[kDigits] = {};
};

}  // namespace orvik

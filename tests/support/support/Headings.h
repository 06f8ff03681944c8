#pragma once
// Recordings for tests: headings built byte by byte, or from the facts a
// heading holds in the place each layout keeps them, and the records of
// each layout.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <initializer_list>
#include <utility>

#include "archive/Formats.h"
#include "support/Bytes.h"

namespace orvik::test {

// A heading of zero bytes with the given bytes set: {{offset, value}, ...}.
inline HeadingBytes Heading(std::initializer_list<std::pair<int, std::uint8_t>> bytes) {
    HeadingBytes h{};
    for (const auto& [at, value] : bytes) h[static_cast<std::size_t>(at)] = value;
    return h;
}

// What goes into a heading; every layout stores it its own way.
struct HeadingValues {
    int layout = 2;
    int day = 14;
    int month = 12;
    int hour = 10;
    int minute = 0;
    int period = 60;
    float qmax = 50.0f;
    std::uint8_t format = 0;  // decimals in bits 4-5, flow unit code in bits 6-7
    int year = 2023;          // layout 3 only; the others take the clock's year
};

inline std::uint8_t Bcd(int v) { return static_cast<std::uint8_t>((v / 10) << 4 | (v % 10)); }

// The four bytes of a float, least significant first, as the meter writes it.
inline Bytes FloatBytes(float v) {
    Bytes b(4);
    std::memcpy(b.data(), &v, 4);
    return b;
}

// The 27 bytes of a heading of layout `h.layout` holding `h`.
inline Bytes MakeHeading(const HeadingValues& h) {
    Bytes b(27, 0);
    const Bytes q = FloatBytes(h.qmax);
    switch (h.layout) {
        case 1: {
            std::copy(q.begin() + 1, q.end(), b.begin() + 8);
            b[11] = h.format;
            const std::string text = std::to_string(h.period) + "    ";
            std::copy(text.begin(), text.begin() + 4, b.begin() + 12);
            b[16] = Bcd(h.minute);
            b[17] = Bcd(h.hour);
            b[18] = Bcd(h.day);
            b[19] = Bcd(h.month);
            break;
        }
        case 2:
            std::copy(q.begin() + 1, q.end(), b.begin() + 8);
            b[11] = h.format;
            b[12] = static_cast<std::uint8_t>(h.period & 0xFF);
            b[13] = static_cast<std::uint8_t>(h.period >> 8);
            b[14] = Bcd(h.minute);
            b[15] = Bcd(h.hour);
            b[16] = Bcd(h.day);
            b[17] = Bcd(h.month);
            break;
        default:
            b[4] = 200;  // a duration of 200 minutes never shortens the period
            std::copy(q.begin(), q.end(), b.begin() + 8);
            b[12] = h.format;
            b[13] = static_cast<std::uint8_t>(h.period & 0xFF);
            b[14] = static_cast<std::uint8_t>(h.period >> 8);
            b[15] = Bcd(h.day);
            b[16] = Bcd(h.month);
            b[17] = Bcd(h.year % 100);
            b[18] = Bcd(h.hour);
            b[19] = Bcd(h.minute);
            b[26] = 0x55;  // the mark of layout 3
            break;
    }
    return b;
}

// One record of a layout: 4 bytes in layout 3, the upper 3 bytes otherwise.
inline Bytes Value(int layout, float v) {
    Bytes b = FloatBytes(v);
    if (layout != 3) b.erase(b.begin());
    return b;
}
inline Bytes Above(int layout) { return layout == 3 ? Bytes{0x12, 0xFF, 0xFF, 0x7F} : Bytes{0xFF, 0xFF, 0x7F}; }
inline Bytes Below(int layout) { return layout == 3 ? Bytes{0x00, 0xFF, 0xFF, 0xFF} : Bytes{0xFF, 0xFF, 0xFF}; }

}  // namespace orvik::test

#pragma once
// Three small recordings, one of each heading layout, with every kind of
// record: values, both over-range markers and a trailing part that makes no
// record. The report tests of the core and of the text window read them.

#include <cstddef>
#include <initializer_list>

#include "support/Bytes.h"

namespace orvik::test {

// Layout 1: volume 12345 × 10^-1 m3, duration 02:05:07, Qmax 50.0 m3/h with
// one decimal, cold water, period text "60  ", start 01.10 09:05, diameter
// text "150   ". Records 50.0, 1.5, above Qmax, below -Qmax, -0.25, and two
// bytes that make no record.
inline const Bytes kSampleLayout1 = {
    0x45, 0x23, 0x01, 0x00, 0x07, 0x05, 0x02, 0x01, 0x00, 0x48, 0x42, 0x10, 0x36, 0x30, 0x20,
    0x20, 0x05, 0x09, 0x01, 0x10, 0x31, 0x35, 0x30, 0x20, 0x20, 0x20, 0x00, 0x00, 0x48, 0x42,
    0x00, 0xC0, 0x3F, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0x00, 0x80, 0xBE, 0x12, 0x34,
};

// Layout 2: volume 0 l, duration 01:30:00, Qmax 50 l/s without decimals,
// diesel fuel, period 60 s, start 31.12 23:58, diameter "100   ", well
// 12345. Records 50.0, 2.5, -2.5 and above Qmax: they run into the new year.
inline const Bytes kSampleLayout2 = {
    0x00, 0x00, 0x00, 0x00, 0x00, 0x30, 0x01, 0x02, 0x00, 0x48, 0x42, 0x85, 0x3C,
    0x00, 0x58, 0x23, 0x31, 0x12, 0x31, 0x30, 0x30, 0x20, 0x20, 0x20, 0x39, 0x30,
    0x00, 0x00, 0x48, 0x42, 0x00, 0x20, 0x40, 0x00, 0x20, 0xC0, 0xFF, 0xFF, 0x7F,
};

// Layout 3: volume 12345 × 10^-1 l, duration 125 min 7 s, Qmax 50.0 l/s
// with one decimal, fuel oil, period 600 s, start 25.12.07 14:30, diameter
// 100.0, well No. 7. Records 12.345, above Qmax (low byte 0x12), below
// -Qmax, 0.05, -0.0, and two bytes that make no record.
inline const Bytes kSampleLayout3 = {
    0x39, 0x30, 0x00, 0x00, 0x7D, 0x00, 0x07, 0x02, 0x00, 0x00, 0x48, 0x42, 0x93, 0x58, 0x02, 0x25, 0x12,
    0x07, 0x14, 0x30, 0x00, 0x00, 0xC8, 0x42, 0x02, 0x07, 0x55, 0x1F, 0x85, 0x45, 0x41, 0x12, 0xFF, 0xFF,
    0x7F, 0x00, 0xFF, 0xFF, 0xFF, 0xCD, 0xCC, 0x4C, 0x3D, 0x00, 0x00, 0x00, 0x80, 0x01, 0x02,
};

// The 27 heading bytes of a recording alone.
inline Bytes HeadingOnly(const Bytes& recording) {
    return Bytes(recording.begin(), recording.begin() + static_cast<std::ptrdiff_t>(27));
}

// A narrow meter's archive at speed index 2 (entries low byte first, counted
// from 202) of kSampleLayout2 recordings with the given well numbers.
inline Bytes SampleMeterArchive(std::initializer_list<int> wells) {
    Bytes directory(100, 0xFF);
    Bytes body;
    int k = 0;
    for (const int well : wells) {
        const int address = 202 + 100 + static_cast<int>(body.size());
        directory[k * 2] = static_cast<std::uint8_t>(address & 0xFF);
        directory[k * 2 + 1] = static_cast<std::uint8_t>(address >> 8);
        Bytes recording = kSampleLayout2;
        recording[24] = static_cast<std::uint8_t>(well & 0xFF);
        recording[25] = static_cast<std::uint8_t>(well >> 8);
        Append(body, recording);
        ++k;
    }
    Append(directory, body);
    return directory;
}

}  // namespace orvik::test

#pragma once
// A recording for the tests of the figures: two hours of ten-minute records
// (layout 3, м3/ч, from 16.01.26 14:50, so the first record is at 15:00),
// the second of them holding markers only.
//
//   15:00 .. 15:30  3.75, 4.5, 4.5, 3.75     15:40 above   15:50 infinite
//   16:00 .. 16:20  above                    16:30 .. 16:50 below

#include <limits>

#include "support/Bytes.h"
#include "support/Headings.h"

namespace orvik::test {

inline Bytes RecordingWithMarkers() {
    HeadingValues hv;
    hv.layout = 3;
    hv.day = 16;
    hv.month = 1;
    hv.hour = 14;
    hv.minute = 50;
    hv.period = 600;
    hv.format = 0x00;  // м3/ч
    hv.year = 2026;
    Bytes r = MakeHeading(hv);
    for (const float v : {3.75f, 4.5f, 4.5f, 3.75f}) Append(r, Value(3, v));
    Append(r, Above(3));
    Append(r, Value(3, std::numeric_limits<float>::infinity()));
    for (int i = 0; i < 3; ++i) Append(r, Above(3));
    for (int i = 0; i < 3; ++i) Append(r, Below(3));
    return r;
}

// Layout 3, Qmax 50 м3/ч, ten-minute records from 16.01.2026 14:50: 10,
// then a value of 1e30 that the chart cannot show, 12, 60.5 (just past the
// flow axis's 1.2 × Qmax = 60), -60 (at its end) and 20. The two past the
// axis are no measurements: invalid.
inline Bytes RecordingWithValuesBeyondTheAxis() {
    HeadingValues hv;
    hv.layout = 3;
    hv.day = 16;
    hv.month = 1;
    hv.hour = 14;
    hv.minute = 50;
    hv.period = 600;
    hv.qmax = 50.0f;
    hv.format = 0x10;  // one decimal, м3/ч
    hv.year = 2026;
    Bytes r = MakeHeading(hv);
    for (const float v : {10.0f, 1e30f, 12.0f, 60.5f, -60.0f, 20.0f}) Append(r, Value(3, v));
    return r;
}

}  // namespace orvik::test

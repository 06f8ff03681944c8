#pragma once
// Simulator configurations the link tests use again and again.

#include "sim/Simulator.h"

namespace orvik::test {

// A meter answering at `speedIndex` (1 = 9600, 2 = 19200, 3 = 115200 baud).
inline sim::Config Meter(int speedIndex, bool wide = false) {
    sim::Config cfg;
    cfg.speedIndex = speedIndex;
    cfg.wide = wide;
    return cfg;
}

// A port that opens but never answers the probe.
inline sim::Config Silent() {
    sim::Config cfg;
    cfg.probeFault = sim::ProbeFault::Silent;
    return cfg;
}

}  // namespace orvik::test

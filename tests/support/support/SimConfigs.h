#pragma once
// Simulator configurations the link tests use again and again, and the one
// table of archives that must cross the line byte for byte (the Linux and
// the wine tests share it).

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "sim/ArchiveGenerator.h"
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

// The LVTK unit at 115200 baud, the only speed the table upload tries, with
// the propeller numbers of its twenty table slots.
inline sim::Config LvtkUnit(const std::array<std::uint16_t, sim::kSlotCount>& numbers = {}) {
    sim::Config cfg;
    cfg.device = sim::Device::Lvtk;
    cfg.speedIndex = 3;
    cfg.tableSlots = numbers;
    return cfg;
}

// Twenty slots, every one holding a propeller: 101, 102, ... 120.
inline std::array<std::uint16_t, sim::kSlotCount> AllSlotsTaken() {
    std::array<std::uint16_t, sim::kSlotCount> numbers{};
    for (std::size_t i = 0; i < numbers.size(); ++i) numbers[i] = static_cast<std::uint16_t>(101 + i);
    return numbers;
}

// --- Byte transparency -----------------------------------------------------

// Bytes that a terminal left in any of its usual modes changes or swallows:
// NUL, the interrupt character, NL and CR (translation, line editing), XON
// and XOFF (software flow control), the suspend character (also the archive
// request), DEL (erase), and 0xFF (the parity-error mark).
inline const std::vector<std::uint8_t>& ControlBytes() {
    static const std::vector<std::uint8_t> bytes{0x00, 0x03, 0x0A, 0x0D, 0x11, 0x13, 0x1A, 0x7F, 0xFF};
    return bytes;
}

// Length of each run of one control byte in the runs payload.
inline constexpr std::size_t kControlRunLength = 300;

// Every byte value, rising and then falling, twice: each value appears
// beside its neighbours on both sides (CR before NL and NL before CR, 0xFF
// before 0x00, ...).
inline std::vector<std::uint8_t> EveryByteValue() {
    std::vector<std::uint8_t> out;
    for (int pass = 0; pass < 2; ++pass) {
        for (int v = 0; v < 256; ++v) out.push_back(static_cast<std::uint8_t>(v));
        for (int v = 255; v >= 0; --v) out.push_back(static_cast<std::uint8_t>(v));
    }
    return out;
}

// A run of kControlRunLength bytes of each control byte, one after another.
inline std::vector<std::uint8_t> ControlRuns() {
    std::vector<std::uint8_t> out;
    for (const std::uint8_t b : ControlBytes()) out.insert(out.end(), kControlRunLength, b);
    return out;
}

// A generated archive (valid directory and headings) whose first recording
// carries `payload` among its measurement records, between generated
// records; the second recording is left as generated.
inline std::vector<std::uint8_t> ArchiveCarrying(const std::vector<std::uint8_t>& payload, int speedIndex, bool wide) {
    constexpr std::size_t kHeading = 27;
    constexpr std::size_t kAround = 20;  // generated records before and after the payload
    sim::ArchivePlan plan;
    plan.layout = wide ? 3 : 2;
    plan.wide = wide;
    plan.speedIndex = speedIndex;
    const std::size_t recordWidth = plan.layout == 3 ? 4 : 3;
    const std::size_t records = (payload.size() + recordWidth - 1) / recordWidth + 2 * kAround;
    plan.valueCounts = {static_cast<int>(records), 60};
    std::vector<std::uint8_t> archive = sim::GenerateArchive(plan);
    // 50 directory entries: 3 bytes for a wide meter that answers faster
    // than 9600 baud, 2 bytes otherwise.
    const std::size_t directory = 50 * ((wide && speedIndex != 1) ? 3 : 2);
    const std::size_t at = directory + kHeading + kAround * recordWidth;
    std::copy(payload.begin(), payload.end(), archive.begin() + static_cast<std::ptrdiff_t>(at));
    return archive;
}

struct TransparencyCase {
    std::string name;
    int speedIndex;  // 1, 2, 3
    bool wide;
    std::vector<std::uint8_t> archive;
};

// Both payloads at all three speeds, for a narrow and a wide meter.
inline std::vector<TransparencyCase> TransparencyCases() {
    const struct {
        const char* name;
        std::vector<std::uint8_t> payload;
    } payloads[] = {
        {"every byte value", EveryByteValue()},
        {"runs of the control bytes", ControlRuns()},
    };
    std::vector<TransparencyCase> cases;
    for (const auto& p : payloads) {
        for (int speedIndex = 1; speedIndex <= 3; ++speedIndex) {
            for (const bool wide : {false, true}) {
                cases.push_back({std::string(p.name) + ", " + (wide ? "wide" : "narrow") + ", speed index " +
                                     std::to_string(speedIndex),
                                 speedIndex, wide, ArchiveCarrying(p.payload, speedIndex, wide)});
            }
        }
    }
    return cases;
}

// The meter of a transparency case, with its checksum right or one off.
inline sim::Config TransparencyMeter(const TransparencyCase& c, bool wrongChecksum) {
    sim::Config cfg = Meter(c.speedIndex, c.wide);
    cfg.archive = c.archive;
    cfg.wrongChecksum = wrongChecksum;
    return cfg;
}

}  // namespace orvik::test

// Deterministic meter archives and LVTK blocks for the simulator, the tests
// and the benchmarks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace orvik::sim {

// What to generate. The directory format follows the meter that would send
// the archive: speed index 1 gives 2-byte entries, most significant byte
// first, addresses counted from 181; speed index 2 or 3 gives entries least
// significant byte first, 2 bytes counted from 202 (narrow) or 3 bytes counted
// from 203 (wide). A wide meter at speed index 1 still has 2-byte entries.
struct ArchivePlan {
    int layout = 2;                // heading layout: 1, 2 or 3
    bool wide = false;             // the meter announces 3-byte lengths and addresses
    int speedIndex = 2;            // 1, 2 or 3
    int recordings = 3;            // 0 to 50; fewer than 50 are followed by an end entry of 0xFF bytes
    int valuesPerRecording = 100;  // measurement records in each recording
    // When not empty: one record count per recording; it replaces
    // `recordings` and `valuesPerRecording`.
    std::vector<int> valueCounts;
    // Each recording of at least 8 records holds one above-range marker at
    // record n/3 and one below-range marker at record 2n/3.
    bool markers = true;
    std::uint32_t seed = 1;  // varies the headings and the curve
};

// The archive as the meter sends it: the directory, then the recordings in
// directory order, each a 27-byte heading of the chosen layout followed by
// its records (3 bytes for layouts 1 and 2, 4 bytes for layout 3). The same
// parameters always give the same bytes. Throws std::invalid_argument for
// parameters out of range, or when an address or the archive length does not
// fit the directory entries or the length header of that meter.
std::vector<std::uint8_t> GenerateArchive(const ArchivePlan& plan);

// `size` deterministic bytes for an LVTK archive block.
std::vector<std::uint8_t> GenerateLvtkBlock(std::size_t size, std::uint32_t seed = 1);

}  // namespace orvik::sim

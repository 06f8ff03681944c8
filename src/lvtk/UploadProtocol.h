#pragma once
// How the bytes of the table upload move: the unit's own scan, the slot
// list and the frame exchange. Nothing here talks to the operator; the
// operation (Upload.h) decides what each outcome means for them.

#include <array>
#include <cstdint>

#include "operation/Operator.h"
#include "operation/Probe.h"
#include "serial/SerialLink.h"
#include "files/WorkingFiles.h"
#include "lvtk/TableFile.h"

namespace orvik::lvtk {

inline constexpr std::uint8_t kSlotListRequest = 0x1B;
inline constexpr std::uint8_t kWriteRequest = 0x1C;
inline constexpr std::uint8_t kUnitReady = 0x30;  // the character "0"
inline constexpr std::uint8_t kTableStored = 0x30;
inline constexpr std::size_t kSlotCount = 20;
inline constexpr std::uint8_t kUploadSpeedIndex = 3;  // 115200 baud, the only speed tried

// The propeller number held by each slot, slot 1 first; 0 is a free slot.
using Slots = std::array<std::uint16_t, kSlotCount>;

// The scan for the LVTK unit: PortFile read, then one try on each port of
// link::ScanOrder (the chosen port, then the 16 ports from PortNumber on),
// at 115200 baud, accepting only 0xA5. On an answer the port stays open
// with the probe's 1000 ms read time-out and PortFile remembers a numbered
// port with speed index 3 (a chosen port beyond them keeps it in
// Chosen.speedIndex); otherwise PortFile is deleted, unless only the chosen
// port was tried. The meter flags of the link state are left alone. The operator's
// stop is asked before each try; a stopped scan keeps PortFile.
link::ScanResult ScanForUnit(link::SerialLink& port, link::LinkState& state, const files::WorkingFiles& files,
                             const link::Operator& op);

// Pending input purged, 0x1B, then the 40 bytes of the list, each pair low
// byte first. False at the first read that brings no byte; `slots` then
// holds what arrived.
bool ReadSlotList(link::SerialLink& port, Slots& slots);

// Frame byte 0 := position; the CRC of bytes 0..38 into bytes 39 (low) and
// 40 (high).
void SealFrame(Frame& frame, std::uint8_t position);

enum class WriteOutcome {
    NotReady,     // the write request got no byte, or one other than 0x30; nothing sent after it
    WriteFailed,  // a byte of the frame could not be written; nothing sent after it
    Stored,       // the unit answered the frame with 0x30
    Damaged,      // the unit answered the frame with another byte
    NoAnswer,     // no byte came after the frame
};

// The write request and, once the unit is ready, the 41 frame bytes
// without pauses and the unit's verdict. The frame must be sealed. The
// frame stops at the first byte that cannot be written: a line that takes
// nothing would otherwise stall every one of the remaining bytes.
WriteOutcome SendFrame(link::SerialLink& port, const Frame& frame);

}  // namespace orvik::lvtk

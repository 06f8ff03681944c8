#pragma once
// Finding the instrument: a probe byte on serial ports 1 to 16 at up to three
// line speeds, with the port and speed that answered remembered in PortFile.

#include <cstdint>
#include <initializer_list>
#include <span>

#include "link/Operator.h"
#include "link/SerialLink.h"
#include "files/WorkingFiles.h"

namespace orvik::link {

inline constexpr std::uint8_t kProbeByte = 0x55;
inline constexpr std::uint8_t kAnswerLvtk = 0xA5;
inline constexpr std::uint8_t kAnswerMeterWide = 0xAA;
inline constexpr std::uint8_t kAnswerMeterNarrow = 0xAB;
inline constexpr std::uint32_t kProbeReadTimeoutMs = 1000;
inline constexpr std::uint8_t kPortCount = 16;

// The serial link state that the probe sets and the download and the
// archive model read.
struct LinkState {
    std::uint8_t PortNumber = 1;  // 1..16
    std::uint8_t SpeedIndex = 2;  // 1 = 9600, 2 = 19200, 3 = 115200 baud
    bool Connected = false;
    bool WideAddresses = false;
    bool LvtkAnswered = false;
};

// Baud rate of a speed index (1..3).
std::uint32_t SpeedOf(std::uint8_t speedIndex);

// Takes port and speed from PortFile when it is valid; deletes an invalid one.
void LoadPortFile(const files::WorkingFiles& files, LinkState& state);
// Writes PortNumber and SpeedIndex into PortFile.
void SavePortFile(const files::WorkingFiles& files, const LinkState& state);
// One try at PortNumber with the given speed: open, purge, 1 s read time-out,
// probe byte, one read. Connected tells whether an accepted answer came; the
// port stays open when it was opened and nothing failed in the open (codes
// 2..5 close it again), and the caller closes it when Connected is false.
void ProbePort(SerialLink& port, LinkState& state, std::uint32_t baud, std::span<const std::uint8_t> accepted);
// How a scan ended.
enum class ScanResult {
    Connected,     // an instrument answered; the port is open
    NoConnection,  // nobody answered; PortFile is deleted
    Stopped,       // the operator stopped it; the port is closed, PortFile kept
};

// The scan of the archive download. The operator's stop is asked before
// each try.
ScanResult ScanPorts(SerialLink& port, LinkState& state, const files::WorkingFiles& files, Operator& op);

}  // namespace orvik::link

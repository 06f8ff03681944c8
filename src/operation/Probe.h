#pragma once
// Finding the instrument: a probe byte on serial ports 1 to 16 at up to three
// line speeds, with the port and speed that answered remembered in PortFile;
// before them the port the operator chose in the settings, if any.

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "operation/Operator.h"
#include "serial/SerialLink.h"
#include "operation/Unfinished.h"
#include "files/WorkingFiles.h"

namespace orvik::link {

inline constexpr std::uint8_t kProbeByte = 0x55;
inline constexpr std::uint8_t kAnswerLvtk = 0xA5;
inline constexpr std::uint8_t kAnswerMeterWide = 0xAA;
inline constexpr std::uint8_t kAnswerMeterNarrow = 0xAB;
inline constexpr std::uint32_t kProbeReadTimeoutMs = 1000;
// An instrument answers the probe with one byte and then says nothing until
// it is asked again: a line on which another byte follows the first within
// this time is busy with something nobody asked for.
inline constexpr std::uint32_t kAfterAnswerMs = 100;
// A busy line has fallen silent once no byte has come for longer than the
// probe's own time-out; the wait listens in slices of this length, so that
// a stop is seen in time.
inline constexpr std::uint32_t kQuietSliceMs = 200;
// How long the scan waits for a busy line to fall silent when nothing tells
// how much the instrument still has to send.
inline constexpr std::chrono::seconds kUnknownBusyLimit{30};
// Beyond the time the rest of a known answer needs, the wait gives it a
// fifth of that time more, and at least this.
inline constexpr std::chrono::seconds kBusyMargin{5};

// The port the operator chose in the settings window. The scan tries it
// first, at the three speeds; then, unless `only` is set, ports 1 to 16 as
// ever (the chosen one among them is not tried twice).
struct ChosenPort {
    std::string name;   // PortNames.h; empty: no port chosen, the scan alone
    bool only = false;  // "только этот порт"
    // For a port beyond the numbered ones, which PortFile cannot hold: the
    // speed index it last answered at, tried first; 0 when not known.
    std::uint8_t speedIndex = 0;
    bool operator==(const ChosenPort&) const = default;
};

// The serial link state that the probe sets and the download and the
// archive model read.
struct LinkState {
    std::uint8_t PortNumber = 1;  // 1..16
    // The port the link is on when it is one known by its name alone (a
    // chosen port beyond the numbered ones); empty when it is PortNumber.
    std::string PortName;
    std::uint8_t SpeedIndex = 2;  // 1 = 9600, 2 = 19200, 3 = 115200 baud
    bool Connected = false;
    bool WideAddresses = false;
    bool LvtkAnswered = false;
    // The rest of an answer an instrument still sends, after a download
    // that was stopped or broke off while the line went on talking; the
    // scan forgets it once that line is found silent.
    std::optional<UnfinishedAnswer> Unfinished;
    // Set by the program from its settings; the scan writes the speed a
    // port beyond the numbered ones answered at into it.
    ChosenPort Chosen;
};

// Whether `rest` is the rest of an answer on the line the link is on now.
bool OnCurrentLine(const UnfinishedAnswer& rest, const LinkState& state);

// The ports a scan tries, in order: the chosen port (a numbered one by its
// number), then, unless only that one is wanted, the numbered ports from
// `first` on, the chosen one left out.
struct ScanStop {
    std::uint8_t number = 0;  // 1..16; 0 for a port known by its name
    std::string name;         // that name; empty for a numbered port
    bool operator==(const ScanStop&) const = default;
};
std::vector<ScanStop> ScanOrder(const ChosenPort& chosen, std::uint8_t first);
// Puts the link on `stop`: PortNumber for a numbered port, PortName for a
// named one.
void MoveTo(LinkState& state, const ScanStop& stop);

// Baud rate of a speed index (1..3).
std::uint32_t SpeedOf(std::uint8_t speedIndex);

// Takes port and speed from PortFile when it is valid; deletes an invalid one.
void LoadPortFile(const files::WorkingFiles& files, LinkState& state);
// Writes PortNumber and SpeedIndex into PortFile.
void SavePortFile(const files::WorkingFiles& files, const LinkState& state);
// How one probe try went.
enum class ProbeOutcome {
    NotOpened,  // the port did not open, or refused its settings; it is closed
    Silent,     // no byte came within the time-out
    Answered,   // one byte came and nothing after it; Connected tells whether it was accepted
    Busy,       // more bytes followed the first: the line is busy, Connected is false
};

// One try at the link's port (PortName when set, else PortNumber) with the
// given speed: open, purge, 1 s read time-out,
// probe byte, one read; when a byte came, a short read (kAfterAnswerMs) for
// one that follows it, and the 1 s time-out again. Connected tells whether
// an accepted answer came; the port stays open when it was opened and
// nothing failed in the open (codes 2..5 close it again), and the caller
// closes it when Connected is false.
ProbeOutcome ProbePort(SerialLink& port, LinkState& state, std::uint32_t baud, std::span<const std::uint8_t> accepted);
// How a scan ended.
enum class ScanResult {
    Connected,     // an instrument answered; the port is open
    NoConnection,  // nobody answered; PortFile is deleted
    Busy,          // nobody answered, and a busy line did not fall silent in time; PortFile kept
    Stopped,       // the operator stopped it; the port is closed, PortFile kept
};

// The scan of the archive download, over ScanOrder: each port at up to
// three speeds, the first from SpeedIndex (for a chosen port beyond the
// numbered ones from the speed it last answered at). An answer on a
// numbered port is remembered in PortFile; on a port beyond them, PortFile
// stays as it was and Chosen.speedIndex takes the speed. A scan that tried
// ports 1 to 16 and found nothing deletes PortFile; one that tried the
// chosen port only keeps it. The operator's stop is asked before each try. A port whose line is busy (bytes come that
// nobody asked for) is put aside without a speed advance, and the scan goes on as over a silent line; when no other
// port has answered, the scan goes back to each busy port in turn, waits (reported through ShowBusyLine) until its line
// falls silent, discarding what comes, and then tries it as usual. A line that does not fall silent within the time the
// rest of a known answer needs (UnfinishedAnswer, plus kBusyMargin or a fifth more), or within kUnknownBusyLimit, ends
// the scan as Busy.
ScanResult ScanPorts(SerialLink& port, LinkState& state, const files::WorkingFiles& files, Operator& op);

}  // namespace orvik::link

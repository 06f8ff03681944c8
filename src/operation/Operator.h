#pragma once
// What the device operations tell the operator's side while they run, as
// data: the stage they have reached, the gauge and the bytes received, the
// cursor; and what they ask of it: whether to stop. The operations hold no
// operator texts; the windows (and orvik-linkcheck) word each stage. The
// main window implements this on the window's thread, reached from the
// worker that runs the operation; tests implement it with a recorder.

#include <cstdint>
#include <optional>
#include <string>

namespace orvik::link {

// The stages an operation passes through, each shown in the status line.
enum class Step {
    Cleared,       // the status line is emptied: the transfer is over
    Checking,      // the scan for the instrument starts
    Connected,     // an instrument answered the scan
    NoConnection,  // nobody answered the scan
    Receiving,     // the archive is coming in
};

// A line that is not silent: bytes come that nobody asked for, the rest of
// an answer the instrument on `port` is still sending.
struct BusyLine {
    enum State {
        Waiting,  // the scan waits for the line to fall silent
        GaveUp,   // it did not fall silent in time; the scan ended there
    } state = Waiting;
    std::uint8_t port = 0;
    // The seconds the instrument still needs, where the program knows them.
    std::optional<std::uint64_t> secondsLeft;
    // The port's name when it is one known by its name alone (then `port`
    // is no port of its own); empty on a numbered port.
    std::string portName;
    bool operator==(const BusyLine&) const = default;
};

class Operator {
public:
    virtual ~Operator() = default;

    virtual void ShowStep(Step step) = 0;
    // A busy line the scan meets: at the start of a wait, about every
    // second while it lasts, and when the scan gives it up.
    virtual void ShowBusyLine(const BusyLine& busy) = 0;
    virtual void SetGaugeVisible(bool visible) = 0;
    // The gauge's points, 0 to 100.
    virtual void SetGaugeValue(int value) = 0;
    // Bytes received of the whole transfer: at the start, at each gauge
    // point and every kBytesReportStep bytes between them.
    virtual void ReportBytes(std::uint64_t done, std::uint64_t total) = 0;
    virtual void SetBusyCursor(bool busy) = 0;
    // Asked between reads: true once the operator has asked to stop. The
    // operation then ends as soon as it can, as stopped.
    virtual bool StopRequested() const = 0;
};

inline constexpr std::uint32_t kBytesReportStep = 512;

}  // namespace orvik::link

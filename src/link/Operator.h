#pragma once
// What the device operations tell the operator's side while they run, as
// data: the stage they have reached, the gauge and the bytes received, the
// cursor; and what they ask of it: whether to stop. The operations hold no
// operator texts; the windows (and orvik-linkcheck) word each stage. The
// main window implements this on the window's thread, reached from the
// worker that runs the operation; tests implement it with a recorder.

#include <cstdint>

namespace orvik::link {

// The stages an operation passes through, each shown in the status line.
enum class Step {
    Cleared,       // the status line is emptied: the transfer is over
    Checking,      // the scan for the instrument starts
    Connected,     // an instrument answered the scan
    NoConnection,  // nobody answered the scan
    Receiving,     // the archive is coming in
};

class Operator {
public:
    virtual ~Operator() = default;

    virtual void ShowStep(Step step) = 0;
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

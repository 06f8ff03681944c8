#pragma once
// The rest of an answer that an instrument goes on sending after the
// program stopped listening to it. Once asked, the meter (and the LVTK unit)
// sends its whole answer and cannot be told to stop: after "прервать", or
// after a break past which the line still talks, the instrument is busy
// until the bytes still to come have gone out at the line's pace.

#include <chrono>
#include <cmath>
#include <cstdint>
#include <string>

namespace orvik::link {

using SteadyClock = std::chrono::steady_clock;

// Bytes a second on a line at `baud` with 8 data bits, no parity and one
// stop bit: ten bits a byte.
inline double LinePace(std::uint32_t baud) { return baud / 10.0; }

struct UnfinishedAnswer {
    std::uint8_t port = 0;            // the PortNumber of the line
    std::uint64_t bytesLeft = 0;      // still to come when the program stopped listening
    double bytesPerSecond = 1;        // the pace they come at
    SteadyClock::time_point since{};  // when the program stopped listening
    std::string portName;             // the PortName of the line: empty on a numbered port

    SteadyClock::duration Duration() const {
        return std::chrono::duration_cast<SteadyClock::duration>(
            std::chrono::duration<double>(static_cast<double>(bytesLeft) / bytesPerSecond));
    }
    // When the instrument will have sent the last byte.
    SteadyClock::time_point End() const { return since + Duration(); }
    // Whole seconds until then, rounded up; 0 once it should be done.
    std::uint64_t SecondsLeft(SteadyClock::time_point now) const {
        const double left = std::chrono::duration<double>(End() - now).count();
        return left <= 0 ? 0 : static_cast<std::uint64_t>(std::ceil(left));
    }
};

}  // namespace orvik::link

#pragma once
// The time a transfer has left, from the rate measured since its first
// report of the bytes received: an instrument sends at its line's steady
// pace, so the mean rate so far is the best guess of the rest.

#include <cstdint>
#include <optional>

namespace orvik::link {

class TimeLeftEstimate {
public:
    // Takes a report of `done` of `total` bytes at `seconds` on any steady
    // clock. Returns the seconds left once a second has passed since the
    // first report and bytes have come since; nothing before.
    std::optional<double> Update(double seconds, std::uint64_t done, std::uint64_t total) {
        if (!start_) {
            start_ = seconds;
            startDone_ = done;
            return std::nullopt;
        }
        const double elapsed = seconds - *start_;
        if (elapsed < 1.0 || done <= startDone_) return std::nullopt;
        const double rate = static_cast<double>(done - startDone_) / elapsed;
        return static_cast<double>(total > done ? total - done : 0) / rate;
    }
    void Reset() { start_.reset(); }

private:
    std::optional<double> start_;
    std::uint64_t startDone_ = 0;
};

}  // namespace orvik::link

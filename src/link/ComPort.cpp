/*
 * Throttles the idle hook for the port's waiting loops.
 */
#include "link/ComPort.h"

namespace orvik::link {

void ComPort::MaybeIdle() {
    if (!idle_) return;
    const auto now = std::chrono::steady_clock::now();
    if (now - lastIdle_ >= std::chrono::milliseconds(kIdleEveryMs)) {
        // Set before the call, so the hook's own running time counts towards the interval.
        lastIdle_ = now;
        idle_();
    }
}

}  // namespace orvik::link

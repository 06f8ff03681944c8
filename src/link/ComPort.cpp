/*
 * Resolves a port number or name to a device and hands both to one open routine, and limits how
 * often the idle hook runs.
 */
#include "link/ComPort.h"

namespace orvik::link {

void ComPort::OpenPort(std::uint8_t port, std::uint32_t baud, std::uint8_t dataBits, std::uint8_t stopBits,
                       std::uint8_t parity) {
    OpenDevice(PortDeviceName(port), baud, dataBits, stopBits, parity);
}

void ComPort::OpenNamedPort(const std::string& name, std::uint32_t baud, std::uint8_t dataBits,
                            std::uint8_t stopBits, std::uint8_t parity) {
    OpenDevice(PortDeviceOf(name), baud, dataBits, stopBits, parity);
}

void ComPort::MaybeIdle() {
    if (!idle_) return;
    const auto now = std::chrono::steady_clock::now();
    if (now - lastIdle_ >= std::chrono::milliseconds(kIdleEveryMs)) {
        // Stamped before the call, so a hook that leads back here within 30 ms does not run again.
        lastIdle_ = now;
        idle_();
    }
}

}  // namespace orvik::link

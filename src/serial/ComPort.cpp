/*
 * Turns a port number or a port name into a device through PortNames, then opens either kind with
 * the same OpenDevice, which sets LinkStatus.
 */
#include "serial/ComPort.h"

namespace orvik::link {

void ComPort::OpenPort(std::uint8_t port, std::uint32_t baud, std::uint8_t dataBits, std::uint8_t stopBits,
                       std::uint8_t parity) {
    OpenDevice(PortDeviceName(port), baud, dataBits, stopBits, parity);
}

void ComPort::OpenNamedPort(const std::string& name, std::uint32_t baud, std::uint8_t dataBits, std::uint8_t stopBits,
                            std::uint8_t parity) {
    OpenDevice(PortDeviceOf(name), baud, dataBits, stopBits, parity);
}

}  // namespace orvik::link

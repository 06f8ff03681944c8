#pragma once
// How the program names its serial ports and which device stands behind a
// name.
//
// Ports 1 to 16 are the numbered ports of the scan. Any other port the
// system has (COM23 of a USB adapter on Windows, /dev/ttyUSB8, a Bluetooth
// /dev/rfcomm0 on Linux) is known by its name alone: the operator chooses it
// in the settings window, and the settings keep the name.
//
//   Windows   name "COM<n>", device "\\.\COM<n>" (the prefix makes ports
//             above 9 reachable); letter case does not matter.
//   POSIX     name = the device's path. With $ORVIK_PORT_DIR set, numbered
//             port N is the link $ORVIK_PORT_DIR/COM<N> and its name is
//             "COM<N>"; any name without a slash is a link in that folder.
//             Without the variable numbered ports are a fixed table:
//             1..8 /dev/ttyUSB0..7, 9..12 /dev/ttyACM0..3, 13..16
//             /dev/ttyS0..3, and a name without a slash is a device in /dev.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvik::link {

// The numbered ports, 1 to kPortCount.
inline constexpr std::uint8_t kPortCount = 16;

// The environment variable of the port folder (POSIX systems).
inline constexpr const char* kPortDirVariable = "ORVIK_PORT_DIR";

// The folder $ORVIK_PORT_DIR names; empty when it is not set (always on
// Windows).
std::string PortDir();

// The name of numbered port `port` (1..16).
std::string PortNameOf(unsigned port);

// The device behind a port's name, as the open takes it.
std::string PortDeviceOf(std::string_view name);

// The device behind port number `port`: PortDeviceOf(PortNameOf(port)). A
// number outside 1..16 leads to no device on POSIX systems (its open fails
// with code 1) and to "\\.\COM<n>" on Windows.
std::string PortDeviceName(unsigned port);

// The number of a name that is one of the numbered ports 1..16; none for
// any other name.
std::optional<std::uint8_t> NumberOfPortName(std::string_view name);

// Whether two names name the same port (on Windows in any letter case).
bool SamePortName(std::string_view a, std::string_view b);

}  // namespace orvik::link

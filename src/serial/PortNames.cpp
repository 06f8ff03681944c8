/*
 * Translates between port numbers, port names and the devices to open, by each platform's rules. A
 * number becomes a name first and a device from that name; the way back compares a name with that
 * of each number. Outside Windows, a directory taken from the environment at each call changes
 * both names and devices.
 */
#include "serial/PortNames.h"

#include <cstdlib>

namespace orvik::link {

namespace {

#ifdef _WIN32
char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
#endif

}  // namespace

bool SamePortName(std::string_view a, std::string_view b) {
#ifdef _WIN32
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Upper(a[i]) != Upper(b[i])) return false;
    return true;
#else
    return a == b;
#endif
}

#ifdef _WIN32

std::string PortDir() { return {}; }

std::string PortNameOf(unsigned port) { return "COM" + std::to_string(port); }

std::string PortDeviceOf(std::string_view name) {
    constexpr std::string_view kPrefix = "\\\\.\\";
    // Without this prefix Windows opens only COM1 to COM9 by plain name; COM10 needs it.
    if (name.substr(0, kPrefix.size()) == kPrefix) return std::string(name);
    return std::string(kPrefix).append(name);
}

#else

std::string PortDir() {
    const char* dir = std::getenv(kPortDirVariable);
    return dir != nullptr ? std::string(dir) : std::string();
}

std::string PortNameOf(unsigned port) {
    if (!PortDir().empty()) return "COM" + std::to_string(port);
    // Port 3 is /dev/ttyUSB2 and port 10 is /dev/ttyACM1.
    if (port >= 1 && port <= 8) return "/dev/ttyUSB" + std::to_string(port - 1);
    if (port >= 9 && port <= 12) return "/dev/ttyACM" + std::to_string(port - 9);
    if (port >= 13 && port <= 16) return "/dev/ttyS" + std::to_string(port - 13);
    return "/dev/null-port-" + std::to_string(port);  // no such device: opens fail with code 1
}

std::string PortDeviceOf(std::string_view name) {
    if (name.find('/') != std::string_view::npos) return std::string(name);
    // With the directory /tmp/p, COM1 becomes /tmp/p/COM1; a name holding a slash never gets here.
    if (const std::string dir = PortDir(); !dir.empty()) return dir + "/" + std::string(name);
    return "/dev/" + std::string(name);
}

#endif

std::string PortDeviceName(unsigned port) { return PortDeviceOf(PortNameOf(port)); }

std::optional<std::uint8_t> NumberOfPortName(std::string_view name) {
    // While a directory is set the names are COM ones, so /dev/ttyUSB0 then has no number.
    for (unsigned n = 1; n <= kPortCount; ++n)
        if (SamePortName(name, PortNameOf(n))) return static_cast<std::uint8_t>(n);
    return std::nullopt;
}

}  // namespace orvik::link

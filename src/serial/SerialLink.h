#pragma once
// The one-byte serial operations the protocol code talks through. Every
// operation leaves its outcome in LinkStatus and never throws; callers only
// test it against zero. A backend for the platform implements them (ComPort);
// anything else that implements them can drive the protocol code too.

#include <cstdint>
#include <functional>
#include <string>

namespace orvik::link {

// Values of LinkStatus.
namespace status {
inline constexpr std::uint8_t Ok = 0;
inline constexpr std::uint8_t NoDevice = 1;  // OpenPort: the port does not exist
inline constexpr std::uint8_t GetSettingsFailed = 2;
inline constexpr std::uint8_t SetSettingsFailed = 3;
inline constexpr std::uint8_t TimeoutsRefused = 4;
inline constexpr std::uint8_t PurgeFailed = 5;
inline constexpr std::uint8_t CallFailed = 6;     // ReadByte/WriteByte: the call failed
inline constexpr std::uint8_t InUseOrNoByte = 7;  // OpenPort: in use; Read/Write: no byte moved
inline constexpr std::uint8_t OpenFailed = 8;     // OpenPort: any other reason
}  // namespace status

// Line settings every caller passes.
inline constexpr std::uint8_t kDataBits8 = 8;
inline constexpr std::uint8_t kOneStopBit = 0;
inline constexpr std::uint8_t kNoParity = 0;

// Read time-out OpenPort sets before the probe shortens it.
inline constexpr std::uint32_t kOpenReadTimeoutMs = 3000;

class SerialLink {
public:
    virtual ~SerialLink() = default;

    std::uint8_t LinkStatus = status::Ok;
    std::uint8_t RxByte = 0;

    // Opens port `port` (1..16) exclusively and sets speed, data bits, stop
    // bits (0 = one) and parity (0 = none); on codes 2..5 the port stays open
    // and the caller must close it.
    virtual void OpenPort(std::uint8_t port, std::uint32_t baud, std::uint8_t dataBits, std::uint8_t stopBits,
                          std::uint8_t parity) = 0;
    // The same open of the port named `name` (PortNames.h: "COM23",
    // "/dev/ttyUSB8"), with the same codes: a port known by its name alone.
    virtual void OpenNamedPort(const std::string& name, std::uint32_t baud, std::uint8_t dataBits,
                               std::uint8_t stopBits, std::uint8_t parity) = 0;
    // A read waits up to `ms` for the first byte and returns at once when one
    // is buffered. Returns false when the setting is refused.
    virtual bool SetReadTimeout(std::uint32_t ms) = 0;
    virtual void ReadByte() = 0;
    virtual void WriteByte(std::uint8_t value) = 0;
    // Drops whatever was received and not yet read.
    virtual void PurgeInput() = 0;
    virtual void ClosePort() = 0;
    virtual bool IsOpen() const = 0;
};

}  // namespace orvik::link

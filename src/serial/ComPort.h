#pragma once
// The platform's serial port behind the SerialLink operations: termios on
// POSIX systems, the Win32 communications calls on Windows.

#include <cstdint>
#include <string>

#include "serial/PortNames.h"
#include "serial/SerialLink.h"

namespace orvik::link {

// A write that moves nothing for this long fails with code 7 rather than
// waiting for a line that will not take the byte.
inline constexpr std::uint32_t kWriteStallMs = 5000;

class ComPort final : public SerialLink {
public:
    ComPort();
    ~ComPort() override;
    ComPort(const ComPort&) = delete;
    ComPort& operator=(const ComPort&) = delete;

    void OpenPort(std::uint8_t port, std::uint32_t baud, std::uint8_t dataBits, std::uint8_t stopBits,
                  std::uint8_t parity) override;
    void OpenNamedPort(const std::string& name, std::uint32_t baud, std::uint8_t dataBits, std::uint8_t stopBits,
                       std::uint8_t parity) override;
    bool SetReadTimeout(std::uint32_t ms) override;
    void ReadByte() override;
    void WriteByte(std::uint8_t value) override;
    void PurgeInput() override;
    void ClosePort() override;
    bool IsOpen() const override;

private:
    // The open of either kind, of the device itself (PortNames.h).
    void OpenDevice(const std::string& device, std::uint32_t baud, std::uint8_t dataBits, std::uint8_t stopBits,
                    std::uint8_t parity);

#ifdef _WIN32
    void* handle_;
#else
    int fd_ = -1;
#endif
    // Bytes the driver handed over in one call and not yet taken by
    // ReadByte: one system call per byte would make the program, not the
    // line, the limit on a fast adapter (under wine, read a byte a call, a
    // 4 MiB download took 200 times as long as on Linux).
    std::uint8_t rx_[4096];
    std::size_t rxBegin_ = 0;
    std::size_t rxEnd_ = 0;
    std::uint32_t readTimeoutMs_ = kOpenReadTimeoutMs;
};

}  // namespace orvik::link

#pragma once
// The platform's serial port behind the SerialLink operations: termios on
// POSIX systems, the Win32 communications calls on Windows.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "link/PortNames.h"
#include "link/SerialLink.h"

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

    // Called now and then while a read or write waits, so that a window can
    // keep painting during a blocking exchange. Never called more often than
    // about every 30 ms.
    void SetIdleHook(std::function<void()> hook) { idle_ = std::move(hook); }

private:
    // The open of either kind, of the device itself (PortNames.h).
    void OpenDevice(const std::string& device, std::uint32_t baud, std::uint8_t dataBits, std::uint8_t stopBits,
                    std::uint8_t parity);
    // Calls the idle hook when it has not run for kIdleEveryMs.
    void MaybeIdle();
    static constexpr int kIdleEveryMs = 30;

#ifdef _WIN32
    void* handle_;
    // The read wait the driver is set to now (the time-out, or a slice of it).
    std::uint32_t driverWaitMs_ = 0;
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
    std::function<void()> idle_;
    std::chrono::steady_clock::time_point lastIdle_{};
};

}  // namespace orvik::link

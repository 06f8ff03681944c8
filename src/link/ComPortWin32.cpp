// Win32 backend of ComPort: the communications calls, one byte per call.
#ifdef _WIN32

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "link/ComPort.h"

namespace orvik::link {

// The backslashes are doubled only for the C++ literal: port 12 gives \\.\COM12.
std::string PortDeviceName(unsigned port) {
    // The "\\.\" prefix makes ports above 9 reachable.
    return "\\\\.\\COM" + std::to_string(port);
}

ComPort::ComPort() : handle_(INVALID_HANDLE_VALUE) {}

ComPort::~ComPort() { ClosePort(); }

bool ComPort::IsOpen() const { return handle_ != INVALID_HANDLE_VALUE; }

void ComPort::OpenPort(std::uint8_t port, std::uint32_t baud, std::uint8_t dataBits, std::uint8_t stopBits,
                       std::uint8_t parity) {
    // The device is opened with share mode 0, so a handle this object still held would make
    // reopening the same port fail with access denied.
    ClosePort();
    const std::string name = PortDeviceName(port);
    handle_ = ::CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle_ == INVALID_HANDLE_VALUE) {
        // Read straight after the failed open, since a later system call may overwrite the
        // thread's error code.
        const DWORD err = ::GetLastError();
        if (err == ERROR_FILE_NOT_FOUND) LinkStatus = status::NoDevice;
        else if (err == ERROR_ACCESS_DENIED) LinkStatus = status::InUseOrNoByte;
        else LinkStatus = status::OpenFailed;
        return;
    }
    DCB dcb{};
    dcb.DCBlength = sizeof(dcb);
    // Starting from the driver's current settings changes only the four fields below and leaves
    // the others, such as flow control, as they were.
    if (!::GetCommState(handle_, &dcb)) {
        LinkStatus = status::GetSettingsFailed;
        return;
    }
    dcb.BaudRate = baud;
    dcb.ByteSize = dataBits;
    // Parity and stop bits pass through unconverted, so callers give Win32 codes: stop bits 0
    // means one and 2 means two.
    dcb.Parity = parity;
    dcb.StopBits = stopBits;
    if (!::SetCommState(handle_, &dcb)) {
        LinkStatus = status::SetSettingsFailed;
        return;
    }
    if (!SetReadTimeout(kOpenReadTimeoutMs)) {
        LinkStatus = status::TimeoutsRefused;
        return;
    }
    // Purged after the new settings are in force, so bytes received under the old ones are not
    // taken for an answer.
    if (!::PurgeComm(handle_, PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR)) {
        LinkStatus = status::PurgeFailed;
        return;
    }
    LinkStatus = status::Ok;
}

bool ComPort::SetReadTimeout(std::uint32_t ms) {
    if (handle_ == INVALID_HANDLE_VALUE) return false;
    // With both read values at MAXDWORD and a total constant, a read returns
    // at once with what is buffered, otherwise with the first byte to arrive,
    // or empty when the constant has passed.
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = MAXDWORD;
    timeouts.ReadTotalTimeoutMultiplier = MAXDWORD;
    timeouts.ReadTotalTimeoutConstant = ms;
    timeouts.WriteTotalTimeoutMultiplier = 0;
    timeouts.WriteTotalTimeoutConstant = 0;
    if (!::SetCommTimeouts(handle_, &timeouts)) return false;
    // Recorded only once the driver has accepted the time-outs, so a refused change leaves the
    // previous value.
    readTimeoutMs_ = ms;
    return true;
}

void ComPort::MaybeIdle() {
    if (!idle_) return;
    const auto now = std::chrono::steady_clock::now();
    if (now - lastIdle_ >= std::chrono::milliseconds(30)) {
        lastIdle_ = now;
        idle_();
    }
}

void ComPort::ReadByte() {
    MaybeIdle();
    std::uint8_t byte = 0;
    DWORD got = 0;
    if (!::ReadFile(handle_, &byte, 1, &got, nullptr)) {
        LinkStatus = status::CallFailed;
        return;
    }
    // A time-out is a successful ReadFile with zero bytes, so it is told apart by the count.
    // RxByte then keeps its old value, and callers must check LinkStatus before using it.
    if (got != 1) {
        LinkStatus = status::InUseOrNoByte;
        return;
    }
    RxByte = byte;
    LinkStatus = status::Ok;
}

void ComPort::WriteByte(std::uint8_t value) {
    MaybeIdle();
    DWORD put = 0;
    if (!::WriteFile(handle_, &value, 1, &put, nullptr)) {
        LinkStatus = status::CallFailed;
        return;
    }
    LinkStatus = (put == 1) ? status::Ok : status::InUseOrNoByte;
}

void ComPort::PurgeInput() {
    if (handle_ != INVALID_HANDLE_VALUE) ::PurgeComm(handle_, PURGE_RXABORT | PURGE_RXCLEAR);
}

void ComPort::ClosePort() {
    // Makes a repeated close harmless, which the destructor and OpenPort rely on as they call this
    // whether or not a port is open.
    if (handle_ == INVALID_HANDLE_VALUE) return;
    ::CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
}

}  // namespace orvik::link

#endif  // _WIN32

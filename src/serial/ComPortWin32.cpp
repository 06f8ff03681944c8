// Win32 backend of ComPort: the communications calls. A read takes whatever
// the driver holds (up to the buffer's size) in one call and hands it out a
// byte at a time; a write sends one byte.
#ifdef _WIN32

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <algorithm>

#include "serial/ComPort.h"

namespace orvik::link {

namespace {

HANDLE Handle(void* h) { return static_cast<HANDLE>(h); }

// With both read values at MAXDWORD and a total constant, a read returns at
// once with what is buffered, otherwise with the first byte to arrive, or
// empty when the constant has passed. A write that the line does not take in
// time (hardware flow control held by the other end) returns having written
// nothing, as a stalled write does on other systems.
bool SetDriverWait(HANDLE port, std::uint32_t readWaitMs) {
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = MAXDWORD;
    timeouts.ReadTotalTimeoutMultiplier = MAXDWORD;
    timeouts.ReadTotalTimeoutConstant = readWaitMs;
    timeouts.WriteTotalTimeoutMultiplier = 0;
    timeouts.WriteTotalTimeoutConstant = kWriteStallMs;
    return ::SetCommTimeouts(port, &timeouts) != FALSE;
}

}  // namespace

ComPort::ComPort() : handle_(INVALID_HANDLE_VALUE) {}

ComPort::~ComPort() { ClosePort(); }

bool ComPort::IsOpen() const { return Handle(handle_) != INVALID_HANDLE_VALUE; }

void ComPort::OpenDevice(const std::string& device, std::uint32_t baud, std::uint8_t dataBits, std::uint8_t stopBits,
                         std::uint8_t parity) {
    ClosePort();
    // Read and write, no sharing (an exclusive open), an existing device
    // only, synchronous input and output.
    handle_ = ::CreateFileA(device.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (!IsOpen()) {
        const DWORD err = ::GetLastError();
        if (err == ERROR_FILE_NOT_FOUND) LinkStatus = status::NoDevice;
        else if (err == ERROR_ACCESS_DENIED) LinkStatus = status::InUseOrNoByte;
        else LinkStatus = status::OpenFailed;
        return;
    }
    // Read the driver's settings, change the line fields and write the whole
    // back: hardware flow control and the modem lines stay as the driver has
    // them.
    DCB dcb{};
    dcb.DCBlength = sizeof(dcb);
    if (!::GetCommState(Handle(handle_), &dcb)) {
        LinkStatus = status::GetSettingsFailed;
        return;
    }
    dcb.BaudRate = baud;
    dcb.ByteSize = dataBits;
    dcb.Parity = parity;
    dcb.StopBits = stopBits;
    dcb.fParity = parity != 0 ? TRUE : FALSE;
    // The settings a previous program left on the port are not ours to keep
    // when they change bytes: with XON/XOFF (fOutX, fInX) the driver takes
    // every 0x11 and 0x13 of an archive as flow control, with fNull it drops
    // every 0x00, with fErrorChar it replaces bytes, and with fAbortOnError
    // one line error stops every read until it is cleared. Any of them ruins
    // an archive, so the port is set to pass bytes through as they come.
    dcb.fBinary = TRUE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fNull = FALSE;
    dcb.fErrorChar = FALSE;
    dcb.fAbortOnError = FALSE;
    if (!::SetCommState(Handle(handle_), &dcb)) {
        LinkStatus = status::SetSettingsFailed;
        return;
    }
    if (!SetReadTimeout(kOpenReadTimeoutMs)) {
        LinkStatus = status::TimeoutsRefused;
        return;
    }
    if (!::PurgeComm(Handle(handle_), PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR)) {
        LinkStatus = status::PurgeFailed;
        return;
    }
    LinkStatus = status::Ok;
}

bool ComPort::SetReadTimeout(std::uint32_t ms) {
    if (!IsOpen()) return false;
    if (!SetDriverWait(Handle(handle_), ms)) return false;
    readTimeoutMs_ = ms;
    return true;
}

void ComPort::ReadByte() {
    if (!IsOpen()) {
        LinkStatus = status::CallFailed;
        return;
    }
    if (rxBegin_ != rxEnd_) {
        RxByte = rx_[rxBegin_++];
        LinkStatus = status::Ok;
        return;
    }
    // What the driver holds already comes in one call.
    DWORD errors = 0;
    COMSTAT comStat{};
    if (!::ClearCommError(Handle(handle_), &errors, &comStat)) {
        LinkStatus = status::CallFailed;
        return;
    }
    if (comStat.cbInQue > 0) {
        const DWORD want = std::min<DWORD>(comStat.cbInQue, sizeof rx_);
        DWORD got = 0;
        if (!::ReadFile(Handle(handle_), rx_, want, &got, nullptr) || got == 0) {
            LinkStatus = status::CallFailed;
            return;
        }
        rxBegin_ = 0;
        rxEnd_ = got;
        RxByte = rx_[rxBegin_++];
        LinkStatus = status::Ok;
        return;
    }
    // Nothing there: a read of one byte waits for it, up to the time-out the
    // driver is set to. Only a read of one byte: wine works the total read
    // time-out out as the multiplier (MAXDWORD) times the bytes asked for
    // plus the constant, so a read of more bytes would wait for weeks rather
    // than the time-out.
    std::uint8_t byte = 0;
    DWORD got = 0;
    if (!::ReadFile(Handle(handle_), &byte, 1, &got, nullptr)) {
        LinkStatus = status::CallFailed;
        return;
    }
    if (got == 1) {
        RxByte = byte;
        LinkStatus = status::Ok;
        return;
    }
    // A line that has gone away (an adapter unplugged, a pseudo-terminal
    // hung up under wine) can also end in an empty read; the port then
    // fails every status query. That is a failed call, as the POSIX backend
    // reports it, not a time-out.
    if (!::ClearCommError(Handle(handle_), &errors, &comStat)) {
        LinkStatus = status::CallFailed;
        return;
    }
    LinkStatus = status::InUseOrNoByte;  // RxByte keeps its old value
}

void ComPort::WriteByte(std::uint8_t value) {
    if (!IsOpen()) {
        LinkStatus = status::CallFailed;
        return;
    }
    DWORD put = 0;
    if (!::WriteFile(Handle(handle_), &value, 1, &put, nullptr)) {
        LinkStatus = status::CallFailed;
        return;
    }
    LinkStatus = (put == 1) ? status::Ok : status::InUseOrNoByte;
}

void ComPort::PurgeInput() {
    rxBegin_ = rxEnd_ = 0;
    if (IsOpen()) ::PurgeComm(Handle(handle_), PURGE_RXABORT | PURGE_RXCLEAR);
}

void ComPort::ClosePort() {
    if (!IsOpen()) return;
    ::CloseHandle(Handle(handle_));
    handle_ = INVALID_HANDLE_VALUE;
    rxBegin_ = rxEnd_ = 0;
}

}  // namespace orvik::link

#endif  // _WIN32

// termios backend of ComPort.
#ifndef _WIN32

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "serial/ComPort.h"

namespace orvik::link {

namespace {

speed_t SpeedConstant(std::uint32_t baud) {
    switch (baud) {
        case 1200: return B1200;
        case 2400: return B2400;
        case 4800: return B4800;
        case 9600: return B9600;
        case 19200: return B19200;
        case 38400: return B38400;
        case 57600: return B57600;
        case 115200: return B115200;
        case 230400: return B230400;
        default: return B0;
    }
}

// Upper-case mapping is Linux's; other systems do not have these flags.
#ifdef IUCLC
constexpr tcflag_t kUpperCaseInput = IUCLC;
#else
constexpr tcflag_t kUpperCaseInput = 0;
#endif
#ifdef XCASE
constexpr tcflag_t kUpperCaseLocal = XCASE;
#else
constexpr tcflag_t kUpperCaseLocal = 0;
#endif

using Clock = std::chrono::steady_clock;

// Whole milliseconds from now to `deadline`; 0 or less once it has passed.
int MillisecondsUntil(Clock::time_point deadline) {
    return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
}

// Waits until `fd` is ready for `events` (POLLIN or POLLOUT), at most until
// `deadline`: Ok to try again, InUseOrNoByte once the time is up, CallFailed
// when the wait itself failed.
std::uint8_t WaitUntil(int fd, short events, Clock::time_point deadline) {
    const int left = MillisecondsUntil(deadline);
    if (left <= 0) return status::InUseOrNoByte;
    pollfd pfd{fd, events, 0};
    if (::poll(&pfd, 1, left) < 0 && errno != EINTR) return status::CallFailed;
    return status::Ok;
}

std::uint8_t OpenErrorCode(int err) {
    switch (err) {
        case ENOENT:
        case ENXIO:
        case ENODEV:
        case ENOTDIR: return status::NoDevice;
        case EBUSY:
        case EACCES:
        case EPERM:
        case EWOULDBLOCK: return status::InUseOrNoByte;
        default: return status::OpenFailed;
    }
}

}  // namespace

ComPort::ComPort() = default;

ComPort::~ComPort() { ClosePort(); }

bool ComPort::IsOpen() const { return fd_ >= 0; }

void ComPort::OpenDevice(const std::string& device, std::uint32_t baud, std::uint8_t dataBits, std::uint8_t stopBits,
                         std::uint8_t parity) {
    ClosePort();
    // Non-blocking: the open must not wait for a modem carrier, and reads
    // wait in poll() where the time-out is ours.
    fd_ = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (fd_ < 0) {
        LinkStatus = OpenErrorCode(errno);
        return;
    }
    // Exclusive use: TIOCEXCL keeps out ordinary users, the lock keeps out
    // every other program that locks (including a second copy of this one).
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        ::close(fd_);
        fd_ = -1;
        LinkStatus = (err == EWOULDBLOCK) ? status::InUseOrNoByte : status::OpenFailed;
        return;
    }
    termios tio{};
    if (::tcgetattr(fd_, &tio) != 0) {
        LinkStatus = status::GetSettingsFailed;
        return;
    }
    ::ioctl(fd_, TIOCEXCL);

    // Change the frame and the speed and switch everything off that would
    // change a byte between the line and the program, so that bytes arrive
    // as a Windows port in binary mode delivers them. Hardware flow control
    // (CRTSCTS) and the modem-line settings (CLOCAL, HUPCL) stay as the
    // driver had them.
    const speed_t speed = SpeedConstant(baud);
    tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB);
    switch (dataBits) {
        case 5: tio.c_cflag |= CS5; break;
        case 6: tio.c_cflag |= CS6; break;
        case 7: tio.c_cflag |= CS7; break;
        default: tio.c_cflag |= CS8; break;
    }
    if (stopBits != 0) tio.c_cflag |= CSTOPB;         // 1 = 1.5 and 2 = two stop bits
    if (parity == 1) tio.c_cflag |= PARENB | PARODD;  // odd
    else if (parity == 2) tio.c_cflag |= PARENB;      // even
    tio.c_cflag |= CREAD;
    // Input: no break or parity handling (no signals, no dropped bytes, and
    // no marks: with PARMRK every 0xFF arrives doubled), no stripping to 7
    // bits, no CR/NL translation, and no software flow control: with IXON
    // the kernel takes every 0x11 and 0x13 of an archive as XON/XOFF and
    // drops it, and with IXOFF it would send such bytes to the instrument.
    tio.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | IGNPAR | PARMRK | INPCK | ISTRIP | INLCR | IGNCR | ICRNL |
                                          kUpperCaseInput | IXON | IXOFF | IXANY | IMAXBEL);
    // Output: sent as given (no NL to CR NL).
    tio.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    // No line editing, no echo of what arrives, no signal or other special
    // characters.
    tio.c_lflag &= ~static_cast<tcflag_t>(ICANON | kUpperCaseLocal | ECHO | ECHOE | ECHOK | ECHONL | ECHOCTL | ECHOPRT |
                                          ECHOKE | ISIG | IEXTEN);
    // With the descriptor non-blocking, VMIN 1 makes an empty line answer
    // EAGAIN, so that a read of 0 bytes can only mean a hang-up.
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    if (speed == B0 || ::cfsetispeed(&tio, speed) != 0 || ::cfsetospeed(&tio, speed) != 0 ||
        ::tcsetattr(fd_, TCSANOW, &tio) != 0) {
        LinkStatus = status::SetSettingsFailed;
        return;
    }
    if (!SetReadTimeout(kOpenReadTimeoutMs)) {
        LinkStatus = status::TimeoutsRefused;
        return;
    }
    rxBegin_ = rxEnd_ = 0;
    if (::tcflush(fd_, TCIOFLUSH) != 0) {
        LinkStatus = status::PurgeFailed;
        return;
    }
    LinkStatus = status::Ok;
}

bool ComPort::SetReadTimeout(std::uint32_t ms) {
    if (fd_ < 0) return false;
    readTimeoutMs_ = ms;
    return true;
}

void ComPort::ReadByte() {
    if (fd_ < 0) {
        LinkStatus = status::CallFailed;
        return;
    }
    if (rxBegin_ == rxEnd_) {
        const auto deadline = Clock::now() + std::chrono::milliseconds(readTimeoutMs_);
        for (;;) {
            const ssize_t n = ::read(fd_, rx_, sizeof rx_);
            if (n > 0) {
                rxBegin_ = 0;
                rxEnd_ = static_cast<std::size_t>(n);
                break;
            }
            if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
                // End of file on a terminal means the other side hung up.
                LinkStatus = status::CallFailed;
                return;
            }
            if (const std::uint8_t waited = WaitUntil(fd_, POLLIN, deadline); waited != status::Ok) {
                LinkStatus = waited;
                return;
            }
        }
    }
    RxByte = rx_[rxBegin_++];
    LinkStatus = status::Ok;
}

void ComPort::WriteByte(std::uint8_t value) {
    if (fd_ < 0) {
        LinkStatus = status::CallFailed;
        return;
    }
    const auto deadline = Clock::now() + std::chrono::milliseconds(kWriteStallMs);
    for (;;) {
        const ssize_t n = ::write(fd_, &value, 1);
        if (n == 1) {
            LinkStatus = status::Ok;
            return;
        }
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            LinkStatus = status::CallFailed;
            return;
        }
        if (const std::uint8_t waited = WaitUntil(fd_, POLLOUT, deadline); waited != status::Ok) {
            LinkStatus = waited;
            return;
        }
    }
}

void ComPort::PurgeInput() {
    rxBegin_ = rxEnd_ = 0;
    if (fd_ >= 0) ::tcflush(fd_, TCIFLUSH);
}

void ComPort::ClosePort() {
    if (fd_ < 0) return;
    // A pseudo-terminal keeps the exclusive flag after the last close and
    // would refuse the next open of an ordinary user.
    ::ioctl(fd_, TIOCNXCL);
    // Discard what was not sent: the last close of a serial port waits
    // until its output has drained, up to 30 s, and a line that will not
    // drain (hardware flow control with CTS low, nothing listening) would
    // hold the program that long.
    ::tcflush(fd_, TCIOFLUSH);
    ::close(fd_);  // also drops the lock
    fd_ = -1;
    rxBegin_ = rxEnd_ = 0;
}

}  // namespace orvik::link

#endif  // !_WIN32

// The program's side of the line, written for the tests with plain termios
// (deliberately not the program's serial code). The simulator leaves its
// line at the kernel's defaults, so this side makes itself raw, as the
// program does, unless a test asks for the defaults on purpose.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "support/Bytes.h"
#include "support/TempDir.h"

namespace orvik::sim::test {

inline speed_t SpeedConstant(unsigned baud) {
    switch (baud) {
        case 4800: return B4800;
        case 9600: return B9600;
        case 19200: return B19200;
        case 38400: return B38400;
        case 115200: return B115200;
        default: throw std::invalid_argument("no speed constant for " + std::to_string(baud));
    }
}

// The settings of a terminal device, read through a descriptor of our own
// that changes nothing.
inline termios LineSettings(const std::filesystem::path& device) {
    const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) throw std::system_error(errno, std::generic_category(), "open " + device.string());
    termios tio{};
    const int rc = ::tcgetattr(fd, &tio);
    const int err = errno;
    ::close(fd);
    if (rc != 0) throw std::system_error(err, std::generic_category(), "tcgetattr " + device.string());
    return tio;
}

class TestLine {
public:
    enum class Mode {
        Raw,       // cfmakeraw and the speed: binary bytes both ways
        SpeedOnly  // only the speed; everything else as the line had it
    };

    TestLine(const std::filesystem::path& device, unsigned baud, Mode mode = Mode::Raw) : mode_(mode) {
        fd_ = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
        if (fd_ < 0) throw std::system_error(errno, std::generic_category(), "open " + device.string());
        SetBaud(baud);
        ::tcflush(fd_, TCIOFLUSH);
    }
    ~TestLine() {
        if (fd_ >= 0) ::close(fd_);
    }
    TestLine(const TestLine&) = delete;
    TestLine& operator=(const TestLine&) = delete;

    void SetBaud(unsigned baud) {
        termios tio{};
        if (::tcgetattr(fd_, &tio) != 0) throw std::system_error(errno, std::generic_category(), "tcgetattr");
        if (mode_ == Mode::Raw) ::cfmakeraw(&tio);
        if (::cfsetspeed(&tio, SpeedConstant(baud)) != 0 || ::tcsetattr(fd_, TCSANOW, &tio) != 0)
            throw std::system_error(errno, std::generic_category(), "tcsetattr");
    }

    // Two stop bits instead of one (a frame the instrument does not use).
    void SetTwoStopBits(bool two) {
        termios tio{};
        if (::tcgetattr(fd_, &tio) != 0) throw std::system_error(errno, std::generic_category(), "tcgetattr");
        if (two) tio.c_cflag |= CSTOPB;
        else tio.c_cflag &= ~static_cast<tcflag_t>(CSTOPB);
        if (::tcsetattr(fd_, TCSANOW, &tio) != 0) throw std::system_error(errno, std::generic_category(), "tcsetattr");
    }

    void Write(const std::vector<std::uint8_t>& bytes) {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
            if (n > 0) {
                done += static_cast<std::size_t>(n);
            } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
                throw std::system_error(errno, std::generic_category(), "write");
            } else {
                pollfd p{fd_, POLLOUT, 0};
                ::poll(&p, 1, 100);
            }
        }
    }
    void Write(std::uint8_t byte) { Write(std::vector<std::uint8_t>{byte}); }

    // Reads until `max` bytes have come or no byte has come for `quiet`.
    std::vector<std::uint8_t> Read(std::size_t max, std::chrono::milliseconds quiet) {
        std::vector<std::uint8_t> out;
        std::vector<std::uint8_t> buffer(65536);
        while (out.size() < max) {
            pollfd p{fd_, POLLIN, 0};
            const int r = ::poll(&p, 1, static_cast<int>(quiet.count()));
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) break;
            const ssize_t n = ::read(fd_, buffer.data(), std::min(buffer.size(), max - out.size()));
            if (n > 0) {
                out.insert(out.end(), buffer.begin(), buffer.begin() + n);
            } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                hungUp_ = true;  // end of file or EIO on a terminal: the other side hung up
                break;
            }
        }
        return out;
    }

    // `count` bytes, waiting up to `wait` for each, then whatever more comes
    // within `quiet` (nothing, when the other side sent exactly `count`).
    // Only the check for extra bytes has a short window, so a slow machine
    // cannot cut an answer short.
    std::vector<std::uint8_t> ReadCount(std::size_t count, std::chrono::milliseconds wait,
                                        std::chrono::milliseconds quiet) {
        std::vector<std::uint8_t> out = Read(count, wait);
        if (out.size() == count) {
            const std::vector<std::uint8_t> extra = Read(1, quiet);
            out.insert(out.end(), extra.begin(), extra.end());
        }
        return out;
    }

    // One byte with the moment it arrived; false when none came within `wait`.
    bool ReadTimed(std::uint8_t& byte, std::chrono::steady_clock::time_point& at, std::chrono::milliseconds wait) {
        const std::vector<std::uint8_t> got = Read(1, wait);
        if (got.empty()) return false;
        byte = got[0];
        at = std::chrono::steady_clock::now();
        return true;
    }

    // Reads until no byte has come for `quiet`: how many came, and in
    // `last` when the last of them did (a reader that keeps up with any
    // line, so that the time is the sender's, not the reader's).
    std::size_t ReadUntilQuiet(std::chrono::milliseconds quiet, std::chrono::steady_clock::time_point& last) {
        std::size_t count = 0;
        std::uint8_t buffer[4096];
        for (;;) {
            pollfd p{fd_, POLLIN, 0};
            const int r = ::poll(&p, 1, static_cast<int>(quiet.count()));
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) return count;
            const ssize_t n = ::read(fd_, buffer, sizeof buffer);
            if (n > 0) {
                count += static_cast<std::size_t>(n);
                last = std::chrono::steady_clock::now();
            } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                hungUp_ = true;
                return count;
            }
        }
    }

    bool HungUp() const { return hungUp_; }

private:
    Mode mode_;
    int fd_ = -1;
    bool hungUp_ = false;
};

using orvik::test::Sum8;
using orvik::test::TempDir;

}  // namespace orvik::sim::test

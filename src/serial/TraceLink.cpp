/*
 * Forwards serial calls to the inner link and records their outcome as text lines in a file,
 * stamped in microseconds. Bytes that moved are gathered into runs by Byte and EndRun; other
 * outcomes go through Event, which closes the pending run first so that lines keep the order of
 * the calls. Both hand finished lines to Line, which fills a buffer that Flush empties. A failure
 * to open or write the file ends in GiveUp: from then on calls are still forwarded, but nothing is
 * recorded.
 */
#include "serial/TraceLink.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <ctime>

#include "files/FileError.h"
#include "files/FilePath.h"
#include "files/RegularFile.h"

namespace orvik::link {

namespace {

// Size of the trace file's buffer: a run line is under 100 bytes, so a full
// buffer holds several hundred lines and costs one write.
constexpr std::size_t kBufferSize = 64 * 1024;

constexpr char kHexDigits[] = "0123456789abcdef";

// The local date and time, YYYY-MM-DDTHH:MM:SS.mmm.
std::string ClockText() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &seconds);
#else
    localtime_r(&seconds, &local);
#endif
    char text[48];
    const std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    // A clock set before 1970 gives a negative remainder; adding 1000 brings it back to three
    // plain digits.
    std::snprintf(text + n, sizeof text - n, ".%03d", static_cast<int>(millis < 0 ? millis + 1000 : millis));
    return text;
}

// Data bits, parity and stop bits as in 8N1.
std::string FrameText(std::uint8_t dataBits, std::uint8_t stopBits, std::uint8_t parity) {
    static constexpr char kParity[] = "NOEMS";
    std::string text = std::to_string(dataBits);
    text += parity < 5 ? kParity[parity] : '?';
    // The stop bits are a code and not a count: data bits 8, stop bits 0 and parity 0 give "8N1".
    switch (stopBits) {
        case 0: text += "1"; break;
        case 1: text += "1.5"; break;
        case 2: text += "2"; break;
        default: text += "?"; break;
    }
    return text;
}

// A device name on one line: backslashes and control bytes escaped.
std::string DeviceText(const std::string& name) {
    // The dash keeps the last field of an open line from being empty.
    if (name.empty()) return "-";
    std::string text;
    for (const char c : name) {
        // As a signed char, a UTF-8 byte above 0x7F would be negative and count as a control byte.
        // Unsigned, it passes unchanged, while a line feed becomes \x0a.
        const auto b = static_cast<unsigned char>(c);
        if (b == '\\') {
            text += "\\\\";
        } else if (b < 0x20 || b == 0x7F) {
            text += "\\x";
            text += kHexDigits[b >> 4];
            text += kHexDigits[b & 15];
        } else {
            text += c;
        }
    }
    return text;
}

}  // namespace

TraceLink::TraceLink(SerialLink& inner, Options options) : ForwardingLink(&inner), options_(std::move(options)) {}

TraceLink::~TraceLink() {
    if (file_ == nullptr) return;
    // The pending run must reach the buffer before the flush. Either step may give up and close
    // the file, hence the second test before fclose. The close happens here in the body because
    // the stream uses buffer_ until then, and members are destroyed only afterwards.
    EndRun();
    Flush();
    if (file_ != nullptr) std::fclose(file_);
}

long long TraceLink::Micros(Clock::time_point at) const {
    return std::chrono::duration_cast<std::chrono::microseconds>(at - base_).count();
}

// Opens the trace on the first call that needs it. A failed attempt sets givenUp_, so it is not
// repeated on later calls.
bool TraceLink::Ready() {
    if (file_ != nullptr) return true;
    if (givenUp_) return false;
    errno = 0;
    file_ = files::OpenForAppending(options_.path);
    if (file_ == nullptr) {
        GiveUp(errno);
        return false;
    }
    // Lines collect in a buffer of our size, which Line() writes out before
    // it would overflow: a write to the file then always ends with a line.
    buffer_ = std::make_unique<char[]>(kBufferSize);
    // setvbuf has to come before the first write to the stream, and the buffer must live until the
    // stream is closed.
    std::setvbuf(file_, buffer_.get(), _IOFBF, kBufferSize);
    // Gives events before any open a time to count from; TracedOpen moves it.
    base_ = Clock::now();
    const std::string begin = "0 begin 1 " + options_.program + " " + ClockText() + "\n";
    Line(begin.data(), begin.size());
    return file_ != nullptr;
}

void TraceLink::Line(const char* text, std::size_t size) {
    if (file_ == nullptr) return;
    // With 65500 bytes buffered, a line of 60 would pass 65536, so the buffer is written out first
    // and the line starts an empty one.
    if (buffered_ + size > kBufferSize) Flush();
    // Flush may have given up and closed the file.
    if (file_ == nullptr) return;
    if (std::fwrite(text, 1, size, file_) != size) {
        GiveUp(errno);
        return;
    }
    buffered_ += size;
}

void TraceLink::Flush() {
    if (file_ == nullptr) return;
    // Clears an older error so that GiveUp does not report it as the cause; zero makes it print a
    // general text instead.
    errno = 0;
    if (std::fflush(file_) != 0) {
        GiveUp(errno);
        return;
    }
    buffered_ = 0;
}

void TraceLink::GiveUp(int error) {
    if (file_ != nullptr) {
        // What is still buffered cannot be written either.
        std::fclose(file_);
        file_ = nullptr;
    }
    // The message appears once, however often this is reached.
    if (givenUp_) return;
    givenUp_ = true;
    runSize_ = 0;
    std::fprintf(stderr, "%s: трасса %s не записывается (%s); связь работает без неё\n", options_.program.c_str(),
                 options_.path.c_str(), error != 0 ? files::SystemErrorText(error).c_str() : "ошибка записи");
}

void TraceLink::Event(Clock::time_point at, const std::string& text) {
    EndRun();
    char number[24];
    const auto end = std::to_chars(number, number + sizeof number, Micros(at)).ptr;
    std::string line(number, end);
    line += ' ';
    line += text;
    line += '\n';
    Line(line.data(), line.size());
}

// Adds a byte to the current run. A change of direction or a pause since the previous byte starts
// a new run; the pause is not measured from the run's start, so a steady stream stays together. A
// full run is written at once, which keeps runSize_ below kRunBytes on entry and the store into
// run_ within bounds.
void TraceLink::Byte(char direction, std::uint8_t value, Clock::time_point at) {
    if (runSize_ > 0 &&
        (direction != runDirection_ ||
         std::chrono::duration_cast<std::chrono::microseconds>(at - runLast_).count() > kRunGapMicroseconds))
        EndRun();
    if (runSize_ == 0) {
        runDirection_ = direction;
        runStart_ = at;
    }
    run_[runSize_++] = value;
    runLast_ = at;
    if (runSize_ == kRunBytes) EndRun();
}

// Writes the pending run as one line, stamped with the time of its first byte: 0x10 and 0x02
// received from 1500 microseconds on become "1500 rx 1002". Does nothing when no run is pending.
void TraceLink::EndRun() {
    if (runSize_ == 0) return;
    // Room for the number, the four characters of " rx ", two hex digits per byte and the line
    // end; there is no terminating zero, as Line takes a size.
    char line[24 + 4 + 2 * kRunBytes + 1];
    char* p = std::to_chars(line, line + 24, Micros(runStart_)).ptr;
    *p++ = ' ';
    *p++ = runDirection_;
    *p++ = 'x';
    *p++ = ' ';
    for (std::size_t i = 0; i < runSize_; ++i) {
        *p++ = kHexDigits[run_[i] >> 4];
        *p++ = kHexDigits[run_[i] & 15];
    }
    *p++ = '\n';
    runSize_ = 0;
    Line(line, static_cast<std::size_t>(p - line));
}

void TraceLink::CallFailed(const char* operation, Clock::time_point at) {
    // Code 7 becomes "timeout read"; any other code is kept, as in "fail read 6".
    if (LinkStatus == status::InUseOrNoByte) Event(at, std::string("timeout ") + operation);
    else Event(at, std::string("fail ") + operation + " " + std::to_string(LinkStatus));
    // A time-out or a failure is often the last thing before trouble.
    Flush();
}

// Runs the open between two clock readings. Moving base_ just before it makes the stamp of the
// open line the time the open took, and later stamps count from the same moment. The line is
// written afterwards because it holds the resulting LinkStatus, while its wall-clock text was
// taken at the start.
template <class Open>
void TraceLink::TracedOpen(unsigned port, const std::string& device, std::uint32_t baud, std::uint8_t dataBits,
                           std::uint8_t stopBits, std::uint8_t parity, Open open) {
    // Without a trace the port must still be opened.
    if (!Ready()) {
        open();
        return;
    }
    EndRun();  // its time counts from the open before
    const std::string clock = ClockText();
    base_ = Clock::now();
    open();
    const auto at = Clock::now();
    Event(at, "open " + std::to_string(port) + " " + std::to_string(baud) + " " +
                  FrameText(dataBits, stopBits, parity) + " " + std::to_string(LinkStatus) + " " + clock + " " +
                  DeviceText(device));
}

void TraceLink::OpenPort(std::uint8_t port, std::uint32_t baud, std::uint8_t dataBits, std::uint8_t stopBits,
                         std::uint8_t parity) {
    const std::string device = options_.deviceName ? options_.deviceName(port) : std::string();
    TracedOpen(port, device, baud, dataBits, stopBits, parity,
               [&] { ForwardingLink::OpenPort(port, baud, dataBits, stopBits, parity); });
}

void TraceLink::OpenNamedPort(const std::string& name, std::uint32_t baud, std::uint8_t dataBits, std::uint8_t stopBits,
                              std::uint8_t parity) {
    const std::string device = options_.namedDevice ? options_.namedDevice(name) : name;
    // Numbered ports start at 1, so 0 in the line marks a port opened by name, and the device
    // field tells which.
    TracedOpen(0, device, baud, dataBits, stopBits, parity,
               [&] { ForwardingLink::OpenNamedPort(name, baud, dataBits, stopBits, parity); });
}

bool TraceLink::SetReadTimeout(std::uint32_t ms) {
    const bool accepted = ForwardingLink::SetReadTimeout(ms);
    if (Ready()) Event(Clock::now(), "readtimeout " + std::to_string(ms) + (accepted ? " 1" : " 0"));
    return accepted;
}

void TraceLink::ReadByte() {
    // The call comes first and the stamp after it, so a byte's time is when the read returned, not
    // when the waiting began.
    ForwardingLink::ReadByte();
    if (!Ready()) return;
    const auto at = Clock::now();
    if (LinkStatus == status::Ok) Byte('r', RxByte, at);
    else CallFailed("read", at);
}

void TraceLink::WriteByte(std::uint8_t value) {
    ForwardingLink::WriteByte(value);
    if (!Ready()) return;
    const auto at = Clock::now();
    if (LinkStatus == status::Ok) Byte('t', value, at);
    else CallFailed("write", at);
}

void TraceLink::PurgeInput() {
    ForwardingLink::PurgeInput();
    if (Ready()) Event(Clock::now(), "purge");
}

void TraceLink::ClosePort() {
    // Has to be asked before the close, which would change the answer.
    const bool wasOpen = IsOpen();
    ForwardingLink::ClosePort();
    if (!Ready()) return;
    Event(Clock::now(), wasOpen ? "close 1" : "close 0");
    // Hands the lines of this session to the system now, not when the buffer next fills.
    Flush();
}

}  // namespace orvik::link

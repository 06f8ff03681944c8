#pragma once
// A link trace for support: a SerialLink that forwards every operation to
// another one and appends one line per serial event to a text file, so that
// a failed download can be mailed in and replayed byte by byte.
//
// Trace format 1
// --------------
// The file is appended to and never truncated. It is ASCII text (only a
// device name may hold other bytes), one event a line, every line ended by a
// line feed alone, fields separated by one space:
//
//     TIME KIND FIELD...
//
// TIME is a decimal count of microseconds from the start of the session's
// latest OpenPort to the moment the event ended (the call returned); before
// the session's first OpenPort it counts from the session's begin line.
//
// A session is everything one link writes, from its first event on. It
// starts with
//
//     0 begin 1 PROGRAM CLOCK
//
// where 1 is the format, PROGRAM the program writing (orvik,
// orvik-linkcheck, ...) and CLOCK the local date and time as
// YYYY-MM-DDTHH:MM:SS.mmm. The events:
//
//     TIME open PORT BAUD FRAME STATUS CLOCK DEVICE
//         OpenPort of port number PORT at BAUD baud returned LinkStatus
//         STATUS (0 success, 1 no such port, 2..5 a setting refused, 7 in
//         use, 8 any other failure). PORT is 0 for a port opened by its
//         name (a port beyond the numbered ones: DEVICE tells which). FRAME is data bits, parity (N, O, E, M,
//         S) and stop bits (1, 1.5, 2), e.g. 8N1. TIME is how long the open
//         took, CLOCK the local time it started (as in the begin line).
//         DEVICE, the rest of the line, is the device behind the port number;
//         a backslash in it is written "\\", a byte below 0x20 and 0x7F as
//         "\xHH".
//     TIME readtimeout MS OK
//         SetReadTimeout(MS); OK is 1 when accepted, 0 when refused.
//     TIME tx HEX
//     TIME rx HEX
//         Bytes sent (tx) or received (rx), two lowercase hexadecimal digits
//         per byte, no spaces, 1 to 32 bytes in the order they moved. One
//         line holds a run: bytes of one direction with no other event
//         between them, each within 5 ms of the one before; a longer run goes
//         on in the next line. TIME is that of the run's first byte.
//     TIME timeout read
//     TIME timeout write
//         The call returned code 7: no byte moved. The wait is the time since
//         the line before.
//     TIME fail read CODE
//     TIME fail write CODE
//         The call returned another code than 0 or 7 (6: the call failed).
//     TIME purge
//         PurgeInput.
//     TIME close WASOPEN
//         ClosePort; WASOPEN is 1 when a port was open, 0 when none was.
//
// Readers should skip lines of an unknown KIND. The bytes a session received
// are the rx fields read in file order. Lines are written whole, so two
// programs tracing into one file interleave lines, never parts of lines.
//
// The trace never disturbs the link: when the file cannot be opened or
// written (a missing folder, no permission, a full disk) the trace is given
// up with one warning line on standard error, and every operation goes on
// exactly as without it. Lines are buffered and written out at every close,
// time-out and failed call, and when the buffer is full.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "serial/ForwardingLink.h"

namespace orvik::link {

class TraceLink final : public ForwardingLink {
public:
    struct Options {
        std::string path;                                 // the trace file, appended to
        std::string program = "orvik";                    // PROGRAM of the begin line
        std::function<std::string(unsigned)> deviceName;  // DEVICE of a port number; none: "-"
        // DEVICE of a port's name; none: the name itself.
        std::function<std::string(const std::string&)> namedDevice;
    };

    // Bytes per tx or rx line, and the longest pause within one run.
    static constexpr std::size_t kRunBytes = 32;
    static constexpr long long kRunGapMicroseconds = 5000;

    // Nothing is opened or written before the first event.
    TraceLink(SerialLink& inner, Options options);
    // Writes out what is still buffered.
    ~TraceLink() override;

    void OpenPort(std::uint8_t port, std::uint32_t baud, std::uint8_t dataBits, std::uint8_t stopBits,
                  std::uint8_t parity) override;
    void OpenNamedPort(const std::string& name, std::uint32_t baud, std::uint8_t dataBits, std::uint8_t stopBits,
                       std::uint8_t parity) override;
    bool SetReadTimeout(std::uint32_t ms) override;
    void ReadByte() override;
    void WriteByte(std::uint8_t value) override;
    void PurgeInput() override;
    void ClosePort() override;

private:
    using Clock = std::chrono::steady_clock;

    // Opens the file and writes the begin line at the first event; false
    // when the trace was given up.
    bool Ready();
    // The open line of either kind, after `open` has opened the port.
    template <class Open>
    void TracedOpen(unsigned port, const std::string& device, std::uint32_t baud, std::uint8_t dataBits,
                    std::uint8_t stopBits, std::uint8_t parity, Open open);
    void Byte(char direction, std::uint8_t value, Clock::time_point at);
    void EndRun();
    void CallFailed(const char* operation, Clock::time_point at);
    // A short event: TIME, then `text`.
    void Event(Clock::time_point at, const std::string& text);
    void Line(const char* text, std::size_t size);
    void Flush();
    void GiveUp(int error);
    long long Micros(Clock::time_point at) const;

    Options options_;
    std::FILE* file_ = nullptr;
    std::unique_ptr<char[]> buffer_;  // the file's stdio buffer; outlives file_
    std::size_t buffered_ = 0;        // bytes in that buffer since the last flush
    bool givenUp_ = false;
    Clock::time_point base_;  // what TIME counts from

    char runDirection_ = 0;  // 't' or 'r'
    std::uint8_t run_[kRunBytes] = {};
    std::size_t runSize_ = 0;
    Clock::time_point runStart_;
    Clock::time_point runLast_;
};

}  // namespace orvik::link

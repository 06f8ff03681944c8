// The instrument simulator: plays the meter or the LVTK unit behind a Linux
// pseudo-terminal, so that the program's own serial code talks to it as to a
// real port. The simulator is the instrument's side of the line and shares no
// code with the program.
//
// Line protocol, as the instrument sees it:
//   0x55  probe. Answered with one byte (LVTK unit 0xA5, wide meter 0xAA,
//         narrow meter 0xAB), but only while the program has set the line
//         to 8 data bits, no parity, one stop bit at the simulator's own
//         speed (speed index 1 = 9600, 2 = 19200, 3 = 115200 baud). At any
//         other speed or frame the simulator stays silent, as an instrument
//         would that sees garbage. Probe faults replace the answer and also
//         apply only at the simulator's own speed.
//   0x1A  archive request. Meter: length L (2 bytes, or 3 when wide, least
//         significant first), L archive bytes, checksum. LVTK unit: N1, N2
//         (2 bytes each, least significant first), block 1, block 2, checksum.
//         The checksum is the sum of the data bytes sent, modulo 256. Like the
//         probe, the request is answered only at the simulator's own speed.
//         The answer goes out as fast as the pseudo-terminal takes it, or at
//         the line's own pace (Config::paced). Once asked, the simulator
//         sends the whole answer, as the meter does, whether the program
//         goes on reading or not: a paced answer takes its line time to the
//         end even when the program has closed its port (the bytes nobody
//         takes go nowhere, as on a wire), and bytes the program sends
//         meanwhile are taken only afterwards. Config::stopsWhenPortCloses
//         plays the other kind of device, one that ends its answer when the
//         program closes the port.
//   0x1B  LVTK unit: slot list. 40 bytes, the propeller number held by each
//         of the twenty table slots (0 = free), slot 1 first, each number
//         low byte first.
//   0x1C  LVTK unit: write request. Answered 0x30 ("ready"); the next 41
//         bytes are then the table frame: byte 0 the slot position (0..19),
//         bytes 1..38 the table (propeller number low byte first, 36 bytes
//         of characteristic), bytes 39 and 40 a CRC-16/MODBUS of bytes 0..38,
//         low byte first. The frame is answered 0x30 when its CRC is right,
//         and its table then goes into that slot (the next slot list shows
//         the new number); otherwise 0x31. A pause of more than a second
//         inside the frame abandons it, and the byte after the pause is
//         taken as a new command. Like the probe, 0x1B and 0x1C are answered
//         only at the simulator's own speed.
//   any other byte is ignored (and logged as an event); the meter ignores
//   0x1B and 0x1C too.
//
// The pseudo-terminal is published as the symbolic link <portDir>/COM<N> (or
// a name of its own) to the slave device; the link is removed when the simulator stops.
//
// The line behaves like a freshly plugged Linux port: the slave starts with
// the kernel's default settings (canonical mode, echo, signal characters,
// CR/NL translation, output processing, XON/XOFF flow control), and the
// simulator never changes them; it only reads the speed and the frame the
// program set. So whatever the program leaves on, the bytes meet: with XON/
// XOFF on, 0x11 and 0x13 of an answer vanish; with echo on, the answer comes
// back to the simulator as input; with output processing on, a 0x0A the
// program sends arrives as 0x0D 0x0A. The settings stay from one open to the
// next, as on a real port; a hang-up brings a new line at the defaults.
#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "sim/ArchiveGenerator.h"

namespace orvik::sim {

enum class Device { Meter, Lvtk };
enum class ProbeFault {
    None,
    Silent,       // never answers the probe
    WrongAnswer,  // answers Config::wrongAnswer
    Echo,         // answers 0x55
};

// Faults of the LVTK unit's table upload.
enum class WriteFault {
    None,
    Refuse,  // answers the write request 0x31 and takes no frame
    Silent,  // never answers the write request
    Stall,   // answers "ready", then takes no byte more: the line fills and the frame cannot be written
};
enum class FrameFault {
    None,
    Damaged,  // answers every frame 0x31, whatever its CRC, and stores nothing
    Silent,   // takes the frame (and stores it when its CRC is right) but never answers
};

inline constexpr std::size_t kSlotCount = 20;
inline constexpr std::size_t kFrameSize = 41;

// Line speed of a speed index (1, 2, 3); 0 for any other index.
unsigned BaudOfSpeedIndex(int speedIndex);

struct Config {
    Device device = Device::Meter;
    bool wide = false;   // meter: answers 0xAA and sends a 3-byte length
    int speedIndex = 2;  // 1, 2 or 3
    ProbeFault probeFault = ProbeFault::None;
    std::uint8_t wrongAnswer = 0x42;

    std::vector<std::uint8_t> archive;         // meter archive, the L bytes
    std::vector<std::uint8_t> block1, block2;  // LVTK blocks

    // Explicit header values. The header then says the given value, and the
    // data that follows is the first min(value, available) bytes of the
    // archive (or of each block), then the checksum over exactly the bytes
    // sent. So an L up to the directory size (L = H, L < H) is followed by L
    // bytes and a checksum that a program refusing the length leaves unread;
    // an L above the archive size leaves the program waiting for bytes that
    // never come. A meter length is sent in as many bytes as its header has;
    // higher bits are dropped.
    std::optional<std::uint32_t> lengthOverride;
    std::optional<std::uint16_t> n1Override, n2Override;

    // Download faults. Answer bytes are counted from the first header byte
    // (index 0) to the checksum.
    // Send only the first k answer bytes, then nothing more for this request;
    // the next request is answered afresh.
    std::optional<std::size_t> breakAfter;
    // With breakAfter: instead of going silent, hang up: close the
    // pseudo-terminal so that the program's next read fails, then open a new
    // one and point the link at it (as a USB adapter unplugged and plugged
    // in again).
    bool hangUp = false;
    // Pause pauseMs milliseconds before answer byte k (after k bytes).
    std::optional<std::size_t> pauseBefore;
    unsigned pauseMs = 1500;
    bool wrongChecksum = false;  // send checksum + 1
    // Send answers at the line's own pace, a tenth of the baud rate in bytes
    // per second, as a real instrument does; otherwise as fast as the
    // pseudo-terminal takes them. At the line's pace nothing waits for the
    // program: what the pseudo-terminal cannot take (nobody reads, the port
    // is closed) is lost, and the answer ends at its own time.
    bool paced = false;
    // End an answer as soon as the program closes its port, and send the
    // rest nowhere: a test double, not an instrument (the meter cannot be
    // told to stop). Only a program on this machine is seen to close the
    // port (a close of the pseudo-terminal's device).
    bool stopsWhenPortCloses = false;

    // LVTK unit: the propeller number in each table slot, slot 1 first
    // (0 = free). The simulator starts with these and stores every table
    // it accepts into its own copy; setConfig replaces that copy.
    std::array<std::uint16_t, kSlotCount> tableSlots{};
    // Send only the first k bytes of the slot list (0: no answer at all).
    std::optional<std::size_t> slotListBytes;
    WriteFault writeFault = WriteFault::None;
    FrameFault frameFault = FrameFault::None;
};

struct Event {
    // Request: 0x1A. SlotList: 0x1B. Write: 0x1C. Frame: the 41 bytes that
    // followed a write request answered "ready" (byte = its byte 0).
    enum Kind { Probe, Request, Ignored, SlotList, Write, Frame };
    std::uint64_t seq = 0;  // from one counter shared by every simulator of the process
    Kind kind = Probe;
    std::uint8_t byte = 0;  // the byte received
    unsigned baud = 0;      // line speed set on the pseudo-terminal when it arrived
    // Probe: the answer byte is sent. Request: at least one answer byte is
    // sent (false at a foreign speed or frame, or with breakAfter 0).
    bool answered = false;
    // Probe, Write, Frame: the byte answered (0 when silent). SlotList: the
    // number of list bytes sent.
    std::uint8_t reply = 0;
    std::vector<std::uint8_t> frame;  // Frame: the 41 bytes received
};

class Simulator {
public:
    // Opens the pseudo-terminal (at the kernel's default settings),
    // publishes the link and starts the simulator's thread. An existing symbolic link of that name (left by
    // a simulator that was killed) is replaced; anything else there makes the
    // constructor throw std::system_error. An invalid configuration throws
    // std::invalid_argument.
    Simulator(std::filesystem::path portDir, int portNumber, Config cfg);
    // The same, published as <portDir>/<linkName>: a port of another name
    // than COM<N> ("COM23", "ttyUSB8"). The name holds no slash.
    Simulator(std::filesystem::path portDir, const std::string& linkName, Config cfg);
    // Stops the thread, closes the pseudo-terminal and removes the link
    // (only if it still points at this simulator's device).
    ~Simulator();
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    std::string slavePath() const;  // changes after a hang-up
    std::filesystem::path linkPath() const;

    std::vector<Event> events() const;
    // True once at least `count` events have been recorded.
    bool waitEvents(std::size_t count, std::chrono::milliseconds timeout) const;
    // Archive requests answered completely since the start (an answer cut
    // short by breakAfter counts once its last byte is out; one given up
    // because nobody read it for four seconds, or ended because the program
    // closed its port (stopsWhenPortCloses), once it is given up).
    std::size_t answersSent() const;
    // True once the nth answer since the start has been sent in full: the
    // first call after one request uses nth = 1, after a second request 2.
    bool waitAnswerSent(std::chrono::milliseconds timeout, std::size_t nth = 1) const;

    // The LVTK unit's slots as they stand now.
    std::array<std::uint16_t, kSlotCount> tableSlots() const;
    // Every table frame received, in order.
    std::vector<std::vector<std::uint8_t>> frames() const;

    // Takes effect from the next byte received. Throws std::invalid_argument
    // for an invalid configuration (the old one stays).
    void setConfig(Config cfg);
    Config config() const;

private:
    void Run();
    void OpenPty();
    void Publish();
    enum class Outcome { Done, Renewed, Stopped };
    enum class Send { Ok, Failed, Stopped };
    Outcome HandleByte(std::uint8_t byte, const Config& cfg);
    Outcome Answer(const std::vector<std::uint8_t>& answer, const Config& cfg);
    Send SendAll(const std::uint8_t* data, std::size_t size);
    Send SendPaced(const std::uint8_t* data, std::size_t size, const Config& cfg);
    Send SendWhatFits(const std::uint8_t* data, std::size_t size);
    bool Sleep(unsigned ms);
    bool SleepUntil(std::chrono::steady_clock::time_point until);
    // With stopsWhenPortCloses, during an answer: the program has closed its
    // port since the answer began.
    bool PortClosedMidAnswer();
    bool WaitDrained();
    void ClosePty();
    void HangUpAndRenew();
    Outcome Stall(std::uint8_t reply);
    void Record(Event::Kind kind, std::uint8_t byte, unsigned baud, bool answered, std::uint8_t reply,
                std::vector<std::uint8_t> frame = {});
    Outcome HandleUploadByte(std::uint8_t byte, const Config& cfg, bool ownSpeed, unsigned baud);
    Outcome TakeFrameByte(std::uint8_t byte, const Config& cfg, unsigned baud);
    struct LineSettings {
        unsigned baud = 0;      // output speed the program set
        bool frame8N1 = false;  // 8 data bits, no parity, one stop bit
    };
    LineSettings CurrentLine() const;

    std::filesystem::path link_;
    int master_ = -1;
    int slave_ = -1;
    int wakeRead_ = -1, wakeWrite_ = -1;
    // Close events of the slave device (inotify): a program closing its port.
    int closeWatch_ = -1;
    std::string slavePath_;

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::shared_ptr<const Config> config_;
    std::vector<Event> events_;
    std::size_t answers_ = 0;
    std::array<std::uint16_t, kSlotCount> slots_{};

    // The answer being sent ends when the program closes its port
    // (simulator thread only).
    bool endOnClose_ = false;

    // The table frame being received (simulator thread only).
    bool inFrame_ = false;
    std::vector<std::uint8_t> frame_;
    std::chrono::steady_clock::time_point lastFrameByte_{};

    std::thread thread_;
};

}  // namespace orvik::sim

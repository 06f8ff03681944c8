#include "sim/Simulator.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <system_error>

namespace orvik::sim {

namespace {

constexpr std::uint8_t kProbe = 0x55;
constexpr std::uint8_t kRequest = 0x1A;
constexpr std::uint8_t kAnswerLvtk = 0xA5;
constexpr std::uint8_t kAnswerWide = 0xAA;
constexpr std::uint8_t kAnswerNarrow = 0xAB;
constexpr std::uint8_t kSlotListRequest = 0x1B;
constexpr std::uint8_t kWriteRequest = 0x1C;
constexpr std::uint8_t kReady = 0x30;
constexpr std::uint8_t kRefused = 0x31;

// A frame whose bytes stop for longer than this is abandoned.
constexpr auto kFrameGap = std::chrono::milliseconds(1000);

// CRC-16/MODBUS: start 0xFFFF, reflected polynomial 0xA001, no final xor.
std::uint16_t ModbusCrc(const std::uint8_t* data, std::size_t size) {
    std::uint16_t crc = 0xFFFF;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1u) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001u) : static_cast<std::uint16_t>(crc >> 1);
    }
    return crc;
}

// One sequence for every simulator in the process, so a test can tell in
// which order several ports were probed.
std::atomic<std::uint64_t> g_sequence{0};

// Hang-up waits at most this long for the program to read what was sent.
constexpr int kDrainLimitMs = 1000;
// An answer sent as fast as the pseudo-terminal takes it (not paced) has no
// time of its own to end at: one that nobody reads for this long is given
// up, and the simulator listens again. A program that reads keeps the line
// moving far more often (its read time-out is a second). A paced answer
// never waits for a reader: it ends when its line time is over.
constexpr int kUnreadLimitMs = 4000;

[[noreturn]] void ThrowErrno(const std::string& what) { throw std::system_error(errno, std::generic_category(), what); }

unsigned BaudOfSpeed(speed_t speed) {
    switch (speed) {
        case B0: return 0;
        case B50: return 50;
        case B75: return 75;
        case B110: return 110;
        case B134: return 134;
        case B150: return 150;
        case B200: return 200;
        case B300: return 300;
        case B600: return 600;
        case B1200: return 1200;
        case B1800: return 1800;
        case B2400: return 2400;
        case B4800: return 4800;
        case B9600: return 9600;
        case B19200: return 19200;
        case B38400: return 38400;
        case B57600: return 57600;
        case B115200: return 115200;
        case B230400: return 230400;
        case B460800: return 460800;
        case B921600: return 921600;
        default: return 1;  // a speed outside the table: matches no speed index
    }
}

void ValidateConfig(const Config& cfg) {
    if (BaudOfSpeedIndex(cfg.speedIndex) == 0) throw std::invalid_argument("speed index must be 1, 2 or 3");
    if (cfg.device == Device::Meter) {
        const std::size_t limit = cfg.wide ? 0xFFFFFFu : 0xFFFFu;
        if (!cfg.lengthOverride && cfg.archive.size() > limit)
            throw std::invalid_argument("archive of " + std::to_string(cfg.archive.size()) +
                                        " bytes does not fit the meter's length header");
    } else {
        if ((!cfg.n1Override && cfg.block1.size() > 0xFFFF) || (!cfg.n2Override && cfg.block2.size() > 0xFFFF))
            throw std::invalid_argument("an LVTK block longer than 65535 bytes does not fit its header");
    }
}

void PutLe(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// The whole answer to an archive request, header to checksum.
std::vector<std::uint8_t> BuildAnswer(const Config& cfg) {
    std::vector<std::uint8_t> out;
    unsigned sum = 0;
    auto append = [&](const std::vector<std::uint8_t>& data, std::size_t count) {
        count = std::min(count, data.size());
        out.insert(out.end(), data.begin(), data.begin() + static_cast<std::ptrdiff_t>(count));
        for (std::size_t i = 0; i < count; ++i) sum += data[i];
    };
    if (cfg.device == Device::Meter) {
        const int headerBytes = cfg.wide ? 3 : 2;
        const std::uint32_t mask = cfg.wide ? 0xFFFFFFu : 0xFFFFu;
        const std::uint32_t length =
            cfg.lengthOverride ? (*cfg.lengthOverride & mask) : static_cast<std::uint32_t>(cfg.archive.size());
        out.reserve(static_cast<std::size_t>(headerBytes) + std::min<std::size_t>(length, cfg.archive.size()) + 1);
        PutLe(out, length, headerBytes);
        append(cfg.archive, length);
    } else {
        const std::uint16_t n1 = cfg.n1Override.value_or(static_cast<std::uint16_t>(cfg.block1.size()));
        const std::uint16_t n2 = cfg.n2Override.value_or(static_cast<std::uint16_t>(cfg.block2.size()));
        PutLe(out, n1, 2);
        PutLe(out, n2, 2);
        append(cfg.block1, n1);
        append(cfg.block2, n2);
    }
    out.push_back(static_cast<std::uint8_t>(sum + (cfg.wrongChecksum ? 1u : 0u)));
    return out;
}

}  // namespace

unsigned BaudOfSpeedIndex(int speedIndex) {
    switch (speedIndex) {
        case 1: return 9600;
        case 2: return 19200;
        case 3: return 115200;
        default: return 0;
    }
}

Simulator::Simulator(std::filesystem::path portDir, int portNumber, Config cfg)
    : Simulator(std::move(portDir), "COM" + std::to_string(portNumber), std::move(cfg)) {}

Simulator::Simulator(std::filesystem::path portDir, const std::string& linkName, Config cfg)
    : link_(std::move(portDir) / linkName) {
    if (linkName.empty() || linkName.find('/') != std::string::npos || linkName == "." || linkName == "..")
        throw std::invalid_argument("the port's name must be a file name: " + linkName);
    ValidateConfig(cfg);
    slots_ = cfg.tableSlots;
    config_ = std::make_shared<const Config>(std::move(cfg));
    try {
        int pipeFds[2];
        if (::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) ThrowErrno("pipe2");
        wakeRead_ = pipeFds[0];
        wakeWrite_ = pipeFds[1];
        OpenPty();
        Publish();
        thread_ = std::thread([this] { Run(); });
    } catch (...) {
        ClosePty();
        if (wakeRead_ >= 0) ::close(wakeRead_);
        if (wakeWrite_ >= 0) ::close(wakeWrite_);
        throw;
    }
}

Simulator::~Simulator() {
    const char wake = 1;
    [[maybe_unused]] const ssize_t n = ::write(wakeWrite_, &wake, 1);
    thread_.join();
    // Remove the link only while it is ours: a newer simulator may have taken
    // the port name over.
    std::error_code ec;
    if (std::filesystem::read_symlink(link_, ec) == slavePath_ && !ec) std::filesystem::remove(link_, ec);
    ClosePty();
    ::close(wakeRead_);
    ::close(wakeWrite_);
}

void Simulator::OpenPty() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0) ThrowErrno("posix_openpt");
    if (::grantpt(master_) != 0) ThrowErrno("grantpt");
    if (::unlockpt(master_) != 0) ThrowErrno("unlockpt");
    char name[128];
    if (::ptsname_r(master_, name, sizeof name) != 0) ThrowErrno("ptsname_r");
    // Our own slave descriptor stays open for the simulator's lifetime, so the
    // master never sees a hang-up when the program closes its side, and the
    // line keeps whatever settings the program left on it, from one open to
    // the next, as a real port does. The simulator never changes those
    // settings: the line starts as the kernel makes every new terminal
    // (canonical mode, echo, signals, CR/NL translation, XON/XOFF), exactly
    // as a freshly plugged adapter, so only the program's own settings make
    // it fit for binary data. Nor does it set anything on the master: on
    // Linux the master's termios calls reach the slave's settings, and the
    // master's own side already passes bytes untouched in both directions.
    // Its raw work is done here by hand: every byte read from the master is
    // taken as it is, and answers are written as they are.
    slave_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave_ < 0) ThrowErrno(std::string("open ") + name);
    const int flags = ::fcntl(master_, F_GETFL);
    if (flags < 0 || ::fcntl(master_, F_SETFL, flags | O_NONBLOCK) != 0) ThrowErrno("fcntl");
    std::lock_guard lock(mutex_);
    slavePath_ = name;
}

void Simulator::ClosePty() {
    if (master_ >= 0) ::close(master_);
    if (slave_ >= 0) ::close(slave_);
    master_ = -1;
    slave_ = -1;
}

void Simulator::Publish() {
    struct stat st {};
    if (::lstat(link_.c_str(), &st) == 0 && !S_ISLNK(st.st_mode))
        throw std::system_error(EEXIST, std::generic_category(), link_.string() + " exists and is not a link");
    // Link under a temporary name, then rename over the port name: whoever
    // opens the port sees the old link or the new one, never none.
    const std::filesystem::path tmp =
        link_.parent_path() / ("." + link_.filename().string() + "." + std::to_string(::getpid()) + ".tmp");
    std::string target;
    {
        std::lock_guard lock(mutex_);
        target = slavePath_;
    }
    ::unlink(tmp.c_str());
    if (::symlink(target.c_str(), tmp.c_str()) != 0) ThrowErrno("symlink " + tmp.string());
    if (::rename(tmp.c_str(), link_.c_str()) != 0) {
        const int err = errno;
        ::unlink(tmp.c_str());
        throw std::system_error(err, std::generic_category(), "rename to " + link_.string());
    }
}

std::string Simulator::slavePath() const {
    std::lock_guard lock(mutex_);
    return slavePath_;
}

std::filesystem::path Simulator::linkPath() const { return link_; }

std::vector<Event> Simulator::events() const {
    std::lock_guard lock(mutex_);
    return events_;
}

bool Simulator::waitEvents(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return events_.size() >= count; });
}

std::size_t Simulator::answersSent() const {
    std::lock_guard lock(mutex_);
    return answers_;
}

bool Simulator::waitAnswerSent(std::chrono::milliseconds timeout, std::size_t nth) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return answers_ >= nth; });
}

void Simulator::setConfig(Config cfg) {
    ValidateConfig(cfg);
    auto next = std::make_shared<const Config>(std::move(cfg));
    std::lock_guard lock(mutex_);
    slots_ = next->tableSlots;
    config_ = std::move(next);
}

std::array<std::uint16_t, kSlotCount> Simulator::tableSlots() const {
    std::lock_guard lock(mutex_);
    return slots_;
}

std::vector<std::vector<std::uint8_t>> Simulator::frames() const {
    std::lock_guard lock(mutex_);
    std::vector<std::vector<std::uint8_t>> out;
    for (const auto& e : events_)
        if (e.kind == Event::Frame) out.push_back(e.frame);
    return out;
}

Config Simulator::config() const {
    std::lock_guard lock(mutex_);
    return *config_;
}

void Simulator::Record(Event::Kind kind, std::uint8_t byte, unsigned baud, bool answered, std::uint8_t reply,
                       std::vector<std::uint8_t> frame) {
    {
        std::lock_guard lock(mutex_);
        // Numbered under the lock, so each simulator's log is in sequence order.
        const std::uint64_t seq = g_sequence.fetch_add(1) + 1;
        events_.push_back(Event{seq, kind, byte, baud, answered, reply, std::move(frame)});
    }
    changed_.notify_all();
}

Simulator::LineSettings Simulator::CurrentLine() const {
    termios tio{};
    if (::tcgetattr(slave_, &tio) != 0) return {};
    LineSettings line;
    line.baud = BaudOfSpeed(::cfgetospeed(&tio));
    line.frame8N1 = (tio.c_cflag & CSIZE) == CS8 && (tio.c_cflag & (PARENB | CSTOPB)) == 0;
    return line;
}

void Simulator::Run() {
    std::uint8_t buffer[256];
    for (;;) {
        pollfd fds[2] = {{master_, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[1].revents != 0) return;
        if (fds[0].revents == 0) continue;
        const ssize_t n = ::read(master_, buffer, sizeof buffer);
        if (n <= 0) {
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
            // Not expected while our own slave descriptor is open; do not spin.
            if (!Sleep(20)) return;
            continue;
        }
        for (ssize_t i = 0; i < n; ++i) {
            // The configuration of the moment: setConfig takes effect from
            // the next byte on.
            std::shared_ptr<const Config> cfg;
            {
                std::lock_guard lock(mutex_);
                cfg = config_;
            }
            const Outcome outcome = HandleByte(buffer[i], *cfg);
            if (outcome == Outcome::Stopped) return;
            if (outcome == Outcome::Renewed) break;  // the rest belonged to the old line
        }
    }
}

Simulator::Outcome Simulator::HandleByte(std::uint8_t byte, const Config& cfg) {
    // The line as the program set it, read (never changed) through our own
    // descriptor: only 8 data bits, no parity, one stop bit at the
    // instrument's own speed make sense to it.
    const LineSettings line = CurrentLine();
    const unsigned baud = line.baud;
    const bool ownSpeed = line.frame8N1 && baud == BaudOfSpeedIndex(cfg.speedIndex);
    if (inFrame_) {
        if (std::chrono::steady_clock::now() - lastFrameByte_ <= kFrameGap) return TakeFrameByte(byte, cfg, baud);
        // The program gave the frame up; this byte is a command of its own.
        inFrame_ = false;
        frame_.clear();
    }
    if (cfg.device == Device::Lvtk && (byte == kSlotListRequest || byte == kWriteRequest))
        return HandleUploadByte(byte, cfg, ownSpeed, baud);
    if (byte == kProbe) {
        std::uint8_t reply = cfg.device == Device::Lvtk ? kAnswerLvtk : (cfg.wide ? kAnswerWide : kAnswerNarrow);
        if (cfg.probeFault == ProbeFault::WrongAnswer) reply = cfg.wrongAnswer;
        if (cfg.probeFault == ProbeFault::Echo) reply = kProbe;
        const bool answer = ownSpeed && cfg.probeFault != ProbeFault::Silent;
        // Logged before the answer goes out, so that whoever has read the
        // answer finds the event already there.
        Record(Event::Probe, byte, baud, answer, answer ? reply : 0);
        if (answer && SendAll(&reply, 1) == Send::Stopped) return Outcome::Stopped;
        return Outcome::Done;
    }
    if (byte == kRequest) {
        // At a foreign speed or frame the request is garbage to the
        // instrument, as the probe is: a program that changes the speed
        // after the probe gets no archive.
        if (!ownSpeed) {
            Record(Event::Request, byte, baud, false, 0);
            return Outcome::Done;
        }
        const std::vector<std::uint8_t> answer = BuildAnswer(cfg);
        Record(Event::Request, byte, baud, !(cfg.breakAfter && *cfg.breakAfter == 0), 0);
        return Answer(answer, cfg);
    }
    Record(Event::Ignored, byte, baud, false, 0);
    return Outcome::Done;
}

Simulator::Outcome Simulator::HandleUploadByte(std::uint8_t byte, const Config& cfg, bool ownSpeed, unsigned baud) {
    const Event::Kind kind = byte == kSlotListRequest ? Event::SlotList : Event::Write;
    if (!ownSpeed) {
        Record(kind, byte, baud, false, 0);
        return Outcome::Done;
    }
    if (byte == kSlotListRequest) {
        std::vector<std::uint8_t> list;
        {
            std::lock_guard lock(mutex_);
            for (const std::uint16_t n : slots_) {
                list.push_back(static_cast<std::uint8_t>(n & 0xFFu));
                list.push_back(static_cast<std::uint8_t>(n >> 8));
            }
        }
        list.resize(std::min(list.size(), cfg.slotListBytes.value_or(list.size())));
        Record(kind, byte, baud, !list.empty(), static_cast<std::uint8_t>(list.size()));
        if (SendPaced(list.data(), list.size(), cfg) == Send::Stopped) return Outcome::Stopped;
        return Outcome::Done;
    }
    if (cfg.writeFault == WriteFault::Silent) {
        Record(kind, byte, baud, false, 0);
        return Outcome::Done;
    }
    const std::uint8_t reply = cfg.writeFault == WriteFault::Refuse ? kRefused : kReady;
    if (cfg.writeFault == WriteFault::Stall) {
        Record(kind, byte, baud, true, reply);
        return Stall(reply);
    }
    if (reply == kReady) {
        inFrame_ = true;
        frame_.clear();
        lastFrameByte_ = std::chrono::steady_clock::now();
    }
    Record(kind, byte, baud, true, reply);
    if (SendAll(&reply, 1) == Send::Stopped) return Outcome::Stopped;
    return Outcome::Done;
}

Simulator::Outcome Simulator::TakeFrameByte(std::uint8_t byte, const Config& cfg, unsigned baud) {
    frame_.push_back(byte);
    lastFrameByte_ = std::chrono::steady_clock::now();
    if (frame_.size() < kFrameSize) return Outcome::Done;
    inFrame_ = false;
    std::vector<std::uint8_t> frame = std::move(frame_);
    frame_.clear();
    const std::uint16_t crc = ModbusCrc(frame.data(), kFrameSize - 2);
    const bool crcRight = frame[kFrameSize - 2] == (crc & 0xFFu) && frame[kFrameSize - 1] == (crc >> 8);
    const bool store = crcRight && cfg.frameFault != FrameFault::Damaged;
    if (store && frame[0] < kSlotCount) {
        std::lock_guard lock(mutex_);
        slots_[frame[0]] = static_cast<std::uint16_t>(frame[1] | (frame[2] << 8));
    }
    const bool answer = cfg.frameFault != FrameFault::Silent;
    const std::uint8_t reply = answer ? (store ? kReady : kRefused) : 0;
    const std::uint8_t first = frame[0];
    Record(Event::Frame, first, baud, answer, reply, std::move(frame));
    if (answer && SendAll(&reply, 1) == Send::Stopped) return Outcome::Stopped;
    return Outcome::Done;
}

Simulator::Outcome Simulator::Answer(const std::vector<std::uint8_t>& answer, const Config& cfg) {
    // A device that ends its answer when the program closes the port watches
    // the slave device for closes from the answer's start on.
    struct CloseWatch {
        Simulator& sim;
        CloseWatch(Simulator& s, const Config& c) : sim(s) {
            if (!c.stopsWhenPortCloses) return;
            sim.closeWatch_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
            if (sim.closeWatch_ >= 0 &&
                ::inotify_add_watch(sim.closeWatch_, sim.slavePath().c_str(), IN_CLOSE_WRITE | IN_CLOSE_NOWRITE) < 0) {
                ::close(sim.closeWatch_);
                sim.closeWatch_ = -1;
            }
            sim.endOnClose_ = sim.closeWatch_ >= 0;
        }
        ~CloseWatch() {
            if (sim.closeWatch_ >= 0) ::close(sim.closeWatch_);
            sim.closeWatch_ = -1;
            sim.endOnClose_ = false;
        }
    } watch(*this, cfg);
    const std::size_t limit = std::min(answer.size(), cfg.breakAfter.value_or(answer.size()));
    std::size_t sent = 0;
    Send result = Send::Ok;
    if (cfg.pauseBefore && *cfg.pauseBefore < limit) {
        result = SendPaced(answer.data(), *cfg.pauseBefore, cfg);
        if (result == Send::Ok && !Sleep(cfg.pauseMs)) result = Send::Stopped;
        sent = *cfg.pauseBefore;
    }
    if (result == Send::Ok) result = SendPaced(answer.data() + sent, limit - sent, cfg);
    if (result == Send::Stopped) return Outcome::Stopped;
    // A line that failed, that nobody read for kUnreadLimitMs (an answer
    // that is not paced), or that the program closed (stopsWhenPortCloses)
    // ends this answer; the next request is answered afresh.
    Outcome outcome = Outcome::Done;
    if (result == Send::Ok && cfg.breakAfter && cfg.hangUp) {
        if (!WaitDrained()) return Outcome::Stopped;
        HangUpAndRenew();
        outcome = Outcome::Renewed;
    }
    {
        std::lock_guard lock(mutex_);
        ++answers_;
    }
    changed_.notify_all();
    return outcome;
}

// Writes everything, in as large pieces as the pseudo-terminal takes, and
// waits for room as the program reads; gives the answer up (Failed) when
// nobody has read for kUnreadLimitMs.
Simulator::Send Simulator::SendAll(const std::uint8_t* data, std::size_t size) {
    using Clock = std::chrono::steady_clock;
    auto moved = Clock::now();
    while (size > 0) {
        if (PortClosedMidAnswer()) return Send::Failed;
        const ssize_t n = ::write(master_, data, size);
        if (n > 0) {
            data += n;
            size -= static_cast<std::size_t>(n);
            moved = Clock::now();
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR) return Send::Failed;
        const auto left = std::chrono::milliseconds(kUnreadLimitMs) -
                          std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - moved);
        if (left.count() <= 0) return Send::Failed;
        // A close of the port wakes the wait as well (closeWatch_ is -1,
        // and so not polled, unless the answer ends on a close).
        pollfd fds[3] = {{master_, POLLOUT, 0}, {wakeRead_, POLLIN, 0}, {closeWatch_, POLLIN, 0}};
        if (::poll(fds, 3, static_cast<int>(left.count())) < 0 && errno != EINTR) return Send::Failed;
        if (fds[1].revents != 0) return Send::Stopped;
    }
    return Send::Ok;
}

// Writes what the pseudo-terminal takes at once; the rest goes nowhere, as
// bytes on a wire that nobody takes.
Simulator::Send Simulator::SendWhatFits(const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(master_, data, size);
        if (n > 0) {
            data += n;
            size -= static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) return Send::Ok;
        return Send::Failed;
    }
    return Send::Ok;
}

bool Simulator::PortClosedMidAnswer() {
    if (!endOnClose_) return false;
    alignas(inotify_event) char events[4096];
    bool closed = false;
    for (;;) {
        const ssize_t n = ::read(closeWatch_, events, sizeof events);
        if (n <= 0) break;
        for (ssize_t at = 0; at < n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(events + at);
            if ((e->mask & (IN_CLOSE_WRITE | IN_CLOSE_NOWRITE)) != 0) closed = true;
            at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
        }
    }
    return closed;
}

// SendAll, or at the line's pace when the configuration asks for it: a
// slice every 20 ms, whether the program takes it or not. The slices keep
// to the clock from the first on, so the time the writes take (longer on a
// loaded machine or under a sanitizer) does not add up: the answer takes
// its line time, as on a wire.
Simulator::Send Simulator::SendPaced(const std::uint8_t* data, std::size_t size, const Config& cfg) {
    if (!cfg.paced) return SendAll(data, size);
    const std::size_t slice = std::max<std::size_t>(1, BaudOfSpeedIndex(cfg.speedIndex) / 10 / 50);
    auto due = std::chrono::steady_clock::now();
    while (size > 0) {
        if (PortClosedMidAnswer()) return Send::Failed;
        const std::size_t n = std::min(slice, size);
        const Send result = SendWhatFits(data, n);
        if (result != Send::Ok) return result;
        data += n;
        size -= n;
        due += std::chrono::milliseconds(20);
        if (size > 0 && !SleepUntil(due)) return Send::Stopped;
    }
    return Send::Ok;
}

// Waits ms milliseconds, or until `until`; false when the simulator is
// being stopped.
bool Simulator::Sleep(unsigned ms) {
    return SleepUntil(std::chrono::steady_clock::now() + std::chrono::milliseconds(ms));
}

bool Simulator::SleepUntil(std::chrono::steady_clock::time_point until) {
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
        if (left <= 0) return true;
        pollfd wake{wakeRead_, POLLIN, 0};
        const int r = ::poll(&wake, 1, static_cast<int>(left));
        if (r > 0) return false;
        if (r < 0 && errno != EINTR) return false;
    }
}

// Waits (a bounded time) until the program has read what was sent, so that a
// hang-up comes after the bytes and does not swallow them.
bool Simulator::WaitDrained() {
    for (int waited = 0; waited < kDrainLimitMs; waited += 5) {
        int pending = 0;
        if (::ioctl(slave_, FIONREAD, &pending) != 0 || pending == 0) {
            // Bytes may still be on their way into the slave's queue: look
            // once more after a moment.
            if (!Sleep(5)) return false;
            if (::ioctl(slave_, FIONREAD, &pending) != 0 || pending == 0) return true;
            continue;
        }
        if (!Sleep(5)) return false;
    }
    return true;
}

Simulator::Outcome Simulator::Stall(std::uint8_t reply) {
    // Our own slave descriptor writes in the program's direction: once that
    // direction is full, and nobody reads the master, the program's writes
    // wait as on a line whose other end takes nothing. It is full before
    // the answer goes out, so not even the first byte after it gets through.
    const int flags = ::fcntl(slave_, F_GETFL);
    ::fcntl(slave_, F_SETFL, flags | O_NONBLOCK);
    // The kernel moves what was written on to the master's side in the
    // background, which makes room again, and a single byte may still fit
    // where a large piece no longer does: the line is full only once a round
    // after a pause takes not even one byte.
    const std::vector<std::uint8_t> filler(4096, 0);
    for (bool tookSome = true; tookSome;) {
        tookSome = false;
        for (const std::size_t piece : {filler.size(), std::size_t{1}})
            while (::write(slave_, filler.data(), piece) > 0) tookSome = true;
        if (!Sleep(20)) return Outcome::Stopped;
    }
    ::fcntl(slave_, F_SETFL, flags);
    if (SendAll(&reply, 1) == Send::Stopped) return Outcome::Stopped;
    // Until the simulator is stopped.
    pollfd wake{wakeRead_, POLLIN, 0};
    while (::poll(&wake, 1, -1) < 0 && errno == EINTR) {
    }
    return Outcome::Stopped;
}

void Simulator::HangUpAndRenew() {
    // Closing the master hangs up every descriptor of the slave: the
    // program's reads fail from now on.
    ClosePty();
    try {
        OpenPty();
        Publish();
    } catch (const std::exception&) {
        // No new line: the simulator stays quiet until it is stopped.
        ClosePty();
    }
}

}  // namespace orvik::sim

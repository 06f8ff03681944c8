// The termios backend of the serial port against pseudo-terminals.

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <system_error>

#include <gtest/gtest.h>

#include "support/Bytes.h"
#include "support/PortDir.h"
#include "support/SimConfigs.h"

#include "serial/ComPort.h"
#include "sim/Simulator.h"

namespace orvik::link {
namespace {

using namespace std::chrono_literals;
using orvik::test::PortDir;
using Clock = std::chrono::steady_clock;

using orvik::test::Silent;

// The settings of a terminal, read through a descriptor of our own.
termios SettingsOf(const std::string& device) {
    const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    termios tio{};
    EXPECT_GE(fd, 0) << device;
    if (fd < 0) return tio;
    EXPECT_EQ(::tcgetattr(fd, &tio), 0);
    ::close(fd);
    return tio;
}

void SetSettings(const std::string& device, const termios& tio) {
    const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(fd, 0) << device;
    EXPECT_EQ(::tcsetattr(fd, TCSANOW, &tio), 0);
    ::close(fd);
}

// Every input, output and local setting that changes, adds or swallows
// bytes on their way through the terminal.
constexpr tcflag_t kInputProcessing =
    IGNBRK | BRKINT | IGNPAR | PARMRK | INPCK | ISTRIP | INLCR | IGNCR | ICRNL | IUCLC | IXON | IXANY | IXOFF | IMAXBEL;
constexpr tcflag_t kLocalProcessing =
    ISIG | ICANON | XCASE | ECHO | ECHOE | ECHOK | ECHONL | ECHOCTL | ECHOPRT | ECHOKE | IEXTEN;
constexpr tcflag_t kModemAndFlow = CRTSCTS | CLOCAL | HUPCL;

TEST(PortDeviceName, UsesThePortFolderWhenSet) {
    PortDir dir;
    EXPECT_EQ(PortDeviceName(12), dir.path().string() + "/COM12");
}

TEST(PortDeviceName, FixedTableWithoutThePortFolder) {
    ::unsetenv("ORVIK_PORT_DIR");
    const struct {
        unsigned port;
        const char* device;
    } cases[] = {{1, "/dev/ttyUSB0"},  {8, "/dev/ttyUSB7"}, {9, "/dev/ttyACM0"},
                 {12, "/dev/ttyACM3"}, {13, "/dev/ttyS0"},  {16, "/dev/ttyS3"}};
    for (const auto& c : cases) EXPECT_EQ(PortDeviceName(c.port), c.device) << c.port;
}

TEST(ComPort, MissingDeviceAndPortInUseFailAtOnce) {
    PortDir dir;
    sim::Simulator sim(dir.path(), 12, Silent());

    ComPort first;
    first.OpenPort(12, 19200, kDataBits8, kOneStopBit, kNoParity);
    ASSERT_EQ(first.LinkStatus, status::Ok) << "a port above 9 opens like any other";

    const auto start = Clock::now();
    ComPort second;
    second.OpenPort(12, 19200, kDataBits8, kOneStopBit, kNoParity);
    EXPECT_EQ(second.LinkStatus, status::InUseOrNoByte);
    EXPECT_FALSE(second.IsOpen());

    ComPort missing;
    missing.OpenPort(4, 19200, kDataBits8, kOneStopBit, kNoParity);
    EXPECT_EQ(missing.LinkStatus, status::NoDevice);
    EXPECT_FALSE(missing.IsOpen());
    // Neither waits for a reply. The bound only catches a hang; how fast
    // both answer is a figure of bench_link.
    EXPECT_LT(Clock::now() - start, 5s);

    // Once the first program lets go, the port opens again.
    first.ClosePort();
    second.OpenPort(12, 19200, kDataBits8, kOneStopBit, kNoParity);
    EXPECT_EQ(second.LinkStatus, status::Ok);
}

// A port known by its name goes through the same open: exclusive, with the
// same codes, by its name in the port folder or by its path.
TEST(ComPort, APortByItsNameOpensAsANumberedOne) {
    PortDir dir;
    sim::Simulator sim(dir.path(), "COM23", Silent());
    const std::string path = (dir.path() / "COM23").string();
    for (const std::string& name : {std::string("COM23"), path}) {
        SCOPED_TRACE(name);
        ComPort first;
        first.OpenNamedPort(name, 19200, kDataBits8, kOneStopBit, kNoParity);
        ASSERT_EQ(first.LinkStatus, status::Ok);
        EXPECT_TRUE(first.IsOpen());
        ComPort second;
        second.OpenNamedPort(name, 19200, kDataBits8, kOneStopBit, kNoParity);
        EXPECT_EQ(second.LinkStatus, status::InUseOrNoByte) << "held by the first";
        EXPECT_FALSE(second.IsOpen());
    }
    ComPort missing;
    missing.OpenNamedPort("COM24", 19200, kDataBits8, kOneStopBit, kNoParity);
    EXPECT_EQ(missing.LinkStatus, status::NoDevice);
    missing.OpenNamedPort((dir.path() / "nowhere/ttyUSB8").string(), 19200, kDataBits8, kOneStopBit, kNoParity);
    EXPECT_EQ(missing.LinkStatus, status::NoDevice);
}

TEST(ComPort, ReadWithNothingSentTimesOutAndKeepsTheBuffer) {
    PortDir dir;
    sim::Simulator sim(dir.path(), 2, Silent());
    ComPort port;
    port.OpenPort(2, 19200, kDataBits8, kOneStopBit, kNoParity);
    ASSERT_EQ(port.LinkStatus, status::Ok);
    ASSERT_TRUE(port.SetReadTimeout(1000));
    port.RxByte = 0x5A;

    const auto start = Clock::now();
    port.ReadByte();
    const auto waited = Clock::now() - start;

    EXPECT_EQ(port.LinkStatus, status::InUseOrNoByte);
    EXPECT_EQ(port.RxByte, 0x5A);
    EXPECT_GE(waited, 950ms);
    EXPECT_LT(waited, 10s) << "room for a loaded machine; the precision is a figure of bench_link";
}

TEST(ComPort, ReadAndWriteOneByteThroughTheSimulator) {
    PortDir dir;
    sim::Config cfg;
    cfg.wide = true;
    sim::Simulator sim(dir.path(), 1, cfg);
    ComPort port;
    port.OpenPort(1, 19200, kDataBits8, kOneStopBit, kNoParity);
    ASSERT_EQ(port.LinkStatus, status::Ok);
    port.WriteByte(0x55);
    EXPECT_EQ(port.LinkStatus, status::Ok);
    port.ReadByte();
    EXPECT_EQ(port.LinkStatus, status::Ok);
    EXPECT_EQ(port.RxByte, 0xAA);
}

// Whatever the line had before the open (the kernel's defaults, or a
// previous user's choice of every processing option), the program leaves
// it raw: 8 data bits, no parity, one stop bit at its speed, and nothing
// that changes a byte. Hardware flow control and the modem-line settings
// stay as they were, on or off.
TEST(ComPort, MakesTheLineRawAndKeepsFlowControlAndModemLines) {
    const struct {
        const char* name;
        tcflag_t iflagOn, oflagOn, lflagOn, cflagOn, cflagOff;
    } cases[] = {
        {"kernel defaults", 0, 0, 0, 0, 0},
        {"every processing option on, hardware flow control and modem lines on", kInputProcessing,
         OPOST | ONLCR | OCRNL | ONLRET, kLocalProcessing, kModemAndFlow | CSTOPB, 0},
        {"hardware flow control and modem lines off", IXOFF | IXANY, OPOST, ECHOCTL, 0, kModemAndFlow},
    };
    PortDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim::Simulator sim(dir.path(), 5, Silent());
        termios before = SettingsOf(sim.slavePath());
        before.c_iflag |= c.iflagOn;
        before.c_oflag |= c.oflagOn;
        before.c_lflag |= c.lflagOn;
        before.c_cflag = (before.c_cflag | c.cflagOn) & ~c.cflagOff;
        SetSettings(sim.slavePath(), before);
        before = SettingsOf(sim.slavePath());  // as the driver took them

        {
            ComPort port;
            port.OpenPort(5, 115200, kDataBits8, kOneStopBit, kNoParity);
            ASSERT_EQ(port.LinkStatus, status::Ok);
        }

        // Read after the close: the line keeps what the program set.
        const termios after = SettingsOf(sim.slavePath());
        EXPECT_EQ(after.c_iflag & kInputProcessing, 0u) << std::oct << (after.c_iflag & kInputProcessing);
        EXPECT_EQ(after.c_oflag & OPOST, 0u);
        EXPECT_EQ(after.c_lflag & kLocalProcessing, 0u) << std::oct << (after.c_lflag & kLocalProcessing);
        EXPECT_EQ(after.c_cflag & kModemAndFlow, before.c_cflag & kModemAndFlow) << "as the driver had them";
        EXPECT_EQ(after.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
        EXPECT_EQ(after.c_cflag & (PARENB | CSTOPB), 0u);
        EXPECT_NE(after.c_cflag & CREAD, 0u);
        EXPECT_EQ(::cfgetospeed(&after), static_cast<speed_t>(B115200));
        EXPECT_EQ(::cfgetispeed(&after), static_cast<speed_t>(B115200));
    }
}

// The simulator's line starts as a freshly plugged port, and what the
// program sets outlives the program's close, as on a real port: the next
// open finds the raw line and the speed.
TEST(ComPort, TheLineStartsAtTheKernelDefaultsAndKeepsTheProgramsSettings) {
    PortDir dir;
    sim::Simulator sim(dir.path(), 6, orvik::test::Meter(3));
    const termios fresh = SettingsOf(sim.slavePath());
    EXPECT_NE(fresh.c_lflag & ICANON, 0u);
    EXPECT_NE(fresh.c_lflag & ECHO, 0u);
    EXPECT_NE(fresh.c_iflag & IXON, 0u);
    {
        ComPort port;
        port.OpenPort(6, 115200, kDataBits8, kOneStopBit, kNoParity);
        ASSERT_EQ(port.LinkStatus, status::Ok);
        port.WriteByte(0x55);
        port.ReadByte();
        EXPECT_EQ(port.LinkStatus, status::Ok);
        EXPECT_EQ(port.RxByte, 0xAB);
    }
    const termios left = SettingsOf(sim.slavePath());
    EXPECT_EQ(left.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(left.c_iflag & (IXON | ICRNL), 0u);
    EXPECT_EQ(left.c_oflag & OPOST, 0u);
    EXPECT_EQ(::cfgetospeed(&left), static_cast<speed_t>(B115200));
}

// A pseudo-terminal published as COM<n> whose other end nobody reads. The
// test holds the master and, as the simulator does, a slave descriptor of
// its own, so the line lives on after the program's close.
class UnreadLine {
public:
    UnreadLine(const std::filesystem::path& portDir, int port) : link_(portDir / ("COM" + std::to_string(port))) {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
        char name[128];
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0 ||
            ::ptsname_r(master_, name, sizeof name) != 0)
            throw std::system_error(errno, std::generic_category(), "pseudo-terminal");
        slavePath_ = name;
        slave_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
        if (slave_ < 0) throw std::system_error(errno, std::generic_category(), "open slave");
        std::filesystem::create_symlink(slavePath_, link_);
    }
    ~UnreadLine() {
        std::error_code ec;
        std::filesystem::remove(link_, ec);
        ::close(slave_);
        ::close(master_);
    }
    UnreadLine(const UnreadLine&) = delete;
    UnreadLine& operator=(const UnreadLine&) = delete;

    const std::string& slavePath() const { return slavePath_; }

    // Reads everything that arrives on the master until none has come for
    // `quiet`; returns the count.
    std::size_t Drain(std::chrono::milliseconds quiet) {
        std::size_t total = 0;
        std::uint8_t buffer[4096];
        for (;;) {
            pollfd p{master_, POLLIN, 0};
            const int r = ::poll(&p, 1, static_cast<int>(quiet.count()));
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) return total;
            const ssize_t n = ::read(master_, buffer, sizeof buffer);
            if (n > 0) total += static_cast<std::size_t>(n);
            else if (n == 0 || (errno != EAGAIN && errno != EINTR)) return total;
        }
    }

private:
    std::filesystem::path link_;
    std::string slavePath_;
    int master_ = -1;
    int slave_ = -1;
};

// A close never waits for output that cannot drain: it discards what the
// other side has not taken yet. A pseudo-terminal never makes a close wait,
// but it shows the discard: of far more bytes than the other side's receive
// buffer holds, only what that buffer had already taken arrives; a close
// without the discard (first case) delivers every byte.
TEST(ComPort, CloseDiscardsOutputTheOtherSideHasNotTaken) {
    constexpr std::size_t kBytes = 12 * 1024;
    PortDir dir;
    {
        SCOPED_TRACE("a plain close, for comparison");
        UnreadLine line(dir.path(), 3);
        const int fd = ::open(line.slavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        termios tio{};
        ASSERT_EQ(::tcgetattr(fd, &tio), 0);
        ::cfmakeraw(&tio);
        ASSERT_EQ(::tcsetattr(fd, TCSANOW, &tio), 0);
        const std::vector<std::uint8_t> bytes(kBytes, 0x5A);
        std::size_t written = 0;
        for (int tries = 0; written < kBytes && tries < 1000; ++tries) {
            const ssize_t n = ::write(fd, bytes.data() + written, kBytes - written);
            if (n > 0) written += static_cast<std::size_t>(n);
            pollfd p{fd, POLLOUT, 0};
            if (written < kBytes) ::poll(&p, 1, 10);
        }
        ::close(fd);
        ASSERT_EQ(written, kBytes);
        EXPECT_EQ(line.Drain(500ms), kBytes);
    }
    {
        SCOPED_TRACE("the program's close");
        UnreadLine line(dir.path(), 3);
        ComPort port;
        port.OpenPort(3, 19200, kDataBits8, kOneStopBit, kNoParity);
        ASSERT_EQ(port.LinkStatus, status::Ok);
        for (std::size_t i = 0; i < kBytes; ++i) {
            port.WriteByte(0x5A);
            ASSERT_EQ(port.LinkStatus, status::Ok) << "byte " << i;
        }
        const auto start = Clock::now();
        port.ClosePort();
        EXPECT_LT(Clock::now() - start, 5s);
        EXPECT_FALSE(port.IsOpen());
        const std::size_t arrived = line.Drain(500ms);
        EXPECT_LT(arrived, kBytes / 2) << "the bytes the other side had not taken must be discarded";
    }
}

TEST(ComPort, SettingsThatCannotBeReadGiveCodeTwoWithThePortOpen) {
    PortDir dir;
    orvik::test::WriteBytes((dir.path() / "COM7").string(), {1, 2, 3});
    ComPort port;
    port.OpenPort(7, 19200, kDataBits8, kOneStopBit, kNoParity);
    EXPECT_EQ(port.LinkStatus, status::GetSettingsFailed);
    EXPECT_TRUE(port.IsOpen()) << "the caller closes it";
    port.ClosePort();
    EXPECT_FALSE(port.IsOpen());
}

TEST(ComPort, OperationsOnAClosedPortFail) {
    ComPort port;
    port.RxByte = 0x11;
    port.ReadByte();
    EXPECT_EQ(port.LinkStatus, status::CallFailed);
    EXPECT_EQ(port.RxByte, 0x11);
    port.WriteByte(0x55);
    EXPECT_EQ(port.LinkStatus, status::CallFailed);
    EXPECT_FALSE(port.SetReadTimeout(1000));
}

}  // namespace
}  // namespace orvik::link

// The termios backend of the serial port against pseudo-terminals.

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>

#include <gtest/gtest.h>

#include "support/Bytes.h"
#include "support/PortDir.h"
#include "support/SimConfigs.h"

#include "link/ComPort.h"
#include "sim/Simulator.h"

namespace orvik::link {
namespace {

using namespace std::chrono_literals;
using orvik::test::PortDir;
using Clock = std::chrono::steady_clock;

using orvik::test::Silent;

// Exercises ComPort against real termios devices: a Simulator publishes a pseudo-terminal as
// COM<N> in a temporary port folder, and OpenPort finds it there by number. The folder therefore
// has to exist before the simulator, and the simulator before the open. Outcomes are read from
// LinkStatus after each call, and received data from RxByte. The first two tests cover only the
// mapping from port number to device name.
TEST(PortDeviceName, UsesThePortFolderWhenSet) {
    PortDir dir;
    EXPECT_EQ(PortDeviceName(12), dir.path().string() + "/COM12");
}

TEST(PortDeviceName, FixedTableWithoutThePortFolder) {
    ::unsetenv("ORVIK_PORT_DIR");
    // The rows sit at the edges of the ranges, where an off-by-one would show: 8 is still ttyUSB7,
    // while 9 starts the next family again at index 0.
    const struct {
        unsigned port;
        const char* device;
    } cases[] = {{1, "/dev/ttyUSB0"}, {8, "/dev/ttyUSB7"}, {9, "/dev/ttyACM0"},
                 {12, "/dev/ttyACM3"}, {13, "/dev/ttyS0"}, {16, "/dev/ttyS3"}};
    for (const auto& c : cases) EXPECT_EQ(PortDeviceName(c.port), c.device) << c.port;
}

TEST(ComPort, MissingDeviceAndPortInUseFailAtOnce) {
    PortDir dir;
    sim::Simulator sim(dir.path(), 12, Silent());

    ComPort first;
    first.OpenPort(12, 19200, kDataBits8, kOneStopBit, kNoParity);
    // Fatal on failure, because the in-use check below means nothing unless this object holds the
    // port.
    ASSERT_EQ(first.LinkStatus, status::Ok) << "a port above 9 opens like any other";

    const auto start = Clock::now();
    ComPort second;
    second.OpenPort(12, 19200, kDataBits8, kOneStopBit, kNoParity);
    // The same code also reports a read that timed out, so its meaning depends on the call that
    // set it.
    EXPECT_EQ(second.LinkStatus, status::InUseOrNoByte);
    EXPECT_FALSE(second.IsOpen());

    ComPort missing;
    missing.OpenPort(4, 19200, kDataBits8, kOneStopBit, kNoParity);
    EXPECT_EQ(missing.LinkStatus, status::NoDevice);
    EXPECT_FALSE(missing.IsOpen());
    // Neither waits for anything: both answer long before a read time-out.
    EXPECT_LT(Clock::now() - start, 500ms);

    // Once the first program lets go, the port opens again.
    first.ClosePort();
    // Reuses the object whose open failed, so a failed attempt must leave it able to open later.
    second.OpenPort(12, 19200, kDataBits8, kOneStopBit, kNoParity);
    EXPECT_EQ(second.LinkStatus, status::Ok);
}

TEST(ComPort, ReadWithNothingSentTimesOutAndKeepsTheBuffer) {
    PortDir dir;
    sim::Simulator sim(dir.path(), 2, Silent());
    ComPort port;
    port.OpenPort(2, 19200, kDataBits8, kOneStopBit, kNoParity);
    ASSERT_EQ(port.LinkStatus, status::Ok);
    ASSERT_TRUE(port.SetReadTimeout(1000));
    // A marker value: if the timed-out read stored anything else, the check on RxByte below would
    // notice.
    port.RxByte = 0x5A;

    int idleCalls = 0;
    port.SetIdleHook([&] { ++idleCalls; });
    const auto start = Clock::now();
    port.ReadByte();
    const auto waited = Clock::now() - start;

    EXPECT_EQ(port.LinkStatus, status::InUseOrNoByte);
    EXPECT_EQ(port.RxByte, 0x5A);
    // The lower bound allows 50 ms of slack under the 1000 ms time-out; the upper one leaves room
    // for a loaded machine.
    EXPECT_GE(waited, 950ms);
    EXPECT_LT(waited, 2000ms);
    EXPECT_GT(idleCalls, 5) << "a waiting read must let the window paint";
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
    // 0xAA is the bitwise complement of 0x55, so a line that merely echoed the written byte would
    // fail here.
    EXPECT_EQ(port.RxByte, 0xAA);
}

TEST(ComPort, KeepsFlowControlAndSetsTheFrame) {
    PortDir dir;
    sim::Simulator sim(dir.path(), 5, Silent());

    // Another program (or the driver) has hardware flow control on.
    int fd = ::open(sim.slavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    termios tio{};
    ASSERT_EQ(::tcgetattr(fd, &tio), 0);
    // Parity, two stop bits, 7 data bits and line mode are the opposite of what OpenPort must set,
    // so a setting it left alone shows up below.
    tio.c_cflag |= CRTSCTS | PARENB | CSTOPB;
    // CSIZE is a field of several bits: without clearing it first, CS7 OR-ed onto CS8 would still
    // read as CS8.
    tio.c_cflag = (tio.c_cflag & ~CSIZE) | CS7;
    tio.c_lflag |= ICANON | ECHO;
    ASSERT_EQ(::tcsetattr(fd, TCSANOW, &tio), 0);
    ::close(fd);

    {
        // No ClosePort here: leaving the scope must release the port by itself.
        ComPort port;
        port.OpenPort(5, 115200, kDataBits8, kOneStopBit, kNoParity);
        ASSERT_EQ(port.LinkStatus, status::Ok);
    }

    fd = ::open(sim.slavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0) << "the port must open again after the program closed it";
    ASSERT_EQ(::tcgetattr(fd, &tio), 0);
    ::close(fd);
    EXPECT_NE(tio.c_cflag & CRTSCTS, 0u) << "flow control stays as it was";
    EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(tio.c_cflag & PARENB, 0u);
    EXPECT_EQ(tio.c_cflag & CSTOPB, 0u);
    EXPECT_EQ(tio.c_lflag & (ICANON | ECHO), 0u) << "raw bytes, no line discipline";
    EXPECT_EQ(::cfgetospeed(&tio), static_cast<speed_t>(B115200));
}

TEST(ComPort, SettingsThatCannotBeReadGiveCodeTwoWithThePortOpen) {
    PortDir dir;
    // A plain file can be opened but has no terminal settings, so the open succeeds and reading
    // the settings fails.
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

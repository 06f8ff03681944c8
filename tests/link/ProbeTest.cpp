// The connection probe and the port memory, through the real serial code
// against simulated instruments.

#include <algorithm>
#include <map>

#include <gtest/gtest.h>

#include "support/Bytes.h"
#include "support/PortDir.h"
#include "support/RecordingOperator.h"
#include "support/SimConfigs.h"

#include "link/ComPort.h"
#include "link/Probe.h"
#include "sim/Simulator.h"

namespace orvik::link {
namespace {

using orvik::test::ReadBytes;
using orvik::test::RecordingOperator;
using orvik::test::PortDir;
using orvik::test::WriteBytes;

using orvik::test::Meter;
using orvik::test::Silent;

// One probe reduced to what the order checks compare. The seq value is the sort key that places
// probes from several simulators on a single time line.
struct ProbeSeen {
    int port;
    unsigned baud;
    std::uint64_t seq;
};

// Every probe the simulators saw, in the order they saw them.
std::vector<ProbeSeen> ProbesInOrder(const std::map<int, const sim::Simulator*>& sims) {
    // The outer loop walks the map by port number, so the list is first grouped by port. Sorting
    // by seq afterwards turns it into the order of arrival across all the simulators.
    std::vector<ProbeSeen> seen;
    for (const auto& [port, s] : sims) {
        for (const auto& e : s->events()) {
            if (e.kind == sim::Event::Probe) seen.push_back({port, e.baud, e.seq});
        }
    }
    std::sort(seen.begin(), seen.end(), [](const auto& a, const auto& b) { return a.seq < b.seq; });
    return seen;
}

class Scan : public ::testing::Test {
protected:
    // Only Connected counts as success here; every other scan result becomes false. A test that
    // needs to tell those results apart must call ScanPorts itself.
    bool Run() { return ScanPorts(port, state, dir.Files(), op) == ScanResult::Connected; }
    std::vector<std::uint8_t> PortFileBytes() { return ReadBytes(dir.Files().PortFile()); }
    bool PortFileExists() { return std::filesystem::exists(dir.Files().PortFile()); }

    // Members are destroyed in reverse order, so port goes before the folder object it was used
    // with.
    PortDir dir;
    ComPort port;
    LinkState state;
    RecordingOperator op;
};

TEST_F(Scan, InvalidPortFileIsDeletedAndNotUsed) {
    // The rows cover wrong sizes (one, three and zero bytes), a port outside 1..16, and a speed
    // index outside 1..3. In {3, 0} the port alone would be acceptable, yet it must not be taken
    // over without a valid speed.
    const std::vector<std::vector<std::uint8_t>> invalid = {
        {3}, {3, 1, 1}, {}, {0, 2}, {17, 2}, {3, 0}, {3, 4}, {255, 255},
    };
    for (const auto& bytes : invalid) {
        WriteBytes(dir.Files().PortFile(), bytes);
        // Port 9 occurs in no row, so a port byte that slipped through from a refused file would
        // show.
        state.PortNumber = 9;
        state.SpeedIndex = 2;
        LoadPortFile(dir.Files(), state);
        EXPECT_FALSE(PortFileExists()) << "size " << bytes.size();
        EXPECT_EQ(state.PortNumber, 9);
        EXPECT_EQ(state.SpeedIndex, 2);
    }
    // Both ends of each range are accepted: ports 1 and 16, speed indexes 1 and 3. A valid file is
    // also left on disk after loading.
    const std::vector<std::vector<std::uint8_t>> valid = {{1, 1}, {16, 3}, {5, 3}};
    for (const auto& bytes : valid) {
        WriteBytes(dir.Files().PortFile(), bytes);
        LoadPortFile(dir.Files(), state);
        EXPECT_TRUE(PortFileExists());
        EXPECT_EQ(state.PortNumber, bytes[0]);
        EXPECT_EQ(state.SpeedIndex, bytes[1]);
    }
}

// Which instrument answered, as the answer byte tells it.
TEST_F(Scan, AnswerBytesSetTheFlagsAndPortFile) {
    const struct {
        sim::Device device;
        bool wide;
        bool lvtk;
        bool wideAddresses;
    } cases[] = {
        {sim::Device::Lvtk, false, true, false},
        {sim::Device::Meter, true, false, true},
        {sim::Device::Meter, false, false, false},
    };
    for (const auto& c : cases) {
        sim::Config cfg = Meter(2, c.wide);
        cfg.device = c.device;
        sim::Simulator instrument(dir.path(), 1, cfg);
        state = LinkState{};
        // Starting from the opposite value keeps a default from passing for a decoded answer. The
        // LVTK row does not check this flag afterwards.
        state.WideAddresses = !c.wideAddresses;  // must be set from the answer
        ASSERT_TRUE(Run());
        EXPECT_TRUE(state.Connected);
        EXPECT_TRUE(port.IsOpen()) << "the scan leaves the port open for the download";
        EXPECT_EQ(state.LvtkAnswered, c.lvtk);
        if (!c.lvtk) {
            EXPECT_EQ(state.WideAddresses, c.wideAddresses);
        }
        EXPECT_EQ(PortFileBytes(), (std::vector<std::uint8_t>{1, 2}));
        EXPECT_EQ(op.statuses.front(), "проверка связи");
        EXPECT_EQ(op.status, "СОЕДИНЕНИЕ УСТАНОВЛЕНО");
        // The connected scan left the port open, so it is closed while this round's simulator
        // still exists and before the next round scans again.
        port.ClosePort();
    }
}

// With no PortFile the scan starts from the defaults of LinkState. The speed index then runs 2, 3,
// 1, wrapping after 3, which gives 19200, 115200 and 9600. Ports 1 and 2 do not exist here and add
// no probes.
TEST_F(Scan, MeterAt9600OnPort3WithoutPortFile) {
    sim::Simulator meter(dir.path(), 3, Meter(1));
    ASSERT_TRUE(Run());
    EXPECT_EQ(PortFileBytes(), (std::vector<std::uint8_t>{3, 1}));
    EXPECT_EQ(state.PortNumber, 3);
    EXPECT_EQ(state.SpeedIndex, 1);
    EXPECT_FALSE(state.WideAddresses);
    EXPECT_FALSE(state.LvtkAnswered);
    // 19200 and 115200 stayed unanswered before 9600 answered.
    const auto probes = ProbesInOrder({{3, &meter}});
    ASSERT_EQ(probes.size(), 3u);
    EXPECT_EQ(probes[0].baud, 19200u);
    EXPECT_EQ(probes[1].baud, 115200u);
    EXPECT_EQ(probes[2].baud, 9600u);
}

TEST_F(Scan, RememberedPortAndSpeedConnectOnTheFirstTry) {
    WriteBytes(dir.Files().PortFile(), {5, 3});
    sim::Simulator meter(dir.path(), 5, Meter(3));
    // This meter would answer at the same speed on port 1, so a scan that ignored the remembered
    // port would connect here first.
    sim::Simulator other(dir.path(), 1, Meter(3));
    ASSERT_TRUE(Run());
    EXPECT_EQ(PortFileBytes(), (std::vector<std::uint8_t>{5, 3}));
    EXPECT_EQ(ProbesInOrder({{5, &meter}}).size(), 1u);
    EXPECT_TRUE(ProbesInOrder({{1, &other}}).empty());
}

// Ports P..16, 1..P-1; three speeds, S first, at every silent port; no try
// and no speed advance at a port that does not open (missing or refusing its
// settings); the first accepted answer ends the scan.
TEST_F(Scan, PortOrderAndThreeSpeedsPerSilentPort) {
    WriteBytes(dir.Files().PortFile(), {14, 3});
    sim::Simulator silent14(dir.path(), 14, Silent());
    sim::Simulator silent2(dir.path(), 2, Silent());
    WriteBytes((dir.path() / "COM3").string(), {0});  // opens, but is no terminal
    sim::Simulator meter(dir.path(), 5, Meter(1));
    // It would answer at 115200, but port 5 comes earlier and ends the scan, so no probe may reach
    // it.
    sim::Simulator beyond(dir.path(), 6, Meter(3));

    ASSERT_TRUE(Run());
    const auto probes = ProbesInOrder({{14, &silent14}, {2, &silent2}, {5, &meter}, {6, &beyond}});
    // From speed index 3 the cycle is 3, 1, 2, and three tries bring it back to 3 for the next
    // port. The plain file at COM3 must not advance it: one extra step would make port 5 start at
    // 9600 and lose its 115200 probe.
    const std::vector<std::pair<int, unsigned>> expected = {
        {14, 115200}, {14, 9600}, {14, 19200}, {2, 115200}, {2, 9600}, {2, 19200}, {5, 115200}, {5, 9600},
    };
    // The sizes must match before the loop, since it indexes both lists with the same i.
    ASSERT_EQ(probes.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(probes[i].port, expected[i].first) << i;
        EXPECT_EQ(probes[i].baud, expected[i].second) << i;
    }
    EXPECT_EQ(state.PortNumber, 5);
    EXPECT_EQ(state.SpeedIndex, 1);
    EXPECT_EQ(PortFileBytes(), (std::vector<std::uint8_t>{5, 1}));
}

// Three unanswered tries take the speed index from 2 through 3 and 1 back to 2, so the starting
// speed is also the final one. The failure is told by the status text alone, without a message
// box.
TEST_F(Scan, NothingFoundKeepsPortAndSpeedAndDeletesPortFile) {
    WriteBytes(dir.Files().PortFile(), {3, 2});
    sim::Simulator silent(dir.path(), 3, Silent());
    EXPECT_FALSE(Run());
    EXPECT_FALSE(state.Connected);
    EXPECT_FALSE(port.IsOpen());
    EXPECT_EQ(state.PortNumber, 3);
    EXPECT_EQ(state.SpeedIndex, 2);
    EXPECT_FALSE(PortFileExists());
    EXPECT_EQ(op.status, "НЕТ СОЕДИНЕНИЯ");
    EXPECT_TRUE(op.boxes.empty());
    EXPECT_EQ(ProbesInOrder({{3, &silent}}).size(), 3u);
}

TEST_F(Scan, NoPortAtAllEndsWithoutTouchingTheState) {
    state.PortNumber = 7;
    state.SpeedIndex = 3;
    // A single byte is an invalid PortFile, so the file is deleted and its 1 must not replace port
    // 7.
    WriteBytes(dir.Files().PortFile(), {1});
    EXPECT_FALSE(Run());
    EXPECT_EQ(state.PortNumber, 7);
    EXPECT_EQ(state.SpeedIndex, 3);
    EXPECT_FALSE(PortFileExists());
    EXPECT_EQ(op.status, "НЕТ СОЕДИНЕНИЯ");
}

// An echo of the probe byte or any other byte is no answer: the scan goes
// on with the next speed.
TEST_F(Scan, EchoAndWrongAnswersAreRefused) {
    for (const auto fault : {sim::ProbeFault::Echo, sim::ProbeFault::WrongAnswer}) {
        sim::Config cfg = Meter(2);
        // The faulty instrument sits on port 1, ahead of the good meter, so the scan has to get
        // past its answers to reach port 2.
        cfg.probeFault = fault;
        sim::Simulator liar(dir.path(), 1, cfg);
        sim::Simulator meter(dir.path(), 2, Meter(2));
        state = LinkState{};
        ASSERT_TRUE(Run());
        EXPECT_EQ(state.PortNumber, 2);
        const auto events = liar.events();
        // Three events mean that the refused answer cost one try and the other two speeds still
        // followed. The index is then back at 2, the speed of the meter on port 2.
        ASSERT_EQ(events.size(), 3u);
        EXPECT_TRUE(events[0].answered) << "the simulator did answer, with the wrong byte";
        EXPECT_EQ(events[0].reply, fault == sim::ProbeFault::Echo ? 0x55 : 0x42);
        EXPECT_EQ(events[1].baud, 115200u);
        EXPECT_EQ(events[2].baud, 9600u);
        port.ClosePort();
        // Without this the second round would start at the remembered port 2 and connect there,
        // and the faulty instrument on port 1 would see no probe.
        std::filesystem::remove(dir.Files().PortFile());
    }
}

}  // namespace
}  // namespace orvik::link

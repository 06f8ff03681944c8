// The connection probe and the port memory, through the real serial code
// against simulated instruments.

#include <algorithm>
#include <chrono>
#include <functional>
#include <future>
#include <map>

#include <gtest/gtest.h>

#include "support/Bytes.h"
#include "support/PortDir.h"
#include "support/RecordingOperator.h"
#include "support/SimConfigs.h"

#include "serial/ComPort.h"
#include "operation/Probe.h"
#include "operation/Transfer.h"
#include "sim/Simulator.h"

namespace orvik::link {
namespace {

using orvik::test::PortDir;
using orvik::test::ReadBytes;
using orvik::test::RecordingOperator;
using orvik::test::WriteBytes;

using orvik::test::Meter;
using orvik::test::Silent;

struct ProbeSeen {
    int port;
    unsigned baud;
    std::uint64_t seq;
};

// Every probe the simulators saw, in the order they saw them.
std::vector<ProbeSeen> ProbesInOrder(const std::map<int, const sim::Simulator*>& sims) {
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
    bool Run() { return ScanPorts(port, state, dir.Files(), op) == ScanResult::Connected; }
    std::vector<std::uint8_t> PortFileBytes() { return ReadBytes(dir.Files().PortFile()); }
    bool PortFileExists() { return std::filesystem::exists(dir.Files().PortFile()); }

    PortDir dir;
    ComPort port;
    LinkState state;
    RecordingOperator op;
};

TEST_F(Scan, InvalidPortFileIsDeletedAndNotUsed) {
    const std::vector<std::vector<std::uint8_t>> invalid = {
        {3}, {3, 1, 1}, {}, {0, 2}, {17, 2}, {3, 0}, {3, 4}, {255, 255},
    };
    for (const auto& bytes : invalid) {
        WriteBytes(dir.Files().PortFile(), bytes);
        state.PortNumber = 9;
        state.SpeedIndex = 2;
        LoadPortFile(dir.Files(), state);
        EXPECT_FALSE(PortFileExists()) << "size " << bytes.size();
        EXPECT_EQ(state.PortNumber, 9);
        EXPECT_EQ(state.SpeedIndex, 2);
    }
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
        port.ClosePort();
    }
}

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
    sim::Simulator beyond(dir.path(), 6, Meter(3));

    ASSERT_TRUE(Run());
    const auto probes = ProbesInOrder({{14, &silent14}, {2, &silent2}, {5, &meter}, {6, &beyond}});
    const std::vector<std::pair<int, unsigned>> expected = {
        {14, 115200}, {14, 9600}, {14, 19200}, {2, 115200}, {2, 9600}, {2, 19200}, {5, 115200}, {5, 9600},
    };
    ASSERT_EQ(probes.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(probes[i].port, expected[i].first) << i;
        EXPECT_EQ(probes[i].baud, expected[i].second) << i;
    }
    EXPECT_EQ(state.PortNumber, 5);
    EXPECT_EQ(state.SpeedIndex, 1);
    EXPECT_EQ(PortFileBytes(), (std::vector<std::uint8_t>{5, 1}));
}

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
        cfg.probeFault = fault;
        sim::Simulator liar(dir.path(), 1, cfg);
        sim::Simulator meter(dir.path(), 2, Meter(2));
        state = LinkState{};
        ASSERT_TRUE(Run());
        EXPECT_EQ(state.PortNumber, 2);
        const auto events = liar.events();
        ASSERT_EQ(events.size(), 3u);
        EXPECT_TRUE(events[0].answered) << "the simulator did answer, with the wrong byte";
        EXPECT_EQ(events[0].reply, fault == sim::ProbeFault::Echo ? 0x55 : 0x42);
        EXPECT_EQ(events[1].baud, 115200u);
        EXPECT_EQ(events[2].baud, 9600u);
        port.ClosePort();
        std::filesystem::remove(dir.Files().PortFile());
    }
}

// --- The chosen port ---------------------------------------------------------

// The probes one simulator saw, as (port, baud) pairs.
std::vector<std::pair<int, unsigned>> Probes(const std::vector<ProbeSeen>& seen) {
    std::vector<std::pair<int, unsigned>> pairs;
    for (const auto& p : seen) pairs.emplace_back(p.port, p.baud);
    return pairs;
}

class ChosenScan : public Scan {
protected:
    void Choose(const std::string& name, bool only = false, std::uint8_t speedIndex = 0) {
        state.Chosen = ChosenPort{name, only, speedIndex};
    }
};

// The chosen port first, at the three speeds from SpeedIndex on, then the
// ports 1 to 16 from PortFile's on, each at its three speeds from the same
// index, as ever.
TEST_F(ChosenScan, ASilentChosenPortThenTheScanAsEver) {
    WriteBytes(dir.Files().PortFile(), {4, 3});
    sim::Simulator chosen(dir.path(), "COM23", Silent());
    sim::Simulator silent4(dir.path(), 4, Silent());
    sim::Simulator meter(dir.path(), 6, Meter(2));
    Choose("COM23");
    ASSERT_TRUE(Run());
    const std::vector<std::pair<int, unsigned>> expected = {
        {23, 115200}, {23, 9600}, {23, 19200}, {4, 115200}, {4, 9600}, {4, 19200}, {6, 115200}, {6, 9600}, {6, 19200},
    };
    EXPECT_EQ(Probes(ProbesInOrder({{23, &chosen}, {4, &silent4}, {6, &meter}})), expected);
    EXPECT_EQ(state.PortNumber, 6);
    EXPECT_EQ(state.PortName, "");
    EXPECT_EQ(PortFileBytes(), (std::vector<std::uint8_t>{6, 2}));
    EXPECT_EQ(state.Chosen.speedIndex, 0) << "nothing answered on the chosen port";
}

// A chosen port beyond the numbered ones answers: PortFile cannot hold it
// and stays as it was; the speed is kept with the choice and tried first
// the next time. The numbered ports are not tried at all.
TEST_F(ChosenScan, AChosenPortBeyondTheNumberedOnesKeepsItsSpeedBesideItsName) {
    WriteBytes(dir.Files().PortFile(), {3, 2});
    sim::Simulator meter(dir.path(), "COM23", Meter(3, true));
    sim::Simulator other(dir.path(), 3, Meter(2));
    Choose("COM23");
    ASSERT_TRUE(Run());
    EXPECT_TRUE(port.IsOpen());
    EXPECT_EQ(state.PortName, "COM23");
    EXPECT_EQ(state.PortNumber, 3) << "PortNumber is not the link's port";
    EXPECT_EQ(state.SpeedIndex, 3);
    EXPECT_TRUE(state.WideAddresses);
    EXPECT_EQ(state.Chosen.speedIndex, 3);
    EXPECT_EQ(PortFileBytes(), (std::vector<std::uint8_t>{3, 2}));
    EXPECT_EQ(Probes(ProbesInOrder({{23, &meter}})),
              (std::vector<std::pair<int, unsigned>>{{23, 19200}, {23, 115200}}));
    EXPECT_TRUE(other.events().empty());
    port.ClosePort();

    // The next scan starts at the speed the port answered at.
    ASSERT_TRUE(Run());
    EXPECT_EQ(Probes(ProbesInOrder({{23, &meter}})).size(), 3u) << "one probe more, at 115200";
    EXPECT_EQ(meter.events().back().baud, 115200u);
    EXPECT_EQ(state.SpeedIndex, 3);
    EXPECT_EQ(PortFileBytes(), (std::vector<std::uint8_t>{3, 2}));
}

// A chosen port of the numbered ones is that number: tried first, its
// answer remembered in PortFile, and not tried a second time in the scan.
TEST_F(ChosenScan, AChosenNumberedPortIsTriedFirstAndOnce) {
    WriteBytes(dir.Files().PortFile(), {1, 2});
    sim::Simulator chosen(dir.path(), 7, Silent());
    sim::Simulator meter(dir.path(), 8, Meter(1));
    Choose("COM7");
    ASSERT_TRUE(Run());
    const std::vector<std::pair<int, unsigned>> expected = {
        {7, 19200}, {7, 115200}, {7, 9600}, {8, 19200}, {8, 115200}, {8, 9600},
    };
    EXPECT_EQ(Probes(ProbesInOrder({{7, &chosen}, {8, &meter}})), expected);
    EXPECT_EQ(PortFileBytes(), (std::vector<std::uint8_t>{8, 1}));
    port.ClosePort();

    // The meter moved to the chosen port: found there first, PortFile as always.
    sim::Simulator moved(dir.path(), 7, Meter(1));
    ASSERT_TRUE(Run());
    EXPECT_EQ(state.PortNumber, 7);
    EXPECT_EQ(state.PortName, "");
    EXPECT_EQ(PortFileBytes(), (std::vector<std::uint8_t>{7, 1}));
}

// "только этот порт": the chosen port alone. Nothing found there says
// nothing of PortFile, which stays; the state is as it was.
TEST_F(ChosenScan, OnlyTheChosenPort) {
    for (const char* name : {"COM23", "COM2"}) {
        SCOPED_TRACE(name);
        WriteBytes(dir.Files().PortFile(), {5, 3});
        sim::Simulator chosen(dir.path(), name, Silent());
        sim::Simulator meter(dir.path(), 5, Meter(3));
        state = LinkState{};
        Choose(name, true);
        EXPECT_FALSE(Run());
        EXPECT_EQ(op.status, "НЕТ СОЕДИНЕНИЯ");
        EXPECT_EQ(ProbesInOrder({{0, &chosen}}).size(), 3u);
        EXPECT_TRUE(meter.events().empty()) << "no other port is tried";
        EXPECT_EQ(PortFileBytes(), (std::vector<std::uint8_t>{5, 3}));
        EXPECT_EQ(state.PortNumber, 5);
        EXPECT_EQ(state.SpeedIndex, 3);
        EXPECT_EQ(state.PortName, "");
        EXPECT_FALSE(port.IsOpen());
    }
}

// A chosen port that is not there costs nothing, as a missing numbered
// port does.
TEST_F(ChosenScan, AChosenPortThatIsGoneIsPassedOver) {
    sim::Simulator meter(dir.path(), 1, Meter(2));
    Choose((dir.path() / "ttyUSB8").string());
    const auto start = SteadyClock::now();
    ASSERT_TRUE(Run());
    EXPECT_LT(SteadyClock::now() - start, std::chrono::seconds(3));
    EXPECT_EQ(state.PortNumber, 1);
    EXPECT_EQ(state.PortName, "");
}

// --- Busy lines --------------------------------------------------------------

using std::chrono::duration;
using namespace std::chrono_literals;

// A paced meter that is in the middle of an answer: asked for its archive by
// someone else, who took the first bytes and closed the port again, as a
// stopped download does.
void StartAnswerOn(const sim::Simulator& meter, const std::function<void(ComPort&)>& open) {
    ComPort other;
    open(other);
    ASSERT_EQ(other.LinkStatus, status::Ok);
    other.WriteByte(kArchiveRequest);
    other.ReadByte();
    ASSERT_EQ(other.LinkStatus, status::Ok) << "the answer began";
    other.ClosePort();
    ASSERT_EQ(meter.answersSent(), 0u);
}

void StartAnswer(const sim::Simulator& meter, std::uint8_t portNumber, int speedIndex) {
    StartAnswerOn(meter, [&](ComPort& other) {
        other.OpenPort(portNumber, SpeedOf(static_cast<std::uint8_t>(speedIndex)), kDataBits8, kOneStopBit, kNoParity);
    });
}

void StartAnswer(const sim::Simulator& meter, const std::string& portName, int speedIndex) {
    StartAnswerOn(meter, [&](ComPort& other) {
        other.OpenNamedPort(portName, SpeedOf(static_cast<std::uint8_t>(speedIndex)), kDataBits8, kOneStopBit,
                            kNoParity);
    });
}

sim::Config PacedMeter(std::size_t archiveBytes) {
    sim::Config cfg = Meter(2);
    cfg.archive.assign(archiveBytes, 0x3C);
    cfg.paced = true;
    return cfg;
}

// Records when each busy line was reported, and stops the scan at the
// first report when asked to.
class TimedOperator : public RecordingOperator {
public:
    std::vector<SteadyClock::time_point> busyAt;
    bool stopAtWait = false;
    void ShowBusyLine(const BusyLine& line) override {
        busyAt.push_back(SteadyClock::now());
        RecordingOperator::ShowBusyLine(line);
    }
    bool StopRequested() const override {
        return (stopAtWait && !busyLines.empty()) || RecordingOperator::StopRequested();
    }
};

class BusyScan : public Scan {
protected:
    ScanResult RunTimed() { return ScanPorts(port, state, dir.Files(), timed); }
    TimedOperator timed;
};

// A line that is not silent (bytes come before the probe's answer would)
// is waited for, the bytes discarded, until no byte has come for longer
// than the probe's time-out; then it is probed as usual and answers. The
// wait is told, with the time left where the rest of the answer is known
// (within a fifth of the truth), and a busy line forgotten once it is
// silent.
TEST_F(BusyScan, ABusyLineIsWaitedForUntilSilentThenProbed) {
    for (const bool known : {false, true}) {
        SCOPED_TRACE(known ? "the rest known" : "nothing known of the rest");
        sim::Config cfg = PacedMeter(6000);  // 3.1 s at 19200 baud
        sim::Simulator meter(dir.path(), 3, cfg);
        state = LinkState{};
        timed = TimedOperator{};
        const auto start = SteadyClock::now();
        StartAnswer(meter, 3, 2);
        if (known) state.Unfinished = UnfinishedAnswer{3, cfg.archive.size() + 3, LinePace(19200), start, {}};
        auto answered = std::async(std::launch::async, [&] {
            meter.waitAnswerSent(20s);
            return SteadyClock::now();
        });
        ASSERT_EQ(RunTimed(), ScanResult::Connected);
        const auto answerEnd = answered.get();
        EXPECT_GE(SteadyClock::now(), answerEnd) << "probed only once the line fell silent";
        EXPECT_EQ(state.PortNumber, 3);
        EXPECT_EQ(state.SpeedIndex, 2);
        EXPECT_EQ(PortFileBytes(), (std::vector<std::uint8_t>{3, 2}));
        EXPECT_FALSE(state.Unfinished) << "forgotten once the line was silent";
        EXPECT_EQ(timed.status, "СОЕДИНЕНИЕ УСТАНОВЛЕНО");
        ASSERT_FALSE(timed.busyLines.empty());
        EXPECT_GE(timed.busyLines.size(), 2u) << "told again while the wait lasts";
        for (const auto& b : timed.busyLines) {
            EXPECT_EQ(b.state, BusyLine::Waiting);
            EXPECT_EQ(b.port, 3);
        }
        if (known) {
            ASSERT_TRUE(timed.busyLines.front().secondsLeft);
            const double truth = duration<double>(answerEnd - timed.busyAt.front()).count();
            EXPECT_NEAR(static_cast<double>(*timed.busyLines.front().secondsLeft), truth, 0.2 * truth + 1.0);
            EXPECT_NE(std::find(timed.statuses.begin(), timed.statuses.end(),
                                "прибор на порту 3 заканчивает передачу: осталось около " +
                                    std::to_string(*timed.busyLines.front().secondsLeft) + " с"),
                      timed.statuses.end());
        } else {
            EXPECT_FALSE(timed.busyLines.front().secondsLeft);
            EXPECT_EQ(timed.statuses[1], "прибор на порту 3 заканчивает передачу");
        }
        port.ClosePort();
    }
}

// A chosen port known by its name is waited for as a numbered one, and
// told by its name; the rest of the answer on it is known by that name.
TEST_F(BusyScan, ABusyChosenPortIsWaitedForByItsName) {
    sim::Config cfg = PacedMeter(4000);  // 2.1 s at 19200 baud
    sim::Simulator meter(dir.path(), "COM23", cfg);
    state.Chosen = ChosenPort{"COM23", false, 2};
    const auto start = SteadyClock::now();
    StartAnswer(meter, std::string("COM23"), 2);
    // The rest is known on COM23, which is not numbered port 1.
    state.Unfinished = UnfinishedAnswer{1, cfg.archive.size() + 3, LinePace(19200), start, "COM23"};
    ASSERT_EQ(RunTimed(), ScanResult::Connected);
    EXPECT_EQ(state.PortName, "COM23");
    EXPECT_FALSE(state.Unfinished);
    ASSERT_FALSE(timed.busyLines.empty());
    for (const auto& b : timed.busyLines) EXPECT_EQ(b.portName, "COM23");
    ASSERT_TRUE(timed.busyLines.front().secondsLeft);
    EXPECT_NE(timed.statuses[1].find("прибор на порту COM23 заканчивает передачу: осталось около"), std::string::npos)
        << timed.statuses[1];
    port.ClosePort();
}

// The scan goes on past a busy line first: a meter on the next port that
// is silent until asked answers at the speed the scan would have tried
// after a silent port, with no wait at all.
TEST_F(BusyScan, ABusyLineDoesNotHideASilentMeterBeyondIt) {
    WriteBytes(dir.Files().PortFile(), {2, 2});
    sim::Simulator busy(dir.path(), 2, PacedMeter(60000));  // 31 s
    sim::Simulator meter(dir.path(), 3, Meter(2));
    StartAnswer(busy, 2, 2);
    const auto start = SteadyClock::now();
    ASSERT_EQ(RunTimed(), ScanResult::Connected);
    EXPECT_LT(SteadyClock::now() - start, 3s);
    EXPECT_EQ(state.PortNumber, 3);
    EXPECT_EQ(PortFileBytes(), (std::vector<std::uint8_t>{3, 2}));
    EXPECT_TRUE(timed.busyLines.empty()) << "nothing was waited for";
    const auto probes = ProbesInOrder({{3, &meter}});
    ASSERT_EQ(probes.size(), 1u);
    EXPECT_EQ(probes[0].baud, 19200u);
    EXPECT_EQ(busy.answersSent(), 0u);
}

// A line that does not fall silent within the time its known rest needs
// and the margin (5 s here, as the rest said 1 s) ends the scan as busy:
// PortFile kept, port and speed as they were, the port closed.
TEST_F(BusyScan, ALineThatStaysBusyEndsTheScanAsBusy) {
    WriteBytes(dir.Files().PortFile(), {3, 2});
    sim::Simulator meter(dir.path(), 3, PacedMeter(60000));
    StartAnswer(meter, 3, 2);
    state.Unfinished = UnfinishedAnswer{3, 1920, LinePace(19200), SteadyClock::now(), {}};  // wrongly: a second
    const auto start = SteadyClock::now();
    EXPECT_EQ(RunTimed(), ScanResult::Busy);
    const double took = duration<double>(SteadyClock::now() - start).count();
    EXPECT_GT(took, 1.0 + duration<double>(kBusyMargin).count() - 0.5);
    EXPECT_LT(took, 1.0 + duration<double>(kBusyMargin).count() + 3.0);
    EXPECT_FALSE(port.IsOpen());
    EXPECT_FALSE(state.Connected);
    EXPECT_EQ(state.PortNumber, 3);
    EXPECT_EQ(state.SpeedIndex, 2);
    EXPECT_EQ(PortFileBytes(), (std::vector<std::uint8_t>{3, 2})) << "a busy line says nothing of the port memory";
    ASSERT_FALSE(timed.busyLines.empty());
    EXPECT_EQ(timed.busyLines.back(), (BusyLine{BusyLine::GaveUp, 3, std::nullopt, {}}));
    EXPECT_EQ(timed.status, "ПРИБОР НА ПОРТУ 3 НЕ ЗАКОНЧИЛ ПЕРЕДАЧУ");
    EXPECT_TRUE(state.Unfinished) << "the line was never silent";
}

// The operator's stop ends the wait: the port closed, PortFile kept.
TEST_F(BusyScan, AStopEndsTheWait) {
    WriteBytes(dir.Files().PortFile(), {3, 2});
    sim::Simulator meter(dir.path(), 3, PacedMeter(60000));
    StartAnswer(meter, 3, 2);
    timed.stopAtWait = true;
    const auto start = SteadyClock::now();
    EXPECT_EQ(RunTimed(), ScanResult::Stopped);
    EXPECT_LT(SteadyClock::now() - start, 2s);
    EXPECT_FALSE(port.IsOpen());
    EXPECT_FALSE(state.Connected);
    EXPECT_EQ(PortFileBytes(), (std::vector<std::uint8_t>{3, 2}));
    EXPECT_EQ(timed.status, "прибор на порту 3 заканчивает передачу");
}

}  // namespace
}  // namespace orvik::link

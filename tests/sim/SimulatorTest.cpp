// The simulator on its line: probe answers and line speeds, download answers
// and their faults, the event log, the port link's lifetime.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "TestLine.h"
#include "sim/Simulator.h"

namespace orvik::sim {
namespace {

using namespace std::chrono_literals;
using test::LineSettings;
using test::Sum8;
using test::TempDir;
using test::TestLine;

// One byte that asks who is there. A device answers with one byte: 0xAB for a narrow meter, 0xAA
// for a wide one, 0xA5 for an LVTK unit.
constexpr std::uint8_t kProbe = 0x55;
// One byte that asks for the whole archive: length header, data and checksum come back.
constexpr std::uint8_t kRequest = 0x1A;
constexpr auto kWait = 3000ms;    // for bytes that must come
constexpr auto kSilence = 100ms;  // after the simulator has logged that it stays silent

// The answer as the protocol defines it, built here independently of the
// simulator's own code.
std::vector<std::uint8_t> MeterAnswer(const std::vector<std::uint8_t>& archive, bool wide,
                                      std::optional<std::uint32_t> length = std::nullopt, int checksumDelta = 0) {
    // The length written in the header. An override replaces it and may disagree with the
    // archive's real size.
    const std::uint32_t l = length.value_or(static_cast<std::uint32_t>(archive.size()));
    std::vector<std::uint8_t> out{static_cast<std::uint8_t>(l), static_cast<std::uint8_t>(l >> 8)};
    if (wide) out.push_back(static_cast<std::uint8_t>(l >> 16));
    // A short length cuts the data, a long one adds nothing: with a length of 60 just 60 bytes
    // follow the header, while a length of 5000 over a smaller archive is announced but followed
    // by the archive alone. The checksum covers the bytes sent.
    const std::size_t n = std::min<std::size_t>(l, archive.size());
    out.insert(out.end(), archive.begin(), archive.begin() + static_cast<std::ptrdiff_t>(n));
    out.push_back(static_cast<std::uint8_t>(Sum8(archive, 0, n) + checksumDelta));
    return out;
}

// Two sizes of two bytes each, low byte first, then both blocks and one checksum over the two. A
// size of 300 goes out as 2C 01. Unlike MeterAnswer this does not clip, so n1 and n2 must not
// exceed the sizes of their blocks.
std::vector<std::uint8_t> LvtkAnswer(const std::vector<std::uint8_t>& b1, const std::vector<std::uint8_t>& b2,
                                     std::size_t n1, std::size_t n2) {
    std::vector<std::uint8_t> out{static_cast<std::uint8_t>(n1), static_cast<std::uint8_t>(n1 >> 8),
                                  static_cast<std::uint8_t>(n2), static_cast<std::uint8_t>(n2 >> 8)};
    out.insert(out.end(), b1.begin(), b1.begin() + static_cast<std::ptrdiff_t>(n1));
    out.insert(out.end(), b2.begin(), b2.begin() + static_cast<std::ptrdiff_t>(n2));
    // The two sums added and cut to one byte equal the sum over the joined blocks, because
    // addition modulo 256 can be split anywhere.
    out.push_back(static_cast<std::uint8_t>(Sum8(b1, 0, n1) + Sum8(b2, 0, n2)));
    return out;
}

// The plan takes the same width and speed index as the device that is to send the archive. Speed
// index 2 is 19200 baud, the speed most lines below are opened at.
std::vector<std::uint8_t> SmallArchive(bool wide = false, int speedIndex = 2) {
    ArchivePlan plan;
    plan.wide = wide;
    plan.speedIndex = speedIndex;
    plan.recordings = 2;
    plan.valuesPerRecording = 12;
    return GenerateArchive(plan);
}

// Sets the width and speed both in the configuration and in the archive, so that the two agree.
// Tests that change one of them afterwards have to replace the archive too if that matters.
Config MeterConfig(bool wide = false, int speedIndex = 2) {
    Config cfg;
    cfg.wide = wide;
    cfg.speedIndex = speedIndex;
    cfg.archive = SmallArchive(wide, speedIndex);
    return cfg;
}

// Reads the answer to request number `nth`: `size` bytes, then, once the
// simulator reports the answer complete, whatever else came (nothing should).
std::vector<std::uint8_t> ReadAnswer(const Simulator& sim, TestLine& line, std::size_t size, std::size_t nth = 1) {
    // The expected bytes are read before waiting for completion, since an answer larger than the
    // line buffers completes as the reader empties them. A byte too many is appended, so the
    // caller's comparison fails on it. `nth` counts answers from 1 over the simulator's life.
    std::vector<std::uint8_t> got = line.Read(size, kWait);
    EXPECT_TRUE(sim.waitAnswerSent(kWait, nth)) << "answer " << nth << " never completed";
    const auto extra = line.Read(1, kSilence);
    got.insert(got.end(), extra.begin(), extra.end());
    return got;
}

// The index counts from 0, so index + 1 events are waited for. If they do not come, the test is
// marked failed and gets an empty Event, with no access past the end. Tests also call this as a
// barrier: when it returns, the byte has been handled.
Event EventAt(const Simulator& sim, std::size_t index) {
    EXPECT_TRUE(sim.waitEvents(index + 1, kWait)) << "event " << index << " never logged";
    const auto events = sim.events();
    return index < events.size() ? events[index] : Event{};
}

// What a freshly made terminal has on: line editing, echo, signal
// characters, CR to NL on input, NL to CR NL on output, XON/XOFF.
void ExpectKernelDefaults(const termios& tio) {
    EXPECT_NE(tio.c_lflag & ICANON, 0u);
    EXPECT_NE(tio.c_lflag & ECHO, 0u);
    EXPECT_NE(tio.c_lflag & ISIG, 0u);
    EXPECT_NE(tio.c_iflag & IXON, 0u);
    EXPECT_NE(tio.c_iflag & ICRNL, 0u);
    EXPECT_NE(tio.c_oflag & OPOST, 0u);
    EXPECT_NE(tio.c_oflag & ONLCR, 0u);
}

// --- The line --------------------------------------------------------------

TEST(SimulatorLine, StartsAtTheKernelDefaultsAndKeepsWhatTheProgramLeft) {
    TempDir dir;
    Config cfg = MeterConfig(false, 3);
    Simulator sim(dir.path(), 3, cfg);
    {
        SCOPED_TRACE("before anyone opened the port");
        ExpectKernelDefaults(LineSettings(sim.linkPath()));
    }
    {
        // Opened in TestLine's default mode, which turns the terminal handling off as well as
        // setting the speed; the flags checked after this block show it.
        TestLine line(sim.linkPath(), 115200);
        line.Write(kProbe);
        EXPECT_EQ(line.Read(1, kWait), std::vector<std::uint8_t>{0xAB});
    }
    // Closed again: the next open finds the raw line at 115200 baud, as a
    // real port keeps its settings between two programs.
    const termios left = LineSettings(sim.linkPath());
    EXPECT_EQ(left.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(left.c_iflag & (IXON | ICRNL), 0u);
    EXPECT_EQ(left.c_oflag & OPOST, 0u);
    // cfgetospeed returns a speed code, not a number of bauds, so it is compared with the B115200
    // constant.
    EXPECT_EQ(::cfgetospeed(&left), static_cast<speed_t>(B115200));
    // SpeedOnly touches nothing but the speed. The answer has no line end, so line editing, had it
    // come back on, would hold the byte and the read below would time out.
    TestLine again(sim.linkPath(), 115200, TestLine::Mode::SpeedOnly);
    again.Write(kProbe);
    EXPECT_EQ(again.Read(1, kWait), std::vector<std::uint8_t>{0xAB});
}

// The simulator's own end of the line passes every byte value untouched:
// all 256 of them, sent at a foreign speed so that nothing is answered,
// arrive in the event log in order.
TEST(SimulatorLine, EveryByteValueFromTheProgramArrivesAsItWasSent) {
    TempDir dir;
    Simulator sim(dir.path(), 2, MeterConfig());
    // 4800 baud belongs to no speed index, so even the 0x55 and 0x1A among the 256 values stay
    // unanswered.
    TestLine line(sim.linkPath(), 4800);
    std::vector<std::uint8_t> all(256);
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<std::uint8_t>(i);
    line.Write(all);
    // Waiting for the full count first makes the snapshot below complete; the size check after it
    // shows that no byte was doubled or inserted.
    ASSERT_TRUE(sim.waitEvents(all.size(), kWait));
    const auto events = sim.events();
    ASSERT_EQ(events.size(), all.size());
    for (std::size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(events[i].byte, all[i]) << i;
        EXPECT_FALSE(events[i].answered) << i;
    }
    EXPECT_TRUE(line.Read(1, kSilence).empty());
}

// A program that sets only the speed leaves the kernel's terminal handling
// on, and the simulator lets it show: a 0x0A sent goes out as 0x0D 0x0A, and
// the answer to a probe is echoed back to the instrument.
TEST(SimulatorLine, ALineLeftAtTheDefaultsTranslatesAndEchoes) {
    TempDir dir;
    Simulator sim(dir.path(), 2, MeterConfig());
    // In SpeedOnly mode the kernel's output translation and echo stay on at the program's side.
    TestLine line(sim.linkPath(), 19200, TestLine::Mode::SpeedOnly);
    line.Write(0x0A);
    line.Write(kProbe);
    // Two bytes written make four events. 0x0A becomes 0x0D 0x0A, the probe arrives as it is, and
    // the answer 0xAB comes back as an echo.
    ASSERT_TRUE(sim.waitEvents(4, kWait));
    const auto events = sim.events();
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0].byte, 0x0D);
    EXPECT_EQ(events[1].byte, 0x0A);
    EXPECT_EQ(events[2].kind, Event::Probe);
    EXPECT_TRUE(events[2].answered);
    // The echoed 0xAB is neither a probe nor a request, so it is logged and not answered, and the
    // exchange ends there.
    EXPECT_EQ(events[3].kind, Event::Ignored);
    EXPECT_EQ(events[3].byte, 0xAB) << "the answer, echoed by the program's side";
}

// --- Probe -----------------------------------------------------------------

struct ProbeDevice {
    // One kind of device with the byte it must answer to a probe at its own speed.
    const char* name;
    Device device;
    bool wide;
    std::uint8_t answer;
};

// Every device is tried at each of its three speed indexes on four line speeds: 36 probes, of
// which the 9 at the device's own speed are answered.
TEST(SimulatorProbe, AnswersOnlyAtItsOwnLineSpeed) {
    const ProbeDevice devices[] = {
        {"narrow meter", Device::Meter, false, 0xAB},
        {"wide meter", Device::Meter, true, 0xAA},
        {"LVTK unit", Device::Lvtk, false, 0xA5},
    };
    // The first three are the speeds of indexes 1, 2 and 3; 4800 belongs to none, so each device
    // also meets a speed that no setting makes its own.
    const unsigned lineSpeeds[] = {9600, 19200, 115200, 4800};
    TempDir dir;
    for (const auto& d : devices) {
        for (int speedIndex = 1; speedIndex <= 3; ++speedIndex) {
            SCOPED_TRACE(std::string(d.name) + " at speed index " + std::to_string(speedIndex));
            Config cfg;
            // No archive is set, as a probe is answered without one and an empty archive is a
            // valid configuration.
            cfg.device = d.device;
            cfg.wide = d.wide;
            cfg.speedIndex = speedIndex;
            Simulator sim(dir.path(), 3, cfg);
            TestLine line(sim.linkPath(), 9600);
            // The raw line turns each byte written into one event, so this counter matches the
            // event to the speed under test.
            std::size_t index = 0;
            for (unsigned baud : lineSpeeds) {
                SCOPED_TRACE("line at " + std::to_string(baud));
                line.SetBaud(baud);
                line.Write(kProbe);
                // The event is waited for before the next SetBaud. A pseudo-terminal passes bytes
                // at once and keeps the speed as a mere setting, so a change made too early could
                // be applied to a probe not yet handled.
                const Event e = EventAt(sim, index++);
                const bool own = baud == BaudOfSpeedIndex(speedIndex);
                EXPECT_EQ(e.kind, Event::Probe);
                EXPECT_EQ(e.baud, baud);
                EXPECT_EQ(e.answered, own);
                const auto got = line.Read(1, own ? kWait : kSilence);
                EXPECT_EQ(got, own ? std::vector<std::uint8_t>{d.answer} : std::vector<std::uint8_t>{});
            }
        }
    }
}

// One fault and what it does to the probe's answer. The two optional bytes keep "not given" apart
// from the byte 0x00.
struct ProbeFaultCase {
    const char* name;
    ProbeFault fault;
    std::optional<std::uint8_t> wrongAnswer;  // nullopt: leave the default
    std::optional<std::uint8_t> expected;     // nullopt: silence
};

TEST(SimulatorProbe, FaultsReplaceTheAnswerAtTheOwnSpeedAndAreSilentElsewhere) {
    const ProbeFaultCase cases[] = {
        {"no fault", ProbeFault::None, std::nullopt, 0xAB},
        {"silent", ProbeFault::Silent, std::nullopt, std::nullopt},
        {"wrong answer, default byte", ProbeFault::WrongAnswer, std::nullopt, 0x42},
        {"wrong answer, chosen byte", ProbeFault::WrongAnswer, 0xA6, 0xA6},
        {"echo", ProbeFault::Echo, std::nullopt, 0x55},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Config cfg;
        cfg.probeFault = c.fault;
        // Set just when the case names a byte; otherwise the configuration's own default, 0x42, is
        // what gets tested.
        if (c.wrongAnswer) cfg.wrongAnswer = *c.wrongAnswer;
        Simulator sim(dir.path(), 1, cfg);
        // No speed index is set in cfg, so this also shows that the default one is 19200 baud.
        TestLine line(sim.linkPath(), 19200);
        line.Write(kProbe);
        Event e = EventAt(sim, 0);
        EXPECT_EQ(e.answered, c.expected.has_value());
        // The logged reply is 0 when nothing was sent, so `answered` has to be read together with
        // it.
        EXPECT_EQ(e.reply, c.expected.value_or(0));
        const auto got = line.Read(1, c.expected ? kWait : kSilence);
        EXPECT_EQ(got, c.expected ? std::vector<std::uint8_t>{*c.expected} : std::vector<std::uint8_t>{});

        // A fault changes what is said, not when: at a foreign speed even Echo and WrongAnswer
        // stay silent.
        line.SetBaud(115200);
        line.Write(kProbe);
        e = EventAt(sim, 1);
        EXPECT_FALSE(e.answered);
        EXPECT_TRUE(line.Read(1, kSilence).empty());
    }
}

// Only the instrument's frame is understood: with two stop bits the probe
// and the request are garbage at any speed.
TEST(SimulatorProbe, AnswersOnlyWithOneStopBit) {
    TempDir dir;
    Simulator sim(dir.path(), 1, MeterConfig());
    TestLine line(sim.linkPath(), 19200);
    // The speed stays the device's own, as the event confirms, so the stop bits are the one thing
    // that can keep it silent.
    line.SetTwoStopBits(true);
    line.Write(kProbe);
    Event e = EventAt(sim, 0);
    EXPECT_EQ(e.baud, 19200u);
    EXPECT_FALSE(e.answered);
    line.Write(kRequest);
    // The request is still recognised and logged as one; what the wrong frame takes away is the
    // answer.
    e = EventAt(sim, 1);
    EXPECT_EQ(e.kind, Event::Request);
    EXPECT_FALSE(e.answered);
    EXPECT_TRUE(line.Read(1, kSilence).empty());
    // Back at one stop bit the same simulator answers, so the silence before came from the frame
    // and not from a stopped simulator.
    line.SetTwoStopBits(false);
    line.Write(kProbe);
    EXPECT_EQ(line.Read(1, kWait), std::vector<std::uint8_t>{0xAB});
}

TEST(SimulatorProbe, OtherBytesAreLoggedAndNotAnswered) {
    TempDir dir;
    Simulator sim(dir.path(), 1, MeterConfig());
    TestLine line(sim.linkPath(), 19200);
    // The extremes 0x00 and 0xFF, the direct neighbour of the request byte, and the instruments'
    // own answers, which a device must not take for questions.
    const std::vector<std::uint8_t> others{0x00, 0x1B, 0x1C, 0xAA, 0xAB, 0xA5, 0xFF};
    line.Write(others);
    ASSERT_TRUE(sim.waitEvents(others.size(), kWait));
    const auto events = sim.events();
    ASSERT_EQ(events.size(), others.size());
    for (std::size_t i = 0; i < others.size(); ++i) {
        EXPECT_EQ(events[i].kind, Event::Ignored) << i;
        EXPECT_EQ(events[i].byte, others[i]) << i;
        EXPECT_FALSE(events[i].answered) << i;
    }
    EXPECT_TRUE(line.Read(1, kSilence).empty());
    // Still listening: the probe after them is answered.
    line.Write(kProbe);
    EXPECT_EQ(line.Read(1, kWait), std::vector<std::uint8_t>{0xAB});
}

// --- Download --------------------------------------------------------------

struct MeterCase {
    // One combination of width, speed and recording layout. The width decides the header's size
    // and the answer to a probe; the layout matters to the generator alone.
    const char* name;
    bool wide;
    int speedIndex;
    int layout;
};

// Takes the answer apart field by field without MeterAnswer, so a mistake in that helper cannot
// hide one in the simulator.
TEST(SimulatorDownload, MeterAnswerIsByteExact) {
    const MeterCase cases[] = {
        {"narrow, 19200, layout 2", false, 2, 2},
        {"narrow, 9600, layout 1", false, 1, 1},
        {"wide, 115200, layout 3", true, 3, 3},
        {"wide, 9600, layout 2", true, 1, 2},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ArchivePlan plan;
        plan.layout = c.layout;
        plan.wide = c.wide;
        plan.speedIndex = c.speedIndex;
        // Uneven counts, a zero among them, so that the archive is not a repetition of equal
        // recordings.
        plan.valueCounts = {40, 0, 7};
        Config cfg;
        cfg.wide = c.wide;
        cfg.speedIndex = c.speedIndex;
        cfg.archive = GenerateArchive(plan);
        Simulator sim(dir.path(), 2, cfg);
        TestLine line(sim.linkPath(), BaudOfSpeedIndex(c.speedIndex));

        line.Write(kProbe);
        EXPECT_EQ(line.Read(1, kWait), std::vector<std::uint8_t>{static_cast<std::uint8_t>(c.wide ? 0xAA : 0xAB)});
        line.Write(kRequest);
        const std::size_t header = c.wide ? 3 : 2;
        // The last 1 is the checksum byte, which the length in the header does not count.
        const auto got = ReadAnswer(sim, line, header + cfg.archive.size() + 1);
        // ASSERT and not EXPECT, because the lines below index into the answer and would run past
        // its end if it were short.
        ASSERT_EQ(got.size(), header + cfg.archive.size() + 1) << "header, archive and checksum, nothing more";
        std::uint32_t length = 0;
        // Puts the length together low byte first: 2C 01 gives 0x2C + 0x01 * 256 = 300. The third
        // byte of a wide header counts 65536 each.
        for (std::size_t i = 0; i < header; ++i) length |= static_cast<std::uint32_t>(got[i]) << (8 * i);
        EXPECT_EQ(length, cfg.archive.size());
        EXPECT_TRUE(std::equal(cfg.archive.begin(), cfg.archive.end(), got.begin() + static_cast<long>(header)));
        EXPECT_EQ(got.back(), Sum8(cfg.archive, 0, cfg.archive.size()));
        EXPECT_EQ(sim.answersSent(), 1u);

        // Event 0 was the probe, so the request is event 1.
        const Event e = EventAt(sim, 1);
        EXPECT_EQ(e.kind, Event::Request);
        EXPECT_EQ(e.baud, BaudOfSpeedIndex(c.speedIndex));
        EXPECT_TRUE(e.answered);
    }
}

// Sends far more than the line buffers hold. Without pacing it passes as fast as it is read; at a
// true 115200 baud some 4.2 million bytes would take about six minutes, far beyond kWait.
TEST(SimulatorDownload, LargeWideArchivePassesWhole) {
    ArchivePlan plan;
    plan.layout = 3;
    plan.wide = true;
    plan.speedIndex = 3;
    plan.recordings = 50;
    plan.valuesPerRecording = 21000;  // 50 x (27 + 84000) bytes: just over 4 MiB
    Config cfg;
    cfg.wide = true;
    cfg.speedIndex = 3;
    cfg.archive = GenerateArchive(plan);
    // Guards the premise: 4u << 20 is 4194304, and a generator that made smaller recordings would
    // empty this test of its point.
    ASSERT_GT(cfg.archive.size(), 4u << 20);
    TempDir dir;
    Simulator sim(dir.path(), 4, cfg);
    TestLine line(sim.linkPath(), 115200);
    line.Write(kRequest);
    const auto expected = MeterAnswer(cfg.archive, true);
    const auto got = line.Read(expected.size(), kWait);
    // The sizes are compared first, so a lost tail is reported as a number before the contents are
    // looked at.
    ASSERT_EQ(got.size(), expected.size());
    EXPECT_TRUE(got == expected);
    EXPECT_TRUE(sim.waitAnswerSent(kWait));
}

TEST(SimulatorDownload, LvtkBlocksAndChecksum) {
    // Each block is empty once on its own and once together with the other. 300 needs both bytes
    // of its size, 2C 01. For two empty blocks the answer is five zero bytes: four of header and a
    // checksum over nothing.
    const std::pair<std::size_t, std::size_t> sizes[] = {{0, 10}, {5, 0}, {300, 200}, {0, 0}};
    TempDir dir;
    for (const auto& [n1, n2] : sizes) {
        SCOPED_TRACE("N1 " + std::to_string(n1) + ", N2 " + std::to_string(n2));
        Config cfg;
        cfg.device = Device::Lvtk;
        cfg.block1 = GenerateLvtkBlock(n1, 7);
        cfg.block2 = GenerateLvtkBlock(n2, 8);
        Simulator sim(dir.path(), 5, cfg);
        TestLine line(sim.linkPath(), 19200);
        line.Write(kProbe);
        EXPECT_EQ(line.Read(1, kWait), std::vector<std::uint8_t>{0xA5});
        line.Write(kRequest);
        const auto expected = LvtkAnswer(cfg.block1, cfg.block2, n1, n2);
        EXPECT_EQ(ReadAnswer(sim, line, expected.size()), expected);
    }
}

// One change to the answer's shape. An empty optional leaves the real size in the header; 0 is a
// value of its own and announces an empty archive or block.
struct ShapeCase {
    const char* name;
    Device device;
    bool wide;
    std::optional<std::uint32_t> length;
    std::optional<std::uint16_t> n1, n2;
    bool wrongChecksum;
};

TEST(SimulatorDownload, HeaderOverridesAndWrongChecksum) {
    const ShapeCase cases[] = {
        {"wrong checksum, meter", Device::Meter, false, {}, {}, {}, true},
        {"wrong checksum, LVTK", Device::Lvtk, false, {}, {}, {}, true},
        {"narrow L = H", Device::Meter, false, 100, {}, {}, false},
        {"narrow L < H", Device::Meter, false, 60, {}, {}, false},
        {"wide L = H", Device::Meter, true, 150, {}, {}, false},
        {"wide L < H", Device::Meter, true, 120, {}, {}, false},
        {"L beyond the archive", Device::Meter, false, 5000, {}, {}, false},
        {"L = 0", Device::Meter, true, 0, {}, {}, false},
        {"LVTK N1 and N2 short", Device::Lvtk, false, {}, 3, 0, false},
        {"LVTK N1 + N2 = 0", Device::Lvtk, false, {}, 0, 0, false},
    };
    // 9 and 4 bytes, used by each LVTK case. With N1 = 3 and N2 = 0 the answer is 03 00 00 00, the
    // first three bytes of block 1 and their checksum: 8 bytes in all.
    const auto block1 = GenerateLvtkBlock(9, 3);
    const auto block2 = GenerateLvtkBlock(4, 4);
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Config cfg;
        cfg.device = c.device;
        cfg.wide = c.wide;
        // Copied for either kind of device; the rows leave the fields of the other kind empty.
        cfg.lengthOverride = c.length;
        cfg.n1Override = c.n1;
        cfg.n2Override = c.n2;
        cfg.wrongChecksum = c.wrongChecksum;
        std::vector<std::uint8_t> expected;
        if (c.device == Device::Meter) {
            cfg.archive = SmallArchive(c.wide);
            expected = MeterAnswer(cfg.archive, c.wide, c.length, c.wrongChecksum ? 1 : 0);
        } else {
            cfg.block1 = block1;
            cfg.block2 = block2;
            // Where no size is given the block goes out whole. The overrides in the table stay
            // below 9 and 4, as LvtkAnswer requires.
            expected = LvtkAnswer(block1, block2, c.n1.value_or(block1.size()), c.n2.value_or(block2.size()));
            // The checksum is the last byte. The increment wraps from 0xFF to 0x00, as the delta
            // of 1 does in MeterAnswer.
            if (c.wrongChecksum) ++expected.back();
        }
        Simulator sim(dir.path(), 6, cfg);
        TestLine line(sim.linkPath(), 19200);
        line.Write(kRequest);
        EXPECT_EQ(ReadAnswer(sim, line, expected.size()), expected);
    }
}

TEST(SimulatorDownload, RequestAtAForeignSpeedIsNotAnswered) {
    TempDir dir;
    Simulator sim(dir.path(), 1, MeterConfig(false, 2));
    TestLine line(sim.linkPath(), 9600);
    line.Write(kRequest);
    // The refusal has to be logged before the speed changes below; otherwise this request might be
    // judged at 19200 baud and answered.
    const Event e = EventAt(sim, 0);
    EXPECT_EQ(e.kind, Event::Request);
    EXPECT_FALSE(e.answered);
    EXPECT_TRUE(line.Read(1, kSilence).empty());
    line.SetBaud(19200);
    line.Write(kRequest);
    // The expected answer is built from the configuration that the simulator itself holds, as none
    // was kept here.
    const auto expected = MeterAnswer(sim.config().archive, false);
    EXPECT_EQ(line.Read(expected.size(), kWait), expected);
}

TEST(SimulatorDownload, BreakAfterSendsThePrefixAndAnswersTheNextRequestAfresh) {
    const Config base = MeterConfig();
    const auto full = MeterAnswer(base.archive, false);
    // Cut points around each border: nothing sent, inside and just after the two-byte header,
    // within the data, without the checksum, exactly complete, and past the end, where the break
    // has no effect.
    const std::size_t breaks[] = {0, 1, 2, 3, 150, full.size() - 1, full.size(), full.size() + 5};
    TempDir dir;
    for (std::size_t k : breaks) {
        SCOPED_TRACE("break after " + std::to_string(k));
        Config cfg = base;
        cfg.breakAfter = k;
        Simulator sim(dir.path(), 7, cfg);
        TestLine line(sim.linkPath(), 19200);
        // min keeps the iterator inside the answer for the case five bytes past its end.
        const std::vector<std::uint8_t> prefix(full.begin(),
                                               full.begin() + static_cast<long>(std::min(k, full.size())));
        // Asked twice, because the fault stays on: the second answer has to start at the header
        // again and not go on from the cut.
        for (std::size_t request = 1; request <= 2; ++request) {
            line.Write(kRequest);
            // A cut answer counts as sent, even one cut before its first byte. Reading afterwards
            // is fine here, as so short a prefix waits in the line's buffer.
            ASSERT_TRUE(sim.waitAnswerSent(kWait, request));
            std::vector<std::uint8_t> got = line.Read(prefix.size(), kWait);
            const auto extra = line.Read(1, kSilence);
            got.insert(got.end(), extra.begin(), extra.end());
            EXPECT_EQ(got, prefix) << "request " << request;
            // With a break after 0 bytes nothing reaches the line, so the request is logged as not
            // answered although the answer counts as completed.
            EXPECT_EQ(EventAt(sim, request - 1).answered, k > 0);
        }
        // Without the fault the same simulator sends the whole answer again.
        cfg.breakAfter.reset();
        sim.setConfig(cfg);
        line.Write(kRequest);
        // Two cut answers came before, so this one is the third.
        EXPECT_EQ(ReadAnswer(sim, line, full.size(), 3), full);
    }
}

TEST(SimulatorDownload, HangUpFailsTheReadAndPublishesAFreshLine) {
    TempDir dir;
    Config cfg = MeterConfig();
    // 20 bytes are the two of the header and the first 18 of the archive, so the line goes down in
    // the middle of the data.
    cfg.breakAfter = 20;
    cfg.hangUp = true;
    Simulator sim(dir.path(), 8, cfg);
    const auto full = MeterAnswer(cfg.archive, false);
    {
        TestLine line(sim.linkPath(), 19200);
        line.Write(kRequest);
        // The whole answer is asked for, yet the read ends after 20 bytes, because the simulator's
        // end of the line has gone.
        const auto got = line.Read(full.size(), kWait);
        EXPECT_EQ(got, std::vector<std::uint8_t>(full.begin(), full.begin() + 20));
        EXPECT_TRUE(line.HungUp()) << "the read after the last byte must fail, not time out";
    }
    ASSERT_TRUE(sim.waitAnswerSent(kWait));
    // slavePath names the line in use now, not the one the simulator started with. The link has to
    // be on the new line by the time the answer counts as sent.
    EXPECT_EQ(std::filesystem::read_symlink(sim.linkPath()).string(), sim.slavePath());
    // The new line is a freshly plugged one: the raw settings of the old
    // line are gone with it.
    ExpectKernelDefaults(LineSettings(sim.linkPath()));
    // Opened again by name, the port works.
    cfg.breakAfter.reset();
    cfg.hangUp = false;
    // The fault is taken off before the next request, which would otherwise bring the new line
    // down as well.
    sim.setConfig(cfg);
    TestLine line(sim.linkPath(), 19200);
    line.Write(kProbe);
    EXPECT_EQ(line.Read(1, kWait), std::vector<std::uint8_t>{0xAB});
    line.Write(kRequest);
    // The count of answers runs on across the hang-up, so this is number 2.
    EXPECT_EQ(ReadAnswer(sim, line, full.size(), 2), full);
}

TEST(SimulatorDownload, PauseBeforeByteKOpensAGapLongerThanTheReadTimeOut) {
    TempDir dir;
    Config cfg = MeterConfig();  // default pause of 1500 ms
    // Bytes 0 to 39 come without delay; the pause stands before the byte at index 40.
    const std::size_t k = 40;
    cfg.pauseBefore = k;
    Simulator sim(dir.path(), 9, cfg);
    TestLine line(sim.linkPath(), 19200);
    const auto full = MeterAnswer(cfg.archive, false);
    line.Write(kRequest);
    const auto before = line.Read(k, kWait);
    ASSERT_EQ(before.size(), k);
    // Taken after the read has returned, a little after the byte really came, so the gap measured
    // is somewhat shorter than the pause. The bound below asks for 1000 ms of the 1500 to allow
    // for this.
    const auto lastBefore = std::chrono::steady_clock::now();
    std::uint8_t byte = 0;
    std::chrono::steady_clock::time_point at;
    // Waits 5000 ms, well past the pause, so a time-out here means a lost byte and not a long gap.
    ASSERT_TRUE(line.ReadTimed(byte, at, 5000ms));
    EXPECT_GT(at - lastBefore, 1000ms);
    std::vector<std::uint8_t> got = before;
    got.push_back(byte);
    // k bytes and the timed one have been read; the others must follow with nothing lost or
    // repeated over the pause.
    const auto rest = ReadAnswer(sim, line, full.size() - k - 1);
    got.insert(got.end(), rest.begin(), rest.end());
    EXPECT_EQ(got, full);
}

// A paced answer takes as long as the line would: 1920 bytes a second at
// 19200 baud.
TEST(SimulatorDownload, PacedAnswerKeepsTheLineRate) {
    TempDir dir;
    Config cfg = MeterConfig();
    // With two length bytes and the checksum the answer has 963 bytes, about 500 ms at 1920 bytes
    // a second. The data need not be a real archive, as the simulator sends it as it stands.
    cfg.archive.assign(960, 0x5A);
    cfg.paced = true;
    Simulator sim(dir.path(), 9, cfg);
    TestLine line(sim.linkPath(), 19200);
    const auto full = MeterAnswer(cfg.archive, false);
    const auto start = std::chrono::steady_clock::now();
    line.Write(kRequest);
    const auto got = ReadAnswer(sim, line, full.size());
    EXPECT_EQ(got, full);
    // The time measured also holds the 100 ms in which ReadAnswer listens for extra bytes. An
    // answer sent at once would stay near that, a paced one near 600 ms, and 400 ms separates the
    // two.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 400ms);
}

// Once asked, the meter sends its whole answer at the line's pace: a
// program that reads a little and closes its port finds the line still
// busy when it opens it again, until the answer's line time is over, and
// not a moment longer, even for an answer far larger than the line
// buffers (100 KB at 115200 baud: 8.7 s). A device that ends its answer
// when the port closes (the test double) leaves the line silent at once
// and listens again.
TEST(SimulatorDownload, APacedAnswerGoesOnAfterTheCloseUnlessTheDeviceStopsOnIt) {
    using Clock = std::chrono::steady_clock;
    for (const bool stopsOnClose : {false, true}) {
        SCOPED_TRACE(stopsOnClose ? "stops when the port closes" : "goes on to its end");
        TempDir dir;
        Config cfg = MeterConfig(true, 3);
        cfg.archive.assign(100000, 0x5A);
        cfg.paced = true;
        cfg.stopsWhenPortCloses = stopsOnClose;
        Simulator sim(dir.path(), 2, cfg);
        // 4 is the three length bytes and the checksum. 115200 baud at ten bits a byte is 11520
        // bytes a second, so 100004 bytes take 8.68 s.
        const auto lineTime = std::chrono::duration<double>(static_cast<double>(cfg.archive.size() + 4) / 11520.0);
        // Taken before the request is written, so that lineTime added to it gives the moment when
        // the last byte is due.
        const auto start = Clock::now();
        {
            TestLine line(sim.linkPath(), 115200);
            line.Write(kRequest);
            // 2000 bytes pass in about 0.2 s, so the port closes with most of the answer still to
            // come.
            ASSERT_EQ(line.Read(2000, kWait).size(), 2000u);
        }
        if (stopsOnClose) {
            // 2 s is far less than the 8.7 s of the full answer, so completion within it means
            // that the answer was cut off.
            EXPECT_TRUE(sim.waitAnswerSent(2s)) << "the answer did not end with the close";
            TestLine line(sim.linkPath(), 115200);
            EXPECT_TRUE(line.Read(1, 1000ms).empty()) << "the line is silent after the close";
            line.Write(kProbe);
            EXPECT_EQ(line.Read(1, kWait), std::vector<std::uint8_t>{0xAA}) << "and the device listens again";
            continue;
        }
        // Opened again shortly before the answer's end: bytes still come,
        // the last of them at the answer's line time.
        std::this_thread::sleep_until(start + lineTime - 1s);
        // About 7.7 s into an answer of 8.7 s, it must not count as sent yet, although nobody has
        // been reading.
        EXPECT_EQ(sim.answersSent(), 0u);
        TestLine line(sim.linkPath(), 115200);
        Clock::time_point last = Clock::now();
        // Reads until no byte has come for 500 ms and leaves the arrival time of the last one in
        // `last`, so the quiet time itself does not count.
        const std::size_t late = line.ReadUntilQuiet(500ms, last);
        // The second that remains carries about 11500 bytes; asking for more than 1000 leaves room
        // for a late wake-up.
        EXPECT_GT(late, 1000u) << "the line fell silent early";
        const double endedAt = std::chrono::duration<double>(last - start).count();
        // A tenth of 8.68 s allows about 0.87 s either way.
        EXPECT_NEAR(endedAt, lineTime.count(), 0.1 * lineTime.count());
        EXPECT_TRUE(sim.waitAnswerSent(1s));
    }
}

// --- Events ----------------------------------------------------------------

TEST(SimulatorEvents, SequenceNumbersAreSharedAcrossSimulators) {
    TempDir dir;
    // A narrow meter at 19200 baud and an LVTK unit at 115200, so the one line speed that both
    // start with is right for A and wrong for B.
    Config meter = MeterConfig();
    Config lvtk;
    lvtk.device = Device::Lvtk;
    lvtk.speedIndex = 3;
    Simulator a(dir.path(), 1, meter);
    Simulator b(dir.path(), 2, lvtk);
    TestLine lineA(a.linkPath(), 19200);
    TestLine lineB(b.linkPath(), 19200);

    // B at a wrong speed, A, B at its speed, A's archive.
    lineB.Write(kProbe);
    // Each event is waited for before the other line is written to. Without that, the two
    // simulators could number their events in either order.
    EventAt(b, 0);
    lineA.Write(kProbe);
    EventAt(a, 0);
    lineB.SetBaud(115200);
    lineB.Write(kProbe);
    EventAt(b, 1);
    lineA.Write(kRequest);
    EventAt(a, 1);

    const auto ea = a.events();
    const auto eb = b.events();
    ASSERT_EQ(ea.size(), 2u);
    ASSERT_EQ(eb.size(), 2u);
    // The order written above: B's first, A's first, B's second, A's second.
    EXPECT_LT(eb[0].seq, ea[0].seq);
    EXPECT_LT(ea[0].seq, eb[1].seq);
    EXPECT_LT(eb[1].seq, ea[1].seq);
    // If B's first event has number n, the others have n + 1, n + 2 and n + 3. A difference is
    // checked and not the numbers themselves, because simulators of earlier tests may have moved
    // the counter on.
    EXPECT_EQ(ea[1].seq - eb[0].seq, 3u) << "one counter, no gaps between these four";

    EXPECT_EQ(eb[0].kind, Event::Probe);
    EXPECT_EQ(eb[0].baud, 19200u);
    EXPECT_FALSE(eb[0].answered);
    EXPECT_TRUE(eb[1].answered);
    EXPECT_EQ(eb[1].reply, 0xA5);
    EXPECT_EQ(ea[0].reply, 0xAB);
    EXPECT_EQ(ea[1].kind, Event::Request);
}

TEST(SimulatorEvents, SetConfigTakesEffectFromTheNextByte) {
    TempDir dir;
    Simulator sim(dir.path(), 1, MeterConfig());
    TestLine line(sim.linkPath(), 19200);
    line.Write(kProbe);
    EXPECT_EQ(line.Read(1, kWait), std::vector<std::uint8_t>{0xAB});

    // Turns the running meter into an LVTK unit at 9600 baud. The port and the open line stay the
    // same.
    Config lvtk;
    lvtk.device = Device::Lvtk;
    lvtk.speedIndex = 1;
    lvtk.block1 = {1, 2, 3};
    sim.setConfig(lvtk);
    line.Write(kProbe);
    // This wait also keeps the SetBaud below from overtaking the probe.
    EXPECT_FALSE(EventAt(sim, 1).answered) << "19200 is no longer its speed";
    line.SetBaud(9600);
    line.Write(kProbe);
    EXPECT_EQ(line.Read(1, kWait), std::vector<std::uint8_t>{0xA5});
    line.Write(kRequest);
    // N1 = 3 and N2 = 0 in the header, the three bytes of block 1, then 1 + 2 + 3 = 6. It is
    // answer number 1, as replies to probes are not counted.
    EXPECT_EQ(ReadAnswer(sim, line, 8), (std::vector<std::uint8_t>{3, 0, 0, 0, 1, 2, 3, 6}));

    Config bad = lvtk;
    bad.speedIndex = 4;
    // The new configuration is checked before it replaces the old one, so after the exception the
    // simulator goes on with speed index 1.
    EXPECT_THROW(sim.setConfig(bad), std::invalid_argument);
    EXPECT_EQ(sim.config().speedIndex, 1) << "a refused configuration leaves the old one";
}

// --- Lifetime --------------------------------------------------------------

std::size_t ThreadCount() {
    std::size_t n = 0;
    // Linux keeps one folder for each thread of the process here, so counting the entries counts
    // the threads.
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++n;
    return n;
}

TEST(SimulatorLifetime, LinkPointsAtTheLineAndIsRemovedWithTheSimulator) {
    TempDir dir;
    // A sanitizer's runtime may start a thread of its own on the way, so the
    // simulator's thread is counted while it runs and after it ended.
    const std::size_t threadsBefore = ThreadCount();
    // Declared outside the block, because it is compared once the simulator has gone.
    std::size_t threadsDuring = 0;
    std::string slave;
    {
        Simulator sim(dir.path(), 12, MeterConfig());
        EXPECT_EQ(sim.linkPath(), dir.path() / "COM12");
        ASSERT_TRUE(std::filesystem::is_symlink(sim.linkPath()));
        slave = sim.slavePath();
        EXPECT_EQ(std::filesystem::read_symlink(sim.linkPath()).string(), slave);
        EXPECT_TRUE(std::filesystem::is_character_file(slave));
        threadsDuring = ThreadCount();
        // At least one more and not exactly one, since a runtime thread may have started in
        // between.
        EXPECT_GE(threadsDuring, threadsBefore + 1);
    }
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(dir.path() / "COM12")));
    EXPECT_TRUE(dir.Empty()) << "no link or temporary file left behind";
    // Counted down from the value during the run, which already includes any runtime thread. The
    // destructor has to wait for its thread to end, or the count could still be one higher.
    EXPECT_EQ(ThreadCount(), threadsDuring - 1) << "the simulator's thread ends with it";
}

TEST(SimulatorLifetime, StaleLinkIsReplacedAndAnythingElseRefused) {
    TempDir dir;
    const auto port = dir.path() / "COM3";
    // A link to a terminal that no longer exists, as a simulator that was killed would leave it.
    std::filesystem::create_symlink("/dev/pts/nonexistent", port);
    {
        Simulator sim(dir.path(), 3, MeterConfig());
        EXPECT_EQ(std::filesystem::read_symlink(port).string(), sim.slavePath());
    }
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(port)));

    // The temporary stream closes at once, so a regular file stands at the port's name when the
    // simulator is started.
    std::ofstream(port) << "not a link";
    EXPECT_THROW(Simulator(dir.path(), 3, MeterConfig()), std::system_error);
    EXPECT_TRUE(std::filesystem::is_regular_file(port)) << "a file that is not a link is left alone";
    std::filesystem::remove(port);

    // The port folder has to exist already; the simulator reports its absence and does not create
    // it.
    EXPECT_THROW(Simulator(dir.path() / "missing", 3, MeterConfig()), std::system_error);
}

TEST(SimulatorLifetime, InvalidConfigurationsAreRefused) {
    TempDir dir;
    struct Case {
        const char* name;
        Config cfg;
    };
    std::vector<Case> cases;
    // One variable is used for all the cases and is reset to Config{} between kinds, so that each
    // case has a single thing wrong.
    Config c;
    c.speedIndex = 0;
    cases.push_back({"speed index 0", c});
    c.speedIndex = 4;
    cases.push_back({"speed index 4", c});
    c = Config{};
    // 0x10000 is 65536, one more than two length bytes can say.
    c.archive.assign(0x10000, 0);
    cases.push_back({"narrow archive beyond a 2-byte length", c});
    c = Config{};
    c.device = Device::Lvtk;
    // The size of block 2 has two bytes as well and is checked like the archive's.
    c.block2.assign(0x10000, 0);
    cases.push_back({"LVTK block beyond a 2-byte length", c});
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        // The type of the exception matters: a bad configuration gives invalid_argument, while
        // trouble with the port or its folder gives system_error. The empty folder checked below
        // shows that no link is left behind.
        EXPECT_THROW(Simulator(dir.path(), 1, k.cfg), std::invalid_argument);
    }
    EXPECT_TRUE(dir.Empty());
    // The same archive is fine for a wide meter, or with an explicit length.
    c = Config{};
    c.archive.assign(0x10000, 0);
    c.wide = true;
    EXPECT_NO_THROW(Simulator(dir.path(), 1, c));
    c.wide = false;
    // What has to fit the header is the length announced. 0x1000 fits in two bytes, so the size of
    // the archive no longer counts.
    c.lengthOverride = 0x1000;
    EXPECT_NO_THROW(Simulator(dir.path(), 1, c));
}

TEST(SimulatorLifetime, StopsWhilePausingOrWhileNobodyReads) {
    struct Case {
        const char* name;
        Config cfg;
    };
    Config pausing = MeterConfig();
    // A pause before byte 0 holds up the whole answer. Its 60 s are far longer than the 10 s
    // allowed for stopping, so the stop has to interrupt the pause.
    pausing.pauseBefore = 0;
    pausing.pauseMs = 60000;
    Config unread;
    // Wide, because 1 << 20 bytes do not fit a two-byte length.
    unread.wide = true;
    unread.archive.assign(1 << 20, 0x5A);  // far more than the line buffers
    TempDir dir;
    for (const auto& c : {Case{"pause", pausing}, Case{"unread answer", unread}}) {
        SCOPED_TRACE(c.name);
        // Held by pointer so that the destructor can be run at a chosen moment, from another
        // thread.
        auto sim = std::make_unique<Simulator>(dir.path(), 1, c.cfg);
        // The line stays open and unread while the simulator stops, so the unread answer stays
        // stuck in full buffers.
        TestLine line(sim->linkPath(), 19200);
        line.Write(kRequest);
        // Once the request is logged the simulator has taken it up, so the stop meets it busy with
        // the answer and not idle.
        ASSERT_TRUE(sim->waitEvents(1, kWait));
        // The destructor runs in a thread of its own so that the wait below can give up on it
        // after 10 s and report the failure.
        auto stopped = std::async(std::launch::async, [&] { sim.reset(); });
        ASSERT_EQ(stopped.wait_for(10s), std::future_status::ready) << "the simulator did not stop";
        EXPECT_TRUE(dir.Empty());
    }
}

}  // namespace
}  // namespace orvik::sim

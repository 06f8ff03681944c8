// The archive download, through the real serial code against the simulator.

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <cerrno>

#include <chrono>
#include <future>
#include <numeric>

#include <gtest/gtest.h>

#include "support/Bytes.h"
#include "support/PortDir.h"
#include "support/RecordingOperator.h"
#include "support/SimConfigs.h"

#include "files/FileError.h"
#include "serial/ComPort.h"
#include "lvtk/Download.h"
#include "operation/Probe.h"
#include "operation/Transfer.h"
#include "sim/ArchiveGenerator.h"
#include "sim/Simulator.h"

namespace orvik::link {
namespace {

using orvik::test::Box;
using orvik::test::PortDir;
using orvik::test::ReadBytes;
using orvik::test::RecordingOperator;
using orvik::test::TransparencyCases;
using orvik::test::TransparencyMeter;
using orvik::test::WriteBytes;

constexpr int kPort = 4;

std::vector<std::uint8_t> Bytes(std::size_t n, std::uint8_t seed = 7) {
    std::vector<std::uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(seed + i * 31 + (i >> 8));
    return v;
}

class Download : public ::testing::Test {
protected:
    // A scan that connects, then the download, as "считать архив" runs them.
    DownloadResult ScanAndDownload() {
        op.archivePath = dir.Files().ArchiveFile;
        EXPECT_EQ(ScanPorts(port, state, dir.Files(), op), ScanResult::Connected);
        op.statuses.clear();
        return op.Conclude(lvtk::DownloadArchive(port, state, dir.Files(), op));
    }
    void ExpectLinkEnded() {
        EXPECT_FALSE(port.IsOpen());
        EXPECT_FALSE(state.Connected);
        EXPECT_FALSE(op.gaugeVisible);
        EXPECT_FALSE(op.busy);
        EXPECT_NE(op.status, "выполняется считывание");
    }
    bool Exists(const std::string& path) { return std::filesystem::exists(path); }

    PortDir dir;
    ComPort port;
    LinkState state;
    RecordingOperator op;
};

TEST_F(Download, GoodMeterArchivesAreStoredExactly) {
    std::vector<std::uint8_t> wrapping(101, 0);  // the sum of 0xFF and 0x02 wraps to 0x01
    wrapping[0] = 0xFF;
    wrapping[1] = 0x02;
    const struct {
        const char* name;
        bool wide;
        std::vector<std::uint8_t> archive;
    } cases[] = {
        {"narrow, header 0x2C 0x01", false, Bytes(300)},
        {"wide", true, Bytes(70000)},
        {"checksum wraps", false, wrapping},
        {"a whole number of the pieces written at once", true, Bytes(3 * 4096)},
        {"generated layout 3 wide", true,
         [] {
             sim::ArchivePlan plan;
             plan.layout = 3;
             plan.wide = true;
             plan.recordings = 5;
             return sim::GenerateArchive(plan);
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim::Config cfg;
        cfg.wide = c.wide;
        cfg.archive = c.archive;
        sim::Simulator meter(dir.path(), kPort, cfg);
        op = RecordingOperator{};
        EXPECT_EQ(ScanAndDownload(), DownloadResult::MeterArchive);
        EXPECT_EQ(op.summaries, 1);
        EXPECT_EQ(op.archiveAtSummary, c.archive) << "complete before the summary window opens";
        EXPECT_TRUE(op.boxes.empty());
        EXPECT_EQ(op.statuses, (std::vector<std::string>{"выполняется считывание", ""}));
        ExpectLinkEnded();
    }
}

// Where two byte strings first differ, in words: a whole archive in a
// failure message helps nobody.
std::string Difference(const std::vector<std::uint8_t>& got, const std::vector<std::uint8_t>& expected) {
    std::size_t i = 0;
    while (i < got.size() && i < expected.size() && got[i] == expected[i]) ++i;
    if (i == got.size() && i == expected.size()) return "";
    std::string text = std::to_string(got.size()) + " bytes instead of " + std::to_string(expected.size()) +
                       ", first difference at offset " + std::to_string(i);
    if (i < expected.size()) text += ", where " + std::to_string(expected[i]) + " was sent";
    return text;
}

// The archives of the transparency table hold what they are there for.
TEST(TransparencyTable, HoldsEveryByteValueAndLongRunsOfTheControlBytes) {
    const auto cases = TransparencyCases();
    ASSERT_EQ(cases.size(), 12u) << "two payloads, three speeds, narrow and wide";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_GT(c.archive.size(), c.wide ? 150u : 100u) << "longer than the directory, so the download takes it";
        std::vector<std::size_t> longestRun(256, 0);
        std::size_t run = 0;
        for (std::size_t i = 0; i < c.archive.size(); ++i) {
            run = (i > 0 && c.archive[i] == c.archive[i - 1]) ? run + 1 : 1;
            longestRun[c.archive[i]] = std::max(longestRun[c.archive[i]], run);
        }
        if (c.name.find("every byte value") != std::string::npos) {
            EXPECT_EQ(std::count(longestRun.begin(), longestRun.end(), 0u), 0) << "a byte value is missing";
        } else {
            for (const std::uint8_t b : orvik::test::ControlBytes())
                EXPECT_GE(longestRun[b], orvik::test::kControlRunLength) << "byte " << int(b);
        }
    }
}

// Archives that hold every byte value, and long runs of the bytes a
// terminal likes to change or swallow, arrive byte for byte from a line that
// the instrument left at the kernel's defaults, at all three speeds; so only
// the program's own line settings stand between them and the file. A wrong
// checksum on such an archive is corruption, not a broken link.
TEST_F(Download, EveryByteValueCrossesALineLeftAtTheKernelDefaults) {
    for (const auto& c : TransparencyCases()) {
        for (const bool wrongChecksum : {false, true}) {
            SCOPED_TRACE(c.name + (wrongChecksum ? ", wrong checksum" : ""));
            sim::Simulator meter(dir.path(), kPort, TransparencyMeter(c, wrongChecksum));
            // The remembered port and speed: the first probe connects.
            WriteBytes(dir.Files().PortFile(), {kPort, static_cast<std::uint8_t>(c.speedIndex)});
            state = LinkState{};
            op = RecordingOperator{};
            op.archivePath = dir.Files().ArchiveFile;
            ASSERT_EQ(ScanPorts(port, state, dir.Files(), op), ScanResult::Connected);
            EXPECT_EQ(state.WideAddresses, c.wide);
            const DownloadResult result = op.Conclude(lvtk::DownloadArchive(port, state, dir.Files(), op));
            if (wrongChecksum) {
                EXPECT_EQ(result, DownloadResult::Corrupted);
                EXPECT_EQ(op.boxes, (std::vector<Box>{{Box::Error, "Считанные данные искажены"}}));
                EXPECT_FALSE(Exists(dir.Files().ArchiveFile));
                EXPECT_EQ(op.summaries, 0);
            } else {
                EXPECT_EQ(result, DownloadResult::MeterArchive);
                EXPECT_TRUE(op.boxes.empty()) << (op.boxes.empty() ? "" : op.boxes.front().text);
                EXPECT_EQ(op.summaries, 1);
                EXPECT_EQ(Difference(op.archiveAtSummary, c.archive), "");
            }
            ExpectLinkEnded();
        }
    }
}

// A chosen port beyond the numbered ones, by its name in the port folder
// and by its path, carries every byte as they do: the same open, the same
// raw settings. A download stopped there leaves the rest of the answer
// known by that name.
TEST_F(Download, AChosenPortBeyondTheNumberedOnesCarriesEveryByte) {
    const auto cases = TransparencyCases();
    for (const auto& c : {cases.front(), cases.back()}) {
        for (const bool byPath : {false, true}) {
            SCOPED_TRACE(c.name + (byPath ? ", by its path" : ", by its name"));
            sim::Simulator meter(dir.path(), "COM23", TransparencyMeter(c, false));
            state = LinkState{};
            state.Chosen.name = byPath ? (dir.path() / "COM23").string() : "COM23";
            state.Chosen.only = true;
            op = RecordingOperator{};
            EXPECT_EQ(ScanAndDownload(), DownloadResult::MeterArchive);
            EXPECT_EQ(state.PortName, state.Chosen.name);
            EXPECT_EQ(state.Chosen.speedIndex, c.speedIndex);
            EXPECT_EQ(Difference(op.archiveAtSummary, c.archive), "");
            EXPECT_FALSE(Exists(dir.Files().PortFile())) << "PortFile holds numbered ports only";
            ExpectLinkEnded();
        }
    }
    sim::Config cfg;
    cfg.archive = Bytes(60000);
    sim::Simulator meter(dir.path(), "COM23", cfg);
    state = LinkState{};
    state.Chosen.name = "COM23";
    op = RecordingOperator{};
    op.stopAfterBytes = 6000;
    EXPECT_EQ(ScanAndDownload(), DownloadResult::Stopped);
    ASSERT_TRUE(state.Unfinished);
    EXPECT_EQ(state.Unfinished->portName, "COM23");
    EXPECT_TRUE(OnCurrentLine(*state.Unfinished, state));
}

TEST_F(Download, LengthsUpToTheDirectorySizeAreRefused) {
    const struct {
        bool wide;
        std::uint32_t length;
        Box box;
        DownloadResult result;
    } cases[] = {
        {false, 100, {Box::Confirmation, "Архив пуст"}, DownloadResult::EmptyArchive},
        {true, 150, {Box::Confirmation, "Архив пуст"}, DownloadResult::EmptyArchive},
        {false, 99, {Box::Error, "Неверный формат данных"}, DownloadResult::BadFormat},
        {true, 120, {Box::Error, "Неверный формат данных"}, DownloadResult::BadFormat},
        {false, 0, {Box::Error, "Неверный формат данных"}, DownloadResult::BadFormat},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        sim::Config cfg;
        cfg.wide = c.wide;
        cfg.archive = Bytes(400);
        cfg.lengthOverride = c.length;
        sim::Simulator meter(dir.path(), kPort, cfg);
        op = RecordingOperator{};
        EXPECT_EQ(ScanAndDownload(), c.result);
        EXPECT_EQ(op.boxes, std::vector<Box>{c.box});
        EXPECT_FALSE(Exists(dir.Files().ArchiveFile));
        EXPECT_TRUE(op.gaugeShown.empty()) << "the gauge is not shown before the length is accepted";
        EXPECT_EQ(op.summaries, 0);
        ExpectLinkEnded();
    }
}

// After a failed read the rest of the answer is kept only when the line is
// heard to go on: a meter that paused longer than the read time-out
// resumes, one that went silent or hung up says nothing more.
TEST_F(Download, BrokenLinkAndCorruptionLeaveNoFile) {
    const struct {
        const char* name;
        std::optional<std::size_t> breakAfter;
        std::optional<std::size_t> pauseBefore;
        bool wrongChecksum;
        bool hangUp;
        Box box;
        bool gaugeShown;
        std::optional<std::uint64_t> restToCome;
    } cases[] = {
        {"break in the header", 1, {}, false, false, {Box::Error, "Обрыв связи"}, false, {}},
        {"break in the data", 50, {}, false, false, {Box::Error, "Обрыв связи"}, true, {}},
        {"hang-up in the data", 50, {}, false, true, {Box::Error, "Обрыв связи"}, true, {}},
        {"checksum missing", 302, {}, false, false, {Box::Error, "Обрыв связи"}, true, {}},
        // 2 header and 118 data bytes before the pause, one heard after it.
        {"pause over a second", {}, 120, false, false, {Box::Error, "Обрыв связи"}, true, 301 - 119},
        {"wrong checksum", {}, {}, true, false, {Box::Error, "Считанные данные искажены"}, true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim::Config cfg;
        cfg.archive = Bytes(300);
        cfg.breakAfter = c.breakAfter;
        cfg.hangUp = c.hangUp;
        cfg.pauseBefore = c.pauseBefore;
        cfg.wrongChecksum = c.wrongChecksum;
        sim::Simulator meter(dir.path(), kPort, cfg);
        op = RecordingOperator{};
        EXPECT_NE(ScanAndDownload(), DownloadResult::MeterArchive);
        EXPECT_EQ(op.boxes, std::vector<Box>{c.box});
        EXPECT_FALSE(Exists(dir.Files().ArchiveFile));
        EXPECT_EQ(op.summaries, 0);
        EXPECT_EQ(!op.gaugeShown.empty(), c.gaugeShown);
        ExpectLinkEnded();
        EXPECT_EQ(state.Unfinished.has_value(), c.restToCome.has_value());
        if (c.restToCome && state.Unfinished) {
            EXPECT_EQ(state.Unfinished->bytesLeft, *c.restToCome);
            EXPECT_EQ(state.Unfinished->port, kPort);
        }
    }
}

TEST_F(Download, ALaterScanStartsAtTheRememberedPort) {
    sim::Config cfg;
    cfg.speedIndex = 3;
    cfg.archive = Bytes(300);
    cfg.breakAfter = 40;
    sim::Simulator meter(dir.path(), 9, cfg);
    sim::Simulator other(dir.path(), 1, [] {
        sim::Config c;
        c.speedIndex = 3;
        return c;
    }());
    state.PortNumber = 9;
    EXPECT_EQ(ScanAndDownload(), DownloadResult::LinkBroken);
    EXPECT_EQ(ReadBytes(dir.Files().PortFile()), (std::vector<std::uint8_t>{9, 3}));

    LinkState fresh;  // a new run of the program, with only PortFile to go by
    ASSERT_EQ(ScanPorts(port, fresh, dir.Files(), op), ScanResult::Connected);
    EXPECT_EQ(fresh.PortNumber, 9);
    EXPECT_EQ(fresh.SpeedIndex, 3);
    EXPECT_TRUE(other.events().empty());
    port.ClosePort();
}

TEST_F(Download, GaugeStepsOverTheWholeTransfer) {
    {
        // L = 101: step 1, so the gauge reaches 100 after 100 bytes and stays
        // there for the last archive byte and the checksum.
        sim::Config cfg;
        cfg.archive = Bytes(101);
        sim::Simulator meter(dir.path(), kPort, cfg);
        EXPECT_EQ(ScanAndDownload(), DownloadResult::MeterArchive);
        std::vector<int> expected(101);
        std::iota(expected.begin(), expected.end(), 0);  // reset to 0, then 1..100
        expected.push_back(0);                           // reset at the end
        EXPECT_EQ(op.gaugeValues, expected);
        EXPECT_EQ(op.gaugeShown, (std::vector<bool>{true, false}));
    }
    {
        // L = 1000: step 10; points at bytes 10, 20, ..., 1000.
        sim::Config cfg;
        cfg.archive = Bytes(1000);
        sim::Simulator meter(dir.path(), kPort, cfg);
        op = RecordingOperator{};
        EXPECT_EQ(ScanAndDownload(), DownloadResult::MeterArchive);
        EXPECT_EQ(op.gaugeValues.size(), 102u);
        EXPECT_EQ(op.gaugeValues[100], 100);
    }
    {
        // LVTK, N1 + N2 = 50: step 1, one point per byte, checksum included.
        sim::Config cfg;
        cfg.device = sim::Device::Lvtk;
        cfg.block1 = Bytes(20);
        cfg.block2 = Bytes(30, 3);
        sim::Simulator unit(dir.path(), kPort, cfg);
        op = RecordingOperator{};
        EXPECT_EQ(ScanAndDownload(), DownloadResult::LvtkArchive);
        std::vector<int> expected(52);
        std::iota(expected.begin(), expected.end(), 0);
        expected.push_back(0);
        EXPECT_EQ(op.gaugeValues, expected);
    }
}

// The gauge points and byte reports fall where the rule puts them: a point
// at every multiple of the step until 100, with the bytes; the bytes alone
// at every other multiple of the report step. Counted as a transfer counts,
// from 1 upwards.
TEST(TransferProgress, PointsAndReportsFallOnTheirMultiples) {
    const struct {
        std::uint32_t step, total;
    } cases[] = {
        {0, 600},          // too short for a gauge step
        {1, 101},          // a point a byte, then none past 100
        {3, 2000},         // steps that do not divide the report step
        {512, 51300},      // both on the same bytes
        {700, 70001},      // steps above the report step
        {41943, 4194305},  // a 4 MiB archive
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.step) + " of " + std::to_string(c.total));
        orvik::test::RecordingOperator counted;
        Progress progress(counted, c.step, c.total);
        std::vector<int> points;
        std::vector<std::uint64_t> reports;
        int value = 0;
        for (std::uint32_t i = 1; i <= c.total; ++i) {
            progress.Count(i);
            if (c.step != 0 && i % c.step == 0 && value < 100) {
                points.push_back(++value);
                reports.push_back(i);
            } else if (i % kBytesReportStep == 0) {
                reports.push_back(i);
            }
        }
        EXPECT_EQ(counted.gaugeValues, points);
        EXPECT_EQ(counted.bytesDone, reports);
    }
}

// The bytes received travel as numbers: the first report is 0 of the whole
// length, they only grow, and none is more than a report step apart.
TEST_F(Download, BytesAreReportedOfTheWholeLength) {
    sim::Config cfg;
    cfg.archive = Bytes(20000);
    sim::Simulator meter(dir.path(), kPort, cfg);
    EXPECT_EQ(ScanAndDownload(), DownloadResult::MeterArchive);
    ASSERT_FALSE(op.bytesDone.empty());
    EXPECT_EQ(op.bytesDone.front(), 0u);
    EXPECT_EQ(op.bytesTotal, 20000u);
    for (std::size_t i = 1; i < op.bytesDone.size(); ++i) {
        EXPECT_GT(op.bytesDone[i], op.bytesDone[i - 1]);
        EXPECT_LE(op.bytesDone[i] - op.bytesDone[i - 1], kBytesReportStep);
    }
    EXPECT_GE(op.bytesDone.back(), 20000u - kBytesReportStep);
}

// A stop asked mid-way ends the operation before its next read: the port
// closed, no file, nothing said but that it was stopped; the meter is left
// to give its answer up by itself, and the next download finds it as usual.
TEST_F(Download, AStoppedDownloadLeavesNothingAndTheNextOneSucceeds) {
    const struct {
        const char* name;
        bool lvtk;
        std::uint64_t stopAfter;
    } cases[] = {
        {"meter, a tenth in", false, 6000},
        {"LVTK unit, in its second block", true, 4000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim::Config cfg;
        cfg.archive = Bytes(60000);
        if (c.lvtk) {
            cfg.device = sim::Device::Lvtk;
            cfg.block1 = Bytes(3000, 1);
            cfg.block2 = Bytes(60000, 2);
        }
        sim::Simulator device(dir.path(), kPort, cfg);
        op = RecordingOperator{};
        op.stopAfterBytes = c.stopAfter;
        EXPECT_EQ(ScanAndDownload(), DownloadResult::Stopped);
        EXPECT_LT(op.bytesDone.back(), c.stopAfter + kBytesReportStep) << "no read after the stop";
        EXPECT_TRUE(op.boxes.empty());
        EXPECT_EQ(op.status, "Считывание прервано");
        const auto files =
            c.lvtk ? std::vector{dir.Files().LvtkOsFile, dir.Files().LvtkSFile} : std::vector{dir.Files().ArchiveFile};
        for (const auto& file : files) EXPECT_FALSE(Exists(file)) << file;
        ExpectLinkEnded();
        // The rest of the answer is known: every byte after the last one read.
        ASSERT_TRUE(state.Unfinished);
        EXPECT_EQ(state.Unfinished->port, kPort);
        const std::uint64_t all = c.lvtk ? cfg.block1.size() + cfg.block2.size() + 1 : cfg.archive.size() + 1;
        EXPECT_LE(state.Unfinished->bytesLeft, all - c.stopAfter);
        EXPECT_GT(state.Unfinished->bytesLeft, all - c.stopAfter - kBytesReportStep);

        // Left alone, the device gives the rest of its answer up.
        ASSERT_TRUE(device.waitAnswerSent(std::chrono::seconds(20)));
        op = RecordingOperator{};
        EXPECT_EQ(ScanAndDownload(), c.lvtk ? DownloadResult::LvtkArchive : DownloadResult::MeterArchive);
        if (c.lvtk) {
            EXPECT_EQ(ReadBytes(dir.Files().LvtkSFile), cfg.block2);
        } else {
            EXPECT_EQ(op.archiveAtSummary, cfg.archive);
        }
        EXPECT_FALSE(state.Unfinished) << "the line answered: nothing is left to come";
    }
}

// A meter goes on sending what a stopped download left unread, at the
// line's pace: the next download waits for the line to fall silent, telling
// the time left (within a fifth of the truth), and then takes the whole
// archive. A device that ends its answer when the port closes is found
// silent, and the next download starts at once.
TEST_F(Download, AfterAStopTheNextDownloadWaitsForTheRestThenTakesTheWholeArchive) {
    using namespace std::chrono_literals;
    for (const bool goesOn : {true, false}) {
        SCOPED_TRACE(goesOn ? "the meter goes on" : "the device stops when the port closes");
        sim::Config cfg = orvik::test::Meter(3);
        cfg.archive = Bytes(36000);  // 3.1 s at 115200 baud
        cfg.paced = true;
        cfg.stopsWhenPortCloses = !goesOn;
        sim::Simulator meter(dir.path(), kPort, cfg);
        state = LinkState{};
        op = RecordingOperator{};
        op.stopAfterBytes = 3600;
        EXPECT_EQ(ScanAndDownload(), DownloadResult::Stopped);
        const auto stoppedAt = SteadyClock::now();
        ASSERT_TRUE(state.Unfinished) << "the program cannot tell which kind it is";
        EXPECT_EQ(state.Unfinished->bytesPerSecond, LinePace(115200));
        const double expected = static_cast<double>(state.Unfinished->bytesLeft) / LinePace(115200);

        auto answered = std::async(std::launch::async, [&] {
            meter.waitAnswerSent(20s);
            return SteadyClock::now();
        });
        op = RecordingOperator{};
        EXPECT_EQ(ScanAndDownload(), DownloadResult::MeterArchive);
        const auto answerEnd = answered.get();
        EXPECT_EQ(op.archiveAtSummary, cfg.archive);
        EXPECT_FALSE(state.Unfinished);
        const double rest = std::chrono::duration<double>(answerEnd - stoppedAt).count();
        if (goesOn) {
            EXPECT_NEAR(rest, expected, 0.2 * expected) << "the meter ended when the program said it would";
            ASSERT_FALSE(op.busyLines.empty());
            ASSERT_TRUE(op.busyLines.front().secondsLeft);
            EXPECT_NEAR(static_cast<double>(*op.busyLines.front().secondsLeft), rest, 0.2 * rest + 1.0);
        } else {
            EXPECT_LT(rest, 1.0);
            EXPECT_TRUE(op.busyLines.empty()) << "a silent line is not waited for";
        }
    }
}

// A stop before the scan's first try: nothing is probed, the port stays
// closed, and the remembered port is kept for the next time.
TEST_F(Download, AStopBeforeTheScanProbesNothing) {
    sim::Simulator meter(dir.path(), kPort, sim::Config{});
    WriteBytes(dir.Files().PortFile(), {kPort, 2});
    op.stop = true;
    EXPECT_EQ(ScanPorts(port, state, dir.Files(), op), ScanResult::Stopped);
    EXPECT_FALSE(port.IsOpen());
    EXPECT_FALSE(state.Connected);
    EXPECT_TRUE(meter.events().empty());
    EXPECT_EQ(ReadBytes(dir.Files().PortFile()), (std::vector<std::uint8_t>{kPort, 2}));
    EXPECT_EQ(op.statuses, (std::vector<std::string>{"проверка связи"}));
}

TEST_F(Download, LvtkBlocksGoToTheirTwoFiles) {
    const struct { std::size_t n1, n2; } cases[] = {{0, 10}, {5, 0}, {300, 4000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.n1) + "+" + std::to_string(c.n2));
        sim::Config cfg;
        cfg.device = sim::Device::Lvtk;
        cfg.block1 = Bytes(c.n1, 1);
        cfg.block2 = Bytes(c.n2, 2);
        sim::Simulator unit(dir.path(), kPort, cfg);
        op = RecordingOperator{};
        EXPECT_EQ(ScanAndDownload(), DownloadResult::LvtkArchive);
        EXPECT_TRUE(Exists(dir.Files().LvtkOsFile));
        EXPECT_TRUE(Exists(dir.Files().LvtkSFile));
        EXPECT_EQ(ReadBytes(dir.Files().LvtkOsFile), cfg.block1);
        EXPECT_EQ(ReadBytes(dir.Files().LvtkSFile), cfg.block2);
        EXPECT_EQ(op.status, "созданы файлы архивов ЛВТК");
        EXPECT_TRUE(op.boxes.empty());
        EXPECT_EQ(op.summaries, 0);
        EXPECT_FALSE(port.IsOpen());
        EXPECT_FALSE(state.Connected);
        EXPECT_FALSE(op.gaugeVisible);
    }
}

TEST_F(Download, LvtkFailuresLeaveNeitherFile) {
    const struct {
        const char* name;
        std::size_t n1, n2;
        std::optional<std::size_t> breakAfter;
        bool wrongChecksum;
        Box box;
    } cases[] = {
        {"empty", 0, 0, {}, false, {Box::Confirmation, "Архив пуст"}},
        {"break in the header", 10, 10, 3, false, {Box::Error, "Обрыв связи"}},
        {"break in the first block", 10, 10, 8, false, {Box::Error, "Обрыв связи"}},
        {"break in the second block", 10, 10, 18, false, {Box::Error, "Обрыв связи"}},
        {"wrong checksum", 10, 10, {}, true, {Box::Error, "Считанные данные искажены"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim::Config cfg;
        cfg.device = sim::Device::Lvtk;
        cfg.block1 = Bytes(c.n1, 1);
        cfg.block2 = Bytes(c.n2, 2);
        cfg.breakAfter = c.breakAfter;
        cfg.wrongChecksum = c.wrongChecksum;
        sim::Simulator unit(dir.path(), kPort, cfg);
        op = RecordingOperator{};
        EXPECT_NE(ScanAndDownload(), DownloadResult::LvtkArchive);
        EXPECT_EQ(op.boxes, std::vector<Box>{c.box});
        EXPECT_FALSE(Exists(dir.Files().LvtkOsFile));
        EXPECT_FALSE(Exists(dir.Files().LvtkSFile));
        ExpectLinkEnded();
    }
}

// A folder where PortFile belongs is said to be a folder, not a channel or
// a device; the scan opens no port.
TEST_F(Download, AFolderAsThePortFileIsSaidToBeOne) {
    std::filesystem::create_directory(dir.Files().PortFile());
    try {
        ScanPorts(port, state, dir.Files(), op);
        ADD_FAILURE() << "no FileError";
    } catch (const files::FileError& e) {
        EXPECT_EQ(e.sysError(), EISDIR);
        EXPECT_NE(std::string(e.what()).find("это папка"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(port.IsOpen());
    EXPECT_TRUE(std::filesystem::is_directory(dir.Files().PortFile()));
}

// A failing file operation ends the download with a FileError for the
// general error handler, and puts back what the download had touched.
// Whatever stands where ArchiveFile belongs and is no regular file (a
// folder, a FIFO, a symbolic link, whole or broken) is refused before a
// byte is written, and stays as it was; nothing is written through a link.
TEST_F(Download, FileFailuresRestoreEverything) {
    namespace fs = std::filesystem;
    const std::string other = dir.File("imp.txt");
    enum class Left { Folder, Fifo, Link, None };
    const struct {
        const char* name;
        std::function<void(const files::WorkingFiles&)> prepare;
        int reason;  // of the FileError
        Left left;
    } cases[] = {
        {"a folder", [](const files::WorkingFiles& f) { fs::create_directory(f.ArchiveFile); }, EISDIR, Left::Folder},
        {"a FIFO", [](const files::WorkingFiles& f) { ASSERT_EQ(::mkfifo(f.ArchiveFile.c_str(), 0600), 0); },
         files::kNotARegularFile, Left::Fifo},
        {"a link to another file",
         [&](const files::WorkingFiles& f) {
             test::WriteText(other, "imported");
             fs::create_symlink("imp.txt", f.ArchiveFile);
         },
         files::kSymbolicLink, Left::Link},
        {"a broken link", [](const files::WorkingFiles& f) { fs::create_symlink("nowhere/imp.txt", f.ArchiveFile); },
         files::kSymbolicLink, Left::Link},
        {"a link to a device", [](const files::WorkingFiles& f) { fs::create_symlink("/dev/full", f.ArchiveFile); },
         files::kSymbolicLink, Left::Link},
        {"a write that fails half-way",
         [](const files::WorkingFiles&) {
             // Files may not grow past 1000 bytes: the write after that fails.
             std::signal(SIGXFSZ, SIG_IGN);
             struct rlimit limit {};
             ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &limit), 0);
             limit.rlim_cur = 1000;
             ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
         },
         EFBIG, Left::None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.prepare(dir.Files());
        sim::Config cfg;
        cfg.archive = Bytes(20000);
        sim::Simulator meter(dir.path(), kPort, cfg);
        op = RecordingOperator{};
        try {
            ScanAndDownload();
            ADD_FAILURE() << "no FileError";
        } catch (const files::FileError& e) {
            EXPECT_EQ(e.sysError(), c.reason) << e.what();
            EXPECT_EQ(e.path(), dir.Files().ArchiveFile);
        }
        if (c.left == Left::None) {
            struct rlimit limit {};
            ::getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = limit.rlim_max;
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        ExpectLinkEnded();
        EXPECT_EQ(op.summaries, 0);
        EXPECT_TRUE(op.boxes.empty()) << "the general error handler reports it, not the download";
        const fs::file_status st = fs::symlink_status(dir.Files().ArchiveFile);
        switch (c.left) {
            case Left::Folder: EXPECT_TRUE(fs::is_directory(st)); break;
            case Left::Fifo: EXPECT_TRUE(fs::is_fifo(st)); break;
            case Left::Link: EXPECT_TRUE(fs::is_symlink(st)); break;
            case Left::None: EXPECT_FALSE(fs::exists(st)) << "the partial file is removed"; break;
        }
        if (fs::exists(other)) {
            EXPECT_EQ(test::ReadText(other), "imported");
        }
        EXPECT_FALSE(fs::exists(dir.File("nowhere")));
        std::error_code ec;
        fs::remove_all(dir.Files().ArchiveFile, ec);
    }
    EXPECT_TRUE(fs::exists(other));
}

}  // namespace
}  // namespace orvik::link

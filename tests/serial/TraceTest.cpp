// The link trace: what a traced download and a traced scan leave in the
// file, read back by a parser of the documented format; that a trace which
// cannot be written changes nothing; and how bytes are cut into lines.
// Downloads and scans go through the real serial code against the simulator.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/Bytes.h"
#include "support/PortDir.h"
#include "support/RecordingOperator.h"
#include "support/SimConfigs.h"
#include "support/TempDir.h"

#include "serial/ComPort.h"
#include "lvtk/Download.h"
#include "operation/Probe.h"
#include "serial/SystemLink.h"
#include "serial/TraceLink.h"
#include "sim/Simulator.h"

namespace orvik::link {
namespace {

using orvik::test::Bytes;
using orvik::test::PortDir;
using orvik::test::ReadBytes;
using orvik::test::ReadText;
using orvik::test::RecordingOperator;
using orvik::test::TempDir;
using orvik::test::WriteBytes;

constexpr int kPort = 5;
constexpr const char* kProgram = "orvik-tracetest";

// --- A reader of the trace format ---------------------------------------

struct TraceLine {
    long long time = 0;
    std::string kind;
    std::vector<std::string> fields;  // after the kind; for open, the device is the last
    Bytes bytes;                      // tx and rx
};

bool IsDecimal(const std::string& s) {
    return !s.empty() && s.size() < 20 && s.find_first_not_of("0123456789") == std::string::npos;
}

// YYYY-MM-DDTHH:MM:SS.mmm
bool IsClock(const std::string& s) {
    if (s.size() != 23) return false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char expected = i == 4 || i == 7 ? '-' : i == 10 ? 'T' : i == 13 || i == 16 ? ':' : i == 19 ? '.' : '0';
        if (expected == '0' ? (s[i] < '0' || s[i] > '9') : s[i] != expected) return false;
    }
    return true;
}

// Reads a whole trace and checks every line against the format; a line
// that breaks it fails the test with the line in the message.
std::vector<TraceLine> ParseTrace(const std::string& text) {
    std::vector<TraceLine> lines;
    std::size_t from = 0;
    while (from < text.size()) {
        const std::size_t end = text.find('\n', from);
        if (end == std::string::npos) {
            ADD_FAILURE() << "the trace ends inside a line: " << text.substr(from);
            break;
        }
        const std::string line = text.substr(from, end - from);
        from = end + 1;
        std::vector<std::string> words;
        std::size_t at = 0;
        // The device of an open line is the rest of the line.
        while (at <= line.size()) {
            const bool last = words.size() >= 2 && words[1] == "open" && words.size() == 7;
            const std::size_t space = last ? std::string::npos : line.find(' ', at);
            words.push_back(line.substr(at, space == std::string::npos ? std::string::npos : space - at));
            if (space == std::string::npos) break;
            at = space + 1;
        }
        SCOPED_TRACE(line);
        if (words.size() < 2 || !IsDecimal(words[0])) {
            ADD_FAILURE() << "no TIME KIND";
            continue;
        }
        TraceLine t;
        t.time = std::stoll(words[0]);
        t.kind = words[1];
        t.fields.assign(words.begin() + 2, words.end());
        const auto& f = t.fields;
        if (t.kind == "begin") {
            EXPECT_EQ(t.time, 0);
            EXPECT_TRUE(f.size() == 3 && f[0] == "1" && !f[1].empty() && IsClock(f[2]));
        } else if (t.kind == "open") {
            EXPECT_TRUE(f.size() == 6 && IsDecimal(f[0]) && IsDecimal(f[1]) && IsDecimal(f[3]) && IsClock(f[4]) &&
                        !f[5].empty());
        } else if (t.kind == "readtimeout") {
            EXPECT_TRUE(f.size() == 2 && IsDecimal(f[0]) && (f[1] == "0" || f[1] == "1"));
        } else if (t.kind == "tx" || t.kind == "rx") {
            EXPECT_EQ(f.size(), 1u);
            const std::string hex = f.empty() ? "" : f[0];
            EXPECT_TRUE(hex.size() >= 2 && hex.size() <= 2 * TraceLink::kRunBytes && hex.size() % 2 == 0);
            EXPECT_EQ(hex.find_first_not_of("0123456789abcdef"), std::string::npos);
            const auto nibble = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
            for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
                t.bytes.push_back(static_cast<std::uint8_t>(nibble(hex[i]) * 16 + nibble(hex[i + 1])));
        } else if (t.kind == "timeout") {
            EXPECT_TRUE(f.size() == 1 && (f[0] == "read" || f[0] == "write"));
        } else if (t.kind == "fail") {
            EXPECT_TRUE(f.size() == 2 && (f[0] == "read" || f[0] == "write") && IsDecimal(f[1]));
        } else if (t.kind == "purge") {
            EXPECT_TRUE(f.empty());
        } else if (t.kind == "close") {
            EXPECT_TRUE(f.size() == 1 && (f[0] == "0" || f[0] == "1"));
        } else {
            ADD_FAILURE() << "unknown kind";
        }
        lines.push_back(std::move(t));
    }
    return lines;
}

// The bytes of every `kind` line (tx or rx) from line `from` on.
Bytes BytesOf(const std::vector<TraceLine>& lines, const std::string& kind, std::size_t from = 0) {
    Bytes out;
    for (std::size_t i = from; i < lines.size(); ++i)
        if (lines[i].kind == kind) orvik::test::Append(out, lines[i].bytes);
    return out;
}

std::size_t Count(const std::vector<TraceLine>& lines, const std::string& kind) {
    return static_cast<std::size_t>(
        std::count_if(lines.begin(), lines.end(), [&](const TraceLine& l) { return l.kind == kind; }));
}

// Times count from the latest open and never go back in between.
void ExpectTimesRise(const std::vector<TraceLine>& lines) {
    long long last = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].kind == "begin" || lines[i].kind == "open") last = 0;
        EXPECT_GE(lines[i].time, last) << "line " << i + 1;
        last = lines[i].time;
    }
}

// --- Traced downloads and scans -----------------------------------------

// The archive a simulated meter sends: every byte value, many times.
Bytes ArchiveOf(std::size_t size) {
    Bytes a(size);
    for (std::size_t i = 0; i < size; ++i) a[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 11);
    return a;
}

struct DownloadOutcome {
    DownloadResult result = DownloadResult::BadFormat;
    Bytes archiveFile;  // ArchiveFile after the download
    RecordingOperator op;
    std::string warnings;  // standard error during the run
};

class Trace : public ::testing::Test {
protected:
    void SetUp() override { ::unsetenv(kTraceVariable); }
    void TearDown() override { ::unsetenv(kTraceVariable); }

    // "считать архив" through the program's port, with ORVIK_TRACE set to
    // `trace` (not set when empty); PortFile points at the meter.
    DownloadOutcome Download(const std::string& trace, std::uint8_t speedIndex) {
        if (trace.empty()) ::unsetenv(kTraceVariable);
        else ::setenv(kTraceVariable, trace.c_str(), 1);
        std::filesystem::remove(dir.Files().ArchiveFile);
        WriteBytes(dir.Files().PortFile(), {kPort, speedIndex});
        DownloadOutcome out;
        out.op.archivePath = dir.Files().ArchiveFile;
        testing::internal::CaptureStderr();
        {
            SystemLink port(kProgram);
            LinkState state;
            if (ScanPorts(port, state, dir.Files(), out.op) == ScanResult::Connected)
                out.result = out.op.Conclude(lvtk::DownloadArchive(port, state, dir.Files(), out.op));
            EXPECT_FALSE(port.IsOpen());
        }
        out.warnings = testing::internal::GetCapturedStderr();
        if (std::filesystem::exists(dir.Files().ArchiveFile)) out.archiveFile = ReadBytes(dir.Files().ArchiveFile);
        return out;
    }

    PortDir dir;
    TempDir traces{"orvik-trace-"};
};

TEST_F(Trace, ADownloadReadsBackFromItsTrace) {
    const struct {
        const char* name;
        bool wide;
        std::uint8_t speedIndex;
        std::uint32_t baud;
        std::size_t size;
    } cases[] = {
        {"narrow at 9600 baud", false, 1, 9600, 3000},
        {"wide at 115200 baud", true, 3, 115200, 70000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim::Config cfg = orvik::test::Meter(c.speedIndex, c.wide);
        cfg.archive = ArchiveOf(c.size);
        sim::Simulator meter(dir.path(), kPort, cfg);
        const std::string path = traces.File(std::string(c.name) + ".txt");
        const DownloadOutcome run = Download(path, c.speedIndex);
        ASSERT_EQ(run.result, DownloadResult::MeterArchive);
        EXPECT_EQ(run.archiveFile, cfg.archive);
        EXPECT_EQ(run.warnings, "");

        const std::vector<TraceLine> lines = ParseTrace(ReadText(path));
        ASSERT_GE(lines.size(), 8u);
        EXPECT_EQ(lines.front().kind, "begin");
        EXPECT_EQ(lines.front().fields[1], kProgram);
        ASSERT_EQ(lines[1].kind, "open");
        EXPECT_EQ(lines[1].fields[0], std::to_string(kPort));
        EXPECT_EQ(lines[1].fields[1], std::to_string(c.baud));
        EXPECT_EQ(lines[1].fields[2], "8N1");
        EXPECT_EQ(lines[1].fields[3], "0");
        EXPECT_EQ(lines[1].fields[5], PortDeviceName(kPort));
        // The probe as ProbePort runs it: purge, the probe's time-out, 0x55
        // and the answer.
        EXPECT_EQ(lines[2].kind, "purge");
        EXPECT_EQ(lines[3].kind, "readtimeout");
        EXPECT_EQ(lines[3].fields, (std::vector<std::string>{"1000", "1"}));
        ASSERT_EQ(lines[4].kind, "tx");
        EXPECT_EQ(lines[4].bytes, Bytes{kProbeByte});
        ASSERT_EQ(lines[5].kind, "rx");
        EXPECT_EQ(lines[5].bytes, Bytes{c.wide ? kAnswerMeterWide : kAnswerMeterNarrow});
        // Nothing follows the answer within the short wait, so the line is
        // no busy one; the probe's time-out is set again for the download.
        EXPECT_EQ(lines[6].kind, "readtimeout");
        EXPECT_EQ(lines[6].fields, (std::vector<std::string>{std::to_string(kAfterAnswerMs), "1"}));
        EXPECT_EQ(lines[7].kind, "timeout");
        EXPECT_GE(lines[7].time - lines[6].time, (kAfterAnswerMs - 5) * 1000) << "the read waited";
        EXPECT_EQ(lines[8].kind, "readtimeout");
        EXPECT_EQ(lines[8].fields, (std::vector<std::string>{"1000", "1"}));
        // Then the request and everything that came back: the length, the
        // archive and its sum.
        ASSERT_EQ(lines[9].kind, "tx");
        EXPECT_EQ(lines[9].bytes, Bytes{kArchiveRequest});
        const Bytes received = BytesOf(lines, "rx", 10);
        const std::size_t header = c.wide ? 3 : 2;
        ASSERT_EQ(received.size(), header + c.size + 1);
        std::uint32_t length = 0;
        for (std::size_t k = 0; k < header; ++k) length |= std::uint32_t{received[k]} << (8 * k);
        EXPECT_EQ(length, c.size);
        const Bytes archive(received.begin() + static_cast<std::ptrdiff_t>(header), received.end() - 1);
        EXPECT_EQ(archive, cfg.archive) << "the archive read back from the trace";
        EXPECT_EQ(received.back(), orvik::test::Sum8(archive, 0, archive.size()));
        EXPECT_EQ(Count(lines, "tx"), 2u);
        EXPECT_EQ(lines.back().kind, "close");
        EXPECT_EQ(lines.back().fields[0], "1");
        EXPECT_EQ(Count(lines, "timeout") + Count(lines, "fail"), 1u) << "the one after the answer";
        // Runs are cut at 32 bytes, so a line is mostly full.
        EXPECT_GE(Count(lines, "rx"), (c.size + header + 1) / TraceLink::kRunBytes);
        ExpectTimesRise(lines);
    }
}

TEST_F(Trace, AScanHoldsEveryOpenWithItsCodeAndEveryTimeout) {
    // Port 2: a silent line another program holds; port 3: a silent line;
    // every other port is missing.
    sim::Simulator held(dir.path(), 2, orvik::test::Silent());
    sim::Simulator silent(dir.path(), 3, orvik::test::Silent());
    ComPort holder;
    holder.OpenPort(2, 19200, kDataBits8, kOneStopBit, kNoParity);
    ASSERT_EQ(holder.LinkStatus, status::Ok);

    const std::string path = traces.File("scan.txt");
    ::setenv(kTraceVariable, path.c_str(), 1);
    RecordingOperator op;
    LinkState state;  // port 1 at 19200 baud, no PortFile
    {
        SystemLink port(kProgram);
        ASSERT_TRUE(port.Traced());
        EXPECT_EQ(ScanPorts(port, state, dir.Files(), op), ScanResult::NoConnection);
    }
    const std::vector<TraceLine> lines = ParseTrace(ReadText(path));

    // Port, baud and LinkStatus of every open, in order.
    std::vector<std::vector<std::string>> opens;
    for (const auto& l : lines)
        if (l.kind == "open") opens.push_back({l.fields[0], l.fields[1], l.fields[3]});
    std::vector<std::vector<std::string>> expected = {{"1", "19200", "1"}, {"2", "19200", "7"}};
    for (const char* baud : {"19200", "115200", "9600"}) expected.push_back({"3", baud, "0"});
    for (int p = 4; p <= 16; ++p) expected.push_back({std::to_string(p), "19200", "1"});
    EXPECT_EQ(opens, expected);

    // Three probes on port 3, each answered by nothing: the read waited the
    // probe's time-out (1 s after the open at the least).
    EXPECT_EQ(Count(lines, "timeout"), 3u);
    EXPECT_EQ(BytesOf(lines, "tx"), (Bytes{kProbeByte, kProbeByte, kProbeByte}));
    EXPECT_EQ(Count(lines, "rx"), 0u);
    for (const auto& l : lines) {
        if (l.kind != "timeout") continue;
        EXPECT_EQ(l.fields[0], "read");
        EXPECT_GE(l.time, 1000 * 1000 - 1000);
    }
    // Every open is followed by a close: of the open port on port 3, of
    // none where the open failed.
    std::vector<std::string> closes;
    for (const auto& l : lines)
        if (l.kind == "close") closes.push_back(l.fields[0]);
    EXPECT_EQ(closes.size(), expected.size());
    EXPECT_EQ(std::count(closes.begin(), closes.end(), "1"), 3);
    ExpectTimesRise(lines);
}

// The downloads with an unusable trace are compared with one without.
void ExpectUnchanged(const DownloadOutcome& traced, const DownloadOutcome& plain) {
    EXPECT_EQ(traced.result, plain.result);
    EXPECT_EQ(traced.archiveFile, plain.archiveFile);
    EXPECT_EQ(traced.op.statuses, plain.op.statuses);
    EXPECT_EQ(traced.op.boxes, plain.op.boxes);
    EXPECT_EQ(traced.op.gaugeValues, plain.op.gaugeValues);
    EXPECT_EQ(traced.op.summaries, plain.op.summaries);
    // One warning line at most, naming the trace file.
    EXPECT_LE(std::count(traced.warnings.begin(), traced.warnings.end(), '\n'), 1) << traced.warnings;
}

TEST_F(Trace, ATraceThatCannotBeWrittenChangesNothing) {
    sim::Config cfg = orvik::test::Meter(3, true);
    cfg.archive = ArchiveOf(20000);
    sim::Simulator meter(dir.path(), kPort, cfg);
    const DownloadOutcome plain = Download("", 3);
    ASSERT_EQ(plain.result, DownloadResult::MeterArchive);
    ASSERT_EQ(plain.archiveFile, cfg.archive);

    struct Case {
        const char* name;
        std::string path;
    };
    std::vector<Case> cases = {{"a missing folder", traces.File("no-such-folder/trace.txt")}};
    if (std::filesystem::exists("/dev/full")) cases.push_back({"a full disk", "/dev/full"});
    // A FIFO nobody reads: the open would wait for a reader for good.
    const std::string fifo = traces.File("журнал связи");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    cases.push_back({"a FIFO without a reader", fifo});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const DownloadOutcome traced = Download(c.path, 3);
        ExpectUnchanged(traced, plain);
        EXPECT_NE(traced.warnings.find(c.path), std::string::npos) << "the warning names the file";
        EXPECT_EQ(std::count(traced.warnings.begin(), traced.warnings.end(), '\n'), 1) << traced.warnings;
    }
    EXPECT_FALSE(std::filesystem::exists(traces.File("no-such-folder")));
}

TEST_F(Trace, ATraceInAFolderWithoutWritePermissionChangesNothing) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "running as root, which may write into any folder; run the test as another user for this case";
    sim::Config cfg = orvik::test::Meter(3, true);
    cfg.archive = ArchiveOf(20000);
    sim::Simulator meter(dir.path(), kPort, cfg);
    const DownloadOutcome plain = Download("", 3);
    ASSERT_EQ(plain.result, DownloadResult::MeterArchive);

    const std::filesystem::path locked = traces.path() / "locked";
    std::filesystem::create_directory(locked);
    ASSERT_EQ(::chmod(locked.c_str(), 0555), 0);
    const std::string path = (locked / "trace.txt").string();
    const DownloadOutcome traced = Download(path, 3);
    ::chmod(locked.c_str(), 0755);
    ExpectUnchanged(traced, plain);
    EXPECT_NE(traced.warnings.find(path), std::string::npos) << traced.warnings;
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(Trace, AFourMebibyteDownloadMakesATraceOfLessThanThreeAndAHalfTimesItsSize) {
    constexpr std::size_t kSize = 4 * 1024 * 1024;
    sim::Config cfg = orvik::test::Meter(3, true);
    cfg.archive = ArchiveOf(kSize);
    sim::Simulator meter(dir.path(), kPort, cfg);
    const std::string path = traces.File("big.txt");
    const DownloadOutcome run = Download(path, 3);
    ASSERT_EQ(run.result, DownloadResult::MeterArchive);
    const auto size = std::filesystem::file_size(path);
    EXPECT_LT(static_cast<double>(size), 3.5 * kSize);
    EXPECT_GT(size, 2 * kSize) << "two hexadecimal digits a byte at the least";
    const std::vector<TraceLine> lines = ParseTrace(ReadText(path));
    const Bytes received = BytesOf(lines, "rx", 6);
    ASSERT_EQ(received.size(), 3 + kSize + 1);
    EXPECT_TRUE(std::equal(cfg.archive.begin(), cfg.archive.end(), received.begin() + 3));
}

TEST_F(Trace, WithoutTheVariableThereIsNoTraceAndEachSessionAppends) {
    {
        SystemLink port(kProgram);
        EXPECT_FALSE(port.Traced());
        port.OpenPort(9, 19200, kDataBits8, kOneStopBit, kNoParity);
        EXPECT_EQ(port.LinkStatus, status::NoDevice);
    }
    EXPECT_TRUE(traces.Empty());

    const std::string path = traces.File("sessions.txt");
    orvik::test::WriteText(path, "kept\n");
    ::setenv(kTraceVariable, path.c_str(), 1);
    for (int session = 0; session < 2; ++session) {
        SystemLink port(kProgram);
        EXPECT_TRUE(port.Traced());
        port.OpenPort(9, 19200, kDataBits8, kOneStopBit, kNoParity);
        EXPECT_EQ(port.LinkStatus, status::NoDevice);
    }
    const std::string text = ReadText(path);
    ASSERT_EQ(text.substr(0, 5), "kept\n") << "the file is appended to";
    const std::vector<TraceLine> lines = ParseTrace(text.substr(5));
    ASSERT_EQ(lines.size(), 4u);
    for (std::size_t i : {0u, 2u}) {
        EXPECT_EQ(lines[i].kind, "begin");
        EXPECT_EQ(lines[i + 1].kind, "open");
        EXPECT_EQ(lines[i + 1].fields[3], "1");
    }
}

// A port opened by its name is port 0 of the trace, with its device.
TEST_F(Trace, APortByItsNameIsPortZeroWithItsDevice) {
    sim::Simulator beyond(dir.path(), "COM23", orvik::test::Silent());
    const std::string path = traces.File("named.txt");
    ::setenv(kTraceVariable, path.c_str(), 1);
    {
        SystemLink port(kProgram);
        port.OpenNamedPort("COM23", 115200, kDataBits8, kOneStopBit, kNoParity);
        EXPECT_EQ(port.LinkStatus, status::Ok);
        port.OpenNamedPort("COM24", 9600, kDataBits8, kOneStopBit, kNoParity);
        EXPECT_EQ(port.LinkStatus, status::NoDevice);
    }
    const std::vector<TraceLine> lines = ParseTrace(ReadText(path));
    std::vector<std::vector<std::string>> opens;
    for (const auto& l : lines)
        if (l.kind == "open") opens.push_back({l.fields[0], l.fields[1], l.fields[3], l.fields.back()});
    EXPECT_EQ(opens, (std::vector<std::vector<std::string>>{{"0", "115200", "0", (dir.path() / "COM23").string()},
                                                            {"0", "9600", "1", (dir.path() / "COM24").string()}}));
}

// What the caller sees through the trace is what the port gives: a failed
// read leaves RxByte as the caller had it, a refused time-out is refused,
// and a failing call is in the trace with its code.
TEST_F(Trace, TheTracedPortBehavesAsThePort) {
    sim::Simulator silent(dir.path(), kPort, orvik::test::Silent());
    const std::string path = traces.File("calls.txt");
    ::setenv(kTraceVariable, path.c_str(), 1);
    {
        SystemLink port(kProgram);
        EXPECT_FALSE(port.SetReadTimeout(50)) << "no port open";
        port.RxByte = 0x5A;
        port.ReadByte();
        EXPECT_EQ(port.LinkStatus, status::CallFailed);
        EXPECT_EQ(port.RxByte, 0x5A);
        port.OpenPort(kPort, 19200, kDataBits8, kOneStopBit, kNoParity);
        ASSERT_EQ(port.LinkStatus, status::Ok);
        EXPECT_TRUE(port.IsOpen());
        EXPECT_TRUE(port.SetReadTimeout(50));
        port.RxByte = 0xA7;
        port.ReadByte();
        EXPECT_EQ(port.LinkStatus, status::InUseOrNoByte);
        EXPECT_EQ(port.RxByte, 0xA7) << "a read that timed out keeps RxByte";
        port.PurgeInput();
        // Left open: the link closes it on its way out, through the trace.
    }
    const std::vector<TraceLine> lines = ParseTrace(ReadText(path));
    std::vector<std::string> kinds;
    for (const auto& l : lines) {
        std::string k = l.kind;
        for (const auto& f : l.fields)
            if (l.kind != "open" && l.kind != "begin") k += " " + f;
        kinds.push_back(k);
    }
    EXPECT_EQ(kinds, (std::vector<std::string>{"begin", "readtimeout 50 0", "fail read 6", "open", "readtimeout 50 1",
                                               "timeout read", "purge", "close 1"}));
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_GE(lines[5].time, 50 * 1000 - 1000) << "the read waited its time-out";
}

// --- How bytes become lines ----------------------------------------------

// A link that plays a script: each read takes the next byte, after an
// optional pause; an empty script times out. Writes always succeed.
class ScriptedLink final : public SerialLink {
public:
    struct Step {
        std::uint8_t byte;
        int pauseMs;
    };
    std::deque<Step> script;

    void OpenPort(std::uint8_t, std::uint32_t, std::uint8_t, std::uint8_t, std::uint8_t) override {
        open_ = true;
        LinkStatus = status::Ok;
    }
    void OpenNamedPort(const std::string&, std::uint32_t, std::uint8_t, std::uint8_t, std::uint8_t) override {
        open_ = true;
        LinkStatus = status::Ok;
    }
    bool SetReadTimeout(std::uint32_t) override { return open_; }
    void ReadByte() override {
        if (script.empty()) {
            LinkStatus = status::InUseOrNoByte;
            return;
        }
        if (script.front().pauseMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(script.front().pauseMs));
        RxByte = script.front().byte;
        script.pop_front();
        LinkStatus = status::Ok;
    }
    void WriteByte(std::uint8_t) override { LinkStatus = open_ ? status::Ok : status::CallFailed; }
    void PurgeInput() override {}
    void ClosePort() override { open_ = false; }
    bool IsOpen() const override { return open_; }

private:
    bool open_ = false;
};

TEST_F(Trace, RunsEndAtThirtyTwoBytesAChangeOfDirectionAPauseOrAnotherEvent) {
    const std::string path = traces.File("runs.txt");
    ScriptedLink inner;
    for (int i = 0; i < 100; ++i) inner.script.push_back({static_cast<std::uint8_t>(i), 0});
    inner.script.push_back({0xEE, 20});  // after a pause well over 5 ms
    inner.script.push_back({0xEF, 0});
    {
        TraceLink trace(inner, {path, kProgram, [](unsigned n) { return "dev\\" + std::to_string(n) + "\tx y"; }, {}});
        trace.OpenPort(3, 9600, kDataBits8, kOneStopBit, kNoParity);
        trace.WriteByte(0x1A);
        trace.WriteByte(0x1B);
        for (int i = 0; i < 102; ++i) trace.ReadByte();
        trace.ReadByte();  // the script is empty: a time-out
        trace.WriteByte(0x55);
    }
    const std::vector<TraceLine> lines = ParseTrace(ReadText(path));
    ASSERT_GE(lines.size(), 9u);
    EXPECT_EQ(lines[1].fields.back(), "dev\\\\3\\x09x y") << "the device name stays on its line";
    ASSERT_EQ(lines[2].kind, "tx");
    EXPECT_EQ(lines[2].bytes, (Bytes{0x1A, 0x1B}));

    // The 100 bytes in lines of at most 32 (a scheduler's pause may cut one
    // short), the byte after the pause starting a line of its own.
    std::vector<Bytes> rx;
    for (const auto& l : lines)
        if (l.kind == "rx") rx.push_back(l.bytes);
    ASSERT_GE(rx.size(), 5u);
    EXPECT_TRUE(std::any_of(rx.begin(), rx.end(), [](const Bytes& b) { return b.size() == TraceLink::kRunBytes; }));
    EXPECT_EQ(rx.back(), (Bytes{0xEE, 0xEF}));
    Bytes expected;
    for (int i = 0; i < 100; ++i) expected.push_back(static_cast<std::uint8_t>(i));
    expected.push_back(0xEE);
    expected.push_back(0xEF);
    EXPECT_EQ(BytesOf(lines, "rx"), expected);

    // The pause shows in the times; the time-out ends the run, and the
    // write after it is a run of its own.
    const auto last = std::find_if(lines.begin(), lines.end(), [](const TraceLine& l) {
        return l.kind == "rx" && !l.bytes.empty() && l.bytes[0] == 0xEE;
    });
    ASSERT_NE(last, lines.end());
    EXPECT_GE(last->time - (last - 1)->time, 20 * 1000 - 1000);
    EXPECT_EQ((last + 1)->kind, "timeout");
    EXPECT_EQ((last + 2)->kind, "tx");
    EXPECT_EQ((last + 2)->bytes, Bytes{0x55});
    EXPECT_EQ(last + 3, lines.end()) << "nothing after the last run";
}

}  // namespace
}  // namespace orvik::link

// orvik-linkcheck scan and download as a script sees them: an exit status
// for each outcome, no output taken for an answer when it could not be
// written, and nothing meant for the screen sent to the instrument.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "serial/ComPort.h"
#include "sim/Simulator.h"
#include "support/Bytes.h"
#include "support/ClosedStreams.h"
#include "support/PortDir.h"
#include "support/Process.h"
#include "support/SimConfigs.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using orvik::test::PortDir;
using orvik::test::RunProgram;
using orvik::test::RunResult;

constexpr int kPort = 3;

// The archive the meter sends: a directory of 100 bytes and some data.
std::vector<std::uint8_t> Archive() {
    std::vector<std::uint8_t> a(400);
    for (std::size_t i = 0; i < a.size(); ++i) a[i] = static_cast<std::uint8_t>(i * 7);
    return a;
}

class LinkcheckStatus : public testing::Test {
protected:
    RunResult Linkcheck(const std::vector<std::string>& args, const std::map<std::string, std::string>& env = {}) {
        std::vector<std::string> argv{ORVIK_LINKCHECK_EXE};
        argv.insert(argv.end(), args.begin(), args.end());
        return RunProgram(argv, dir.path(), env, std::chrono::seconds(60));
    }
    // Runs orvik-linkcheck with its standard output on /dev/full.
    RunResult IntoAFullDisk(const std::string& command) {
        return RunProgram({"sh", "-c", "exec \"$0\" \"$1\" >/dev/full", ORVIK_LINKCHECK_EXE, command}, dir.path(), {},
                          std::chrono::seconds(60));
    }
    PortDir dir;
};

// One status for each outcome of scan and download (the README's table).
TEST_F(LinkcheckStatus, EachOutcomeHasItsOwnExitStatus) {
    struct Case {
        const char* what;
        const char* command;
        std::optional<orvik::sim::Config> meter;
        const char* result;
        int status;
    };
    orvik::sim::Config good = orvik::test::Meter(2);
    good.archive = Archive();
    orvik::sim::Config broken = good;
    broken.breakAfter = 50;
    orvik::sim::Config empty = good;
    empty.archive.resize(100);
    orvik::sim::Config badFormat = good;
    badFormat.lengthOverride = 40;
    orvik::sim::Config corrupted = good;
    corrupted.wrongChecksum = true;
    const Case cases[] = {
        {"scan, nothing there", "scan", std::nullopt, "no-connection", 3},
        {"scan, a meter", "scan", good, "connected", 0},
        {"download, nothing there", "download", std::nullopt, "no-connection", 3},
        {"download, an archive", "download", good, "meter-archive", 0},
        {"download, a broken link", "download", broken, "link-broken", 4},
        {"download, an empty archive", "download", empty, "empty-archive", 5},
        {"download, a bad format", "download", badFormat, "bad-format", 6},
        {"download, corrupted data", "download", corrupted, "corrupted", 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::optional<orvik::sim::Simulator> meter;
        if (c.meter) meter.emplace(dir.path(), kPort, *c.meter);
        orvik::test::WriteBytes(dir.File("port"), {kPort, 2});
        const RunResult r = Linkcheck({c.command});
        EXPECT_EQ(r.exitCode, c.status) << r.out << r.err;
        EXPECT_NE(r.out.find(std::string("result\t") + c.result + "\n"), std::string::npos) << r.out;
    }
}

// A port known by its name, for every command that takes a port: scan and
// download with --port (and --only), open, wait and exchange by the name.
TEST_F(LinkcheckStatus, APortByItsName) {
    orvik::sim::Config good = orvik::test::Meter(3, true);
    good.archive = Archive();
    orvik::sim::Simulator meter(dir.path(), "COM23", good);
    orvik::sim::Simulator numbered(dir.path(), 1, good);
    orvik::test::WriteBytes(dir.File("port"), {1, 2});
    const std::string path = (dir.path() / "COM23").string();
    for (const std::string& name : {std::string("COM23"), path}) {
        SCOPED_TRACE(name);
        fs::remove(dir.File("bigtmp.dat"));
        const RunResult r = Linkcheck({"download", "--port", name, "--only"});
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        EXPECT_NE(r.out.find("result\tmeter-archive\n"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("PortName\t" + name + "\n"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("SpeedIndex\t3\n"), std::string::npos) << r.out;
        EXPECT_EQ(orvik::test::ReadBytes(dir.File("bigtmp.dat")), good.archive);
        EXPECT_EQ(orvik::test::ReadBytes(dir.File("port")), (std::vector<std::uint8_t>{1, 2})) << "PortFile as it was";

        const RunResult opened = Linkcheck({"open", name, "115200"});
        EXPECT_EQ(opened.exitCode, 0);
        EXPECT_NE(opened.out.find("LinkStatus\t0\n"), std::string::npos) << opened.out;
        const RunResult exchanged = Linkcheck({"exchange", name, "115200", "85"});
        EXPECT_NE(exchanged.out.find("bytes-read\t1\nsum\t170\n"), std::string::npos) << exchanged.out;
    }
    EXPECT_TRUE(numbered.events().empty()) << "--only: no other port is tried";
    // Without --only the scan goes on to the numbered ports.
    const RunResult r = Linkcheck({"scan", "--port", "COM24"});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(r.out.find("PortName"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("PortNumber\t1\n"), std::string::npos) << r.out;
    const RunResult missing = Linkcheck({"wait", "COM24", "100"});
    EXPECT_NE(missing.out.find("open\t1\n"), std::string::npos) << missing.out;
    for (const std::vector<std::string>& wrong : std::vector<std::vector<std::string>>{{"scan", "--only"},
                                                                                       {"download", "--port"},
                                                                                       {"open", ""},
                                                                                       {"open", "COM23", "--only"},
                                                                                       {"ports", "--sources"}}) {
        EXPECT_EQ(Linkcheck(wrong).exitCode, 2) << wrong[0] << " " << wrong[1];
    }
}

// A download stopped as the operator stops it: its own status, its own
// words in the status line, and no archive left behind.
TEST_F(LinkcheckStatus, AStoppedDownloadLeavesNoArchive) {
    orvik::sim::Config big = orvik::test::Meter(2);
    big.archive = Archive();
    big.archive.resize(60000, 0x5A);
    orvik::sim::Simulator meter(dir.path(), kPort, big);
    orvik::test::WriteBytes(dir.File("port"), {kPort, 2});
    const RunResult r = Linkcheck({"download", "--stop-after", "2000"});
    EXPECT_EQ(r.exitCode, 8) << r.out << r.err;
    EXPECT_NE(r.out.find("result\tstopped\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("status\tСчитывание прервано\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("box\t"), std::string::npos) << r.out;
    EXPECT_FALSE(fs::exists(dir.File("bigtmp.dat")));
}

// A meter still sending the rest of an answer someone else asked for (a
// program stopped, or ended): the scan says that it waits for the line,
// once, with no time left (this run knows nothing of the rest), and then
// takes the whole archive once the line is silent.
TEST_F(LinkcheckStatus, ABusyLineIsWaitedForAndSaidOnce) {
    orvik::sim::Config paced = orvik::test::Meter(2);
    paced.archive = Archive();
    paced.archive.resize(4000, 0x5A);  // 2 s at 19200 baud
    paced.paced = true;
    orvik::sim::Simulator meter(dir.path(), kPort, paced);
    {
        orvik::link::ComPort other;
        other.OpenPort(kPort, 19200, orvik::link::kDataBits8, orvik::link::kOneStopBit, orvik::link::kNoParity);
        other.WriteByte(0x1A);
        other.ReadByte();
        ASSERT_EQ(other.LinkStatus, orvik::link::status::Ok) << "the answer began";
    }
    orvik::test::WriteBytes(dir.File("port"), {kPort, 2});
    const RunResult r = Linkcheck({"download"});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    const std::string waiting = "status\tприбор на порту 3 заканчивает передачу\n";
    const std::size_t at = r.out.find(waiting);
    ASSERT_NE(at, std::string::npos) << r.out;
    EXPECT_EQ(r.out.find(waiting, at + 1), std::string::npos) << "printed once: " << r.out;
    EXPECT_LT(at, r.out.find("status\tСОЕДИНЕНИЕ УСТАНОВЛЕНО\n")) << r.out;
    EXPECT_NE(r.out.find("result\tmeter-archive\n"), std::string::npos) << r.out;
    EXPECT_EQ(orvik::test::ReadBytes(dir.File("bigtmp.dat")), paced.archive);
}

// Output that cannot be written is a failure, whatever the operation found.
TEST_F(LinkcheckStatus, OutputThatCannotBeWrittenExitsWith1) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
    orvik::sim::Config good = orvik::test::Meter(2);
    good.archive = Archive();
    orvik::sim::Simulator meter(dir.path(), kPort, good);
    for (const char* command : {"ports", "scan", "download"}) {
        SCOPED_TRACE(command);
        const RunResult r = IntoAFullDisk(command);
        EXPECT_EQ(r.exitCode, 1) << r.err;
        EXPECT_NE(r.err.find("orvik-linkcheck: Ошибка записи файла: стандартный вывод (на диске нет места)"),
                  std::string::npos)
            << r.err;
    }
}

// A FIFO or a symbolic link where ArchiveFile belongs: refused with exit
// status 1 at once, the port closed, nothing written through the link.
TEST_F(LinkcheckStatus, AFifoOrALinkAsTheArchiveFileIsRefused) {
    orvik::sim::Config good = orvik::test::Meter(2);
    good.archive = Archive();
    orvik::sim::Simulator meter(dir.path(), kPort, good);
    const fs::path archive = dir.path() / "bigtmp.dat";
    fs::create_directory(dir.path() / "other");
    orvik::test::WriteText(dir.path() / "other" / "imp.txt", "imported");
    const struct {
        const char* what;
        std::function<void()> make;
    } cases[] = {
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(archive.c_str(), 0600), 0); }},
        {"a link to a file", [&] { fs::create_symlink("other/imp.txt", archive); }},
        {"a broken link", [&] { fs::create_symlink("other/new.txt", archive); }},
        {"a folder", [&] { fs::create_directory(archive); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.make();
        const fs::file_type before = fs::symlink_status(archive).type();
        const RunResult r = Linkcheck({"download"});
        EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
        EXPECT_NE(r.out.find("error\t"), std::string::npos) << r.out;
        EXPECT_EQ(fs::symlink_status(archive).type(), before);
        EXPECT_EQ(orvik::test::ReadText(dir.path() / "other" / "imp.txt"), "imported");
        EXPECT_FALSE(fs::exists(dir.path() / "other" / "new.txt"));
        fs::remove_all(archive);
    }
}

// A trace that cannot be opened at once (a FIFO nobody reads) is given up
// with one warning; the command runs as without it.
TEST_F(LinkcheckStatus, ATraceFifoWithoutAReaderChangesNothing) {
    const fs::path fifo = dir.path() / "trace";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    orvik::sim::Config good = orvik::test::Meter(2);
    good.archive = Archive();
    orvik::sim::Simulator meter(dir.path(), kPort, good);
    const RunResult r = Linkcheck({"open", std::to_string(kPort)}, {{"ORVIK_TRACE", fifo.string()}});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("LinkStatus\t0\n"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find(fifo.string()), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_TRUE(fs::is_fifo(fifo));
}

// Started with standard output (or all of 0 to 2) closed, the program gets
// /dev/null there, and the serial port a descriptor of its own: the
// status lines never go down the line.
TEST_F(LinkcheckStatus, ClosedStandardStreamsNeverBecomeThePort) {
    orvik::sim::Config silent = orvik::test::Silent();
    orvik::sim::Simulator meter(dir.path(), kPort, silent);
    const fs::path device = fs::read_symlink(meter.linkPath());
    for (const std::set<int>& closed : {std::set<int>{1}, std::set<int>{0, 1, 2}}) {
        SCOPED_TRACE(testing::PrintToString(closed));
        const pid_t pid =
            orvik::test::StartWithClosedStreams({ORVIK_LINKCHECK_EXE, "wait", std::to_string(kPort), "3000"},
                                                dir.path(), {{"ORVIK_PORT_DIR", dir.path().string()}}, closed);
        std::vector<int> port;
        for (int i = 0; i < 400 && port.empty(); ++i) {
            std::this_thread::sleep_for(10ms);
            port = orvik::test::DescriptorsOf(pid, device);
        }
        ASSERT_EQ(port.size(), 1u);
        EXPECT_GT(port[0], 2);
        for (int fd = 0; fd <= 2; ++fd) EXPECT_EQ(orvik::test::DescriptorTarget(pid, fd), "/dev/null") << fd;
        // What it had to print was lost: not a success (tests/tools has the
        // message).
        EXPECT_EQ(orvik::test::WaitForExit(pid, 20s), std::optional<int>(1));
    }
}

}  // namespace

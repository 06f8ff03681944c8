// The Win32 serial backend, the probe and the download of the Windows build,
// run under wine against simulators whose pseudo-terminals stand behind the
// wine prefix's COM ports. Every operation also runs through the Linux build
// on the same simulators, and the two must tell the operator the same.

#include <algorithm>
#include <optional>

#include "WineSupport.h"
#include "sim/ArchiveGenerator.h"
#include "sim/Simulator.h"
#include "support/SimConfigs.h"

namespace orvik::wine {
namespace {

using Strings = std::vector<std::string>;

using test::Meter;
using test::Silent;
using test::TransparencyCases;
using test::TransparencyMeter;

// The line speeds of the probes a simulator saw, in order.
std::vector<unsigned> ProbeSpeeds(const sim::Simulator& s) {
    std::vector<unsigned> speeds;
    for (const auto& e : s.events())
        if (e.kind == sim::Event::Probe) speeds.push_back(e.baud);
    return speeds;
}

class WineLink : public WineTest {
protected:
    void WritePortFile(const fs::path& dir, Bytes bytes) { WriteBytes(dir / "port", bytes); }
    // Both working directories start with the same PortFile (or none).
    void StartBothWith(const std::optional<Bytes>& portFile) {
        for (const auto& dir : {WinDir(), LinuxDir()}) {
            for (const char* name : {"port", "bigtmp.dat"}) fs::remove(dir / name);
            if (portFile) WritePortFile(dir, *portFile);
        }
    }
};

// OpenPort's codes, as the protocol code sees them: the same under wine and
// on Linux, and none of them waits for anything.
TEST_F(WineLink, OpenPortCodes) {
    sim::Simulator at12(PortDir(), 12, Silent());
    WriteBytes(PortDir() / "COM7", {1, 2, 3});  // a plain file: no serial settings
    const int missing = MissingPort({7, 12});
    ASSERT_NE(missing, 0) << "every COM port has a /dev/ttyS device behind it on this machine";

    const struct {
        const char* name;
        int port;
        int code;
        int open;
    } cases[] = {
        {"a port above 9 opens like any other", 12, 0, 1},
        {"no device: code 1 at once", missing, 1, 0},
        {"settings that cannot be read: code 2, the port stays open for the caller to close", 7, 2, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Output win = WineLinkcheck({"open", std::to_string(c.port)});
        EXPECT_EQ(win.Number("LinkStatus"), c.code);
        EXPECT_EQ(win.Number("port-open"), c.open);
        // No wait for a reply; the bound only catches a hang under a loaded
        // machine.
        EXPECT_GE(win.Number("elapsed-ms"), 0);
        EXPECT_LT(win.Number("elapsed-ms"), 5000);
        const Output linux = LinuxLinkcheck({"open", std::to_string(c.port)});
        EXPECT_EQ(linux.Comparable(), win.Comparable());
    }
}

// A read with nothing sent waits the set time in one blocking ReadFile,
// returns code 7 and leaves RxByte alone.
TEST_F(WineLink, ReadTimesOutAfterTheSetTime) {
    sim::Simulator silent(PortDir(), 2, Silent());
    for (const std::uint32_t ms : {1000u, 300u}) {
        SCOPED_TRACE(ms);
        const Strings args{"wait", "2", std::to_string(ms)};
        const Output win = WineLinkcheck(args);
        ASSERT_EQ(win.Number("open"), 0);
        EXPECT_EQ(win.Number("timeout-set"), 1);
        EXPECT_EQ(win.Number("LinkStatus"), 7);
        EXPECT_EQ(win.Number("RxByte"), 0x5A) << "a failed read keeps the old byte";
        EXPECT_GE(win.Number("elapsed-ms"), static_cast<long long>(ms) - 50);
        // Room of an order of magnitude: the tests run side by side under a
        // loaded machine; the wait only must end.
        EXPECT_LT(win.Number("elapsed-ms"), 10 * static_cast<long long>(ms));
        EXPECT_EQ(LinuxLinkcheck(args).Comparable(), win.Comparable());
    }
}

// The failed read at the end of an answer: silence is a time-out (code 7
// after the set time), a line that hangs up is a failed call (code 6), as
// on Linux.
TEST_F(WineLink, ReadFailuresGiveTheSameCodes) {
    const struct {
        const char* name;
        bool hangUp;
        int code;
    } cases[] = {
        {"silence", false, 7},
        {"hang-up", true, 6},
    };
    const int port = 8;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim::Config cfg = Meter(2);
        cfg.archive = Bytes(600, 0x11);
        cfg.breakAfter = 300;
        cfg.hangUp = c.hangUp;
        sim::Simulator meter(PortDir(), port, cfg);
        const Strings args{"exchange", std::to_string(port), "19200", "26"};

        const Output win = WineLinkcheck(args);
        EXPECT_EQ(win.Number("open"), 0);
        EXPECT_EQ(win.Number("bytes-read"), 300);
        EXPECT_EQ(win.Number("LinkStatus"), c.code);
        if (c.code == 7) {
            EXPECT_GE(win.Number("elapsed-ms"), 950);
        }
        ASSERT_TRUE(meter.waitAnswerSent(std::chrono::seconds(10)));
        EXPECT_EQ(LinuxLinkcheck(args).Comparable(), win.Comparable());
    }
}

TEST_F(WineLink, RememberedPortAndSpeedConnectOnTheFirstTry) {
    sim::Simulator meter(PortDir(), 5, Meter(3));
    sim::Simulator other(PortDir(), 1, Meter(3));
    StartBothWith(Bytes{5, 3});

    const Output win = WineLinkcheck({"scan"});
    EXPECT_EQ(win.Last("result"), "connected");
    EXPECT_EQ(win.All("status"), (Strings{"проверка связи", "СОЕДИНЕНИЕ УСТАНОВЛЕНО"}));
    EXPECT_EQ(win.Number("PortNumber"), 5);
    EXPECT_EQ(win.Number("SpeedIndex"), 3);
    EXPECT_EQ(win.Number("WideAddresses"), 0);
    EXPECT_EQ(win.Number("LvtkAnswered"), 0);
    EXPECT_EQ(win.Number("port-open"), 1) << "the scan leaves the port open for the download";
    EXPECT_EQ(ReadBytes(WinDir() / "port"), (Bytes{5, 3}));
    EXPECT_EQ(ProbeSpeeds(meter), (std::vector<unsigned>{115200}));
    EXPECT_TRUE(ProbeSpeeds(other).empty());

    EXPECT_EQ(LinuxLinkcheck({"scan"}).Comparable(), win.Comparable());
    EXPECT_EQ(ReadBytes(LinuxDir() / "port"), (Bytes{5, 3}));
}

TEST_F(WineLink, MeterAt9600OnPort3FoundAfterTheSpeedTries) {
    sim::Simulator meter(PortDir(), 3, Meter(1));
    StartBothWith(std::nullopt);

    const Output win = WineLinkcheck({"scan"});
    EXPECT_EQ(win.Last("result"), "connected");
    EXPECT_EQ(win.Number("PortNumber"), 3);
    EXPECT_EQ(win.Number("SpeedIndex"), 1);
    EXPECT_EQ(win.Number("WideAddresses"), 0);
    EXPECT_EQ(win.Number("LvtkAnswered"), 0);
    EXPECT_EQ(ReadBytes(WinDir() / "port"), (Bytes{3, 1}));
    // The speed the program set through SetCommState reached the line:
    // 19200 and 115200 stayed unanswered before 9600 answered.
    EXPECT_EQ(ProbeSpeeds(meter), (std::vector<unsigned>{19200, 115200, 9600}));

    EXPECT_EQ(LinuxLinkcheck({"scan"}).Comparable(), win.Comparable());
    EXPECT_EQ(ReadBytes(LinuxDir() / "port"), (Bytes{3, 1}));
}

TEST_F(WineLink, NothingFoundKeepsPortAndSpeedAndDeletesPortFile) {
    sim::Simulator silent(PortDir(), 9, Silent());
    StartBothWith(Bytes{9, 1});

    const Output win = WineLinkcheck({"scan"}, 3);
    EXPECT_EQ(win.Last("result"), "no-connection");
    EXPECT_EQ(win.All("status"), (Strings{"проверка связи", "НЕТ СОЕДИНЕНИЯ"}));
    EXPECT_EQ(win.Number("PortNumber"), 9);
    EXPECT_EQ(win.Number("SpeedIndex"), 1);
    EXPECT_EQ(win.Number("port-open"), 0);
    EXPECT_FALSE(fs::exists(WinDir() / "port"));
    EXPECT_EQ(ProbeSpeeds(silent), (std::vector<unsigned>{9600, 19200, 115200}));

    EXPECT_EQ(LinuxLinkcheck({"scan"}, 3).Comparable(), win.Comparable());
}

sim::Config WithArchive(sim::Config cfg, Bytes archive) {
    cfg.archive = std::move(archive);
    return cfg;
}

Bytes Generated(int layout, bool wide, int speedIndex, int recordings, int values) {
    sim::ArchivePlan plan;
    plan.layout = layout;
    plan.wide = wide;
    plan.speedIndex = speedIndex;
    plan.recordings = recordings;
    plan.valuesPerRecording = values;
    return sim::GenerateArchive(plan);
}

TEST_F(WineLink, DownloadedArchivesAreByteExact) {
    Bytes wrapping(101, 0);  // 0xFF + 0x02: the checksum wraps to 0x01
    wrapping[0] = 0xFF;
    wrapping[1] = 0x02;
    const struct {
        const char* name;
        int speedIndex;
        bool wide;
        Bytes archive;
    } cases[] = {
        {"narrow, layout 2, 19200", 2, false, Generated(2, false, 2, 5, 400)},
        {"narrow, layout 1, 9600", 1, false, Generated(1, false, 1, 3, 300)},
        {"wide, layout 3, 115200", 3, true, Generated(3, true, 3, 4, 1500)},
        {"narrow, the checksum wraps", 2, false, wrapping},
    };
    const int port = 4;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim::Simulator meter(PortDir(), port, WithArchive(Meter(c.speedIndex, c.wide), c.archive));
        StartBothWith(Bytes{port, static_cast<std::uint8_t>(c.speedIndex)});
        const Strings args{"download"};

        const Output win = WineLinkcheck(args);
        EXPECT_EQ(win.Last("result"), "meter-archive");
        EXPECT_EQ(win.Number("summary"), static_cast<long long>(c.archive.size()));
        EXPECT_EQ(ReadBytes(WinDir() / "bigtmp.dat"), c.archive);
        EXPECT_TRUE(win.All("box").empty());
        EXPECT_EQ(win.All("status"),
                  (Strings{"проверка связи", "СОЕДИНЕНИЕ УСТАНОВЛЕНО", "выполняется считывание", ""}));
        EXPECT_EQ(win.Number("WideAddresses"), c.wide ? 1 : 0);
        EXPECT_EQ(win.Number("Connected"), 0);
        EXPECT_EQ(win.Number("port-open"), 0);

        const Output linux = LinuxLinkcheck(args);
        EXPECT_EQ(linux.Comparable(), win.Comparable());
        EXPECT_EQ(ReadBytes(LinuxDir() / "bigtmp.dat"), c.archive);
    }
}

// The bytes of a file, or none when there is no such file.
Bytes StoredOrNothing(const fs::path& file) { return fs::exists(file) ? ReadBytes(file) : Bytes{}; }

// A port beyond the numbered ones, only a link in the prefix's dosdevices
// folder: the list shows it (wine's DOS devices, SERIALCOMM and SetupAPI
// know nothing of it; the folder's links do), the scan of that port alone
// connects, and the download is byte for byte the archive, as the Linux
// build downloads it from the same simulator by the same name. PortFile
// stays as it was.
TEST_F(WineLink, APortBeyondSixteenIsListedAndDownloadedFrom) {
    const Bytes archive = Generated(3, true, 3, 4, 1500);
    sim::Simulator meter(PortDir(), "COM23", WithArchive(Meter(3, true), archive));
    LinkComPort("COM23");

    const Output sources = WineLinkcheck({"ports", "--sources"});
    const Strings winLinks = sources.All("winelink");
    EXPECT_NE(std::find(winLinks.begin(), winLinks.end(), "COM23"), winLinks.end()) << "the prefix's link";
    for (const std::string& line : sources.All("dosdevice"))
        EXPECT_EQ(line.rfind("COM23\t", 0), std::string::npos) << "wine's DOS devices know it now: " << line;
    const Strings winPorts = sources.All("port");
    EXPECT_NE(std::find(winPorts.begin(), winPorts.end(), "COM23\t-\t\\\\.\\COM23\tfree"), winPorts.end())
        << "the ports of the list under wine:\n"
        << [&] {
               std::string all;
               for (const auto& p : winPorts) all += p + "\n";
               return all;
           }();
    const Strings linuxPorts = LinuxLinkcheck({"ports"}).All("port");
    const std::string linuxLine =
        "COM23\tссылка на " + meter.slavePath() + "\t" + (PortDir() / "COM23").string() + "\tfree";
    EXPECT_NE(std::find(linuxPorts.begin(), linuxPorts.end(), linuxLine), linuxPorts.end()) << linuxLine;

    StartBothWith(Bytes{1, 2});
    const Strings args{"download", "--port", "COM23", "--only"};
    const Output win = WineLinkcheck(args);
    EXPECT_EQ(win.Last("result"), "meter-archive");
    EXPECT_EQ(win.Last("PortName"), "COM23");
    EXPECT_EQ(win.Number("SpeedIndex"), 3);
    const Bytes got = StoredOrNothing(WinDir() / "bigtmp.dat");
    EXPECT_TRUE(got == archive) << got.size() << " bytes stored, " << archive.size() << " sent";
    EXPECT_EQ(ReadBytes(WinDir() / "port"), (Bytes{1, 2}));
    const Output linux = LinuxLinkcheck(args);
    EXPECT_EQ(linux.Comparable(), win.Comparable());
    EXPECT_TRUE(StoredOrNothing(LinuxDir() / "bigtmp.dat") == archive);
}


// The transparency table of the Linux tests, through the Win32 code: every
// byte value and long runs of the bytes a port's own settings may change or
// swallow arrive byte for byte, from a line left at the kernel's defaults,
// at all three speeds; a wrong checksum on them is corruption. The Linux
// build on the same line must tell the operator the same.
TEST_F(WineLink, EveryByteValueCrossesALineLeftAtTheKernelDefaults) {
    const int port = 4;
    for (const auto& c : TransparencyCases()) {
        for (const bool wrongChecksum : {false, true}) {
            SCOPED_TRACE(c.name + (wrongChecksum ? ", wrong checksum" : ""));
            sim::Simulator meter(PortDir(), port, TransparencyMeter(c, wrongChecksum));
            StartBothWith(Bytes{port, static_cast<std::uint8_t>(c.speedIndex)});

            const int status = wrongChecksum ? 7 : 0;  // corrupted, or an archive
            const Output win = WineLinkcheck({"download"}, status);
            EXPECT_EQ(win.Number("WideAddresses"), c.wide ? 1 : 0);
            if (wrongChecksum) {
                EXPECT_EQ(win.Last("result"), "corrupted");
                EXPECT_EQ(win.All("box"), Strings{"error\tСчитанные данные искажены"});
                EXPECT_FALSE(fs::exists(WinDir() / "bigtmp.dat"));
            } else {
                EXPECT_EQ(win.Last("result"), "meter-archive");
                EXPECT_TRUE(win.All("box").empty()) << win.Last("box");
                EXPECT_EQ(win.Number("summary"), static_cast<long long>(c.archive.size()));
                const Bytes got = StoredOrNothing(WinDir() / "bigtmp.dat");
                EXPECT_TRUE(got == c.archive) << got.size() << " bytes stored, " << c.archive.size() << " sent";
            }
            EXPECT_EQ(win.Number("port-open"), 0);

            ASSERT_TRUE(meter.waitAnswerSent(std::chrono::seconds(10)));
            const Output linux = LinuxLinkcheck({"download"}, status);
            EXPECT_EQ(linux.Comparable(), win.Comparable());
            if (!wrongChecksum) {
                EXPECT_TRUE(StoredOrNothing(LinuxDir() / "bigtmp.dat") == c.archive);
            }
        }
    }
}

TEST_F(WineLink, LvtkBlocksGoToTheirTwoFiles) {
    const struct {
        const char* name;
        std::size_t n1, n2;
    } cases[] = {
        {"two blocks", 700, 120},
        {"empty first block", 0, 10},
    };
    const int port = 2;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim::Config cfg = Meter(3);
        cfg.device = sim::Device::Lvtk;
        cfg.block1 = sim::GenerateLvtkBlock(c.n1, 3);
        cfg.block2 = sim::GenerateLvtkBlock(c.n2, 4);
        sim::Simulator unit(PortDir(), port, cfg);
        StartBothWith(Bytes{port, 3});
        for (const auto& dir : {WinDir(), LinuxDir()}) {
            fs::remove(dir / "os_tmp.lvtk");
            fs::remove(dir / "s_tmp.lvtk");
        }

        const Output win = WineLinkcheck({"download"});
        EXPECT_EQ(win.Last("result"), "lvtk-archive");
        EXPECT_EQ(win.Number("LvtkAnswered"), 1);
        EXPECT_TRUE(win.All("box").empty());
        EXPECT_EQ(win.Last("status"), "созданы файлы архивов ЛВТК");
        EXPECT_EQ(win.Number("port-open"), 0);
        EXPECT_EQ(ReadBytes(WinDir() / "os_tmp.lvtk"), cfg.block1);
        EXPECT_EQ(ReadBytes(WinDir() / "s_tmp.lvtk"), cfg.block2);
        EXPECT_FALSE(fs::exists(WinDir() / "bigtmp.dat"));

        EXPECT_EQ(LinuxLinkcheck({"download"}).Comparable(), win.Comparable());
    }
}

TEST_F(WineLink, BrokenLinkAndCorruptionEndAsOnLinux) {
    const Bytes archive = Generated(2, false, 2, 2, 100);
    const struct {
        const char* name;
        std::optional<std::size_t> breakAfter;
        bool hangUp;
        std::optional<std::size_t> pauseBefore;
        bool wrongChecksum;
        const char* box;
        bool gaugeShown;
        int status;  // 4 link-broken, 7 corrupted
    } cases[] = {
        {"break in the header", 1, false, {}, false, "Обрыв связи", false, 4},
        {"break in the data", 300, false, {}, false, "Обрыв связи", true, 4},
        {"hang-up in the data", 300, true, {}, false, "Обрыв связи", true, 4},
        {"pause over a second", {}, false, 200, false, "Обрыв связи", true, 4},
        {"wrong checksum", {}, false, {}, true, "Считанные данные искажены", true, 7},
    };
    const int port = 6;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim::Config cfg = WithArchive(Meter(2), archive);
        cfg.breakAfter = c.breakAfter;
        cfg.hangUp = c.hangUp;
        cfg.pauseBefore = c.pauseBefore;
        cfg.wrongChecksum = c.wrongChecksum;
        sim::Simulator meter(PortDir(), port, cfg);
        StartBothWith(Bytes{port, 2});

        const Output win = WineLinkcheck({"download"}, c.status);
        EXPECT_EQ(win.All("box"), Strings{std::string("error\t") + c.box});
        EXPECT_FALSE(fs::exists(WinDir() / "bigtmp.dat")) << "no ArchiveFile is left";
        EXPECT_EQ(win.Number("summary"), -1) << "the summary window does not open";
        EXPECT_EQ(win.Last("status"), c.box) << "the status line says it after the box";
        EXPECT_EQ(win.Number("Connected"), 0);
        EXPECT_EQ(win.Number("port-open"), 0);
        EXPECT_EQ(!win.All("gauge-visible").empty(), c.gaugeShown);
        if (c.gaugeShown) {
            EXPECT_EQ(win.Last("gauge-visible"), "0");
            EXPECT_EQ(win.Last("busy"), "0");
        }
        // The remembered port stays for the next scan.
        EXPECT_EQ(ReadBytes(WinDir() / "port"), (Bytes{port, 2}));

        // The Linux run starts once the simulator has sent all it meant to
        // for the first request, so that nothing of it is still on its way.
        ASSERT_TRUE(meter.waitAnswerSent(std::chrono::seconds(10)));

        const Output linux = LinuxLinkcheck({"download"}, c.status);
        EXPECT_EQ(linux.Comparable(), win.Comparable());
    }
}

// A download stopped as the operator stops it, once 2000 bytes have come:
// the port closed, no file, the stop's own words, as on Linux.
TEST_F(WineLink, AStoppedDownloadLeavesNothingAsOnLinux) {
    const int port = 7;
    sim::Simulator meter(PortDir(), port, WithArchive(Meter(3), Generated(2, false, 3, 2, 6000)));
    StartBothWith(Bytes{port, 3});
    const Strings args{"download", "--stop-after", "2000"};
    const Output win = WineLinkcheck(args, 8);
    EXPECT_EQ(win.Last("result"), "stopped");
    EXPECT_TRUE(win.All("box").empty()) << win.Last("box");
    EXPECT_EQ(win.Last("status"), "Считывание прервано");
    EXPECT_FALSE(fs::exists(WinDir() / "bigtmp.dat"));
    EXPECT_EQ(win.Number("port-open"), 0);
    EXPECT_EQ(win.Last("gauge-visible"), "0");
    // The meter gives the unread rest up by itself before the Linux run.
    ASSERT_TRUE(meter.waitAnswerSent(std::chrono::seconds(20)));
    const Output linux = LinuxLinkcheck(args, 8);
    EXPECT_EQ(linux.Comparable(), win.Comparable());
    EXPECT_FALSE(fs::exists(LinuxDir() / "bigtmp.dat"));
}

}  // namespace
}  // namespace orvik::wine

// The stand-in driver against the simulated LVTK unit: what it reports to
// the window's socket and what it leaves beside itself.

#include <gtest/gtest.h>
#include <poll.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "lvtk/DriverReport.h"
#include "lvtk/ReportChannel.h"
#include "sim/ArchiveGenerator.h"
#include "sim/Simulator.h"
#include "support/Bytes.h"
#include "support/PortDir.h"
#include "support/Process.h"
#include "support/SimConfigs.h"
#include "support/TempDir.h"

namespace orvik::lvtk {
namespace {

namespace fs = std::filesystem;
using test::Bytes;

constexpr std::uint64_t kHandle = 4242;

struct Reports {
    std::vector<int> statuses;
    std::vector<int> progress;
    std::vector<int> numbers;  // code 7
};

class StandInDriver : public ::testing::Test {
protected:
    void SetUp() override {
        // The driver's own copy, so that its files land in a folder of ours.
        fs::copy_file(ORVIK_LVTKDRIVER, driver, fs::copy_options::overwrite_existing);
        server.emplace(ReportSocketPath(kHandle));
    }

    test::RunResult Run(const std::vector<std::string>& args) {
        std::vector<std::string> argv{driver.string()};
        argv.insert(argv.end(), args.begin(), args.end());
        return test::RunProgram(
            argv, folder.path(),
            {{"ORVIK_PORT_DIR", ports.path().string()}, {"XDG_RUNTIME_DIR", runtime.path().string()}});
    }
    // Everything the driver sent; it has ended, so it all waits in the
    // socket.
    Reports Received() {
        std::vector<Report> got;
        for (const int fd : server->Accept()) {
            pollfd p{fd, POLLIN, 0};
            while (::poll(&p, 1, 2000) > 0 && server->Read(fd, got)) {
            }
        }
        Reports r;
        for (const auto& report : got) {
            if (report.code == kReportProgress) {
                r.progress.push_back(static_cast<std::int32_t>(report.cbData));
            } else if (report.code == kReportStatus) {
                const std::string text(report.payload.begin(), report.payload.end());
                EXPECT_EQ(report.cbData, text.size());
                r.statuses.push_back(std::stoi(text));
            } else if (report.code == kReportNumber) {
                const std::string text(report.payload.begin(), report.payload.end());
                EXPECT_EQ(report.cbData, text.size());
                r.numbers.push_back(std::stoi(text));
            }
        }
        return r;
    }

    test::TempDir runtime{"orvik-runtime-"};
    test::TempDir folder{"orvik-driver-"};
    test::PortDir ports;
    fs::path driver = folder.path() / "lvtkdriver";
    std::optional<ReportServer> server;

private:
    // ReportSocketPath reads XDG_RUNTIME_DIR of this process.
    struct Env {
        explicit Env(const fs::path& dir) { ::setenv("XDG_RUNTIME_DIR", dir.c_str(), 1); }
        ~Env() { ::unsetenv("XDG_RUNTIME_DIR"); }
    } env_{runtime.path()};
};

TEST_F(StandInDriver, ReadsTheArchivesAndReports) {
    sim::Config cfg = test::LvtkUnit();
    cfg.block1 = sim::GenerateLvtkBlock(700, 3);
    cfg.block2 = sim::GenerateLvtkBlock(120, 4);
    sim::Simulator unit(ports.path(), 6, cfg);

    const test::RunResult run = Run({std::to_string(kHandle), "1"});
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    const Reports r = Received();
    EXPECT_EQ(r.statuses, (std::vector<int>{kDriverConnected, kDriverDone}));
    ASSERT_FALSE(r.progress.empty());
    EXPECT_EQ(r.progress.front(), 0);
    EXPECT_EQ(r.progress.back(), 100);
    EXPECT_TRUE(std::is_sorted(r.progress.begin(), r.progress.end()));
    EXPECT_LE(r.progress.size(), 101u);
    EXPECT_EQ(test::ReadBytes(folder.path() / "os_tmp.lvtk"), cfg.block1);
    EXPECT_EQ(test::ReadBytes(folder.path() / "s_tmp.lvtk"), cfg.block2);
    // Only 115200 baud is tried.
    for (const auto& e : unit.events()) {
        if (e.kind == sim::Event::Probe) {
            EXPECT_EQ(e.baud, 115200u);
        }
    }
}

TEST_F(StandInDriver, FailuresAreReportedAndLeaveNoFiles) {
    const struct {
        const char* name;
        bool unit;
        std::optional<std::size_t> breakAfter;
        bool wrongChecksum;
        bool empty;
        std::vector<int> statuses;
    } cases[] = {
        {"no unit", false, {}, false, false, {kDriverNotConnected}},
        {"the link breaks in the data", true, 300, false, false, {kDriverConnected, kDriverLinkBroken}},
        {"the link breaks in the header", true, 2, false, false, {kDriverConnected, kDriverLinkBroken}},
        {"wrong checksum", true, {}, true, false, {kDriverConnected, kDriverDataCorrupted}},
        {"no archive data", true, {}, false, true, {kDriverConnected, kDriverNoData}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim::Config cfg = test::LvtkUnit();
        if (!c.empty) {
            cfg.block1 = sim::GenerateLvtkBlock(500, 1);
            cfg.block2 = sim::GenerateLvtkBlock(50, 2);
        }
        cfg.breakAfter = c.breakAfter;
        cfg.wrongChecksum = c.wrongChecksum;
        std::optional<sim::Simulator> unit;
        if (c.unit) unit.emplace(ports.path(), 3, cfg);
        const test::RunResult run = Run({std::to_string(kHandle), "1"});
        EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
        EXPECT_EQ(Received().statuses, c.statuses);
        EXPECT_FALSE(fs::exists(folder.path() / "os_tmp.lvtk"));
        EXPECT_FALSE(fs::exists(folder.path() / "s_tmp.lvtk"));
    }
}

// Blocks that arrive whole but cannot be written are not reported as read
// (no status 5; a status of its own, 6, would be one the window must take
// no notice of): a number report (code 7) of 6 tells it, and the previous
// read-out stays as it was: the second block is not replaced while the
// first could not be.
TEST_F(StandInDriver, AFailedWriteIsReportedAndKeepsThePreviousFiles) {
    sim::Config cfg = test::LvtkUnit();
    cfg.block1 = sim::GenerateLvtkBlock(300, 7);
    cfg.block2 = sim::GenerateLvtkBlock(40, 8);
    sim::Simulator unit(ports.path(), 2, cfg);
    // A folder where the first block's file belongs cannot be written, not
    // even by root.
    fs::create_directory(folder.path() / "os_tmp.lvtk");
    test::WriteText(folder.path() / "s_tmp.lvtk", "previous read-out");

    const test::RunResult run = Run({std::to_string(kHandle), "1"});
    EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
    const Reports r = Received();
    EXPECT_EQ(r.statuses, (std::vector<int>{kDriverConnected}));
    EXPECT_EQ(r.numbers, (std::vector<int>{kStandInFilesNotWritten}));
    EXPECT_NE(run.err.find("os_tmp.lvtk"), std::string::npos) << run.err;
    EXPECT_EQ(test::ReadText(folder.path() / "s_tmp.lvtk"), "previous read-out");
    EXPECT_TRUE(fs::is_directory(folder.path() / "os_tmp.lvtk"));
    // No temporary file is left behind.
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder.path())) ++files;
    EXPECT_EQ(files, 3u);  // the driver, the folder and the previous block
}

TEST_F(StandInDriver, WrongArguments) {
    for (const auto& args :
         std::vector<std::vector<std::string>>{{}, {"12"}, {"12", "2"}, {"x", "1"}, {"12", "1", "3"}}) {
        EXPECT_EQ(Run(args).exitCode, 2);
    }
    EXPECT_TRUE(Received().statuses.empty());
}

}  // namespace
}  // namespace orvik::lvtk

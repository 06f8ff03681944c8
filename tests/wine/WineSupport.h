#pragma once
// Shared pieces of the tests that run the Windows build under wine: running
// a program (under wine or natively) in a working directory with its output
// captured, the line output of orvik-linkcheck, and a fixture that wires the
// wine prefix's COM ports to simulators on pseudo-terminals.
//
// The wine prefix is the one in $WINEPREFIX (scripts/windows-leg.sh makes a
// fresh one); $ORVIK_WINE names the wine command (default "wine"). The
// fixture owns dosdevices/com1..com16 of that prefix while a test runs, so
// the tests of one prefix must not run in parallel.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/Bytes.h"
#include "support/Process.h"

namespace orvik::wine {

namespace fs = std::filesystem;
using test::Bytes;

// Where the programs under test are; the build passes both folders in.
inline fs::path WindowsBuildDir() { return ORVIK_WINDOWS_BUILD_DIR; }
inline fs::path WindowsLinkcheck() { return WindowsBuildDir() / "tools/linkcheck/orvik-linkcheck.exe"; }
inline fs::path WindowsExport() { return WindowsBuildDir() / "tools/export/orvik-export.exe"; }
inline fs::path LinuxLinkcheck() { return ORVIK_LINUX_LINKCHECK; }
inline fs::path LinuxExport() { return ORVIK_LINUX_EXPORT; }

inline std::string WineCommand() {
    const char* w = std::getenv("ORVIK_WINE");
    return (w != nullptr && *w != '\0') ? w : "wine";
}

using test::ReadBytes;
using test::ReadText;
using test::RunProgram;
using test::RunResult;
using test::WriteBytes;

// The "key<TAB>value" lines of orvik-linkcheck.
struct Line {
    std::string key;
    std::string value;
    bool operator==(const Line&) const = default;
};

inline std::vector<Line> ParseLines(const std::string& out) {
    std::vector<Line> lines;
    std::size_t pos = 0;
    while (pos < out.size()) {
        std::size_t end = out.find('\n', pos);
        if (end == std::string::npos) end = out.size();
        const std::string line = out.substr(pos, end - pos);
        const std::size_t tab = line.find('\t');
        if (tab == std::string::npos) lines.push_back({line, ""});
        else lines.push_back({line.substr(0, tab), line.substr(tab + 1)});
        pos = end + 1;
    }
    return lines;
}

struct Output {
    std::vector<Line> lines;

    // Every value of `key`, in order.
    std::vector<std::string> All(const std::string& key) const {
        std::vector<std::string> v;
        for (const auto& l : lines)
            if (l.key == key) v.push_back(l.value);
        return v;
    }
    // The last value of `key`; "<none>" when there is none.
    std::string Last(const std::string& key) const {
        const auto v = All(key);
        return v.empty() ? "<none>" : v.back();
    }
    long long Number(const std::string& key) const {
        const std::string v = Last(key);
        return v == "<none>" ? -1 : std::stoll(v);
    }
    // The lines with those that depend on timing left out, for comparing
    // two runs of the same operation.
    std::vector<Line> Comparable() const {
        std::vector<Line> v;
        for (const auto& l : lines)
            if (l.key != "idle-calls" && l.key != "elapsed-ms") v.push_back(l);
        return v;
    }
};

inline std::ostream& operator<<(std::ostream& os, const Line& l) { return os << l.key << "=" << l.value; }

// A scratch folder with a port folder (where the simulators publish
// COM<N>) and one working directory each for the Windows and the Linux run
// of the same operation; and the wiring of the wine prefix's COM ports.
class WineTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* prefix = std::getenv("WINEPREFIX");
        ASSERT_TRUE(prefix != nullptr && fs::is_directory(fs::path(prefix) / "dosdevices"))
            << "WINEPREFIX must name a wine prefix; scripts/windows-leg.sh makes one";
        dosdevices_ = fs::path(prefix) / "dosdevices";
        ASSERT_TRUE(fs::exists(WindowsLinkcheck())) << WindowsLinkcheck();
        std::random_device rd;
        root_ = fs::temp_directory_path() / ("orvik-wine-" + std::to_string(rd()));
        fs::create_directories(root_ / "ports");
        fs::create_directories(root_ / "win");
        fs::create_directories(root_ / "linux");
        portDir_ = root_ / "ports";
    }
    void TearDown() override {
        if (!dosdevices_.empty()) {
            for (int n = 1; n <= 16; ++n) RemoveComLink(n);
            std::error_code ec;
            for (const fs::path& link : extraLinks_) fs::remove(link, ec);
        }
        std::error_code ec;
        if (!root_.empty()) fs::remove_all(root_, ec);
    }

    const fs::path& PortDir() const { return portDir_; }
    fs::path WinDir() const { return root_ / "win"; }
    fs::path LinuxDir() const { return root_ / "linux"; }

    // Points dosdevices/com1..com16 at the port folder, so that COM<N>
    // under wine is whatever the port folder's COM<N> is (a simulator's
    // pseudo-terminal, a plain file, or nothing: code 1). Where this machine
    // has /dev/ttyS<N-1>, wine made a device of its own for COM<N> when it
    // started, and opens that when the link leads nowhere; so where nothing
    // is published such a port is pointed at /dev/null instead: it opens and
    // refuses the settings (code 2), and no byte goes to real hardware.
    void WirePorts() {
        for (int n = 1; n <= 16; ++n) {
            RemoveComLink(n);
            const fs::path published = portDir_ / ("COM" + std::to_string(n));
            const bool hasDefault = fs::exists("/dev/ttyS" + std::to_string(n - 1));
            if (fs::exists(published) || !hasDefault) fs::create_symlink(published, ComLink(n));
            else fs::create_symlink("/dev/null", ComLink(n));
        }
    }

    // Points the prefix's COM port `name` beyond the numbered ones (COM23)
    // at the port folder's link of that name; removed again at the end.
    void LinkComPort(const std::string& name) {
        std::string lower = name;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const fs::path link = dosdevices_ / lower;
        std::error_code ec;
        fs::remove(link, ec);
        fs::create_symlink(portDir_ / name, link);
        extraLinks_.push_back(link);
    }

    // orvik-linkcheck under wine, in the Windows working directory; its
    // exit status must be `exitCode`.
    Output WineLinkcheck(const std::vector<std::string>& args, int exitCode = 0) {
        WirePorts();
        std::vector<std::string> argv{WineCommand(), WindowsLinkcheck().string()};
        argv.insert(argv.end(), args.begin(), args.end());
        RunResult r = RunProgram(argv, WinDir(), {{"WINEDEBUG", "-all"}});
        if (r.exitCode != 0 && r.out.empty() && r.err.empty()) {
            // orvik-linkcheck always says something, even when it fails; a
            // run without a word means wine itself did not get it started
            // (seen once on a loaded machine). One more try tells the two apart.
            std::fprintf(stderr, "wine gave exit code %d and no output; trying once more\n", r.exitCode);
            WirePorts();
            r = RunProgram(argv, WinDir(), {{"WINEDEBUG", "-all"}});
        }
        EXPECT_EQ(r.exitCode, exitCode) << "wine orvik-linkcheck:\n" << r.out << r.err;
        return Output{ParseLines(r.out)};
    }
    // The Linux build of orvik-linkcheck, on the same ports, in the Linux
    // working directory.
    Output LinuxLinkcheck(const std::vector<std::string>& args, int exitCode = 0) {
        std::vector<std::string> argv{wine::LinuxLinkcheck().string()};
        argv.insert(argv.end(), args.begin(), args.end());
        const RunResult r = RunProgram(argv, LinuxDir(), {{"ORVIK_PORT_DIR", portDir_.string()}});
        EXPECT_EQ(r.exitCode, exitCode) << "orvik-linkcheck:\n" << r.out << r.err;
        return Output{ParseLines(r.out)};
    }

    // A port number that leads nowhere under wine (and on Linux): nothing is
    // published for it and this machine has no serial device that wine
    // would put behind it. 0 when every candidate has one.
    int MissingPort(const std::set<int>& used) const {
        for (int n = 16; n >= 1; --n) {
            if (used.count(n) == 0 && !fs::exists("/dev/ttyS" + std::to_string(n - 1)) &&
                !fs::exists(portDir_ / ("COM" + std::to_string(n))))
                return n;
        }
        return 0;
    }

private:
    fs::path ComLink(int n) const { return dosdevices_ / ("com" + std::to_string(n)); }
    void RemoveComLink(int n) {
        std::error_code ec;
        fs::remove(ComLink(n), ec);
    }

    fs::path dosdevices_;
    fs::path root_;
    fs::path portDir_;
    std::vector<fs::path> extraLinks_;
};

}  // namespace orvik::wine

// The archive download alone, timed, for Linux and for Windows alike: the
// half of the wine comparison (bench/link/wine-ratio.sh) that runs on each
// side. The meter is a simulator outside this process (orvik-sim), behind
// port PORT: on Linux $ORVIK_PORT_DIR/COM<PORT>, a pseudo-terminal; under
// wine \\.\COM<PORT>, which the prefix's dosdevices/com<PORT> link leads to
// the same kind of pseudo-terminal. Each run opens the port, probes it at
// 115200 baud (speed index 3, the fastest the meter and the simulator know)
// and times DownloadArchive from the request byte to the closed archive file,
// with blocking reads, as the window's worker runs it. Nothing in between
// limits the rate to the baud rate (the simulator sends as fast as the
// pseudo-terminal takes the bytes), so the time is the program's and the
// system's own cost per byte, not the line's.
//
// Usage: bench_link_download PORT [RUNS]   (in the folder to download into)
// Prints one line a run and, last, "median<TAB>SECONDS<TAB>BYTES".

#include <atomic>
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "files/FilePath.h"
#include "serial/ComPort.h"
#include "lvtk/Download.h"
#include "operation/Probe.h"
#include "files/WorkingFiles.h"

namespace {

using namespace orvik;
using Clock = std::chrono::steady_clock;

// The operator's side as the window's worker has it: the stop is an
// atomic flag asked before every read, the gauge and the bytes are counted.
class QuietOperator final : public link::Operator {
public:
    int gaugeUpdates = 0;
    int byteReports = 0;
    std::atomic<bool> stop{false};
    void ShowStep(link::Step) override {}
    void ShowBusyLine(const link::BusyLine&) override {}
    void SetGaugeVisible(bool) override {}
    void SetGaugeValue(int) override { ++gaugeUpdates; }
    void ReportBytes(std::uint64_t, std::uint64_t) override { ++byteReports; }
    void SetBusyCursor(bool) override {}
    bool StopRequested() const override { return stop.load(std::memory_order_relaxed); }
};

}  // namespace

int main(int argc, char** argv) {
    const int portNumber = argc > 1 ? std::atoi(argv[1]) : 0;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
    if (portNumber < 1 || portNumber > link::kPortCount || runs < 1) {
        std::fprintf(stderr, "usage: bench_link_download PORT [RUNS]\n");
        return 2;
    }
    const files::WorkingFiles files = files::WorkingFiles::InCurrentDirectory();
    static constexpr std::array<std::uint8_t, 2> kMeter{link::kAnswerMeterWide, link::kAnswerMeterNarrow};

    std::vector<double> times;
    std::uintmax_t size = 0;
    for (int r = 0; r < runs; ++r) {
        link::ComPort port;
        link::LinkState state;
        state.PortNumber = static_cast<std::uint8_t>(portNumber);
        state.SpeedIndex = 3;
        link::ProbePort(port, state, link::SpeedOf(state.SpeedIndex), kMeter);
        if (!state.Connected) {
            std::fprintf(stderr, "no meter answered on port %d at 115200 baud (code %d)\n", portNumber,
                         port.LinkStatus);
            return 1;
        }
        state.WideAddresses = port.RxByte == link::kAnswerMeterWide;
        QuietOperator op;
        const auto start = Clock::now();
        const auto result = lvtk::DownloadArchive(port, state, files, op);
        const double s = std::chrono::duration<double>(Clock::now() - start).count();
        if (result != link::DownloadResult::MeterArchive) {
            std::fprintf(stderr, "download failed\n");
            return 1;
        }
        size = std::filesystem::file_size(files::FsPath(files.ArchiveFile));
        times.push_back(s);
        std::printf("run %d: %.3f s, %ju bytes, %.0f KB/s\n", r + 1, s, size, size / s / 1000.0);
        std::fflush(stdout);
    }
    std::sort(times.begin(), times.end());
    std::printf("median\t%.4f\t%ju\n", times[times.size() / 2], size);
    return 0;
}

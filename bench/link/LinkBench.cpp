// Throughput of the archive download over a pseudo-terminal (no baud limit
// there, so the program's own cost per byte shows), the time of a scan over
// sixteen ports none of which exists, how fast an open fails on a missing
// port and on a port in use, and how closely a read keeps its time-out.
// (The tests only bound these times loosely, since they run side by side on
// a loaded machine; the figures are here.) The download is timed once more
// through a link trace (TraceLink), for what the trace costs and how large
// it grows, and once as the window runs it: on the worker, with every
// report carried out on the main thread. Last, how close the time left
// shown after a tenth of a paced 9600-baud download comes to the real rest.
//
// Usage: bench_link [archive-MiB] [runs]

#include <atomic>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "serial/ComPort.h"
#include "lvtk/Download.h"
#include "operation/Probe.h"
#include "operation/QueuedOperator.h"
#include "operation/TimeLeft.h"
#include "serial/TraceLink.h"
#include "operation/Worker.h"
#include "sim/Simulator.h"

#include <condition_variable>
#include <mutex>
#include <optional>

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

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Runs `job` on a worker and carries out its reports here until it ends.
void RunOnWorker(const std::function<void(link::Operator&)>& job, link::Operator& inner) {
    std::mutex mutex;
    std::condition_variable woken;
    int wakes = 0;
    link::Worker worker([&] {
        {
            std::lock_guard lock(mutex);
            ++wakes;
        }
        woken.notify_all();
    });
    link::QueuedOperator<> side(worker, inner);
    worker.Start([&] { job(side); });
    int seen = 0;
    while (!worker.RunReports()) {
        std::unique_lock lock(mutex);
        woken.wait(lock, [&] { return wakes != seen; });
        seen = wakes;
    }
}

// Records, after a tenth of the bytes, the time left the window would show
// and when that was.
class TimeLeftProbe final : public link::Operator {
public:
    void ShowStep(link::Step) override {}
    void ShowBusyLine(const link::BusyLine&) override {}
    void SetGaugeVisible(bool) override {}
    void SetGaugeValue(int) override {}
    void ReportBytes(std::uint64_t done, std::uint64_t total) override {
        const double now = Seconds(Clock::now().time_since_epoch());
        const auto left = estimate.Update(now, done, total);
        if (!shown && left && done * 10 >= total) {
            shown = left;
            at = now;
        }
    }
    void SetBusyCursor(bool) override {}
    bool StopRequested() const override { return false; }
    link::TimeLeftEstimate estimate;
    std::optional<double> shown;
    double at = 0;
};

}  // namespace

int main(int argc, char** argv) {
    const double mib = argc > 1 ? std::atof(argv[1]) : 4.0;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 3;

    std::string tmpl = (std::filesystem::temp_directory_path() / "orvik-bench-XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr) return 1;
    const std::filesystem::path dir = tmpl;
    ::setenv("ORVIK_PORT_DIR", dir.c_str(), 1);
    const files::WorkingFiles files = files::WorkingFiles::In(dir.string());

    // A scan over sixteen ports, none of which exists.
    {
        link::ComPort port;
        link::LinkState state;
        QuietOperator op;
        const auto start = Clock::now();
        const bool found = link::ScanPorts(port, state, files, op) == link::ScanResult::Connected;
        std::printf("scan of 16 missing ports: %.3f ms (%s)\n", Seconds(Clock::now() - start) * 1e3,
                    found ? "found something?" : "nothing found, as expected");
    }

    // Opens that must fail at once: a missing port, and a port that another
    // user holds. Median of many, in microseconds.
    {
        sim::Config silent;
        silent.probeFault = sim::ProbeFault::Silent;
        sim::Simulator line(dir, 2, silent);
        link::ComPort holder;
        holder.OpenPort(2, 19200, link::kDataBits8, link::kOneStopBit, link::kNoParity);
        const struct {
            const char* name;
            std::uint8_t port;
        } opens[] = {{"missing port", 5}, {"port in use", 2}};
        for (const auto& o : opens) {
            std::vector<double> us;
            std::uint8_t code = 0;
            for (int i = 0; i < 200; ++i) {
                link::ComPort port;
                const auto start = Clock::now();
                port.OpenPort(o.port, 19200, link::kDataBits8, link::kOneStopBit, link::kNoParity);
                us.push_back(Seconds(Clock::now() - start) * 1e6);
                code = port.LinkStatus;
            }
            std::sort(us.begin(), us.end());
            std::printf("failed open, %s: median %.1f us, slowest %.1f us (code %d)\n", o.name, us[us.size() / 2],
                        us.back(), code);
        }
        holder.ClosePort();

        // A read with nothing coming, with the probe's time-out.
        link::ComPort port;
        port.OpenPort(2, 19200, link::kDataBits8, link::kOneStopBit, link::kNoParity);
        port.SetReadTimeout(link::kProbeReadTimeoutMs);
        std::vector<double> waits;
        for (int r = 0; r < runs; ++r) {
            const auto start = Clock::now();
            port.ReadByte();
            waits.push_back(Seconds(Clock::now() - start) * 1e3);
        }
        std::sort(waits.begin(), waits.end());
        std::printf("read time-out of %u ms: median %.1f ms, longest %.1f ms over %d reads\n",
                    static_cast<unsigned>(link::kProbeReadTimeoutMs), waits[waits.size() / 2], waits.back(), runs);
    }

    // The download of a wide archive.
    const auto size = static_cast<std::size_t>(mib * 1024 * 1024);
    sim::Config cfg;
    cfg.wide = true;
    cfg.speedIndex = 3;
    cfg.archive.resize(size);
    for (std::size_t i = 0; i < size; ++i) cfg.archive[i] = static_cast<std::uint8_t>(i * 2654435761u >> 13);
    sim::Simulator meter(dir, 1, cfg);

    // Downloads `runs` times, with `traced` through a trace into `tracePath`
    // (each run's trace replaces the last); the times, sorted.
    const std::string tracePath = (dir / "trace.txt").string();
    auto download = [&](bool traced, bool onWorker = false) -> std::vector<double> {
        std::vector<double> times;
        for (int r = 0; r < runs; ++r) {
            std::filesystem::remove(tracePath);
            link::ComPort com;
            std::unique_ptr<link::TraceLink> trace;
            if (traced)
                trace =
                    std::make_unique<link::TraceLink>(com, link::TraceLink::Options{tracePath, "bench_link", {}, {}});
            link::SerialLink& port = traced ? static_cast<link::SerialLink&>(*trace) : com;
            link::LinkState state;
            state.SpeedIndex = 3;
            QuietOperator op;
            if (link::ScanPorts(port, state, files, op) != link::ScanResult::Connected) {
                std::fprintf(stderr, "the simulator did not answer\n");
                std::exit(1);
            }
            const auto start = Clock::now();
            link::DownloadResult result = link::DownloadResult::LinkBroken;
            if (onWorker)
                RunOnWorker([&](link::Operator& side) { result = lvtk::DownloadArchive(port, state, files, side); },
                            op);
            else result = lvtk::DownloadArchive(port, state, files, op);
            trace.reset();  // the trace is written out
            const double s = Seconds(Clock::now() - start);
            if (result != link::DownloadResult::MeterArchive || std::filesystem::file_size(files.ArchiveFile) != size) {
                std::fprintf(stderr, "download failed\n");
                std::exit(1);
            }
            times.push_back(s);
            std::printf("%s run %d: %.3f s, %.0f KB/s, %d gauge updates, %d byte reports\n",
                        traced     ? "traced"
                        : onWorker ? "worker"
                                   : "plain",
                        r + 1, s, size / s / 1000.0, op.gaugeUpdates, op.byteReports);
        }
        std::sort(times.begin(), times.end());
        return times;
    };
    const std::vector<double> times = download(false);
    const double median = times[times.size() / 2];
    std::printf("download of a %.1f MiB wide archive: median %.3f s = %.0f KB/s (115200 baud carries 11.5 KB/s)\n", mib,
                median, size / median / 1000.0);
    const std::vector<double> worker = download(false, true);
    const double workerMedian = worker[worker.size() / 2];
    std::printf(
        "the same on the worker, its reports carried out on the main thread: median %.3f s = %.3f times the "
        "plain download\n",
        workerMedian, workerMedian / median);
    const std::vector<double> traced = download(true);
    const double tracedMedian = traced[traced.size() / 2];
    const auto traceSize = std::filesystem::file_size(tracePath);
    std::printf(
        "the same through the link trace: median %.3f s (%+.3f s, %+.0f %%), trace file %.1f MiB = %.2f times "
        "the archive\n",
        tracedMedian, tracedMedian - median, (tracedMedian / median - 1) * 100.0,
        static_cast<double>(traceSize) / (1024.0 * 1024.0), static_cast<double>(traceSize) / size);
    // The time left after a tenth of a paced 9600-baud download, against
    // the rest it really took.
    {
        sim::Config paced;
        paced.speedIndex = 1;
        paced.paced = true;
        paced.archive.assign(15000, 0x5A);
        sim::Simulator slow(dir, 3, paced);
        std::filesystem::remove(files.PortFile());  // the scan starts at port 3, at 9600 baud
        link::ComPort port;
        link::LinkState state;
        state.PortNumber = 3;
        state.SpeedIndex = 1;
        QuietOperator quiet;
        if (link::ScanPorts(port, state, files, quiet) != link::ScanResult::Connected) {
            std::fprintf(stderr, "the 9600-baud simulator did not answer\n");
            std::exit(1);
        }
        TimeLeftProbe probe;
        const auto result = lvtk::DownloadArchive(port, state, files, probe);
        const double end = Seconds(Clock::now().time_since_epoch());
        if (result != link::DownloadResult::MeterArchive || !probe.shown) {
            std::fprintf(stderr, "the paced download failed\n");
            std::exit(1);
        }
        const double real = end - probe.at;
        std::printf(
            "time left after a tenth of a paced 9600-baud download of %zu bytes: shown %.2f s, real %.2f s, "
            "off by %.1f %% (target: within 10 %%)\n",
            paced.archive.size(), *probe.shown, real, (*probe.shown / real - 1) * 100.0);
    }

    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    std::printf("peak memory of the whole benchmark (simulator included): %ld MiB\n", usage.ru_maxrss / 1024);
    std::filesystem::remove_all(dir);
    return 0;
}

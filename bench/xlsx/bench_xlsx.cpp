// Writes the Excel workbook of a recording of many four-byte records
// (layout 3) with orvik-export xlsx, as a user runs it: a whole process,
// from its start to its exit, a few times. Reports the wall time and the
// peak memory (maximum resident set) of the process. Targets for 1,000,000
// records: under 10 s and under 100 MiB, which libxlsxwriter's
// constant-memory mode makes possible (one row in memory at a time); for
// the largest recording a meter holds (5,592,346 values), under 100 MiB at
// every period, however many sheets its values and figures fill.
//
//   bench-xlsx [RECORDS] [--period P]... [--runs N] [--exe PATH]
//   bench-xlsx --largest [--runs N] [--exe PATH]
//
// --largest: 5,592,346 records at the periods 1, 60, 900, 3600, 7200 and
// 43200 s, once each unless --runs says otherwise (the longest period at
// which its last record still falls before 10000 is about 45,000 s; a
// recording running past 31.12.9999 is refused). --exe runs another
// build's orvik-export (to compare); a run that fails is reported with
// its message, not timed.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "BenchSupport.h"

namespace {

struct Run {
    bool ok = false;
    std::string error;  // what a failed run said
    double seconds = 0;
    double cpuSeconds = 0;  // user and system time of the process
    double peakMiB = 0;
};

double Seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }

// EXE xlsx IN OUT in a child process: its wall time and peak memory, or
// what it wrote to standard error when it failed.
Run ExportOnce(const std::string& exe, const std::string& in, const std::string& out, const std::string& errors) {
    const auto t0 = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        if (std::freopen(errors.c_str(), "w", stderr) == nullptr) ::_exit(126);
        ::execl(exe.c_str(), exe.c_str(), "xlsx", in.c_str(), out.c_str(), "--year", "2023",
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    if (::wait4(pid, &status, 0, &usage) != pid) throw std::runtime_error("wait4 failed");
    const auto t1 = std::chrono::steady_clock::now();
    Run run;
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    run.seconds = std::chrono::duration<double>(t1 - t0).count();
    run.cpuSeconds = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
    run.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;
    if (!run.ok) {
        std::FILE* f = std::fopen(errors.c_str(), "r");
        char line[512] = "";
        if (f != nullptr) {
            if (std::fgets(line, sizeof line, f) == nullptr) line[0] = 0;
            std::fclose(f);
        }
        run.error = line;
        if (!run.error.empty() && run.error.back() == '\n') run.error.pop_back();
    }
    return run;
}

// The first line of /proc/loadavg: how busy the machine was.
std::string LoadAverage() {
    std::FILE* f = std::fopen("/proc/loadavg", "r");
    char line[128] = "unknown\n";
    if (f != nullptr) {
        if (std::fgets(line, sizeof line, f) == nullptr) std::snprintf(line, sizeof line, "unknown\n");
        std::fclose(f);
    }
    return line;
}

}  // namespace

int main(int argc, char** argv) {
    std::uint64_t records = 1000000;
    std::vector<unsigned> periods;
    std::string exe = ORVIK_EXPORT_EXE;
    int runs = 0;
    bool largest = false;
    for (int i = 1; i < argc; ++i) {
        const bool value = i + 1 < argc;
        if (std::strcmp(argv[i], "--largest") == 0) largest = true;
        else if (std::strcmp(argv[i], "--period") == 0 && value)
            periods.push_back(static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10)));
        else if (std::strcmp(argv[i], "--exe") == 0 && value) exe = argv[++i];
        else if (std::strcmp(argv[i], "--runs") == 0 && value) runs = std::max(1, std::atoi(argv[++i]));
        else records = std::strtoull(argv[i], nullptr, 10);
    }
    if (largest) {
        records = 5592346;
        if (periods.empty()) periods = {1, 60, 900, 3600, 7200, 43200};
        if (runs == 0) runs = 1;
    }
    if (periods.empty()) periods = {10};
    if (runs == 0) runs = 3;

    const auto dir = std::filesystem::temp_directory_path() / ("orvik-bench-xlsx-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string recording = (dir / "smalltmp.dat").string();
    const std::string book = (dir / "book.xlsx").string();
    const std::string errors = (dir / "errors.txt").string();

    std::printf("records:            %llu\n", static_cast<unsigned long long>(records));
    bool met = true;
    double worstPeak = 0;
    for (const unsigned period : periods) {
        orvik::bench::WriteLargeRecording(recording, records, static_cast<std::uint16_t>(period));
        std::vector<Run> done;
        for (int i = 0; i < runs; ++i) done.push_back(ExportOnce(exe, recording, book, errors));
        std::vector<double> seconds;
        std::vector<double> cpu;
        double peak = 0;
        std::string error;
        for (const Run& r : done) {
            seconds.push_back(r.seconds);
            cpu.push_back(r.cpuSeconds);
            peak = std::max(peak, r.peakMiB);
            if (!r.ok) error = r.error;
        }
        worstPeak = std::max(worstPeak, peak);
        std::sort(seconds.begin(), seconds.end());
        std::printf("period %5u s:\n", period);
        if (!error.empty()) {
            std::printf("  FAILED after %.1f s at %.1f MiB: %s\n", seconds.back(), peak, error.c_str());
            met = false;
            continue;
        }
        const auto size = std::filesystem::file_size(book);
        std::printf("  workbook:           %.1f MiB\n", static_cast<double>(size) / (1024.0 * 1024.0));
        std::printf("  orvik-export xlsx:  median %.2f s (min %.2f s, max %.2f s, %d runs, whole process)\n",
                    seconds[seconds.size() / 2], seconds.front(), seconds.back(), runs);
        // On a machine shared with other work the wall time shows the
        // waiting too; the processor time is the process's own.
        std::printf("  processor time:     median %.2f s (user and system)\n", orvik::bench::Median(cpu));
        std::printf("  peak memory (RSS):  %.1f MiB (the largest of the runs)\n", peak);
        if (peak >= 100.0 || (records == 1000000 && seconds[seconds.size() / 2] >= 10.0)) met = false;
    }
    std::filesystem::remove_all(dir);
    std::printf("load average:       %s", LoadAverage().c_str());
    std::printf("largest peak memory: %.1f MiB\n", worstPeak);
    const bool applies = records >= 1000000;
    std::printf("target (1,000,000 records under 10 s; every workbook written, under 100 MiB): %s\n",
                !applies ? "not applicable" : (met ? "met" : "MISSED"));
    return !applies || met ? 0 : 1;
}

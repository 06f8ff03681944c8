// Writes the Excel workbook of a recording of many four-byte records
// (layout 3) with orvik-export xlsx, as a user runs it: a whole process,
// from its start to its exit, three times. Reports the wall time and the
// peak memory (maximum resident set) of the process. Targets for 1,000,000
// records: under 10 s and under 100 MiB, which libxlsxwriter's
// constant-memory mode makes possible (one row in memory at a time).

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "BenchSupport.h"

namespace {

struct Run {
    double seconds = 0;
    double cpuSeconds = 0;  // user and system time of the process
    double peakMiB = 0;
};

double Seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }

// orvik-export xlsx IN OUT in a child process: its wall time and peak memory.
Run ExportOnce(const std::string& in, const std::string& out) {
    const auto t0 = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        ::execl(ORVIK_EXPORT_EXE, ORVIK_EXPORT_EXE, "xlsx", in.c_str(), out.c_str(), "--year", "2023",
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    if (::wait4(pid, &status, 0, &usage) != pid) throw std::runtime_error("wait4 failed");
    const auto t1 = std::chrono::steady_clock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("orvik-export xlsx failed");
    return {std::chrono::duration<double>(t1 - t0).count(), Seconds(usage.ru_utime) + Seconds(usage.ru_stime),
            static_cast<double>(usage.ru_maxrss) / 1024.0};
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
    const std::uint64_t records = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1000000;
    const auto dir = std::filesystem::temp_directory_path() / ("orvik-bench-xlsx-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string recording = (dir / "smalltmp.dat").string();
    const std::string book = (dir / "book.xlsx").string();
    orvik::bench::WriteLargeRecording(recording, records);

    std::vector<Run> runs;
    for (int i = 0; i < 3; ++i) runs.push_back(ExportOnce(recording, book));
    const auto size = std::filesystem::file_size(book);
    std::filesystem::remove_all(dir);

    std::vector<double> seconds;
    std::vector<double> cpu;
    double peak = 0;
    for (const Run& r : runs) {
        seconds.push_back(r.seconds);
        cpu.push_back(r.cpuSeconds);
        peak = std::max(peak, r.peakMiB);
    }
    std::sort(seconds.begin(), seconds.end());
    std::sort(cpu.begin(), cpu.end());
    std::printf("records:            %llu\n", static_cast<unsigned long long>(records));
    std::printf("workbook:           %.1f MiB\n", static_cast<double>(size) / (1024.0 * 1024.0));
    std::printf("orvik-export xlsx:  median %.2f s (min %.2f s, max %.2f s, 3 runs, whole process)\n", seconds[1],
                seconds[0], seconds[2]);
    // On a machine shared with other work the wall time shows the waiting
    // too; the processor time is the process's own.
    std::printf("processor time:     median %.2f s (user and system)\n", cpu[1]);
    std::printf("load average:       %s", LoadAverage().c_str());
    std::printf("peak memory (RSS):  %.1f MiB (the largest of the 3 runs)\n", peak);
    const bool met = records < 1000000 || (seconds[1] < 10.0 && peak < 100.0);
    std::printf("target (1,000,000 records under 10 s and 100 MiB): %s\n", met ? "met" : "MISSED");
    return met ? 0 : 1;
}

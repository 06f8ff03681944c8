// orvik-export stats as a user runs it: a whole process, from its start to
// its exit, on a large recording (layout 3, four-byte records), its output
// to standard output (here /dev/null) and, beside it, to a file (written
// whole through a temporary file that is synced to the disk before it takes
// the target's place). Reports the wall time, the processor time and the
// peak memory (maximum resident set) of the process, medians of a few runs.
//
//   bench-stats [RECORDS] [--period P] [--by all|hour|day] [--runs N] [--exe PATH]
//
// The default is the largest recording a meter holds, 5,592,346 values, at
// a period of 900 s, by hour: 1,398,087 rows. Targets for it: under 1 s and
// under 64 MiB. --exe runs another build's orvik-export (to compare).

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
    double ms = 0;
    double cpuMs = 0;  // user and system time of the process
    double peakMiB = 0;
};

double Ms(const timeval& t) { return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3; }

// `argv` as a child process, its standard output into /dev/null: its wall
// time, processor time and peak memory.
Run RunOnce(const std::vector<std::string>& argv) {
    const auto t0 = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        if (std::freopen("/dev/null", "w", stdout) == nullptr) ::_exit(126);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    if (::wait4(pid, &status, 0, &usage) != pid) throw std::runtime_error("wait4 failed");
    const auto t1 = std::chrono::steady_clock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error(argv[0] + std::string(" failed"));
    return {std::chrono::duration<double, std::milli>(t1 - t0).count(), Ms(usage.ru_utime) + Ms(usage.ru_stime),
            static_cast<double>(usage.ru_maxrss) / 1024.0};
}

}  // namespace

int main(int argc, char** argv) {
    std::uint64_t records = 5592346;
    unsigned period = 900;
    std::string by = "hour";
    std::string exe = ORVIK_EXPORT_EXE;
    int runs = 5;
    for (int i = 1; i < argc; ++i) {
        const bool value = i + 1 < argc;
        if (std::strcmp(argv[i], "--period") == 0 && value)
            period = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
        else if (std::strcmp(argv[i], "--by") == 0 && value) by = argv[++i];
        else if (std::strcmp(argv[i], "--exe") == 0 && value) exe = argv[++i];
        else if (std::strcmp(argv[i], "--runs") == 0 && value) runs = std::max(1, std::atoi(argv[++i]));
        else records = std::strtoull(argv[i], nullptr, 10);
    }
    const auto dir = std::filesystem::temp_directory_path() / ("orvik-bench-stats-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string recording = (dir / "large.orv").string();
    const std::string out = (dir / "stats.csv").string();
    orvik::bench::WriteLargeRecording(recording, records, static_cast<std::uint16_t>(period));

    struct Output {
        const char* name;
        std::vector<std::string> args;  // after the recording
        std::vector<double> ms;
        std::vector<double> cpu;
        double peak = 0;
    };
    Output outputs[] = {{"standard output", {}, {}, {}, 0}, {"a file", {out}, {}, {}, 0}};
    for (Output& o : outputs) {
        std::vector<std::string> argv{exe, "stats", recording};
        argv.insert(argv.end(), o.args.begin(), o.args.end());
        argv.insert(argv.end(), {"--by", by, "--year", "2026"});
        for (int i = 0; i < runs; ++i) {
            const Run r = RunOnce(argv);
            o.ms.push_back(r.ms);
            o.cpu.push_back(r.cpuMs);
            o.peak = std::max(o.peak, r.peakMiB);
        }
    }
    const auto size = std::filesystem::file_size(out);
    std::filesystem::remove_all(dir);

    std::printf("records:            %llu at a period of %u s, --by %s\n", static_cast<unsigned long long>(records),
                period, by.c_str());
    std::printf("output:             %.1f MiB\n", static_cast<double>(size) / (1024.0 * 1024.0));
    for (const Output& o : outputs) {
        std::printf("to %s:\n", o.name);
        std::printf("  orvik-export stats: median %.1f ms (min %.1f, max %.1f, %d runs, whole process)\n",
                    orvik::bench::Median(o.ms), *std::min_element(o.ms.begin(), o.ms.end()),
                    *std::max_element(o.ms.begin(), o.ms.end()), runs);
        std::printf("  processor time:     median %.1f ms (user and system)\n", orvik::bench::Median(o.cpu));
        std::printf("  peak memory (RSS):  %.1f MiB (the largest of the runs)\n", o.peak);
    }
    const bool applies = records >= 5592346 && period == 900 && by == "hour";
    const bool met = orvik::bench::Median(outputs[0].ms) < 1000 && outputs[0].peak < 64 && outputs[1].peak < 64;
    std::printf("target (the largest recording at 900 s by hour: under 1 s to standard output, 64 MiB): %s\n",
                !applies ? "not applicable" : (met ? "met" : "MISSED"));
    return !applies || met ? 0 : 1;
}

// The figures of a recording of a million records: the one pass that makes
// any range answerable (targets: under 30 ms), a range query (under 1 µs),
// the chart's line of figures for a range (the part a zoom adds; under
// 16 ms, one frame), the tables by hour and by day, and `orvik-export
// stats --by hour` as a whole process (under 1 s).

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "analysis/Figures.h"
#include "analysis/FiguresText.h"
#include "archive/CsvExport.h"
#include "archive/Records.h"

namespace {

using Clock = std::chrono::steady_clock;
using orvik::bench::Median;
using orvik::bench::Ms;

struct Rec {
    orvik::RecordKind kind;
    float value;
};

// Runs the program; its output goes to /dev/null. The exit status.
int Run(const std::vector<std::string>& argv) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        std::freopen("/dev/null", "w", stdout);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        std::_Exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::uint64_t records = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1000000;
    const auto dir = std::filesystem::temp_directory_path() / ("orvik-bench-figures-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string recording = (dir / "large.orv").string();
    orvik::bench::WriteLargeRecording(recording, records);

    // The records in memory, as the chart holds them when it builds the
    // figures while reading its points.
    std::vector<orvik::ValueBuffer> buffers;
    orvik::RecordSettings settings;
    {
        std::FILE* f = std::fopen(recording.c_str(), "rb");
        const orvik::HeadingBytes heading = orvik::ReadRecordingHeading(f, recording);
        settings = orvik::ReadRecordSettings(heading, 3);
        orvik::RecordReader reader(f, settings, recording);
        orvik::Record r;
        while (reader.Next(r)) buffers.push_back(r.Buffer);
        std::fclose(f);
    }
    const orvik::VolumeUnit unit = orvik::VolumeUnitOf(settings.FlowUnitCode, 3);

    std::vector<double> pass;
    orvik::RecordFigures figures;
    for (int run = 0; run < 7; ++run) {
        const auto t0 = Clock::now();
        figures.Start(settings.SamplePeriod, unit, buffers.size());
        for (const orvik::ValueBuffer& b : buffers) figures.Append(b);
        figures.Finish();
        pass.push_back(Ms(Clock::now() - t0));
    }

    // Random ranges, long and short.
    std::mt19937_64 rng(27);
    std::uniform_int_distribution<std::uint64_t> at(0, records);
    std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges(1000000);
    for (auto& [a, b] : ranges) {
        a = at(rng);
        b = at(rng);
        if (a > b) std::swap(a, b);
    }
    std::vector<double> query;
    double sink = 0;
    for (int run = 0; run < 5; ++run) {
        const auto t0 = Clock::now();
        for (const auto& [a, b] : ranges) sink += figures.Range(a, b).volume;
        query.push_back(Ms(Clock::now() - t0) * 1000.0 / static_cast<double>(ranges.size()));
    }

    // The chart's line: the figures of a range and their text.
    const orvik::RecordClock clock = orvik::CsvRecordClock(settings, 2026);
    const orvik::RecordTimes times{clock, 1};
    const orvik::FiguresTextStyle style{2, orvik::FlowUnitText(settings.FlowUnitCode, 3), u','};
    std::vector<double> line;
    std::size_t length = 0;
    for (int run = 0; run < 1000; ++run) {
        const auto [a, b] = ranges[static_cast<std::size_t>(run)];
        const auto t0 = Clock::now();
        length += orvik::FiguresLineText(figures.Range(a, b), times, settings.SamplePeriod, unit, style).size();
        line.push_back(Ms(Clock::now() - t0));
    }

    std::vector<double> byHour, byDay;
    std::size_t rows = 0;
    for (int run = 0; run < 5; ++run) {
        auto t0 = Clock::now();
        rows = orvik::FigureTable(figures, times, orvik::FigureGrouping::Hour).size();
        byHour.push_back(Ms(Clock::now() - t0));
        t0 = Clock::now();
        orvik::FigureTable(figures, times, orvik::FigureGrouping::Day);
        byDay.push_back(Ms(Clock::now() - t0));
    }

    std::vector<double> process;
    for (int run = 0; run < 5; ++run) {
        const auto t0 = Clock::now();
        const int status = Run({ORVIK_EXPORT_EXE, "stats", recording, "--by", "hour", "--year", "2026"});
        process.push_back(Ms(Clock::now() - t0));
        if (status != 0) {
            std::fprintf(stderr, "orvik-export stats failed with status %d\n", status);
            return 1;
        }
    }

    std::printf("figures of %llu records (%zu hours)\n", static_cast<unsigned long long>(records), rows);
    std::printf("  one pass (prefix sums, min/max blocks): %8.2f ms       target < 30 ms\n", Median(pass));
    std::printf("  range query, random ranges:             %8.3f us       target < 1 us\n", Median(query));
    std::printf("  chart line (query and text):            %8.4f ms       target < 16 ms (max %.4f ms)\n", Median(line),
                *std::max_element(line.begin(), line.end()));
    std::printf("  table by hour / by day:                 %8.2f / %.2f ms\n", Median(byHour), Median(byDay));
    std::printf("  orvik-export stats --by hour, process:  %8.1f ms       target < 1000 ms\n", Median(process));
    std::printf("  peak memory: %.1f MiB   (medians; checksum %g, %zu)\n", orvik::bench::PeakMiB(), sink, length);
    std::filesystem::remove_all(dir);
    return 0;
}

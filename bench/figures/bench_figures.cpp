// The figures of a recording of a million records: the one pass that makes
// any range answerable (targets: under 30 ms), a range query (under 1 µs),
// the chart's line of figures for a range (the part a zoom adds; under
// 16 ms, one frame), every row of the tables by hour and by day, and the
// lengths of the text window's hourly table (its one pass before the first
// paint). `orvik-export stats` as a whole process is bench-stats.
//
//   bench-figures [RECORDS] [--period P]    (1,000,000 records at 10 s)

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "analysis/Figures.h"
#include "archive/Records.h"
#include "export/CsvExport.h"
#include "export/FiguresText.h"

namespace {

using Clock = std::chrono::steady_clock;
using orvik::bench::Median;
using orvik::bench::Ms;

struct Rec {
    orvik::RecordKind kind;
    float value;
};

}  // namespace

int main(int argc, char** argv) {
    std::uint64_t records = 1000000;
    unsigned period = 10;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--period") == 0 && i + 1 < argc)
            period = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
        else records = std::strtoull(argv[i], nullptr, 10);
    }
    const auto dir = std::filesystem::temp_directory_path() / ("orvik-bench-figures-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string recording = (dir / "large.orv").string();
    orvik::bench::WriteLargeRecording(recording, records, static_cast<std::uint16_t>(period));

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

    // The same from the file, as the text window's "итоги" and orvik-export
    // stats read it.
    std::vector<double> fromFile;
    for (int run = 0; run < 7; ++run) {
        std::FILE* f = std::fopen(recording.c_str(), "rb");
        const auto t0 = Clock::now();
        orvik::ReadRecordingHeading(f, recording);
        orvik::RecordFigures read;
        orvik::ReadFigures(f, settings, read, recording);
        fromFile.push_back(Ms(Clock::now() - t0));
        std::fclose(f);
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
    const orvik::RecordClock clock = orvik::RecordingClock(settings, 2026);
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

    // Every row of each table, with its figures.
    std::vector<double> byHour, byDay;
    std::uint64_t rows = 0;
    for (int run = 0; run < 5; ++run) {
        for (const orvik::FigureGrouping g : {orvik::FigureGrouping::Hour, orvik::FigureGrouping::Day}) {
            const auto t0 = Clock::now();
            const orvik::FigureTable table(figures, times, g);
            for (std::uint64_t r = 0; r < table.Count(); ++r) sink += table.Row(r).figures.volume;
            (g == orvik::FigureGrouping::Hour ? byHour : byDay).push_back(Ms(Clock::now() - t0));
            if (g == orvik::FigureGrouping::Hour) rows = table.Count();
        }
    }

    // The text window's hourly table: the pass that measures its rows.
    const auto shared = std::make_shared<orvik::RecordFigures>(std::move(figures));
    std::vector<double> lengths;
    for (int run = 0; run < 5; ++run) {
        const auto t0 = Clock::now();
        const orvik::FigureTableText text(shared, clock, 1, style, orvik::FigureGrouping::Hour);
        lengths.push_back(Ms(Clock::now() - t0));
        length += text.Lengths().Longest();
    }

    std::printf("figures of %llu records at %u s (%llu hours)\n", static_cast<unsigned long long>(records), period,
                static_cast<unsigned long long>(rows));
    std::printf("  one pass (prefix sums, min/max blocks): %8.2f ms       target < 30 ms\n", Median(pass));
    std::printf("  the same read from the file:            %8.2f ms\n", Median(fromFile));
    std::printf("  range query, random ranges:             %8.3f us       target < 1 us\n", Median(query));
    std::printf("  chart line (query and text):            %8.4f ms       target < 16 ms (max %.4f ms)\n", Median(line),
                *std::max_element(line.begin(), line.end()));
    std::printf("  every row by hour / by day:             %8.2f / %.2f ms\n", Median(byHour), Median(byDay));
    std::printf("  lengths of the window's hourly table:   %8.2f ms\n", Median(lengths));
    std::printf("  peak memory: %.1f MiB   (medians; checksum %g, %zu)\n", orvik::bench::PeakMiB(), sink, length);
    std::filesystem::remove_all(dir);
    return 0;
}

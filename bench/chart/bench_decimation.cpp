// The per-column decimation of the chart on its own: how long it takes to
// pick the points of a 1200-pixel plot from a million points, at the full
// scale, zoomed in, and far zoomed in (where every point of the range is
// kept), and how many points it keeps: with the column scan and with the
// min/max pyramid (the same points), and what building the pyramid costs.
// Then the chart series reading a recording of as many records into its
// points and figures. Medians of 21 runs.


#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "BenchSupport.h"
#include "analysis/ChartSeries.h"
#include "analysis/Decimation.h"

namespace {

template <class Action>
double MedianMs(Action action) {
    std::vector<double> ms;
    for (int run = 0; run < 21; ++run) {
        const auto t0 = std::chrono::steady_clock::now();
        action();
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t count = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1000000;
    constexpr int kColumns = 1200;
    constexpr double kPeriodMs = 1000.0;
    const double t0 = 1.7e12;

    orvik::LinePoints points;
    const double fillMs = MedianMs([&] {
        points.Clear();
        points.Reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            const double x = static_cast<double>(i);
            points.Append(t0 + kPeriodMs * x, static_cast<float>(25.0 + 20.0 * std::sin(x * 0.0005) + (i % 7) * 0.1));
        }
    });
    points.y[count / 3] = 500.0f;  // one spike

    std::vector<std::size_t> kept;
    const double end = t0 + kPeriodMs * static_cast<double>(count - 1);
    struct Case {
        const char* what;
        double from;
        double to;
    } cases[] = {
        {"full scale", t0, end},
        {"a tenth of it", t0 + (end - t0) * 0.45, t0 + (end - t0) * 0.55},
        {"2000 points of it", t0 + kPeriodMs * 500000, t0 + kPeriodMs * 501999},
    };
    std::printf("decimation of %zu points on %d columns (medians of 21 runs)\n", count, kColumns);
    std::printf("  storing the points (a loop of Append): %.2f ms\n", fillMs);
    orvik::RangeExtremes extremes;
    const double buildMs = MedianMs([&] { extremes.Build(points.y.data(), points.Size()); });
    std::printf("  building the pyramid: %.2f ms\n", buildMs);
    std::vector<std::size_t> fromPyramid;
    for (const Case& c : cases) {
        const double ms = MedianMs([&] { orvik::DecimateColumns(points, c.from, c.to, kColumns, kept); });
        const double pyramidMs =
            MedianMs([&] { orvik::DecimateColumns(points, extremes, c.from, c.to, kColumns, fromPyramid); });
        std::printf("  %-18s scan %7.3f ms, pyramid %7.3f ms, %zu points kept%s\n", c.what, ms, pyramidMs, kept.size(),
                    fromPyramid == kept ? "" : " (THE PYRAMID CHOSE OTHERS)");
    }

    // The series reading a recording: one pass into the points, the
    // figures and the pyramid.
    const auto dir = std::filesystem::temp_directory_path() / ("orvik-bench-decimation-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string recording = (dir / "large.orv").string();
    orvik::bench::WriteLargeRecording(recording, count);
    orvik::ChartSeries series;
    series.Open(recording, 3);
    series.StartClock(0);
    const double readMs = MedianMs([&] { series.ReadPoints(); });
    std::printf("  the series reading %zu records: %.2f ms\n", static_cast<std::size_t>(series.Points().Size()),
                readMs);
    std::filesystem::remove_all(dir);
    orvik::DecimateColumns(points, t0, end, kColumns, kept);
    const bool spike = std::binary_search(kept.begin(), kept.end(), count / 3);
    std::printf("  the spike is kept at full scale: %s\n", spike ? "yes" : "NO");
    std::printf("  peak memory: %.1f MiB\n", static_cast<double>(orvik::bench::PeakKiB()) / 1024.0);
    return spike ? 0 : 1;
}

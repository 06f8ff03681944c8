// Exports a recording of many four-byte records (layout 3) to a text file
// and reports the time and the peak memory of the process: the window's
// direct export (WriteExportFile) and the command's, which writes through a
// temporary file that replaces the target once it is complete and on the
// disk. The export must stay under 2 seconds for 1,000,000 records, and its
// memory must not grow with the number of records. The CSV export of the
// same recording (orvik-export csv, through a temporary file as well) is
// timed beside it and held to the same targets.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "export/CsvExport.h"
#include "export/Export.h"
#include "files/ReplacingFileWriter.h"

namespace {

// Three timed runs of `action`, in seconds, sorted.
template <class Action>
std::vector<double> Runs(Action action) {
    std::vector<double> seconds;
    for (int run = 0; run < 3; ++run) {
        const auto t0 = std::chrono::steady_clock::now();
        action();
        const auto t1 = std::chrono::steady_clock::now();
        seconds.push_back(std::chrono::duration<double>(t1 - t0).count());
    }
    std::sort(seconds.begin(), seconds.end());
    return seconds;
}

}  // namespace

int main(int argc, char** argv) {
    const std::uint64_t records = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1000000;
    const auto dir = std::filesystem::temp_directory_path() / ("orvik-bench-export-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string recording = (dir / "smalltmp.dat").string();
    const std::string text = (dir / "export.txt").string();

    orvik::bench::WriteLargeRecording(recording, records);
    const long before = orvik::bench::PeakKiB();

    const orvik::ExportOptions options{3, u',', 2023};
    std::vector<double> seconds = Runs([&] { orvik::WriteExportFile(text, recording, options); });
    const auto size = std::filesystem::file_size(text);
    const std::vector<double> replacing = Runs([&] {
        std::FILE* in = std::fopen(recording.c_str(), "rb");
        if (in == nullptr) throw std::runtime_error("cannot open " + recording);
        orvik::files::WriteFileReplacing(
            text, [&](std::FILE* out) { orvik::WriteExport(out, in, options, recording, text); });
        std::fclose(in);
    });
    const long afterText = orvik::bench::PeakKiB();
    const std::string csv = (dir / "export.csv").string();
    orvik::CsvOptions csvOptions;
    csvOptions.HeadingLayout = 3;
    csvOptions.Year = 2023;
    const std::vector<double> csvSeconds = Runs([&] {
        std::FILE* in = std::fopen(recording.c_str(), "rb");
        if (in == nullptr) throw std::runtime_error("cannot open " + recording);
        std::setvbuf(in, nullptr, _IONBF, 0);  // as the command reads it
        orvik::files::WriteFileReplacing(csv,
                                         [&](std::FILE* out) { orvik::WriteCsv(out, in, csvOptions, recording, csv); });
        std::fclose(in);
    });
    const auto csvSize = std::filesystem::file_size(csv);
    const long after = orvik::bench::PeakKiB();
    std::filesystem::remove_all(dir);

    const double median = seconds[1];
    std::printf("records:            %llu\n", static_cast<unsigned long long>(records));
    std::printf("export file:        %.1f MiB\n", static_cast<double>(size) / (1024.0 * 1024.0));
    std::printf("export time:        median %.3f s (min %.3f s, max %.3f s, 3 runs)\n", median, seconds[0], seconds[2]);
    std::printf("per record:         %.0f ns\n",
                median * 1e9 / static_cast<double>(std::max<std::uint64_t>(records, 1)));
    std::printf("replacing export:   median %.3f s (min %.3f s, max %.3f s, 3 runs; temporary file, sync, rename)\n",
                replacing[1], replacing[0], replacing[2]);
    std::printf(
        "csv export:         median %.3f s (min %.3f s, max %.3f s, 3 runs; temporary file, sync, rename), "
        "%.1f MiB\n",
        csvSeconds[1], csvSeconds[0], csvSeconds[2], static_cast<double>(csvSize) / (1024.0 * 1024.0));
    std::printf(
        "peak memory (RSS):  %.1f MiB before the export, %.1f MiB after the text exports (growth %ld KiB), "
        "%.1f MiB after the csv exports (growth %ld KiB)\n",
        static_cast<double>(before) / 1024.0, static_cast<double>(afterText) / 1024.0, afterText - before,
        static_cast<double>(after) / 1024.0, after - afterText);
    const bool fast = records < 1000000 || (median < 2.0 && csvSeconds[1] < 2.0);
    std::printf("target (1,000,000 records under 2 s, text and csv): %s\n", fast ? "met" : "MISSED");
    return fast ? 0 : 1;
}

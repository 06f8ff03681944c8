#pragma once
// What the chart's benchmarks share: the recording they open (layout 2,
// start 14.12 10:00, period 1 s, a slow wave with some noise, 25 ± 23 at
// Qmax 50 and in proportion at any other, an above-range marker every
// 100,000 records), and the state of a program
// that holds it in its RecordingFile after a download.

#include <QTemporaryDir>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "NoDialogs.h"
#include "ui/AppState.h"

namespace orvik::bench {

inline void WriteChartRecording(const std::string& path, std::uint64_t records, float qmax = 50.0f) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    std::uint8_t h[27] = {};
    std::uint8_t q[4];
    std::memcpy(q, &qmax, 4);
    std::memcpy(h + 8, q + 1, 3);
    h[12] = 1;
    h[14] = 0x00;
    h[15] = 0x10;
    h[16] = 0x14;
    h[17] = 0x12;
    out.write(reinterpret_cast<const char*>(h), 27);
    std::vector<char> data;
    data.reserve(records * 3);
    for (std::uint64_t i = 0; i < records; ++i) {
        std::uint8_t r[4];
        if (i % 100000 == 99999) {
            r[1] = 0xFF;
            r[2] = 0xFF;
            r[3] = 0x7F;
        } else {
            const auto x = static_cast<double>(i);
            // Within the flow axis whatever Qmax: past 1.2 × Qmax a value is
            // no measurement, and the chart reads such records as invalid.
            const float v = static_cast<float>((25.0 + 20.0 * std::sin(x * 0.0002) + 3.0 * std::sin(x * 0.37)) *
                                               static_cast<double>(qmax) / 50.0);
            std::memcpy(r, &v, 4);
        }
        data.insert(data.end(), r + 1, r + 4);
    }
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
}

// The working files in a scratch folder, `records` of the recording above
// (with `qmax`) in RecordingFile, its layout decided, and an archive beside
// it so that closing the window keeps the recording.
struct ChartWorkplace {
    QTemporaryDir dir;
    NoDialogs dialogs;
    ui::AppState state;

    ChartWorkplace(std::uint64_t records, float qmax = 50.0f) {
        state.dialogs = &dialogs;
        state.files = files::WorkingFiles::In(dir.path().toStdString());
        state.view.HeadingLayout = 2;
        WriteChartRecording(state.files.RecordingFile, records, qmax);
        std::ofstream(state.files.ArchiveFile) << "x";
    }
};

}  // namespace orvik::bench

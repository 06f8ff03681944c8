#pragma once
// What the benchmarks share: the peak memory of the process, the median of
// timed runs, the writing of a file's bytes, and a large layout 3 recording
// to work on.

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// after windows.h
#include <psapi.h>
#else
#include <sys/resource.h>
#endif

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace orvik::bench {

// Peak resident memory of this process so far.
inline long PeakKiB() {
#ifdef _WIN32
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    if (!::GetProcessMemoryInfo(::GetCurrentProcess(), &counters, sizeof counters)) return 0;
    return static_cast<long>(counters.PeakWorkingSetSize / 1024);
#else
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;  // KiB on Linux
#endif
}
inline double PeakMiB() { return static_cast<double>(PeakKiB()) / 1024.0; }

inline double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

inline double Ms(std::chrono::steady_clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Writes `bytes` as the whole file at `path`.
inline void WriteBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A layout 3 recording of `records` four-byte values: start 25.12 14:30,
// a period of `period` seconds (10 unless given), 2 decimals, m3/h, Qmax
// 50; a slow wave with a little noise, and every thousandth record above
// Qmax.
inline void WriteLargeRecording(const std::string& path, std::uint64_t records, std::uint16_t period = 10) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    std::uint8_t h[27] = {};
    h[4] = 0xA7;  // 167 minutes: the period is not shortened
    h[7] = 0x02;
    const float qmax = 50.0f;
    std::memcpy(h + 8, &qmax, 4);
    h[12] = 0x20;
    h[13] = static_cast<std::uint8_t>(period & 0xFF);
    h[14] = static_cast<std::uint8_t>(period >> 8);
    h[15] = 0x25;
    h[16] = 0x12;
    h[17] = 0x23;
    h[18] = 0x14;
    h[19] = 0x30;
    h[24] = 0x01;
    h[25] = 0x07;
    h[26] = 0x55;
    out.write(reinterpret_cast<const char*>(h), 27);
    std::vector<char> chunk;
    chunk.reserve(64 * 1024);
    for (std::uint64_t i = 0; i < records; ++i) {
        std::uint8_t r[4];
        if (i % 1000 == 999) {
            const std::uint8_t above[4] = {0x00, 0xFF, 0xFF, 0x7F};
            std::memcpy(r, above, 4);
        } else {
            const float v =
                static_cast<float>(25.0 + 24.0 * std::sin(static_cast<double>(i) * 0.001) - (i % 7) * 0.013);
            std::memcpy(r, &v, 4);
        }
        chunk.insert(chunk.end(), r, r + 4);
        if (chunk.size() >= 64 * 1024) {
            out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
            chunk.clear();
        }
    }
    out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
}

}  // namespace orvik::bench

#pragma once
// Small helpers for tests that need real files: a private temporary folder
// and whole-file reads and writes.

#include <gtest/gtest.h>

#include "archive/Formats.h"

#include <cstdint>
#include <initializer_list>
#include <utility>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace orvik::test {

using Bytes = std::vector<std::uint8_t>;

// A heading of zero bytes with the given bytes set: {{offset, value}, ...}.
inline HeadingBytes Heading(std::initializer_list<std::pair<int, std::uint8_t>> bytes) {
    HeadingBytes h{};
    for (const auto& [at, value] : bytes) h[static_cast<std::size_t>(at)] = value;
    return h;
}

class TempDir {
public:
    TempDir() {
        std::random_device rd;
        const auto base = std::filesystem::path(::testing::TempDir());
        for (int attempt = 0; attempt < 100; ++attempt) {
            auto candidate = base / ("orvik-test-" + std::to_string(rd()));
            if (std::filesystem::create_directory(candidate)) {
                path_ = candidate;
                return;
            }
        }
        throw std::runtime_error("cannot create a temporary folder");
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::string File(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

inline void WriteBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

inline void WriteText(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out) throw std::runtime_error("cannot write " + path);
}

inline Bytes ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void Append(Bytes& to, const Bytes& more) { to.insert(to.end(), more.begin(), more.end()); }

}  // namespace orvik::test

#pragma once
// A private temporary folder, removed with everything in it at the end of
// its scope. Portable: the Windows build's tests use it under wine too.

#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>

namespace orvik::test {

class TempDir {
public:
    explicit TempDir(const std::string& prefix = "orvik-test-") {
        std::random_device rd;
        const auto base = std::filesystem::temp_directory_path();
        for (int attempt = 0; attempt < 100; ++attempt) {
            auto candidate = base / (prefix + std::to_string(rd()));
            std::error_code ec;
            if (std::filesystem::create_directory(candidate, ec)) {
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

    const std::filesystem::path& path() const { return path_; }
    // The file `name` (UTF-8) in the folder, as the program names files:
    // UTF-8 text on every system.
    std::string File(const std::string& name) const {
        const std::u8string utf8 = (path_ / std::u8string(name.begin(), name.end())).u8string();
        return std::string(utf8.begin(), utf8.end());
    }
    bool Empty() const { return std::filesystem::is_empty(path_); }

private:
    std::filesystem::path path_;
};

}  // namespace orvik::test

#pragma once
// An unnamed C file for a test: the recording a reader takes, or the output
// a writer fills, as the program hands them its files. It holds the bytes it
// was made with, stands open for reading and writing at its start, and is
// gone when it closes. Portable: the Windows build's tests use it under wine.

#include <cstdio>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>

namespace orvik::test {

class ScratchFile {
public:
    explicit ScratchFile(std::string_view bytes = {}) {
#ifdef _WIN32
        // The C library's tmpfile() creates its file in the root of the
        // drive, where a user may not write; this one lies in the user's
        // temporary folder and is deleted on its close (D).
        std::random_device rd;
        const auto path = std::filesystem::temp_directory_path() / ("orvik-scratch-" + std::to_string(rd()));
        file_ = ::_wfopen(path.c_str(), L"w+bD");
#else
        file_ = std::tmpfile();
#endif
        if (file_ == nullptr) throw std::runtime_error("cannot create a scratch file");
        if ((!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) ||
            std::fflush(file_) != 0) {
            std::fclose(file_);
            throw std::runtime_error("cannot write a scratch file");
        }
        std::rewind(file_);
    }
    ~ScratchFile() { std::fclose(file_); }
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    std::FILE* get() const { return file_; }

    // Everything the file holds now; it stands at its end afterwards.
    std::string Contents() const {
        if (std::fflush(file_) != 0) throw std::runtime_error("cannot write a scratch file");
        std::rewind(file_);
        std::string all;
        char chunk[64 * 1024];
        std::size_t got;
        while ((got = std::fread(chunk, 1, sizeof chunk, file_)) > 0) all.append(chunk, got);
        if (std::ferror(file_)) throw std::runtime_error("cannot read a scratch file");
        return all;
    }

private:
    std::FILE* file_;
};

}  // namespace orvik::test

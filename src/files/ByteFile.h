#pragma once
// Small checked file operations for the working files. Every failure throws
// FileError with the path and the system's reason.

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace orvik::files {

// A file being written from the start. Output is buffered; Close() flushes
// and reports a failed write the way a failed write call would.
class ByteFileWriter {
public:
    // Creates or empties the file as a working file (CreateWorkingFile).
    explicit ByteFileWriter(std::string path);
    ~ByteFileWriter();
    ByteFileWriter(const ByteFileWriter&) = delete;
    ByteFileWriter& operator=(const ByteFileWriter&) = delete;

    void Write(std::uint8_t byte);
    void Write(const std::uint8_t* data, std::size_t size);
    void Close();
    const std::string& path() const { return path_; }

private:
    std::string path_;
    std::FILE* file_ = nullptr;
};

bool FileExists(const std::string& path);
// Deletes the file; a file that is not there is no error.
void DeleteFile(const std::string& path);
// The file's bytes when it exists and holds at most `limit` bytes; its
// size alone (no bytes) when it is larger; nothing when it does not exist.
struct SmallFile {
    std::uint64_t size = 0;
    std::vector<std::uint8_t> bytes;
};
std::optional<SmallFile> ReadSmallFile(const std::string& path, std::size_t limit);

}  // namespace orvik::files

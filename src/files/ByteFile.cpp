#include "files/ByteFile.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

#include "files/FileError.h"
#include "files/RegularFile.h"
#include "files/FilePath.h"

namespace orvik::files {

ByteFileWriter::ByteFileWriter(std::string path) : path_(std::move(path)) { file_ = CreateWorkingFile(path_); }

ByteFileWriter::~ByteFileWriter() {
    if (file_ != nullptr) std::fclose(file_);
}

// A download writes its archive a byte at a time, and the writer's FILE is
// never shared between threads: the calls that take the FILE's lock for each
// byte are left out. (Under wine, the lock of every fputc alone cost twice
// as long as the whole download of 4 MiB on Linux.)
void ByteFileWriter::Write(std::uint8_t byte) {
#ifdef _WIN32
    const int put = _fputc_nolock(byte, file_);
#else
    const int put = putc_unlocked(byte, file_);
#endif
    if (put == EOF) throw FileError(FileAction::Write, path_, errno);
}

void ByteFileWriter::Write(const std::uint8_t* data, std::size_t size) {
    if (size != 0 && std::fwrite(data, 1, size, file_) != size) throw FileError(FileAction::Write, path_, errno);
}

void ByteFileWriter::Close() {
    if (file_ == nullptr) return;
    std::FILE* f = file_;
    file_ = nullptr;
    const bool flushed = std::fflush(f) == 0;
    const int flushErr = errno;
    const bool closed = std::fclose(f) == 0;
    if (!flushed) throw FileError(FileAction::Write, path_, flushErr);
    if (!closed) throw FileError(FileAction::Close, path_, errno);
}

bool FileExists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::exists(FsPath(path), ec);
}

void DeleteFile(const std::string& path) {
    if (RemoveFile(path) != 0 && errno != ENOENT) throw FileError(FileAction::Delete, path, errno);
}

std::optional<SmallFile> ReadSmallFile(const std::string& path, std::size_t limit) {
    std::FILE* f = nullptr;
    try {
        f = OpenRegularFile(path);
    } catch (const FileError& e) {
        if (e.sysError() == ENOENT) return std::nullopt;
        throw;
    }
    SmallFile result;
    struct stat st {};
    if (::fstat(::fileno(f), &st) != 0) {
        const int err = errno;
        std::fclose(f);
        throw FileError(FileAction::Open, path, err);
    }
    result.size = static_cast<std::uint64_t>(st.st_size);
    if (result.size <= limit) {
        result.bytes.resize(static_cast<std::size_t>(result.size));
        const std::size_t got = std::fread(result.bytes.data(), 1, result.bytes.size(), f);
        if (got != result.bytes.size()) {
            // A failed read call says why; a file that shrank meanwhile
            // simply ended early.
            const bool failed = std::ferror(f) != 0;
            const int err = errno;
            std::fclose(f);
            if (failed) throw FileError(FileAction::Read, path, err);
            throw FileError(FileAction::ReadPastEnd, path);
        }
    }
    if (std::fclose(f) != 0) throw FileError(FileAction::Close, path, errno);
    return result;
}

}  // namespace orvik::files

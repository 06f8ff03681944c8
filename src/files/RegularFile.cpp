#include "files/RegularFile.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "files/FileError.h"
#include "files/FilePath.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace orvik::files {

#ifndef _WIN32

namespace {

// Opens without blocking, checks what the descriptor is, and then lets it
// block again as a file normally does.
std::FILE* OpenChecked(const std::string& path, int flags, bool regularOnly, FileAction action, const char* mode) {
    errno = 0;
    const int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) {
        // A FIFO that nobody reads refuses a writer that will not wait.
        const int err = errno;
        struct stat st {};
        if (err == ENXIO && ::stat(path.c_str(), &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)))
            throw FileError(action, path, kNotARegularFile);
        // O_NOFOLLOW met a link (FreeBSD says EMLINK).
        if ((flags & O_NOFOLLOW) != 0 && (err == ELOOP || err == EMLINK) && ::lstat(path.c_str(), &st) == 0 &&
            S_ISLNK(st.st_mode))
            throw FileError(action, path, kSymbolicLink);
        throw FileError(action, path, err);
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int err = errno;
        ::close(fd);
        throw FileError(action, path, err);
    }
    const bool refused = regularOnly ? !S_ISREG(st.st_mode) : (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode));
    if (refused) {
        ::close(fd);
        throw FileError(action, path, S_ISDIR(st.st_mode) ? EISDIR : kNotARegularFile);
    }
    const int status = ::fcntl(fd, F_GETFL);
    if (status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
        const int err = errno;
        ::close(fd);
        throw FileError(action, path, err);
    }
    std::FILE* file = ::fdopen(fd, mode);
    if (file == nullptr) {
        const int err = errno;
        ::close(fd);
        throw FileError(action, path, err);
    }
    return file;
}

}  // namespace

std::FILE* OpenRegularFile(const std::string& path) {
    return OpenChecked(path, O_RDONLY, true, FileAction::Open, "rb");
}

std::FILE* CreateOutputFile(const std::string& path) {
    return OpenChecked(path, O_WRONLY | O_CREAT | O_TRUNC, false, FileAction::Create, "wb");
}

std::FILE* OpenForAppending(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) return nullptr;
    const int status = ::fcntl(fd, F_GETFL);
    std::FILE* file = status >= 0 && ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) == 0 ? ::fdopen(fd, "ab") : nullptr;
    if (file == nullptr) {
        const int err = errno;
        ::close(fd);
        errno = err;
    }
    return file;
}

// O_TRUNC waits for the type check: a device or FIFO opened by mistake is
// never emptied, and a regular file is emptied only once it is known to be
// one.
std::FILE* CreateWorkingFile(const std::string& path) {
    std::FILE* file = OpenChecked(path, O_WRONLY | O_CREAT | O_NOFOLLOW, true, FileAction::Create, "wb");
    if (::ftruncate(::fileno(file), 0) != 0) {
        const int err = errno;
        std::fclose(file);
        throw FileError(FileAction::Create, path, err);
    }
    return file;
}

#else

// Windows has no FIFOs among files; a device name (CON, COM1, a pipe) is
// refused before the open by what the file system says of it.
std::FILE* OpenRegularFile(const std::string& path) {
    std::error_code ec;
    const auto status = std::filesystem::status(FsPath(path), ec);
    if (!ec && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status))
        throw FileError(FileAction::Open, path, kNotARegularFile);
    errno = 0;
    std::FILE* file = OpenStdioFile(path, "rb");
    if (file == nullptr) throw FileError(FileAction::Open, path, errno);
    return file;
}

std::FILE* CreateOutputFile(const std::string& path) {
    errno = 0;
    std::FILE* file = OpenStdioFile(path, "wb");
    if (file == nullptr) throw FileError(FileAction::Create, path, errno);
    return file;
}

std::FILE* CreateWorkingFile(const std::string& path) { return CreateOutputFile(path); }

std::FILE* OpenForAppending(const std::string& path) { return OpenStdioFile(path, "ab"); }

#endif

void RequireRegularFile(const std::string& path) { std::fclose(OpenRegularFile(path)); }

}  // namespace orvik::files

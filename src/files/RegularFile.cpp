#include "files/RegularFile.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "files/FileError.h"
#include "files/FilePath.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#else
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

PathKind KindOfPath(const std::string& path, FileAction action) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) return PathKind::Missing;
        throw FileError(action, path, errno);
    }
    if (S_ISREG(st.st_mode)) return PathKind::File;
    return S_ISDIR(st.st_mode) ? PathKind::Folder : PathKind::Other;
}

#else

int ErrnoOfLastError() {
    switch (GetLastError()) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME: return ENOENT;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION: return EACCES;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL: return ENOSPC;
        case ERROR_NOT_SAME_DEVICE: return EXDEV;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS: return EEXIST;
        case ERROR_FILENAME_EXCED_RANGE: return ENAMETOOLONG;
        default: return EIO;
    }
}

namespace {

// What an open handle is: only a disk file that is no folder is a file.
PathKind KindOfHandle(HANDLE h) {
    if (GetFileType(h) != FILE_TYPE_DISK) return PathKind::Other;
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileInformationByHandle(h, &info) == 0) return PathKind::Other;
    return (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? PathKind::Folder : PathKind::File;
}

// The refusal of a name that is no regular file.
[[noreturn]] void Refuse(FileAction action, const std::string& path, PathKind kind) {
    throw FileError(action, path, kind == PathKind::Folder ? EISDIR : kNotARegularFile);
}

}  // namespace

PathKind KindOfPath(const std::string& path, FileAction action) {
    // No access rights are asked for: the handle only tells what it is. A
    // folder opens only with FILE_FLAG_BACKUP_SEMANTICS.
    HANDLE h = CreateFileW(Wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const int err = ErrnoOfLastError();
        if (err == ENOENT) return PathKind::Missing;
        throw FileError(action, path, err);
    }
    const PathKind kind = KindOfHandle(h);
    CloseHandle(h);
    return kind;
}

// The handle opened for reading is asked what it is before anything is
// read: a device (CON, COM3, NUL) or a pipe would never end, or never
// start. Opening one does not wait.
std::FILE* OpenRegularFile(const std::string& path) {
    HANDLE h = CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) throw FileError(FileAction::Open, path, ErrnoOfLastError());
    if (const PathKind kind = KindOfHandle(h); kind != PathKind::File) {
        CloseHandle(h);
        Refuse(FileAction::Open, path, kind);
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        const int err = errno;
        CloseHandle(h);
        throw FileError(FileAction::Open, path, err);
    }
    std::FILE* file = _fdopen(fd, "rb");
    if (file == nullptr) {
        const int err = errno;
        _close(fd);
        throw FileError(FileAction::Open, path, err);
    }
    return file;
}

// An output is a disk file: a device name would send it to a serial line
// (COM1), a console (CON) or nowhere (NUL) and report success.
std::FILE* CreateOutputFile(const std::string& path) {
    if (const PathKind kind = KindOfPath(path, FileAction::Create); kind == PathKind::Folder || kind == PathKind::Other)
        Refuse(FileAction::Create, path, kind);
    errno = 0;
    std::FILE* file = OpenStdioFile(path, "wb");
    if (file == nullptr) throw FileError(FileAction::Create, path, errno);
    return file;
}

std::FILE* CreateWorkingFile(const std::string& path) { return CreateOutputFile(path); }

std::FILE* OpenForAppending(const std::string& path) { return OpenStdioFile(path, "ab"); }

#endif

std::optional<std::uint64_t> BytesLeft(std::FILE* file) {
#ifdef _WIN32
    struct _stat64 st {};
    if (::_fstat64(::_fileno(file), &st) != 0 || (st.st_mode & _S_IFMT) != _S_IFREG) return std::nullopt;
    const long long at = ::_ftelli64(file);
#else
    struct stat st {};
    if (::fstat(::fileno(file), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    const long long at = ::ftello(file);
#endif
    if (at < 0) return std::nullopt;
    const long long size = static_cast<long long>(st.st_size);
    return static_cast<std::uint64_t>(size > at ? size - at : 0);
}

long long FileSize(const std::string& path) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(FsPath(path), ec);
    return ec ? -1 : static_cast<long long>(size);
}

bool SeekFile(std::FILE* file, std::uint64_t offset) {
#ifdef _WIN32
    return _fseeki64(file, static_cast<long long>(offset), SEEK_SET) == 0;
#else
    return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
#endif
}

}  // namespace orvik::files

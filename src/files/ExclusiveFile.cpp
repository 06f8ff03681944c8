#include "files/ExclusiveFile.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <memory>
#include <random>

#include "files/FileError.h"
#include "files/FilePath.h"
#include "files/RegularFile.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace orvik::files {

namespace fs = std::filesystem;

namespace {

std::string Text(const fs::path& p) { return Utf8Name(p); }

#ifdef _WIN32

// The errno value of a Win32 error.
int ErrnoOf(DWORD error) {
    SetLastError(error);
    return ErrnoOfLastError();
}

struct CloseHandleOnExit {
    void operator()(HANDLE h) const { CloseHandle(h); }
};
using Handle = std::unique_ptr<void, CloseHandleOnExit>;

#else

struct CloseDescriptor {
    int fd;
    ~CloseDescriptor() {
        if (fd >= 0) ::close(fd);
    }
};

#endif

}  // namespace

std::string UniqueTag() {
    static std::atomic<std::uint64_t> counter{0};
    static const std::uint64_t seed = [] {
        try {
            return std::uint64_t{std::random_device{}()};
        } catch (...) {
            return std::uint64_t{0};
        }
    }();
#ifdef _WIN32
    const auto pid = static_cast<std::uint64_t>(_getpid());
#else
    const auto pid = static_cast<std::uint64_t>(::getpid());
#endif
    const auto now = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    std::uint64_t v = seed ^ (pid << 32) ^ now ^ (++counter * 0x9E3779B97F4A7C15ULL);
    v ^= v >> 33;
    v *= 0xFF51AFD7ED558CCDULL;
    v ^= v >> 33;
    static constexpr char kHex[] = "0123456789abcdef";
    std::string tag(8, '0');
    for (char& c : tag) {
        c = kHex[v & 15];
        v >>= 4;
    }
    return tag;
}

std::FILE* CreateNewFile(const fs::path& path) {
#ifdef _WIN32
    // _O_EXCL is CREATE_NEW: any name that exists, a link too, refuses it.
    const int fd =
        _wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
    if (fd < 0) {
        if (errno == EEXIST) return nullptr;
        throw FileError(FileAction::Create, Text(path), errno);
    }
    std::FILE* file = _fdopen(fd, "wb");
    if (file == nullptr) {
        const int err = errno;
        _close(fd);
        throw FileError(FileAction::Create, Text(path), err);
    }
    return file;
#else
    // With O_CREAT | O_EXCL the name itself is never followed: a link of
    // that name, even one that points nowhere, gives EEXIST.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        const int err = errno;
        if (err == EEXIST) return nullptr;
        // An SFTP share (sshfs) answers EPERM for a name taken on the server
        // that this computer did not know of yet.
        struct stat st {};
        if (err == EPERM && ::lstat(path.c_str(), &st) == 0) return nullptr;
        throw FileError(FileAction::Create, Text(path), err);
    }
    std::FILE* file = ::fdopen(fd, "wb");
    if (file == nullptr) {
        const int err = errno;
        ::close(fd);
        throw FileError(FileAction::Create, Text(path), err);
    }
    return file;
#endif
}

bool MoveNoReplaceByPlaceholder(const fs::path& from, const fs::path& to) {
    std::FILE* placeholder = CreateNewFile(to);
    if (placeholder == nullptr) return false;
    std::fclose(placeholder);
#ifdef _WIN32
    if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
    const int err = ErrnoOf(GetLastError());
    DeleteFileW(to.c_str());
#else
    if (::rename(from.c_str(), to.c_str()) == 0) return true;
    const int err = errno;
    ::unlink(to.c_str());
#endif
    throw FileError(FileAction::Replace, Text(to), err);
}

bool MoveNoReplace(const fs::path& from, const fs::path& to) {
#ifdef _WIN32
    // Without MOVEFILE_REPLACE_EXISTING the move refuses any name that
    // exists, on a local disk and on a share alike.
    if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH)) return true;
    const DWORD error = GetLastError();
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) return false;
    throw FileError(FileAction::Replace, Text(to), ErrnoOf(error));
#else
    // A hard link never replaces (NFS and local disks have it), and the
    // temporary name goes once the new one holds the file.
    if (::link(from.c_str(), to.c_str()) == 0) {
        ::unlink(from.c_str());
        return true;
    }
    int err = errno;
    if (err == EEXIST) return false;
    if (err != EPERM && err != EOPNOTSUPP && err != ENOTSUP && err != ENOSYS && err != EMLINK)
        throw FileError(FileAction::Replace, Text(to), err);
#ifdef RENAME_NOREPLACE
    // A file system without hard links (an SMB share, FAT) may still have a
    // rename that refuses to replace.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    err = errno;
    if (err == EEXIST) return false;
    if (err != EINVAL && err != ENOSYS && err != EOPNOTSUPP && err != ENOTSUP)
        throw FileError(FileAction::Replace, Text(to), err);
#endif
    return MoveNoReplaceByPlaceholder(from, to);
#endif
}

void SyncFolder(const fs::path& folder) {
#ifndef _WIN32
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) throw FileError(FileAction::Write, Text(folder), errno);
    CloseDescriptor closing{fd};
    // Some file systems cannot sync a folder and say so; they keep their
    // names by other means.
    if (::fsync(fd) != 0 && errno != EINVAL && errno != EROFS && errno != ENOTSUP)
        throw FileError(FileAction::Write, Text(folder), errno);
#else
    (void)folder;
#endif
}

std::vector<std::uint8_t> ReadRegularFileNoFollow(const fs::path& path, std::uint64_t limit) {
    const std::string name = Text(path);
    std::vector<std::uint8_t> bytes;
    std::uint8_t buffer[64 * 1024];
#ifdef _WIN32
    // The reparse point itself, not where it leads; a folder opens too, to
    // be told apart and refused.
    Handle h(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (h.get() == INVALID_HANDLE_VALUE) {
        h.release();
        throw FileError(FileAction::Open, name, ErrnoOf(GetLastError()));
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileType(h.get()) != FILE_TYPE_DISK) throw FileError(FileAction::Open, name, kNotARegularFile);
    if (!GetFileInformationByHandle(h.get(), &info)) throw FileError(FileAction::Open, name, ErrnoOf(GetLastError()));
    if (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))
        throw FileError(FileAction::Open, name, kNotARegularFile);
    const std::uint64_t size = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
    if (size > limit) throw FileError(FileAction::Read, name, EFBIG);
    bytes.reserve(static_cast<std::size_t>(size));
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(h.get(), buffer, sizeof buffer, &got, nullptr))
            throw FileError(FileAction::Read, name, ErrnoOf(GetLastError()));
        if (got == 0) break;
        if (bytes.size() + got > limit) throw FileError(FileAction::Read, name, EFBIG);
        bytes.insert(bytes.end(), buffer, buffer + got);
    }
#else
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        // O_NOFOLLOW answers a link with ELOOP.
        const int err = errno;
        struct stat st {};
        if (err == ELOOP && ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
            throw FileError(FileAction::Open, name, kNotARegularFile);
        throw FileError(FileAction::Open, name, err);
    }
    CloseDescriptor closing{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) throw FileError(FileAction::Open, name, errno);
    if (!S_ISREG(st.st_mode)) throw FileError(FileAction::Open, name, kNotARegularFile);
    if (static_cast<std::uint64_t>(st.st_size) > limit) throw FileError(FileAction::Read, name, EFBIG);
    bytes.reserve(static_cast<std::size_t>(st.st_size));
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            throw FileError(FileAction::Read, name, errno);
        }
        if (got == 0) break;
        if (bytes.size() + static_cast<std::size_t>(got) > limit) throw FileError(FileAction::Read, name, EFBIG);
        bytes.insert(bytes.end(), buffer, buffer + got);
    }
#endif
    return bytes;
}

}  // namespace orvik::files

/*
 * Holds a lock file open for as long as the object lives, once with Win32 and once with POSIX
 * calls. Take has three outcomes: a lock holding the handle, nullopt when the file is already
 * locked, and an empty lock when opening or locking fails for another reason. Moving hands the
 * handle over and leaves the source empty, so that only one destructor closes it and thereby ends
 * the lock.
 */
#include "app/FolderLock.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace orvik::app {

#ifdef _WIN32

FolderLock::FolderLock(FolderLock&& other) noexcept : handle_(other.handle_) { other.handle_ = nullptr; }

FolderLock::~FolderLock() {
    if (handle_ != nullptr) ::CloseHandle(static_cast<HANDLE>(handle_));
}

std::optional<FolderLock> FolderLock::Take(const std::filesystem::path& folder) {
    const std::filesystem::path file = folder / kFolderLockName;
    // No sharing at all: a second copy's open fails with a sharing violation
    // for as long as this handle lives.
    const HANDLE h = ::CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
    FolderLock lock;
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) return std::nullopt;
        return lock;
    }
    lock.handle_ = h;
    return lock;
}

#else

FolderLock::FolderLock(FolderLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

FolderLock::~FolderLock() {
    if (fd_ >= 0) ::close(fd_);
}

std::optional<FolderLock> FolderLock::Take(const std::filesystem::path& folder) {
    const std::filesystem::path file = folder / kFolderLockName;
    FolderLock lock;
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return lock;
    int rc;
    do {
        // LOCK_NB makes a held lock fail at once with EWOULDBLOCK instead of waiting.
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        // Saved first, since close may overwrite errno.
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK) return std::nullopt;
        return lock;
    }
    lock.fd_ = fd;
    return lock;
}

#endif

}  // namespace orvik::app

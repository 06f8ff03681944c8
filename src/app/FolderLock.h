#pragma once
// One copy of the program per working folder. The copies would otherwise
// share the working files (the downloaded archive, the recording being
// viewed) and overwrite or delete each other's. The lock is held on a file in
// the working folder for the program's whole life and dies with the process,
// however it ends: an advisory lock (flock) on POSIX, a handle that denies
// sharing on Windows.

#include <filesystem>
#include <optional>

namespace orvik::app {

class FolderLock {
public:
    FolderLock(FolderLock&& other) noexcept;
    FolderLock& operator=(FolderLock&&) = delete;
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    ~FolderLock();

    // The lock on `folder`, or nothing when another copy of the program
    // holds it. A folder where no lock file can be made (read-only media) is
    // not refused: the lock is then empty and the program runs as before.
    static std::optional<FolderLock> Take(const std::filesystem::path& folder);

private:
    FolderLock() = default;
#ifdef _WIN32
    void* handle_ = nullptr;
#else
    int fd_ = -1;
#endif
};

// The name of the lock file in the working folder.
inline constexpr const char* kFolderLockName = "orvik.lock";

}  // namespace orvik::app

#include "files/SameFile.h"
#include "files/FilePath.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

namespace orvik::files {

#ifdef _WIN32

namespace {

// The volume and the file index identify a file on Windows, whatever name
// or link led to it.
struct FileIdentity {
    DWORD volume = 0;
    DWORD indexHigh = 0;
    DWORD indexLow = 0;
};

bool IdentityOf(const std::string& path, FileIdentity& id) {
    // No access rights are needed to read the identity, and a folder opens
    // only with FILE_FLAG_BACKUP_SEMANTICS.
    HANDLE h = CreateFileW(Wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool ok = GetFileInformationByHandle(h, &info) != 0;
    CloseHandle(h);
    if (!ok) return false;
    id.volume = info.dwVolumeSerialNumber;
    id.indexHigh = info.nFileIndexHigh;
    id.indexLow = info.nFileIndexLow;
    return true;
}

}  // namespace

bool SameFile(const std::string& a, const std::string& b) {
    FileIdentity x, y;
    if (!IdentityOf(a, x) || !IdentityOf(b, y)) return false;
    return x.volume == y.volume && x.indexHigh == y.indexHigh && x.indexLow == y.indexLow;
}

bool IsStandardOutput(const std::string& path) {
    // A console or a pipe has no identity of a file, and no name either.
    BY_HANDLE_FILE_INFORMATION info{};
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (out == nullptr || out == INVALID_HANDLE_VALUE || GetFileType(out) != FILE_TYPE_DISK ||
        GetFileInformationByHandle(out, &info) == 0)
        return false;
    FileIdentity x;
    return IdentityOf(path, x) && x.volume == info.dwVolumeSerialNumber && x.indexHigh == info.nFileIndexHigh &&
           x.indexLow == info.nFileIndexLow;
}

#else

bool SameFile(const std::string& a, const std::string& b) {
    // stat follows symbolic links; the device and the inode number identify
    // the file itself, whatever name or link led to it.
    struct stat x {};
    struct stat y {};
    if (::stat(a.c_str(), &x) != 0 || ::stat(b.c_str(), &y) != 0) return false;
    return x.st_dev == y.st_dev && x.st_ino == y.st_ino;
}

bool IsStandardOutput(const std::string& path) {
    struct stat x {};
    struct stat out {};
    if (::stat(path.c_str(), &x) != 0 || ::fstat(1, &out) != 0) return false;
    return x.st_dev == out.st_dev && x.st_ino == out.st_ino;
}

#endif

}  // namespace orvik::files

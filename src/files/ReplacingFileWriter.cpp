#include "files/ReplacingFileWriter.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#ifdef _WIN32
#include <io.h>
#include <process.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

#include "files/ExclusiveFile.h"
#include "files/FileError.h"
#include "files/RegularFile.h"
#include "files/FilePath.h"

namespace orvik::files {

namespace {

constexpr std::size_t kBufferSize = 64 * 1024;

#ifdef _WIN32
constexpr const char* kSeparators = "/\\:";
#else
constexpr const char* kSeparators = "/";
#endif

// The folder part of a path, with its last separator ("" for a bare name).
std::string FolderOf(const std::string& path) {
    const std::size_t cut = path.find_last_of(kSeparators);
    return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

std::string NameOf(const std::string& path) { return path.substr(FolderOf(path).size()); }

// What is at the target now. Only an ordinary file has contents worth
// keeping; anything else (a device, a pipe, a folder) is opened directly,
// and refused there when it may not be written.
enum class TargetKind { Missing, File, Other };

TargetKind KindOf(const std::string& path) {
    switch (KindOfPath(path, FileAction::Create)) {
        case PathKind::Missing: return TargetKind::Missing;
        case PathKind::File: return TargetKind::File;
        default: return TargetKind::Other;
    }
}

#ifdef _WIN32

bool MayWrite(const std::string& path) { return _waccess(Wide(path).c_str(), 2) == 0; }
std::string RealPath(const std::string& path) { return path; }
std::string FollowLinks(const std::string& path) { return path; }

int OpenNew(const std::string& path, const std::string&) {
    return _wopen(Wide(path).c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
}
std::FILE* StreamOf(int fd) { return _fdopen(fd, "wb"); }
void CloseDescriptor(int fd) { _close(fd); }
int SyncToDisk(std::FILE* f) { return _commit(_fileno(f)); }

// MoveFileEx replaces an existing file only when told to; the plain C
// rename of the Windows runtime refuses to.
int MoveOver(const std::string& from, const std::string& to) {
    if (MoveFileExW(Wide(from).c_str(), Wide(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return 0;
    return ErrnoOfLastError();
}

#else

bool MayWrite(const std::string& path) { return ::access(path.c_str(), W_OK) == 0; }

// Replacing a symbolic link would cut it from the file it stands for, so
// the file at the end of the links is the one replaced.

// An existing file's path with every link resolved.
std::string RealPath(const std::string& path) {
    char* real = ::realpath(path.c_str(), nullptr);
    if (real == nullptr) return path;
    std::string result(real);
    std::free(real);
    return result;
}

// The file a chain of links ends at when that file does not exist yet.
std::string FollowLinks(std::string path) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
        std::vector<char> text(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
        const ssize_t n = ::readlink(path.c_str(), text.data(), text.size());
        if (n < 0 || static_cast<std::size_t>(n) >= text.size()) return path;
        const std::string link(text.data(), static_cast<std::size_t>(n));
        path = !link.empty() && link[0] == '/' ? link : FolderOf(path) + link;
    }
    return path;  // a loop: the open below reports it
}

// A new file with the usual permissions, or those of the file it replaces
// (`replaced`, when not empty). The set-user-ID and set-group-ID bits are
// not carried over: the new contents are not the program someone marked.
// Run as root, the new file gets the old one's owner and group too, so
// that replacing it leaves it its owner's and readable to them.
int OpenNew(const std::string& path, const std::string& replaced) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    struct stat st {};
    if (fd < 0 || replaced.empty() || ::stat(replaced.c_str(), &st) != 0) return fd;
    if (::geteuid() == 0) {
        // As the mode below, at best: refused, the file stays root's.
        [[maybe_unused]] const int given = ::fchown(fd, st.st_uid, st.st_gid);
    }
    (void)::fchmod(fd, st.st_mode & 07777 & ~mode_t{S_ISUID | S_ISGID});
    return fd;
}
std::FILE* StreamOf(int fd) { return ::fdopen(fd, "wb"); }
void CloseDescriptor(int fd) { ::close(fd); }
int SyncToDisk(std::FILE* f) { return ::fsync(::fileno(f)); }

int MoveOver(const std::string& from, const std::string& to) {
    return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

#endif

}  // namespace

ReplacingFileWriter::ReplacingFileWriter(std::string target) : target_(std::move(target)) {
    const TargetKind kind = KindOf(target_);
    const bool exists = kind == TargetKind::File;
    if (kind == TargetKind::Other) {
        // Nothing to keep: write straight into it (a device; a FIFO is
        // refused rather than waited on).
        file_ = CreateOutputFile(target_);
        UseLargeBuffer();
        return;
    }
    destination_ = exists ? RealPath(target_) : FollowLinks(target_);
    // Replacing a file that may not be written would get round its
    // protection; refuse it as opening it for writing would.
    if (exists && !MayWrite(destination_)) throw FileError(FileAction::Create, target_, errno);

    // The temporary file sits in the target's folder, so the rename never
    // crosses file systems. A very long name is not made longer.
    const std::string name = NameOf(destination_);
    const std::string stem = FolderOf(destination_) + (name.size() <= 200 ? name : std::string("orvik"));
    int fd = -1;
    int err = 0;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary_ = stem + "." + UniqueTag() + ".tmp";
        errno = 0;
        fd = OpenNew(temporary_, exists ? destination_ : std::string());
        err = errno;
        if (fd < 0 && err != EEXIST) break;
    }
    if (fd < 0) {
        temporary_.clear();
        // The target itself may be writable; the folder that would hold its
        // new version is what refuses.
        if (err == EACCES || err == EPERM) {
            const std::string folder = FolderOf(destination_);
            throw FileError(FileAction::Create, target_,
                            SystemErrorText(err) + ": нет права записи в папку " + (folder.empty() ? "." : folder),
                            err);
        }
        throw FileError(FileAction::Create, target_, err);
    }
    file_ = StreamOf(fd);
    if (file_ == nullptr) {
        err = errno;
        CloseDescriptor(fd);
        RemoveFile(temporary_);
        temporary_.clear();
        throw FileError(FileAction::Create, target_, err);
    }
    UseLargeBuffer();
}

ReplacingFileWriter::~ReplacingFileWriter() { Discard(); }

// Whole files are written here, mostly in large pieces: a buffer that holds
// one piece passes it on in one system call. (The C library takes the size
// only together with the buffer.)
void ReplacingFileWriter::UseLargeBuffer() {
    buffer_ = std::make_unique<char[]>(kBufferSize);
    std::setvbuf(file_, buffer_.get(), _IOFBF, kBufferSize);
}

void ReplacingFileWriter::Discard() noexcept {
    if (file_ != nullptr) {
        std::fclose(file_);
        file_ = nullptr;
    }
    if (!temporary_.empty()) {
        RemoveFile(temporary_);
        temporary_.clear();
    }
}

void ReplacingFileWriter::Commit() {
    if (file_ == nullptr) throw FileError(FileAction::Write, target_);  // committed or discarded already
    // On failure the destructor removes the temporary file.
    if (std::ferror(file_)) throw FileError(FileAction::Write, target_);  // its reason went with the failed call
    if (std::fflush(file_) != 0) throw FileError(FileAction::Write, target_, errno);
    // Only a temporary file needs to be on the disk before the rename; a
    // device may not know how.
    if (!temporary_.empty() && SyncToDisk(file_) != 0) throw FileError(FileAction::Write, target_, errno);
    std::FILE* f = file_;
    file_ = nullptr;
    if (std::fclose(f) != 0) throw FileError(FileAction::Close, target_, errno);
    if (temporary_.empty()) return;
    if (const int err = MoveOver(temporary_, destination_); err != 0)
        throw FileError(FileAction::Replace, target_, err);
    temporary_.clear();
}

void WriteFileReplacing(const std::string& target, const std::function<void(std::FILE*)>& write) {
    ReplacingFileWriter out(target);
    write(out.file());
    out.Commit();
}

namespace {
struct CloseFile {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
}  // namespace

void CopyFileReplacing(const std::string& source, const std::string& target) {
    std::unique_ptr<std::FILE, CloseFile> in(OpenRegularFile(source));
    ReplacingFileWriter out(target);
    std::vector<char> buffer(kBufferSize);
    for (;;) {
        const std::size_t got = std::fread(buffer.data(), 1, buffer.size(), in.get());
        if (got < buffer.size() && std::ferror(in.get())) throw FileError(FileAction::Read, source, errno);
        if (got > 0 && std::fwrite(buffer.data(), 1, got, out.file()) != got)
            throw FileError(FileAction::Write, target, errno);
        if (got < buffer.size()) break;
    }
    // Windows replaces no file that is still open, and the source may be
    // the target itself.
    in.reset();
    out.Commit();
}

}  // namespace orvik::files

#pragma once
// A folder nobody may make a file in, root included: for a user other than
// root its mode (0555), for root (who passes any mode) the file system's
// immutable attribute, as "chattr +i" sets it. Where neither can be had
// (a file system without the attribute, Windows), Unavailable() says why,
// for the test to skip. The folder is writable again at the end of the
// scope, so that it can be removed.

#include <filesystem>
#include <string>
#include <system_error>

#ifdef __linux__
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace orvik::test {

class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(std::filesystem::path path) : path_(std::move(path)) {
        std::error_code ec;
        std::filesystem::create_directories(path_, ec);
        if (ec) {
            unavailable_ = "cannot make " + path_.string() + ": " + ec.message();
            return;
        }
#ifdef __linux__
        if (::geteuid() != 0) {
            std::filesystem::permissions(path_, std::filesystem::perms(0555), ec);
            if (ec) unavailable_ = "chmod: " + ec.message();
            else mode_ = true;
            return;
        }
        if (!SetImmutable(true))
            unavailable_ = "running as root, and the folder's file system has no immutable attribute";
#else
        unavailable_ = "a folder that refuses files to this user is made on Linux only";
#endif
    }
    ~ReadOnlyFolder() {
#ifdef __linux__
        std::error_code ec;
        if (mode_) std::filesystem::permissions(path_, std::filesystem::perms(0755), ec);
        if (immutable_) SetImmutable(false);
#endif
    }
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // Why the folder could not be made read-only; empty when it is.
    const std::string& Unavailable() const { return unavailable_; }

private:
#ifdef __linux__
    bool SetImmutable(bool on) {
        const int fd = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return false;
        int flags = 0;
        bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (done) {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        immutable_ = on && done;
        return done;
    }
#endif

    std::filesystem::path path_;
    std::string unavailable_;
    bool mode_ = false;
    bool immutable_ = false;
};

}  // namespace orvik::test

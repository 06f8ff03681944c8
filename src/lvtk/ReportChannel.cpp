#include "lvtk/ReportChannel.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <cerrno>
#endif

namespace orvik::lvtk {

namespace {

void PutLe32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

std::uint32_t GetLe32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

#ifndef _WIN32
[[noreturn]] void ThrowErrno(int err, const std::string& what) {
    throw std::system_error(err, std::generic_category(), what);
}

bool FillAddress(const std::string& path, sockaddr_un& address) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}
#endif

}  // namespace

std::vector<std::uint8_t> EncodeReport(std::uint32_t code, std::uint32_t cbData, const std::string& payload) {
    std::vector<std::uint8_t> out;
    out.reserve(kReportHeaderSize + payload.size());
    PutLe32(out, code);
    PutLe32(out, cbData);
    PutLe32(out, static_cast<std::uint32_t>(payload.size()));
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

bool ReportReader::Feed(const std::uint8_t* data, std::size_t size, std::vector<Report>& out) {
    if (broken_) return false;
    buffer_.insert(buffer_.end(), data, data + size);
    std::size_t pos = 0;
    while (buffer_.size() - pos >= kReportHeaderSize) {
        const std::uint8_t* head = buffer_.data() + pos;
        const std::uint32_t length = GetLe32(head + 8);
        if (length > kMaxReportPayload) {
            broken_ = true;
            buffer_.clear();
            return false;
        }
        if (buffer_.size() - pos - kReportHeaderSize < length) break;
        Report r;
        r.code = GetLe32(head);
        r.cbData = GetLe32(head + 4);
        r.payload.assign(head + kReportHeaderSize, head + kReportHeaderSize + length);
        out.push_back(std::move(r));
        pos += kReportHeaderSize + length;
    }
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(pos));
    return true;
}

std::string ReportSocketPath(std::uint64_t handle) {
    std::string dir;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime != '\0') {
        dir = runtime;
    } else {
        std::error_code ec;
        dir = std::filesystem::temp_directory_path(ec).string();
        if (ec || dir.empty()) dir = "/tmp";
    }
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    return dir + "/orvik-" + std::to_string(handle);
}

#ifndef _WIN32

ReportServer::ReportServer(std::string path) : path_(std::move(path)) {
    sockaddr_un address{};
    if (!FillAddress(path_, address)) ThrowErrno(ENAMETOOLONG, "report socket " + path_);

    // A socket of ours left by a run that crashed is replaced; anything else
    // of that name stays, and the window goes without reports.
    struct stat st {};
    if (::lstat(path_.c_str(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode) || st.st_uid != ::getuid()) ThrowErrno(EEXIST, "report socket " + path_);
        if (::unlink(path_.c_str()) != 0) ThrowErrno(errno, "report socket " + path_);
    }

    listen_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listen_ < 0) ThrowErrno(errno, "report socket");
    // Only the owner may connect: the socket file is made 0600 before it
    // listens (so nobody gets in between), and every peer's user is checked
    // when it connects.
    if (::bind(listen_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::chmod(path_.c_str(), S_IRUSR | S_IWUSR) != 0 || ::listen(listen_, 16) != 0) {
        const int err = errno;
        ::close(listen_);
        ::unlink(path_.c_str());
        ThrowErrno(err, "report socket " + path_);
    }
    if (::lstat(path_.c_str(), &st) == 0) {
        device_ = static_cast<std::uint64_t>(st.st_dev);
        inode_ = static_cast<std::uint64_t>(st.st_ino);
    }
}

ReportServer::~ReportServer() {
    for (const auto& entry : readers_) ::close(entry.first);
    ::close(listen_);
    struct stat st {};
    if (::lstat(path_.c_str(), &st) == 0 && static_cast<std::uint64_t>(st.st_dev) == device_ &&
        static_cast<std::uint64_t>(st.st_ino) == inode_)
        ::unlink(path_.c_str());
}

std::vector<int> ReportServer::Accept() {
    std::vector<int> accepted;
    for (;;) {
        const int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            break;  // EAGAIN: nobody else waiting
        }
        ucred peer{};
        socklen_t size = sizeof peer;
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != ::getuid()) {
            ::close(fd);
            ++refused_;
            continue;
        }
        readers_.emplace(fd, ReportReader{});
        accepted.push_back(fd);
    }
    return accepted;
}

bool ReportServer::Read(int fd, std::vector<Report>& out) {
    const auto it = readers_.find(fd);
    if (it == readers_.end()) return false;
    std::uint8_t buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            if (!it->second.Feed(buffer, static_cast<std::size_t>(n), out)) {
                Drop(fd);
                return false;
            }
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
        // The end (a record cut short with it is dropped) or a failure.
        Drop(fd);
        return false;
    }
}

void ReportServer::Drop(int fd) {
    readers_.erase(fd);
    ::close(fd);
}

ReportSender::ReportSender(std::uint64_t handle) : handle_(handle) {}

ReportSender::~ReportSender() {
    if (fd_ >= 0) ::close(fd_);
}

bool ReportSender::Connect() {
    tried_ = true;
    sockaddr_un address{};
    if (!FillAddress(ReportSocketPath(handle_), address)) return false;
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return false;
    if (::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd_);
        fd_ = -1;
        return false;
    }
    return true;
}

bool ReportSender::Send(std::uint32_t code, std::uint32_t cbData, const std::string& text) {
    if (fd_ < 0 && (tried_ || !Connect())) return false;
    const std::vector<std::uint8_t> record = EncodeReport(code, cbData, text);
    std::size_t sent = 0;
    while (sent < record.size()) {
        // MSG_NOSIGNAL: a window that went away ends the reports, not the driver.
        const ssize_t n = ::send(fd_, record.data() + sent, record.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ::close(fd_);
            fd_ = -1;
            return false;
        }
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

#else  // _WIN32

ReportSender::ReportSender(std::uint64_t handle) : handle_(handle) {}
ReportSender::~ReportSender() = default;

bool ReportSender::Send(std::uint32_t code, std::uint32_t cbData, const std::string& text) {
    const HWND window = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(handle_));
    if (!::IsWindow(window)) return false;
    COPYDATASTRUCT record{};
    record.dwData = code;
    record.cbData = cbData;
    record.lpData = text.empty() ? nullptr : const_cast<char*>(text.data());
    DWORD_PTR result = 0;
    return ::SendMessageTimeoutW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&record), SMTO_NORMAL, 30000,
                                 &result) != 0;
}

#endif

bool ReportSender::Status(int status) {
    // The number as text, with its closing zero byte counted in cbData.
    std::string text = std::to_string(status);
    text.push_back('\0');
    return Send(1, static_cast<std::uint32_t>(text.size()), text);
}

bool ReportSender::Progress(int value) { return Send(6, static_cast<std::uint32_t>(value), std::string()); }

}  // namespace orvik::lvtk

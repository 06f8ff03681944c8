#include "lvtk/ReportChannel.h"

#include "files/ByteOrder.h"
#include "lvtk/DriverReport.h"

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

#ifndef _WIN32
[[noreturn]] void ThrowErrno(int err, const std::string& what) {
    throw std::system_error(err, std::generic_category(), what);
}

bool FillAddress(const std::string& path, sockaddr_un& address) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// Somebody accepts connections at `address`.
bool Listening(const sockaddr_un& address) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool live = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return live;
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

void ReportReader::Append(const std::uint8_t* data, std::size_t size) {
    if (broken_) return;
    // Bytes already cut go before the buffer grows again.
    if (start_ > 0 && start_ >= buffer_.size() / 2) {
        buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(start_));
        start_ = 0;
    }
    buffer_.insert(buffer_.end(), data, data + size);
}

bool ReportReader::HasRecord() const {
    if (broken_) return true;
    if (Pending() < kReportHeaderSize) return false;
    const std::uint32_t length = files::LittleEndian32(buffer_.data() + start_ + 8);
    return length > kMaxReportPayload || Pending() - kReportHeaderSize >= length;
}

ReportReader::Take ReportReader::Next(Report& out) {
    if (broken_) return Take::Broken;
    if (Pending() < kReportHeaderSize) return Take::Incomplete;
    const std::uint8_t* head = buffer_.data() + start_;
    const std::uint32_t length = files::LittleEndian32(head + 8);
    if (length > kMaxReportPayload) {
        broken_ = true;
        buffer_.clear();
        buffer_.shrink_to_fit();
        start_ = 0;
        return Take::Broken;
    }
    if (Pending() - kReportHeaderSize < length) return Take::Incomplete;
    out.code = files::LittleEndian32(head);
    out.cbData = files::LittleEndian32(head + 4);
    out.payload.assign(head + kReportHeaderSize, head + kReportHeaderSize + length);
    start_ += kReportHeaderSize + length;
    if (start_ == buffer_.size()) {
        buffer_.clear();
        start_ = 0;
    }
    return Take::Report;
}

bool ReportReader::Feed(const std::uint8_t* data, std::size_t size, std::vector<Report>& out) {
    Append(data, size);
    for (;;) {
        Report r;
        switch (Next(r)) {
            case Take::Report: out.push_back(std::move(r)); break;
            case Take::Incomplete: return true;
            case Take::Broken: return false;
        }
    }
}

#ifndef _WIN32

namespace {

// A folder that is ours alone: a real folder (no link), of this user, that
// nobody else may enter or change.
bool PrivateFolder(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
           (st.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

}  // namespace

std::string ReportSocketFolder() {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime != '\0') {
        std::string dir = runtime;
        while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
        return dir;
    }
    std::error_code ec;
    std::string tmp = std::filesystem::temp_directory_path(ec).string();
    if (ec || tmp.empty()) tmp = "/tmp";
    while (tmp.size() > 1 && tmp.back() == '/') tmp.pop_back();
    const std::string dir = tmp + "/orvik-" + std::to_string(::getuid());
    // Made by us if missing; taken only if it is ours and private, whoever
    // made it (a folder planted by another user is refused).
    if (::mkdir(dir.c_str(), S_IRWXU) != 0 && errno != EEXIST) return std::string();
    return PrivateFolder(dir) ? dir : std::string();
}

#else

std::string ReportSocketFolder() { return std::string(); }

#endif

std::string ReportSocketPath(std::uint64_t handle) {
    const std::string dir = ReportSocketFolder();
    if (dir.empty()) return std::string();
    return dir + "/orvik-" + std::to_string(handle);
}

#ifndef _WIN32

ReportServer::ReportServer(std::string path) : path_(std::move(path)) {
    sockaddr_un address{};
    if (!FillAddress(path_, address)) ThrowErrno(ENAMETOOLONG, "report socket " + path_);

    // A socket of ours left by a run that crashed is replaced. Anything else
    // of that name stays, and so does a live socket: another window listens
    // on it. This window then goes without reports.
    struct stat st {};
    if (::lstat(path_.c_str(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode) || st.st_uid != ::getuid()) ThrowErrno(EEXIST, "report socket " + path_);
        if (Listening(address)) ThrowErrno(EADDRINUSE, "report socket " + path_);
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
    outOfDescriptors_ = false;
    for (;;) {
        const int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            outOfDescriptors_ = errno == EMFILE || errno == ENFILE;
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

ReportServer::ReadResult ReportServer::Read(int fd, std::vector<Report>& out, std::size_t max) {
    const auto it = readers_.find(fd);
    if (it == readers_.end()) return ReadResult::Closed;
    ReportReader& reader = it->second;
    std::size_t taken = 0;
    for (;;) {
        // First what is buffered, up to the limit.
        while (taken < max) {
            Report r;
            const ReportReader::Take take = reader.Next(r);
            if (take == ReportReader::Take::Incomplete) break;
            if (take == ReportReader::Take::Broken) {
                Drop(fd);
                return ReadResult::Closed;
            }
            out.push_back(std::move(r));
            ++taken;
        }
        if (taken >= max) return reader.HasRecord() ? ReadResult::More : ReadResult::Open;
        std::uint8_t buffer[4096];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            reader.Append(buffer, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return ReadResult::Open;
        // The end (a record cut short with it is dropped) or a failure.
        Drop(fd);
        return ReadResult::Closed;
    }
}

bool ReportServer::Read(int fd, std::vector<Report>& out) {
    return Read(fd, out, static_cast<std::size_t>(-1)) != ReadResult::Closed;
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
    // Reports go only to a window of our own user.
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockopt(fd_, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != ::getuid()) {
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
    // A progress report carries its value in cbData and no data; but
    // between processes the system copies cbData bytes from lpData, and with
    // none there the record arrives without its value. A block of zeros of
    // that size goes along (the window reads none of it).
    std::vector<char> zeros;
    if (text.empty() && cbData > 0 && cbData <= kMaxReportPayload) {
        zeros.assign(cbData, '\0');
        record.lpData = zeros.data();
    }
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

bool ReportSender::Number(int number) {
    std::string text = std::to_string(number);
    text.push_back('\0');
    return Send(kReportNumber, static_cast<std::uint32_t>(text.size()), text);
}

}  // namespace orvik::lvtk

#include "PortList.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "TextOperator.h"
#include "files/FilePath.h"
#include "serial/PortNames.h"
#include "serial/SystemPorts.h"

namespace orvik::linkcheck {

namespace {

// One field of a line: a tab or a line break inside it (a system message
// may hold one) would split the line.
std::string Field(std::string text) {
    for (char& c : text)
        if (c == '\t' || c == '\r' || c == '\n') c = ' ';
    return text;
}

#ifdef _WIN32

std::string SystemMessage(DWORD code) {
    char buffer[512] = {};
    const DWORD n = ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                                     buffer, sizeof buffer, nullptr);
    std::string text(buffer, n);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.'))
        text.pop_back();
    return text;
}

#else

std::string ErrnoMessage(int err) { return std::strerror(err); }

std::string ModeText(mode_t mode) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "%04o", static_cast<unsigned>(mode & 07777));
    return buffer;
}

std::string GroupName(gid_t gid) {
    if (const group* g = ::getgrgid(gid); g != nullptr && g->gr_name != nullptr) return g->gr_name;
    return std::to_string(gid);
}

std::string UserName(uid_t uid) {
    if (const passwd* p = ::getpwuid(uid); p != nullptr && p->pw_name != nullptr) return p->pw_name;
    return std::to_string(uid);
}

// Whether this process carries `gid`, as its own group or a supplementary one.
bool ProcessHasGroup(gid_t gid) {
    if (::getegid() == gid) return true;
    const int n = ::getgroups(0, nullptr);
    if (n <= 0) return false;
    std::vector<gid_t> groups(static_cast<std::size_t>(n));
    const int got = ::getgroups(n, groups.data());
    for (int i = 0; i < got; ++i)
        if (groups[static_cast<std::size_t>(i)] == gid) return true;
    return false;
}

// Whether the account of this process belongs to `gid` in the group
// database. A user added to a group keeps running without it until the
// next login, which is the usual reason a freshly permitted port still
// refuses.
bool AccountHasGroup(gid_t gid) {
    const passwd* p = ::getpwuid(::geteuid());
    if (p == nullptr || p->pw_name == nullptr) return false;
    const std::string name = p->pw_name;
    const gid_t primary = p->pw_gid;
    if (primary == gid) return true;
    int n = 64;
    std::vector<gid_t> groups;
    for (int attempt = 0; attempt < 4; ++attempt) {
        groups.resize(static_cast<std::size_t>(n));
        int count = n;
        if (::getgrouplist(name.c_str(), primary, groups.data(), &count) >= 0) {
            for (int i = 0; i < count; ++i)
                if (groups[static_cast<std::size_t>(i)] == gid) return true;
            return false;
        }
        n = count > n ? count : n * 2;
    }
    return false;
}

// Why an open was refused for lack of permission, from the device's owner,
// group and mode and from this process's identity. The kernel checks the
// owner's bits for the owner, the group's bits for a member, and the other
// bits for the rest; the device needs read and write.
std::vector<std::string> Denial(const std::string& device) {
    struct stat st {};
    if (::stat(device.c_str(), &st) != 0) return {"denied", "unreachable", ErrnoMessage(errno)};
    const mode_t mode = st.st_mode;
    if (::geteuid() == st.st_uid) {
        if ((mode & (S_IRUSR | S_IWUSR)) != (S_IRUSR | S_IWUSR))
            return {"denied", "owner-permission", UserName(st.st_uid), ModeText(mode)};
        return {"denied", "unexplained", ModeText(mode)};
    }
    const std::string group = GroupName(st.st_gid);
    if ((mode & (S_IRGRP | S_IWGRP)) != (S_IRGRP | S_IWGRP))
        return {"denied", "no-group-permission", group, ModeText(mode)};
    if (ProcessHasGroup(st.st_gid)) return {"denied", "unexplained", ModeText(mode)};
    const std::string user = UserName(::geteuid());
    if (AccountHasGroup(st.st_gid)) return {"denied", "not-in-this-login", group, user};
    return {"denied", "not-in-group", group, user};
}

#endif

}  // namespace

#ifdef _WIN32

std::vector<std::string> ExamineDevice(const std::string& device) {
    // The program's own open: read and write, no sharing, an existing device.
    const HANDLE h = ::CreateFileA(device.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD err = ::GetLastError();
        if (err == ERROR_FILE_NOT_FOUND) return {"absent"};
        if (err == ERROR_ACCESS_DENIED) return {"busy", "exclusive"};
        return {"error", std::to_string(err), SystemMessage(err)};
    }
    // Reading the line settings changes nothing; a device without them is
    // no serial port, and the program's open would fail on it.
    DCB dcb{};
    dcb.DCBlength = sizeof(dcb);
    const bool serial = ::GetCommState(h, &dcb) != 0;
    ::CloseHandle(h);
    if (!serial) return {"not-serial"};
    return {"free"};
}

#else

std::vector<std::string> ExamineDevice(const std::string& device) {
    // The program's open without its settings: no controlling terminal, no
    // wait for a carrier. No TIOCEXCL and no tcsetattr: the port is left
    // exactly as it was found.
    const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        switch (err) {
            case ENOENT:
            case ENXIO:
            case ENODEV:
            case ENOTDIR: return {"absent"};
            case EBUSY:  // another program's exclusive open (TIOCEXCL)
                return {"busy", "exclusive"};
            case EACCES:
            case EPERM: return Denial(device);
            default: return {"error", std::to_string(err), ErrnoMessage(err)};
        }
    }
    // The program takes a lock after the open; a lock held elsewhere is a
    // program holding the port (root's open passes TIOCEXCL, the lock still
    // tells). The close right after gives the lock back.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        ::close(fd);
        if (err == EWOULDBLOCK) return {"busy", "locked"};
        return {"error", std::to_string(err), ErrnoMessage(err)};
    }
    // isatty reads the line settings and nothing more.
    const bool terminal = ::isatty(fd) != 0;
    ::close(fd);
    if (!terminal) return {"not-serial"};
    return {"free"};
}

#endif

namespace {

#ifdef _WIN32
// What QueryDosDevice says the DOS device `name` is.
std::string DosTarget(const std::string& name) {
    wchar_t target[1024] = {};
    if (::QueryDosDeviceW(files::Wide(name).c_str(), target, 1024) == 0) return "-";
    return files::Utf8(target);
}

void PrintSources() {
    const link::WindowsPortSources sources = link::ReadWindowsPortSources();
    for (const link::SystemPort& p : sources.setupApi)
        PrintLine("setupapi", Field(p.name) + '\t' + Field(p.description.empty() ? "-" : p.description));
    for (const std::string& name : sources.dosDevices)
        if (link::MergeWindowsPorts({{}, {name}, {}, {}}).size() == 1)
            PrintLine("dosdevice", Field(name) + '\t' + Field(DosTarget(name)));
    for (const std::string& name : sources.serialComm) PrintLine("serialcomm", Field(name));
    for (const std::string& name : sources.wineLinks) PrintLine("winelink", Field(name));
}
#endif

}  // namespace

int RunPorts(bool sources) {
#ifdef _WIN32
    if (sources) PrintSources();
#else
    (void)sources;
#endif
    for (const link::SystemPort& port : link::ListSystemPorts()) {
        const std::string device = link::PortDeviceOf(port.name);
        std::string line =
            Field(port.name) + '\t' + Field(port.description.empty() ? "-" : port.description) + '\t' + Field(device);
        for (const std::string& field : ExamineDevice(device)) {
            line += '\t';
            line += Field(field);
        }
        PrintLine("port", line);
    }
    return 0;
}

}  // namespace orvik::linkcheck

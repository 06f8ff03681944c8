// "orvik-linkcheck ports", run as a program over a port folder of its own:
// absent ports, pseudo-terminals that are free, held by another program or
// closed to the user, and things that are no serial port at all.

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#include "support/PortDir.h"
#include "support/Process.h"
#include "support/TempDir.h"

#include "serial/ComPort.h"
#include "serial/SystemPorts.h"

namespace orvik::linkcheck {
namespace {

namespace fs = std::filesystem;
using orvik::test::PortDir;
using orvik::test::RunProgram;
using orvik::test::RunResult;
using orvik::test::TempDir;
using Findings = std::vector<std::string>;

std::vector<std::string> SplitTabs(const std::string& line) {
    std::vector<std::string> fields;
    std::string field;
    std::istringstream in(line);
    while (std::getline(in, field, '\t')) fields.push_back(field);
    return fields;
}

std::string Joined(const Findings& f) {
    std::string text;
    for (const auto& s : f) text += (text.empty() ? "" : " ") + s;
    return text;
}

// The findings of every port of the port folder, by its name (COM<N>),
// from the output of "ports", after checking the shape of every line:
// "port NAME DESCRIPTION DEVICE STATE...", the folder's ports by their
// names in counting order, each device the link of that name, each
// described as the link it is; the system's own devices (named by their
// paths) may follow.
std::map<std::string, Findings> ParsePorts(const RunResult& run, const fs::path& dir) {
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    std::map<std::string, Findings> ports;
    std::istringstream in(run.out);
    std::string line;
    std::string before;
    while (std::getline(in, line)) {
        const auto fields = SplitTabs(line);
        if (fields.size() < 5 || fields[0] != "port") {
            ADD_FAILURE() << "not a port line: " << line;
            continue;
        }
        const std::string& name = fields[1];
        if (name.find('/') != std::string::npos) continue;  // the system's own
        EXPECT_TRUE(before.empty() || link::NaturalLess(before, name)) << before << " before " << name;
        before = name;
        EXPECT_EQ(fields[3], (dir / name).string());
        std::error_code ec;
        const fs::path target = fs::read_symlink(dir / name, ec);
        EXPECT_EQ(fields[2], ec ? "-" : "ссылка на " + target.string()) << name;
        EXPECT_EQ(ports.count(name), 0u) << "each port once";
        ports[name].assign(fields.begin() + 4, fields.end());
    }
    return ports;
}

// The findings of COM<n>; "not listed" when there is no line for it.
std::string At(const std::map<std::string, Findings>& ports, int n) {
    const auto it = ports.find("COM" + std::to_string(n));
    return it == ports.end() ? "not listed" : Joined(it->second);
}

std::string ErrnoText(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// A pseudo-terminal published as COM<n>. The test keeps the master and a
// slave descriptor of its own, so the line and its settings outlive every
// open and close of the program under test.
class Line {
public:
    Line(const fs::path& portDir, int port) : link_(portDir / ("COM" + std::to_string(port))) {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        char name[128];
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0 ||
            ::ptsname_r(master_, name, sizeof name) != 0)
            throw std::system_error(errno, std::generic_category(), "pseudo-terminal");
        path_ = name;
        slave_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
        if (slave_ < 0) throw std::system_error(errno, std::generic_category(), "open slave");
        fs::create_symlink(path_, link_);
    }
    ~Line() {
        std::error_code ec;
        fs::remove(link_, ec);
        ::ioctl(slave_, TIOCNXCL);
        ::close(slave_);
        ::close(master_);
    }
    Line(const Line&) = delete;
    Line& operator=(const Line&) = delete;

    const std::string& path() const { return path_; }
    int slave() const { return slave_; }

    void Own(uid_t uid, gid_t gid, mode_t mode) const {
        if (::chown(path_.c_str(), uid, gid) != 0) throw std::runtime_error(ErrnoText("chown"));
        if (::chmod(path_.c_str(), mode) != 0) throw std::runtime_error(ErrnoText("chmod"));
    }

    bool Exclusive() const {
        int on = 0;
        if (::ioctl(slave_, TIOCGEXCL, &on) != 0) ADD_FAILURE() << ErrnoText("TIOCGEXCL");
        return on != 0;
    }

private:
    fs::path link_;
    std::string path_;
    int master_ = -1;
    int slave_ = -1;
};

// Another program holding a line, with the exclusive flag, the lock or
// both; both is what the program itself does (test with ComPort for that).
class Holder {
public:
    Holder(const Line& line, bool exclusive, bool lock) {
        fd_ = ::open(line.path().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
        if (fd_ < 0) throw std::runtime_error(ErrnoText("open"));
        if (exclusive && ::ioctl(fd_, TIOCEXCL) != 0) throw std::runtime_error(ErrnoText("TIOCEXCL"));
        if (lock && ::flock(fd_, LOCK_EX | LOCK_NB) != 0) throw std::runtime_error(ErrnoText("flock"));
    }
    ~Holder() {
        ::ioctl(fd_, TIOCNXCL);
        ::close(fd_);
    }
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;

private:
    int fd_ = -1;
};

RunResult RunPorts(const PortDir& dir) {
    return RunProgram({ORVIK_LINKCHECK_EXE, "ports"}, dir.path(), {{"ORVIK_PORT_DIR", dir.path().string()}});
}

// Only what is there: a link to nothing is an unplugged port, and a file
// of another name is none.
TEST(Ports, OnlyThePortsThatAreThere) {
    PortDir dir;
    fs::create_symlink(dir.path() / "unplugged", dir.path() / "COM5");
    orvik::test::WriteText(dir.File("ready"), "");
    EXPECT_TRUE(ParsePorts(RunPorts(dir), dir.path()).empty());
}

TEST(Ports, WhatStandsBehindEachNumber) {
    PortDir dir;
    Line line(dir.path(), 9);
    Line beyond(dir.path(), 23);
    orvik::test::WriteText(dir.File("COM2"), "not a port");
    fs::create_directory(dir.path() / "COM6");
    fs::create_symlink("/dev/null", dir.path() / "COM11");
    const struct {
        int port;
        std::string findings;
    } cases[] = {
        {2, "not-serial"},  // a plain file opens, but has no line settings
        {6, "error " + std::to_string(EISDIR) + " " + std::strerror(EISDIR)},
        {9, "free"},         // a pseudo-terminal nobody holds
        {11, "not-serial"},  // a device that is no terminal
        {12, "not listed"},
        {23, "free"},  // beyond the numbered ports, by its name
    };
    const auto ports = ParsePorts(RunPorts(dir), dir.path());
    for (const auto& c : cases) EXPECT_EQ(At(ports, c.port), c.findings) << "port " << c.port;
    EXPECT_EQ(ports.size(), 5u);
}

// Looking at a port changes nothing about it: its settings stay, it is not
// left exclusive, and the program opens it afterwards.
TEST(Ports, LeavesTheLineAsItWas) {
    PortDir dir;
    Line line(dir.path(), 4);
    termios before{};
    ASSERT_EQ(::tcgetattr(line.slave(), &before), 0);
    before.c_iflag |= IXON | ICRNL;
    before.c_lflag |= ICANON | ECHO;
    before.c_cflag = (before.c_cflag & ~static_cast<tcflag_t>(CSIZE)) | CS7 | PARENB;
    ASSERT_EQ(::cfsetispeed(&before, B1200), 0);
    ASSERT_EQ(::cfsetospeed(&before, B1200), 0);
    ASSERT_EQ(::tcsetattr(line.slave(), TCSANOW, &before), 0);
    ASSERT_EQ(::tcgetattr(line.slave(), &before), 0);

    const auto ports = ParsePorts(RunPorts(dir), dir.path());
    EXPECT_EQ(At(ports, 4), "free");

    termios after{};
    ASSERT_EQ(::tcgetattr(line.slave(), &after), 0);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
    EXPECT_EQ(after.c_cflag, before.c_cflag);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(::cfgetispeed(&after), ::cfgetispeed(&before));
    EXPECT_EQ(::cfgetospeed(&after), ::cfgetospeed(&before));
    EXPECT_EQ(0, std::memcmp(after.c_cc, before.c_cc, sizeof after.c_cc));
    EXPECT_FALSE(line.Exclusive()) << "the exclusive flag stays on a pseudo-terminal after the close";

    link::ComPort port;
    port.OpenPort(4, 19200, link::kDataBits8, link::kOneStopBit, link::kNoParity);
    EXPECT_EQ(port.LinkStatus, link::status::Ok);
}

// Runs "ports" as an unprivileged user, for the cases that root's rights
// would hide: the exclusive flag and the permission bits do not stop root.
// The tool is copied to a folder that user may read, since the build
// folder may be closed to it.
class PortsAsAnotherUser : public testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0)
            GTEST_SKIP() << "dropping rights to another user needs root; running as uid " << ::geteuid();
        for (const char* candidate : {"/usr/bin/setpriv", "/bin/setpriv"})
            if (::access(candidate, X_OK) == 0) setpriv_ = candidate;
        if (setpriv_.empty()) GTEST_SKIP() << "setpriv (util-linux) is not installed";
        const passwd* nobody = ::getpwnam("nobody");
        if (nobody == nullptr) GTEST_SKIP() << "there is no user nobody to run as";
        uid_ = nobody->pw_uid;
        primaryGid_ = nobody->pw_gid;
        const group* dialout = ::getgrnam("dialout");
        if (dialout == nullptr) GTEST_SKIP() << "there is no group dialout";
        dialout_ = dialout->gr_gid;
        if (InAccountGroups(dialout_)) GTEST_SKIP() << "user nobody belongs to dialout here";

        fs::permissions(tools_.path(), fs::perms(0755));
        tool_ = tools_.path() / "orvik-linkcheck";
        fs::copy_file(ORVIK_LINKCHECK_EXE, tool_);
        fs::permissions(tool_, fs::perms(0755));
        const RunResult probe = RunProgram(
            {setpriv_, Reuid(), "--regid=" + std::to_string(primaryGid_), "--clear-groups", tool_.string(), "--help"},
            tools_.path());
        if (probe.exitCode != 0) GTEST_SKIP() << "cannot run a program as nobody: " << probe.err;
    }

    std::string Reuid() const { return "--reuid=" + std::to_string(uid_); }

    bool InAccountGroups(gid_t gid) const {
        int count = 256;
        std::vector<gid_t> groups(static_cast<std::size_t>(count));
        if (::getgrouplist("nobody", primaryGid_, groups.data(), &count) < 0) return true;  // be safe: skip
        for (int i = 0; i < count; ++i)
            if (groups[static_cast<std::size_t>(i)] == gid) return true;
        return false;
    }

    // "ports" as nobody with `gid` as its group and the supplementary
    // groups `groups` ("" for none).
    std::map<std::string, Findings> RunAsNobody(const PortDir& dir, gid_t gid, const std::string& groups = "") {
        fs::permissions(dir.path(), fs::perms(0755));
        std::vector<std::string> argv{setpriv_, Reuid(), "--regid=" + std::to_string(gid)};
        argv.push_back(groups.empty() ? "--clear-groups" : "--groups=" + groups);
        argv.push_back(tool_.string());
        argv.push_back("ports");
        return ParsePorts(RunProgram(argv, dir.path(), {{"ORVIK_PORT_DIR", dir.path().string()}}), dir.path());
    }

    std::string setpriv_;
    uid_t uid_ = 0;
    gid_t primaryGid_ = 0;
    gid_t dialout_ = 0;
    TempDir tools_{"orvik-linkcheck-tool-"};
    fs::path tool_;
};

// A port another program holds, for the user who runs the tests (root or
// not) and for an unprivileged one run from root (below). A user other
// than root meets the exclusive flag before the lock.
enum class Hold { Program, ExclusiveOnly, LockOnly };

struct HoldCase {
    const char* name;
    Hold hold;
    const char* asRoot;
    const char* asUser;
};

const HoldCase kHoldCases[] = {
    // The program's own open: the exclusive flag keeps users out, root
    // passes it and meets the lock.
    {"the program's open", Hold::Program, "busy locked", "busy exclusive"},
    {"a lock alone", Hold::LockOnly, "busy locked", "busy locked"},
    // Root opens past the flag; so would the program run as root.
    {"the exclusive flag alone", Hold::ExclusiveOnly, "free", "busy exclusive"},
};

// Holds the line published as COM3 as the case says, for the scope's
// lifetime; the program's way through its real serial code.
struct Held {
    Held(const Line& line, Hold hold) {
        if (hold == Hold::Program) {
            program.OpenPort(3, 19200, link::kDataBits8, link::kOneStopBit, link::kNoParity);
            if (program.LinkStatus != link::status::Ok)
                throw std::runtime_error("the program's open failed with " + std::to_string(program.LinkStatus));
        } else {
            other.emplace(line, hold == Hold::ExclusiveOnly, hold == Hold::LockOnly);
        }
    }
    link::ComPort program;
    std::optional<Holder> other;
};

TEST(Ports, APortAnotherProgramHoldsIsBusy) {
    const bool root = ::geteuid() == 0;
    for (const auto& c : kHoldCases) {
        SCOPED_TRACE(c.name);
        PortDir dir;
        Line line(dir.path(), 3);
        Held held(line, c.hold);
        const auto ports = ParsePorts(RunPorts(dir), dir.path());
        EXPECT_EQ(At(ports, 3), root ? c.asRoot : c.asUser);
        EXPECT_EQ(At(ports, 2), "not listed");
    }
}

TEST_F(PortsAsAnotherUser, APortAnotherProgramHoldsIsBusy) {
    for (const auto& c : kHoldCases) {
        SCOPED_TRACE(c.name);
        PortDir dir;
        Line line(dir.path(), 3);
        line.Own(0, dialout_, 0666);  // the permission bits let everyone in
        Held held(line, c.hold);
        const auto ports = RunAsNobody(dir, primaryGid_);
        EXPECT_EQ(At(ports, 3), c.asUser);
    }
}

// Why a port is closed to a user, from the device's owner, group and mode
// and from the groups the user's process carries.
TEST_F(PortsAsAnotherUser, SaysWhyAPortIsNotPermitted) {
    const std::string dialout = ::getgrgid(dialout_)->gr_name;
    const std::string nogroup =
        ::getgrgid(primaryGid_) ? ::getgrgid(primaryGid_)->gr_name : std::to_string(primaryGid_);
    constexpr gid_t kSomeOtherGroup = 1;  // the process's own group where it must not matter
    ASSERT_NE(kSomeOtherGroup, primaryGid_);
    const struct {
        const char* name;
        bool ownedByUser;
        gid_t group;
        mode_t mode;
        gid_t processGroup;
        std::string supplementary;  // "" for none
        std::string findings;
    } cases[] = {
        {"a group the user lacks", false, dialout_, 0660, primaryGid_, "",
         "denied not-in-group " + dialout + " nobody"},
        {"a member of the group", false, dialout_, 0660, primaryGid_, std::to_string(dialout_), "free"},
        {"the group as the process's own group", false, dialout_, 0660, dialout_, "", "free"},
        // The account is in the group (nobody's primary group), the process
        // started without it: what a user sees before logging in again.
        {"the account's group, not in this login", false, primaryGid_, 0660, kSomeOtherGroup, "",
         "denied not-in-this-login " + nogroup + " nobody"},
        {"no group permission", false, dialout_, 0600, primaryGid_, std::to_string(dialout_),
         "denied no-group-permission " + dialout + " 0600"},
        {"no group permission, not a member", false, dialout_, 0604, primaryGid_, "",
         "denied no-group-permission " + dialout + " 0604"},
        {"the owner without permission", true, dialout_, 0066, primaryGid_, std::to_string(dialout_),
         "denied owner-permission nobody 0066"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PortDir dir;
        Line line(dir.path(), 7);
        line.Own(c.ownedByUser ? uid_ : 0, c.group, c.mode);
        const auto ports = RunAsNobody(dir, c.processGroup, c.supplementary);
        EXPECT_EQ(At(ports, 7), c.findings);
    }
}

TEST_F(PortsAsAnotherUser, AFolderOnTheWayThatIsClosed) {
    PortDir dir;
    const fs::path closed = dir.path() / "closed";
    fs::create_directory(closed);
    fs::create_symlink("/dev/null", closed / "device");
    fs::permissions(closed, fs::perms(0700));
    fs::create_symlink(closed / "device", dir.path() / "COM15");
    const auto ports = RunAsNobody(dir, primaryGid_);
    EXPECT_EQ(At(ports, 15), std::string("denied unreachable ") + std::strerror(EACCES));
    EXPECT_EQ(At(ports, 14), "not listed");
}

TEST(Ports, TakesNoArguments) {
    PortDir dir;
    const RunResult run =
        RunProgram({ORVIK_LINKCHECK_EXE, "ports", "3"}, dir.path(), {{"ORVIK_PORT_DIR", dir.path().string()}});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("orvik-linkcheck ports"), std::string::npos) << "the usage names the command";
}

}  // namespace
}  // namespace orvik::linkcheck

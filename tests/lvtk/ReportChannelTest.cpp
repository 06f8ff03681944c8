// The local socket the driver's reports come over: the record framing, the
// window's listening end (user-only, many connections, broken and oversized
// records dropped) and the driver's sending end.

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "lvtk/ReportChannel.h"
#include "support/Bytes.h"
#include "support/TempDir.h"
#include "support/UnixSocket.h"

namespace orvik::lvtk {
namespace {

using test::Bytes;
using test::TempDir;

Bytes Record(std::uint32_t code, std::uint32_t cbData, const std::string& payload) {
    return EncodeReport(code, cbData, payload);
}

std::string Text(const Report& r) { return std::string(r.payload.begin(), r.payload.end()); }

TEST(ReportFraming, RecordLayout) {
    EXPECT_EQ(Record(1, 2, std::string("5\0", 2)), (Bytes{1, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, '5', 0}));
    EXPECT_EQ(Record(0x01020304, 0xFFFFFFFB, ""), (Bytes{4, 3, 2, 1, 0xFB, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}));
}

TEST(ReportFraming, RecordsSplitAnywhere) {
    Bytes stream = Record(1, 2, std::string("3\0", 2));
    test::Append(stream, Record(6, 250, ""));
    test::Append(stream, Record(7, 3, "123"));
    for (const std::size_t piece : {1u, 5u, 12u, 13u, 100u}) {
        SCOPED_TRACE(piece);
        ReportReader reader;
        std::vector<Report> out;
        for (std::size_t at = 0; at < stream.size(); at += piece)
            ASSERT_TRUE(reader.Feed(stream.data() + at, std::min(piece, stream.size() - at), out));
        ASSERT_EQ(out.size(), 3u);
        EXPECT_EQ(out[0].code, 1u);
        EXPECT_EQ(Text(out[0]), std::string("3\0", 2));
        EXPECT_EQ(out[1].code, 6u);
        EXPECT_EQ(out[1].cbData, 250u);
        EXPECT_TRUE(out[1].payload.empty());
        EXPECT_EQ(Text(out[2]), "123");
        EXPECT_EQ(reader.Pending(), 0u);
    }
}

TEST(ReportFraming, PayloadLimit) {
    ReportReader reader;
    std::vector<Report> out;
    const Bytes largest = Record(7, 0, std::string(kMaxReportPayload, 'x'));
    ASSERT_TRUE(reader.Feed(largest.data(), largest.size(), out));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].payload.size(), kMaxReportPayload);

    // One byte more is refused as soon as its header is in, before any of
    // its payload is taken, and the reader takes nothing after it.
    Bytes header = Record(1, 1, "");
    header[8] = 0x01;
    header[9] = 0x00;
    header[10] = 0x01;  // 65537
    EXPECT_FALSE(reader.Feed(header.data(), header.size(), out));
    const Bytes next = Record(1, 1, "5");
    EXPECT_FALSE(reader.Feed(next.data(), next.size(), out));
    EXPECT_EQ(out.size(), 1u);
}

// A scratch XDG_RUNTIME_DIR, so that the socket names of the tests are
// their own.
class Channel : public ::testing::Test {
protected:
    void SetUp() override {
        const char* old = std::getenv("XDG_RUNTIME_DIR");
        if (old != nullptr) saved_ = old;
        hadOld_ = old != nullptr;
        ::setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
    }
    void TearDown() override {
        if (hadOld_) ::setenv("XDG_RUNTIME_DIR", saved_.c_str(), 1);
        else ::unsetenv("XDG_RUNTIME_DIR");
    }

    static void Send(int fd, const Bytes& bytes) {
        ASSERT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
    }
    // Serves the socket until `want` reports arrived or a few seconds went
    // by, as the window's event loop would.
    // With `untilAllGone`, also stops once every connection has gone.
    std::vector<Report> Serve(ReportServer& server, std::size_t want, std::vector<int>& open,
                              bool untilAllGone = false) {
        std::vector<Report> got;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (got.size() < want && std::chrono::steady_clock::now() < until) {
            if (untilAllGone && open.empty()) break;
            std::vector<pollfd> fds{{server.ListenFd(), POLLIN, 0}};
            for (const int fd : open) fds.push_back({fd, POLLIN, 0});
            ::poll(fds.data(), fds.size(), 50);
            if (fds[0].revents != 0)
                for (const int fd : server.Accept()) open.push_back(fd);
            for (std::size_t i = 1; i < fds.size(); ++i) {
                if (fds[i].revents == 0) continue;
                if (!server.Read(fds[i].fd, got)) std::erase(open, fds[i].fd);
            }
        }
        return got;
    }

    TempDir dir;

private:
    std::string saved_;
    bool hadOld_ = false;
};

TEST_F(Channel, SocketIsNamedAfterTheHandleAndOnlyItsUserMayUseIt) {
    const std::string path = ReportSocketPath(123456);
    EXPECT_EQ(path, dir.File("orvik-123456"));
    {
        ReportServer server(path);
        struct stat st {};
        ASSERT_EQ(::lstat(path.c_str(), &st), 0);
        EXPECT_TRUE(S_ISSOCK(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        EXPECT_EQ(st.st_uid, ::getuid());
    }
    EXPECT_FALSE(std::filesystem::exists(path)) << "removed with the window";
}

// Without XDG_RUNTIME_DIR the sockets go into a folder of the user's own
// under the temporary folder, never straight into it; a folder of that name
// that others may enter, or that is a link, is not taken.
TEST_F(Channel, WithoutARuntimeFolderTheSocketsGoIntoAPrivateFolder) {
    TempDir tmp;
    const char* oldTmp = std::getenv("TMPDIR");
    const std::string savedTmp = oldTmp != nullptr ? oldTmp : "";
    ::setenv("TMPDIR", tmp.path().c_str(), 1);
    ::unsetenv("XDG_RUNTIME_DIR");
    const std::string folder = tmp.File("orvik-" + std::to_string(::getuid()));

    EXPECT_EQ(ReportSocketPath(7), folder + "/orvik-7");
    struct stat st {};
    ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    {
        ReportServer server(ReportSocketPath(8));
        ReportSender sender(8);
        EXPECT_TRUE(sender.Progress(5));
    }

    ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
    EXPECT_EQ(ReportSocketPath(7), "") << "a folder others may enter";
    EXPECT_THROW(ReportServer{ReportSocketPath(9)}, std::system_error);
    ASSERT_EQ(::chmod(folder.c_str(), 0700), 0);

    std::filesystem::remove_all(folder);
    const std::string elsewhere = tmp.File("elsewhere");
    std::filesystem::create_directory(elsewhere);
    ASSERT_EQ(::chmod(elsewhere.c_str(), 0700), 0);
    std::filesystem::create_directory_symlink(elsewhere, folder);
    EXPECT_EQ(ReportSocketPath(7), "") << "a link in place of the folder";

    if (oldTmp != nullptr) ::setenv("TMPDIR", savedTmp.c_str(), 1);
    else ::unsetenv("TMPDIR");
}

// A socket another window listens on is never taken: the second window goes
// without reports, and the first keeps getting its own.
TEST_F(Channel, ALiveSocketIsLeftAlone) {
    const std::string path = ReportSocketPath(31);
    ReportServer first(path);
    EXPECT_THROW(ReportServer{path}, std::system_error);
    std::vector<int> open;
    ReportSender sender(31);
    EXPECT_TRUE(sender.Status(2));
    const std::vector<Report> got = Serve(first, 1, open);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(Text(got[0]), std::string("2\0", 2));
}

// Another user is kept out twice: by the socket's mode, and (should the
// mode ever allow it) by the check of the peer's user.
TEST_F(Channel, OtherUsersAreRefused) {
    if (::getuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    const std::string path = ReportSocketPath(42);
    ReportServer server(path);
    // The folder must let the other user reach the socket at all.
    ::chmod(dir.path().c_str(), 0755);
    const Bytes record = EncodeReport(1, 1, "5");  // made before the fork: the child only makes system calls
    const auto connectAsNobody = [&path, &record]() -> int {
        const pid_t pid = ::fork();
        if (pid == 0) {
            if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
            const int fd = test::ConnectUnix(path);
            if (fd < 0) ::_exit(1);
            [[maybe_unused]] const ssize_t n = ::send(fd, record.data(), record.size(), MSG_NOSIGNAL);
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    EXPECT_EQ(connectAsNobody(), 1) << "mode 0600 refuses the connection";

    ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
    EXPECT_EQ(connectAsNobody(), 0) << "the socket itself lets it in now";
    std::vector<int> accepted;
    for (int i = 0; i < 100 && server.Refused() == 0; ++i) {
        const auto fds = server.Accept();
        accepted.insert(accepted.end(), fds.begin(), fds.end());
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(server.Refused(), 1u);
    EXPECT_TRUE(accepted.empty());
    EXPECT_EQ(server.Connections(), 0u);
}

// The driver's end sends nothing to a listener of another user, whoever
// made the socket of that name.
TEST_F(Channel, DriversReportOnlyToTheirOwnUser) {
    if (::getuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    ::chmod(dir.path().c_str(), 0777);
    const std::string path = ReportSocketPath(43);
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Another user listens at the window's name and counts what comes.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::chmod(path.c_str(), 0666) != 0 ||
            ::listen(fd, 4) != 0)
            ::_exit(4);
        [[maybe_unused]] const ssize_t w = ::write(ready[1], "r", 1);
        const int peer = ::accept(fd, nullptr, nullptr);
        char byte = 0;
        const ssize_t got = peer >= 0 ? ::recv(peer, &byte, 1, 0) : -1;
        ::_exit(got > 0 ? 1 : 0);
    }
    char r = 0;
    ASSERT_EQ(::read(ready[0], &r, 1), 1);
    ReportSender sender(43);
    EXPECT_FALSE(sender.Status(5)) << "a listener of another user";
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "nothing reached the other user";
    ::close(ready[0]);
    ::close(ready[1]);
    ::unlink(path.c_str());
}

TEST_F(Channel, StaleSocketIsReplacedAndAnythingElseIsLeftAlone) {
    const std::string path = ReportSocketPath(99);
    {
        // A socket left by a run that crashed: bound, never removed.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        ::close(fd);
    }
    {
        ReportServer server(path);
        const int client = test::ConnectUnix(path);
        EXPECT_GE(client, 0);
        ::close(client);
    }
    test::WriteText(path, "not a socket");
    EXPECT_THROW(ReportServer{path}, std::system_error);
    EXPECT_EQ(test::ReadText(path), "not a socket");
}

// A connection that sent many records gives them out a batch at a time;
// More says that whole records wait in the buffer (no readiness of the
// socket would tell), Open that everything sent is taken.
TEST_F(Channel, ReadsGiveOutBoundedBatches) {
    ReportServer server(ReportSocketPath(6));
    const int client = test::ConnectUnix(server.Path());
    ASSERT_GE(client, 0);
    Bytes stream;
    for (std::uint32_t i = 0; i < 1000; ++i) test::Append(stream, Record(6, i, ""));
    Send(client, stream);
    std::vector<int> fds;
    for (int i = 0; i < 100 && fds.empty(); ++i) {
        fds = server.Accept();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(fds.size(), 1u);

    std::vector<Report> got;
    std::size_t calls = 0;
    ReportServer::ReadResult result = ReportServer::ReadResult::More;
    while (result != ReportServer::ReadResult::Open && calls < 1000) {
        const std::size_t before = got.size();
        result = server.Read(fds[0], got, 64);
        ++calls;
        ASSERT_NE(result, ReportServer::ReadResult::Closed);
        EXPECT_LE(got.size() - before, 64u);
    }
    ASSERT_EQ(got.size(), 1000u);
    EXPECT_GE(calls, 1000u / 64);
    for (std::uint32_t i = 0; i < 1000; ++i) ASSERT_EQ(got[i].cbData, i);

    // Reports that came with the end of the connection are still given out.
    Send(client, Record(1, 2, std::string("5\0", 2)));
    ::close(client);
    got.clear();
    for (int i = 0; i < 100 && result != ReportServer::ReadResult::Closed; ++i) {
        result = server.Read(fds[0], got, 64);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(result, ReportServer::ReadResult::Closed);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].code, 1u);
}

// Two drivers at once, each with many reports, interleaved; a connection
// with a broken or an oversized record is dropped and the others go on,
// and a later connection still works.
TEST_F(Channel, ManyConnectionsAndBadRecords) {
    ReportServer server(ReportSocketPath(5));
    std::vector<int> open;
    const int a = test::ConnectUnix(server.Path());
    const int b = test::ConnectUnix(server.Path());
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    for (int i = 0; i < 10; ++i) {
        Send(a, Record(6, static_cast<std::uint32_t>(i), ""));
        Send(b, Record(6, static_cast<std::uint32_t>(100 + i), ""));
    }
    std::vector<Report> got = Serve(server, 20, open);
    ASSERT_EQ(got.size(), 20u);
    std::vector<std::uint32_t> fromA, fromB;
    for (const auto& r : got) (r.cbData < 100 ? fromA : fromB).push_back(r.cbData);
    EXPECT_EQ(fromA, (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(fromB.size(), 10u);
    EXPECT_EQ(server.Connections(), 2u);

    // a: half a record, then gone. b: an oversized record, then more.
    Bytes half = Record(1, 2, std::string("5\0", 2));
    half.resize(7);
    Send(a, half);
    ::close(a);
    Bytes oversized = Record(1, 1, "");
    oversized[10] = 0x02;  // a payload of 128 KiB
    Send(b, oversized);
    Send(b, Record(1, 2, std::string("4\0", 2)));
    got = Serve(server, 1, open, true);
    EXPECT_TRUE(got.empty()) << "nothing of either";
    EXPECT_TRUE(open.empty());
    EXPECT_EQ(server.Connections(), 0u);
    ::close(b);

    const int c = test::ConnectUnix(server.Path());
    ASSERT_GE(c, 0);
    Send(c, Record(1, 2, std::string("3\0", 2)));
    got = Serve(server, 1, open);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(Text(got[0]), std::string("3\0", 2));
    ::close(c);
}

TEST_F(Channel, SenderDeliversStatusAndProgress) {
    ReportServer server(ReportSocketPath(77));
    std::vector<int> open;
    {
        ReportSender sender(77);
        EXPECT_TRUE(sender.Status(5));
        EXPECT_TRUE(sender.Progress(42));
        EXPECT_TRUE(sender.Progress(-5));
    }
    const std::vector<Report> got = Serve(server, 3, open);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].code, 1u);
    EXPECT_EQ(got[0].cbData, 2u);
    EXPECT_EQ(Text(got[0]), std::string("5\0", 2));
    EXPECT_EQ(got[1].code, 6u);
    EXPECT_EQ(got[1].cbData, 42u);
    EXPECT_EQ(static_cast<std::int32_t>(got[2].cbData), -5);

    // No window: the reports are lost, and the sender says so.
    ReportSender lost(78);
    EXPECT_FALSE(lost.Status(0));
    EXPECT_FALSE(lost.Progress(1));
}

}  // namespace
}  // namespace orvik::lvtk

// The orvik-sim command: started as a process, talked to over its link,
// stopped with a signal.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "TestLine.h"
#include "support/ClosedStreams.h"
#include "sim/ArchiveGenerator.h"

#ifndef ORVIK_SIM_COMMAND
#error "ORVIK_SIM_COMMAND must name the orvik-sim executable"
#endif

namespace orvik::sim {
namespace {

using namespace std::chrono_literals;
using test::Sum8;
using test::TempDir;
using test::TestLine;

// Runs one orvik-sim process and holds the read ends of two pipes attached to its standard output
// and error. The usual order is construct, FirstLine to learn the published link, Signal, Wait,
// then Stdout or Stderr. A process that Wait has not reaped is killed when the object goes.
class Command {
public:
    // `env` is the child's whole environment, nothing is inherited: with `{}` an ORVIK_PORT_DIR
    // set where the tests run cannot change the outcome.
    Command(const std::vector<std::string>& args, const std::vector<std::string>& env) {
        int out[2], err[2];
        // With O_CLOEXEC the pipe descriptors themselves vanish in the started program. The copies
        // that dup2 puts on 1 and 2 do not carry the flag and stay open, so the program holds just
        // those two write ends.
        if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);
        // argStore and envStore own the text that argv and envp point into. The pointers are taken
        // once each vector is complete, because a later push_back could move the strings and leave
        // the pointers dangling. The first entry is the program's own path, as argv[0].
        std::vector<std::string> argStore{ORVIK_SIM_COMMAND};
        argStore.insert(argStore.end(), args.begin(), args.end());
        std::vector<char*> argv, envp;
        for (auto& a : argStore) argv.push_back(a.data());
        // posix_spawn finds the end of both arrays by a null pointer.
        argv.push_back(nullptr);
        std::vector<std::string> envStore = env;
        for (auto& e : envStore) envp.push_back(e.data());
        envp.push_back(nullptr);
        // posix_spawn returns an error number and does not report through errno, so the result can
        // wait in rc while the parent's copies of the pipes are put in order.
        const int rc = ::posix_spawn(&pid_, ORVIK_SIM_COMMAND, &actions, nullptr, argv.data(), envp.data());
        // After this the parent gives up its write ends. A pipe reports end of file once no write
        // end is open anywhere, so a copy kept here would make Drain wait forever.
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        ::close(err[1]);
        out_ = out[0];
        err_ = err[0];
        if (rc != 0) throw std::runtime_error("posix_spawn failed");
    }
    // An ASSERT that leaves a test early gets here with the simulator still running. SIGKILL
    // cannot be caught, so the waitpid after it returns and leaves no zombie.
    ~Command() {
        // Once Wait has reaped the process its number may belong to another one, which must not be
        // killed.
        if (pid_ > 0 && !exited_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        ::close(out_);
        ::close(err_);
    }

    // The first line of standard output, without its newline.
    std::optional<std::string> FirstLine(std::chrono::milliseconds wait) {
        // Read one byte at a time so that nothing after the newline is consumed; the rest stays in
        // the pipe for Stdout.
        std::string line;
        const auto deadline = std::chrono::steady_clock::now() + wait;
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd p{out_, POLLIN, 0};
            // Waiting at most 50 ms a turn lets the loop look at the deadline even when no output
            // comes. A time-out and an interrupted poll both go round again.
            if (::poll(&p, 1, 50) <= 0) continue;
            char c;
            // End of file before a newline means that the program closed its output; the part of a
            // line read so far is dropped.
            if (::read(out_, &c, 1) != 1) return std::nullopt;
            if (c == '\n') return line;
            line += c;
        }
        return std::nullopt;
    }

    // Sent without waiting for the effect: a call to Wait has to follow before the exit code or
    // the clean-up is checked.
    void Signal(int sig) { ::kill(pid_, sig); }

    // Exit code, or nullopt when the process did not exit normally in time.
    std::optional<int> Wait(std::chrono::milliseconds wait) {
        const auto deadline = std::chrono::steady_clock::now() + wait;
        int status = 0;
        // With WNOHANG waitpid returns 0 as long as the child runs, so the loop polls every 10 ms
        // and does not block past the deadline.
        while (::waitpid(pid_, &status, WNOHANG) == 0) {
            // exited_ stays false here, so the destructor still kills a process that did not stop
            // in time.
            if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
            std::this_thread::sleep_for(10ms);
        }
        exited_ = true;
        // Death by a signal is no exit code. A test that expects 0 after SIGTERM thereby tells a
        // handled signal from the default action, which would just end the process.
        if (!WIFEXITED(status)) return std::nullopt;
        return WEXITSTATUS(status);
    }

    // Reads to end of file, which comes when the process has closed its end; before that the call
    // blocks. Output stays in the pipe after the exit. Nobody empties the pipe while the process
    // runs, so the text has to fit its buffer or the process would block on writing.
    std::string Drain(int fd) {
        std::string text;
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(n));
        return text;
    }
    // Returns what FirstLine has not taken already; after a FirstLine the first line is missing
    // here.
    std::string Stdout() { return Drain(out_); }  // after Wait
    std::string Stderr() { return Drain(err_); }  // after Wait

private:
    // A value above 0 marks a started process. The destructor checks this because kill with -1
    // would address every process the user may signal.
    pid_t pid_ = -1;
    int out_ = -1, err_ = -1;
    // Set by Wait once the process is reaped; from then on pid_ must not be used.
    bool exited_ = false;
};

// Looks every 10 ms. exists() follows links, so a link that points nowhere counts as absent.
bool WaitForFile(const std::filesystem::path& p, std::chrono::milliseconds wait) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (!std::filesystem::exists(p)) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// Takes the header by value and grows it into the whole answer: header, data, one checksum byte.
// The checksum covers the data alone, so 4 header bytes and 10 data bytes give 15 bytes. A
// checksumDelta of 1 makes the last byte wrong by one, wrapping from 0xFF to 0x00.
std::vector<std::uint8_t> WithHeader(std::vector<std::uint8_t> header, const std::vector<std::uint8_t>& data,
                                     int checksumDelta = 0) {
    header.insert(header.end(), data.begin(), data.end());
    header.push_back(static_cast<std::uint8_t>(Sum8(data, 0, data.size()) + checksumDelta));
    return header;
}

TEST(SimCommand, ServesAGeneratedArchiveUntilSigterm) {
    TempDir dir;
    const auto ready = dir.path() / "ready";
    // The generator arguments 3:4:200 and the seed 9 must match the ArchivePlan filled in below,
    // from which the expected bytes are made.
    Command cmd({"--port-dir", dir.path().string(), "--port", "4", "--speed-index", "3", "--wide", "--generate",
                 "3:4:200", "--seed", "9", "--ready-file", ready.string()},
                {});
    const auto link = dir.path() / "COM4";
    EXPECT_EQ(cmd.FirstLine(10s), link.string());
    // The ready file is read next, so its arrival is waited for: the printed line alone does not
    // say that the file is there yet.
    ASSERT_TRUE(WaitForFile(ready, 10s));
    std::string readyText;
    std::getline(std::ifstream(ready), readyText);
    EXPECT_EQ(readyText, link.string());
    ASSERT_TRUE(std::filesystem::is_symlink(link));
    // On Linux the terminal end of a pseudo-terminal is a device in /dev/pts, so the link has to
    // lead there.
    EXPECT_EQ(std::filesystem::read_symlink(link).parent_path(), "/dev/pts");

    // The same plan is generated again in the test's own process. The comparison relies on equal
    // plans giving equal bytes in both processes.
    ArchivePlan plan;
    plan.layout = 3;
    plan.wide = true;
    plan.speedIndex = 3;
    plan.recordings = 4;
    plan.valuesPerRecording = 200;
    plan.seed = 9;
    const auto archive = GenerateArchive(plan);
    const auto l = static_cast<std::uint32_t>(archive.size());
    // A wide meter sends the length in three bytes, low byte first: a size of 0x012345 would go
    // out as 45 23 01.
    const auto expected = WithHeader(
        {static_cast<std::uint8_t>(l), static_cast<std::uint8_t>(l >> 8), static_cast<std::uint8_t>(l >> 16)}, archive);
    {
        // The block closes the port before SIGTERM is sent, so the stop is checked with no program
        // on the line.
        TestLine line(link, 115200);
        line.Write(0x55);
        EXPECT_EQ(line.Read(1, 10s), std::vector<std::uint8_t>{0xAA});
        line.Write(0x1A);
        EXPECT_EQ(line.ReadCount(expected.size(), 10s, 200ms), expected);
    }
    cmd.Signal(SIGTERM);
    EXPECT_EQ(cmd.Wait(10s), std::optional<int>(0));
    // symlink_status looks at the link itself. Plain exists() would follow it to the vanished
    // terminal and report false even if the link had been left behind.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)));
    EXPECT_FALSE(std::filesystem::exists(ready));
    EXPECT_TRUE(dir.Empty());
}

// A port is published as COM<N> for a number, beyond the program's 16
// too, and under a name of its own for a name; it answers there.
TEST(SimCommand, PublishesUnderANumberOrAName) {
    // 23 and COM23 lead to the same link name. They do not collide, as each case has its own
    // folder and its own process.
    const struct {
        const char* port;
        const char* link;
    } cases[] = {{"7", "COM7"}, {"23", "COM23"}, {"COM23", "COM23"}, {"ttyUSB8", "ttyUSB8"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.port);
        TempDir dir;
        Command cmd({"--port-dir", dir.path().string(), "--port", c.port, "--speed-index", "1"}, {});
        const auto link = dir.path() / c.link;
        ASSERT_EQ(cmd.FirstLine(10s), link.string());
        {
            // Speed index 1 is 9600 baud, and without --wide the meter answers a probe with 0xAB.
            TestLine line(link, 9600);
            line.Write(0x55);
            EXPECT_EQ(line.Read(1, 10s), std::vector<std::uint8_t>{0xAB});
        }
        cmd.Signal(SIGTERM);
        EXPECT_EQ(cmd.Wait(10s), std::optional<int>(0));
        EXPECT_TRUE(dir.Empty());
    }
}

// --paced --stop-on-close: an answer at the line's pace that ends when the
// port closes; the next probe is answered at once.
TEST(SimCommand, APacedAnswerEndsWithTheCloseWhenAskedTo) {
    TempDir dir;
    // 2 recordings of 5000 values make about 40 KB. At 115200 baud, some 11520 bytes a second,
    // that lasts about 3.5 s, so closing after 1000 bytes falls well inside the answer.
    Command cmd({"--port-dir", dir.path().string(), "--port", "2", "--speed-index", "3", "--wide", "--generate",
                 "3:2:5000", "--paced", "--stop-on-close"},
                {});
    const auto link = dir.path() / "COM2";
    ASSERT_EQ(cmd.FirstLine(10s), link.string());
    {
        TestLine line(link, 115200);
        line.Write(0x1A);
        EXPECT_EQ(line.Read(1000, 10s).size(), 1000u);
    }
    TestLine line(link, 115200);
    // One second of silence is telling: an answer that went on would bring some 11500 bytes in
    // that time.
    EXPECT_TRUE(line.Read(1, 1000ms).empty()) << "the rest of the 40 KB answer was not sent";
    line.Write(0x55);
    EXPECT_EQ(line.Read(1, 10s), std::vector<std::uint8_t>{0xAA});
    cmd.Signal(SIGTERM);
    EXPECT_EQ(cmd.Wait(10s), std::optional<int>(0));
}

// Covers what the other cases leave out: the folder from the environment, the default speed of
// 19200 baud, and a stop by SIGINT.
TEST(SimCommand, LvtkFromThePortDirVariableWithBreakAndVerboseLog) {
    TempDir dir;
    // A meter archive given as well (as a wrapper script's default would) is
    // ignored with a warning.
    Command cmd({"--port", "16", "--generate", "2:10:2000", "--device", "lvtk", "--lvtk-blocks", "0:10",
                 "--break-after", "7", "--verbose"},
                {"ORVIK_PORT_DIR=" + dir.path().string()});
    const auto link = dir.path() / "COM16";
    ASSERT_EQ(cmd.FirstLine(10s), link.string());
    // The header holds the sizes of both blocks, two bytes each, low byte first: 0 and 10. With
    // the checksum that makes 15 bytes, of which the break lets 7 through: the header and three
    // bytes of block 2.
    const auto full = WithHeader({0, 0, 10, 0}, GenerateLvtkBlock(10, 2));
    // Block 1 is empty, which is why `full` can put block 2 straight after the header.
    ASSERT_EQ(GenerateLvtkBlock(0, 1).size(), 0u);
    {
        TestLine line(link, 19200);
        line.Write(0x55);
        EXPECT_EQ(line.Read(1, 10s), std::vector<std::uint8_t>{0xA5});
        line.Write(0x1A);
        EXPECT_EQ(line.ReadCount(7, 10s, 200ms), std::vector<std::uint8_t>(full.begin(), full.begin() + 7));
    }
    std::this_thread::sleep_for(300ms);  // the log is written every 100 ms
    cmd.Signal(SIGINT);
    EXPECT_EQ(cmd.Wait(10s), std::optional<int>(0));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)));
    // Read after Wait, when the pipe has an end. The texts looked for say: probe at 19200 baud
    // answered with 0xA5, archive requested at 19200 baud, and options meant for the flow meter
    // skipped.
    const std::string log = cmd.Stderr();
    EXPECT_NE(log.find("опрос на 19200 бод: ответ 0xA5"), std::string::npos) << log;
    EXPECT_NE(log.find("запрос архива на 19200 бод"), std::string::npos) << log;
    EXPECT_NE(log.find("— для расходомера; пропущены"), std::string::npos) << log;
}

TEST(SimCommand, ArchiveFromAFileWithWrongChecksum) {
    TempDir dir;
    const auto file = dir.path() / "archive.bin";
    std::vector<std::uint8_t> bytes(300);
    // 7 is odd, so the first 256 bytes take every value once, 0x0A, 0x0D and 0x1A among them. A
    // file read as text or a line that translates bytes would show.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + 3);
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // simulator opens it.
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    Command cmd({"--port-dir", dir.path().string(), "--port", "1", "--speed-index", "1", "--archive", file.string(),
                 "--wrong-checksum"},
                {});
    const auto link = dir.path() / "COM1";
    ASSERT_EQ(cmd.FirstLine(10s), link.string());
    {
        TestLine line(link, 9600);
        line.Write(0x1A);
        // 300 is 0x012C, sent low byte first in the two length bytes of a narrow meter. The last
        // argument expects a checksum one too high.
        const auto expected = WithHeader({0x2C, 0x01}, bytes, 1);
        EXPECT_EQ(line.ReadCount(expected.size(), 10s, 200ms), expected);
    }
    cmd.Signal(SIGTERM);
    EXPECT_EQ(cmd.Wait(10s), std::optional<int>(0));
}

// The ready file is the simulator's own: whatever already stands at its
// name (a file, a link, a folder, a device) is refused and left as it was,
// with no simulator started.
TEST(SimCommand, AnExistingReadyFileIsRefusedAndKept) {
    namespace fs = std::filesystem;
    TempDir dir;
    const fs::path notes = dir.path() / "notes.txt";
    { std::ofstream(notes) << "my notes\n"; }
    // The link leads to notes.txt, so a simulator that wrote through it would change the notes.
    // Their text is compared after the loop.
    fs::create_symlink("notes.txt", dir.path() / "link");
    fs::create_directory(dir.path() / "folder");
    std::vector<fs::path> targets = {notes, dir.path() / "link", dir.path() / "folder"};
    // /dev/full can be opened but refuses what is written to it. It is tried where the system has
    // it.
    if (fs::exists("/dev/full")) targets.push_back("/dev/full");
    for (const fs::path& target : targets) {
        SCOPED_TRACE(target.string());
        // symlink_status keeps the link a link here; status would report the type of the file
        // behind it.
        const fs::file_type before = fs::symlink_status(target).type();
        Command cmd({"--port-dir", dir.path().string(), "--port", "5", "--ready-file", target.string()}, {});
        // Exit code 1 is a refusal at run time; mistakes on the command line give 2. The message
        // says that the path already exists.
        EXPECT_EQ(cmd.Wait(10s), std::optional<int>(1));
        EXPECT_NE(cmd.Stderr().find("уже существует"), std::string::npos);
        EXPECT_EQ(fs::symlink_status(target).type(), before);
        EXPECT_FALSE(fs::exists(fs::symlink_status(dir.path() / "COM5")));
    }
    std::string text;
    std::getline(std::ifstream(notes), text);
    EXPECT_EQ(text, "my notes");
    EXPECT_TRUE(fs::is_symlink(dir.path() / "link"));
    EXPECT_TRUE(fs::is_directory(dir.path() / "folder"));
    if (fs::exists("/dev/full")) {
        EXPECT_TRUE(fs::is_character_file("/dev/full"));
    }
}

// No archive is longer than three length bytes can say: a larger file, or
// an endless device, is refused after that many bytes and one more.
TEST(SimCommand, AnArchiveFileLargerThanAnArchiveIsRefused) {
    TempDir dir;
    const std::filesystem::path big = dir.path() / "big.dat";
    { std::ofstream touch(big); }
    // 0x1000000 is one more than 0xFFFFFF, the largest number three bytes hold. resize_file fills
    // the empty file up with zeros without their being written one by one.
    std::filesystem::resize_file(big, std::uintmax_t{0x1000000});
    std::vector<std::string> archives = {big.string()};
    // This device has no end, so its reader must stop by counting what it has read.
    if (std::filesystem::exists("/dev/zero")) archives.push_back("/dev/zero");
    for (const std::string& archive : archives) {
        SCOPED_TRACE(archive);
        Command cmd({"--port-dir", dir.path().string(), "--port", "5", "--archive", archive}, {});
        EXPECT_EQ(cmd.Wait(20s), std::optional<int>(1));
        EXPECT_NE(cmd.Stderr().find("больше, чем вмещает архив"), std::string::npos);
    }
    // The largest archive is served.
    std::filesystem::resize_file(big, std::uintmax_t{0xFFFFFF});
    // --wide is needed here: the two length bytes of a narrow meter end at 65535. The printed link
    // shows that the file was accepted; the archive itself is not downloaded.
    Command cmd({"--port-dir", dir.path().string(), "--port", "5", "--wide", "--archive", big.string()}, {});
    EXPECT_EQ(cmd.FirstLine(20s), (dir.path() / "COM5").string());
    cmd.Signal(SIGTERM);
    EXPECT_EQ(cmd.Wait(10s), std::optional<int>(0));
}

// Started with descriptors 0 to 2 closed, the simulator puts /dev/null
// there before it opens its pseudo-terminal, so nothing it prints goes to
// the line.
TEST(SimCommand, ClosedStandardStreamsGetDevNull) {
    TempDir dir;
    const auto ready = dir.path() / "ready";
    // Command cannot be used here, as it puts pipes on 1 and 2. With no output to read, the ready
    // file is the sign that the port is up.
    const pid_t pid = orvik::test::StartWithClosedStreams(
        {ORVIK_SIM_COMMAND, "--port-dir", dir.path().string(), "--port", "6", "--ready-file", ready.string()},
        dir.path(), {}, {0, 1, 2});
    ASSERT_TRUE(WaitForFile(ready, 10s));
    // A newly opened file gets the lowest free descriptor. If 0 to 2 were left closed, the
    // pseudo-terminal could land on one of them and receive the program's messages.
    for (int fd = 0; fd <= 2; ++fd) EXPECT_EQ(orvik::test::DescriptorTarget(pid, fd), "/dev/null") << fd;
    ::kill(pid, SIGTERM);
    EXPECT_EQ(orvik::test::WaitForExit(pid, 10s), std::optional<int>(0));
}

TEST(SimCommand, ArgumentErrorsExitWithUsage) {
    TempDir dir;
    const std::string d = dir.path().string();
    // Each entry is a full argument list that must end with exit code 2. The environment is empty,
    // so no folder can come from there.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"--port", "1"},    // no port directory, none in the environment
        {"--port-dir", d},  // no port
        {"--port-dir", d, "--port", "0"},
        {"--port-dir", d, "--port", "256"},
        {"--port-dir", d, "--port", "x/COM1"},  // a name is a file in the port folder
        {"--port-dir", d, "--port", ".."},
        {"--port-dir", d, "--port"},
        {"--port-dir", d, "--port", "1", "--device", "printer"},
        {"--port-dir", d, "--port", "1", "--speed-index", "4"},
        {"--port-dir", d, "--port", "1", "--speed-index", "-1"},
        {"--port-dir", d, "--port", "1", "--generate", "2:3"},
        {"--port-dir", d, "--port", "1", "--generate", "4:1:1"},
        {"--port-dir", d, "--port", "1", "--generate", "2:1:30000"},  // too long for a narrow meter
        {"--port-dir", d, "--port", "1", "--fault", "loud"},
        {"--port-dir", d, "--port", "1", "--hang-up"},
        {"--port-dir", d, "--port", "1", "--pause-ms", "10"},
        {"--port-dir", d, "--port", "1", "--lvtk-blocks", "1:70000", "--device", "lvtk"},
        {"--port-dir", d, "--port", "1", "--colour"},
    };
    for (const auto& args : cases) {
        std::string shown;
        for (const auto& a : args) shown += a + " ";
        SCOPED_TRACE(shown);
        Command cmd(args, {});
        EXPECT_EQ(cmd.Wait(10s), std::optional<int>(2));
        // The usage text goes to standard error for a mistake; --help below prints to standard
        // output and exits with 0.
        EXPECT_NE(cmd.Stderr().find("вызов: orvik-sim"), std::string::npos);
        EXPECT_TRUE(dir.Empty());
    }
    Command help({"--help"}, {});
    EXPECT_EQ(help.Wait(10s), std::optional<int>(0));
    EXPECT_NE(help.Stdout().find("--break-after"), std::string::npos);
    // Not an argument error: an archive file that cannot be read.
    Command missing({"--port-dir", d, "--port", "1", "--archive", d + "/none.bin"}, {});
    // The command line is in order but the run fails, hence 1 and not 2, and no link is left in
    // the port folder.
    EXPECT_EQ(missing.Wait(10s), std::optional<int>(1));
    EXPECT_TRUE(dir.Empty());
}

}  // namespace
}  // namespace orvik::sim

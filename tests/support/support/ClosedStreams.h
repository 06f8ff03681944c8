#pragma once
// Starting a program with some of its standard descriptors closed, and
// looking at what its descriptors are while it runs (POSIX, /proc).

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace orvik::test {

// Starts argv[0] in `cwd` with `env` added; each of descriptors 0 to 2 is
// closed when it is in `closed` and /dev/null otherwise. Returns once the
// program runs (after its exec), so that what /proc shows of it is its own.
inline pid_t StartWithClosedStreams(const std::vector<std::string>& argv, const std::filesystem::path& cwd,
                                    const std::map<std::string, std::string>& env, const std::set<int>& closed) {
    int started[2];
    if (::pipe2(started, O_CLOEXEC) != 0) throw std::system_error(errno, std::generic_category(), "pipe2");
    const pid_t pid = ::fork();
    if (pid < 0) throw std::system_error(errno, std::generic_category(), "fork");
    if (pid != 0) {
        // The write end closes at the exec (or when the child ends).
        ::close(started[1]);
        char c;
        while (::read(started[0], &c, 1) > 0) {
        }
        ::close(started[0]);
        return pid;
    }
    {
        if (::chdir(cwd.c_str()) != 0) ::_exit(126);
        for (const auto& [k, v] : env) ::setenv(k.c_str(), v.c_str(), 1);
        const int null = ::open("/dev/null", O_RDWR);
        for (int fd = 0; fd <= 2; ++fd) {
            if (closed.count(fd) != 0) ::close(fd);
            else if (::dup2(null, fd) != fd) ::_exit(126);
        }
        if (null > 2) ::close(null);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
}

// The exit status of `pid`, or nothing when it did not exit normally within
// `limit` (it is then killed).
inline std::optional<int> WaitForExit(pid_t pid, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (!WIFEXITED(status)) return std::nullopt;
    return WEXITSTATUS(status);
}

// What descriptor `fd` of process `pid` refers to ("/dev/null", a path, or
// "pipe:[...]"); empty when it is closed.
inline std::string DescriptorTarget(pid_t pid, int fd) {
    std::error_code ec;
    const auto target = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd), ec);
    return ec ? std::string() : target.string();
}

// The descriptors of `pid` that refer to `path`.
inline std::vector<int> DescriptorsOf(pid_t pid, const std::filesystem::path& path) {
    std::vector<int> found;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
        std::error_code readError;
        if (std::filesystem::read_symlink(entry.path(), readError) == path)
            found.push_back(std::atoi(entry.path().filename().c_str()));
    }
    return found;
}

}  // namespace orvik::test

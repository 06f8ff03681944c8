#pragma once
// Runs a program as a child process, in a given folder with some variables
// added to its environment, and captures what it printed. POSIX only.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "support/Bytes.h"

namespace orvik::test {

struct RunResult {
    int exitCode = -1;  // -1: killed by a signal or for running over its time
    std::string out;    // standard output, as bytes
    std::string err;
};

// Runs argv[0] (looked up in PATH) in `cwd` with `env` added to the
// environment; standard input is empty. A run that takes longer than
// `limit` is killed.
inline RunResult RunProgram(const std::vector<std::string>& argv, const std::filesystem::path& cwd,
                            const std::map<std::string, std::string>& env = {},
                            std::chrono::seconds limit = std::chrono::seconds(120)) {
    namespace fs = std::filesystem;
    static std::atomic<int> counter{0};
    const fs::path outFile = fs::temp_directory_path() / ("orvik-run-" + std::to_string(::getpid()) + "-" +
                                                          std::to_string(++counter));
    const fs::path errFile = outFile.string() + ".err";
    const pid_t pid = ::fork();
    if (pid < 0) throw std::system_error(errno, std::generic_category(), "fork");
    if (pid == 0) {
        if (::chdir(cwd.c_str()) != 0) ::_exit(126);
        for (const auto& [k, v] : env) ::setenv(k.c_str(), v.c_str(), 1);
        std::FILE* in = std::freopen("/dev/null", "r", stdin);
        std::FILE* out = std::freopen(outFile.c_str(), "w", stdout);
        std::FILE* err = std::freopen(errFile.c_str(), "w", stderr);
        if (in == nullptr || out == nullptr || err == nullptr) ::_exit(126);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    RunResult result;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    for (;;) {
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid) {
            result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            break;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    result.out = ReadText(outFile);
    result.err = ReadText(errFile);
    std::error_code ec;
    fs::remove(outFile, ec);
    fs::remove(errFile, ec);
    return result;
}

}  // namespace orvik::test

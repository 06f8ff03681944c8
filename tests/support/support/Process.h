#pragma once
// Runs a program as a child process, in a given folder with some variables
// added to its environment, and captures what it printed. On POSIX through
// fork and exec; on Windows through CreateProcessW, with the arguments and
// the folder in UTF-16 (a program named without a folder is found first
// beside the test program, as CreateProcessW looks there before PATH).

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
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
#ifdef _WIN32
    const unsigned long self = ::GetCurrentProcessId();
#else
    const long self = ::getpid();
#endif
    const fs::path outFile =
        fs::temp_directory_path() / ("orvik-run-" + std::to_string(self) + "-" + std::to_string(++counter));
    fs::path errFile = outFile;
    errFile += ".err";
#ifdef _WIN32
    const auto wide = [](const std::string& text) {
        if (text.empty()) return std::wstring();
        const int n = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
        std::wstring out(static_cast<std::size_t>(n), L'\0');
        ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
        return out;
    };
    // Each argument quoted as the C runtime splits a command line: a run of
    // backslashes is doubled before a quote, and a quote is escaped.
    std::wstring commandLine;
    for (const auto& a : argv) {
        if (!commandLine.empty()) commandLine += L' ';
        commandLine += L'"';
        std::size_t slashes = 0;
        for (const wchar_t c : wide(a)) {
            if (c == L'\\') {
                ++slashes;
                continue;
            }
            commandLine.append(c == L'"' ? slashes * 2 + 1 : slashes, L'\\');
            slashes = 0;
            commandLine += c;
        }
        commandLine.append(slashes * 2, L'\\');
        commandLine += L'"';
    }
    // The environment: this process's, with `env` put over it.
    std::map<std::wstring, std::wstring> vars;
    if (wchar_t* block = ::GetEnvironmentStringsW()) {
        for (const wchar_t* p = block; *p != L'\0'; p += std::wcslen(p) + 1) {
            const std::wstring entry(p);
            const std::size_t eq = entry.find(L'=', 1);
            if (eq != std::wstring::npos) vars[entry.substr(0, eq)] = entry.substr(eq + 1);
        }
        ::FreeEnvironmentStringsW(block);
    }
    for (const auto& [k, v] : env) vars[wide(k)] = wide(v);
    std::wstring environment;
    for (const auto& [k, v] : vars) environment += k + L'=' + v + L'\0';
    environment += L'\0';

    SECURITY_ATTRIBUTES inherit{};
    inherit.nLength = sizeof inherit;
    inherit.bInheritHandle = TRUE;
    const auto create = [&](const std::wstring& name, DWORD access, DWORD disposition) {
        return ::CreateFileW(name.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, disposition,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    };
    const HANDLE in = create(L"NUL", GENERIC_READ, OPEN_EXISTING);
    const HANDLE out = create(outFile.wstring(), GENERIC_WRITE, CREATE_ALWAYS);
    const HANDLE err = create(errFile.wstring(), GENERIC_WRITE, CREATE_ALWAYS);
    if (in == INVALID_HANDLE_VALUE || out == INVALID_HANDLE_VALUE || err == INVALID_HANDLE_VALUE)
        throw std::system_error(static_cast<int>(::GetLastError()), std::system_category(), "CreateFileW");
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION process{};
    const std::wstring folder = cwd.wstring();
    const BOOL started = ::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE,
                                          CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW, environment.data(),
                                          folder.c_str(), &startup, &process);
    const DWORD startError = ::GetLastError();
    ::CloseHandle(in);
    ::CloseHandle(out);
    ::CloseHandle(err);
    RunResult result;
    if (!started) {
        result.exitCode = 127;
        result.err = "cannot start " + argv[0] + ": error " + std::to_string(startError);
        std::error_code ec;
        fs::remove(outFile, ec);
        fs::remove(errFile, ec);
        return result;
    }
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(limit).count();
    if (::WaitForSingleObject(process.hProcess, static_cast<DWORD>(ms)) == WAIT_OBJECT_0) {
        DWORD code = 0;
        ::GetExitCodeProcess(process.hProcess, &code);
        result.exitCode = static_cast<int>(code);
    } else {
        ::TerminateProcess(process.hProcess, 1);
        ::WaitForSingleObject(process.hProcess, INFINITE);
    }
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
#else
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
#endif
    result.out = ReadText(outFile);
    result.err = ReadText(errFile);
    std::error_code ec;
    fs::remove(outFile, ec);
    fs::remove(errFile, ec);
    return result;
}

}  // namespace orvik::test

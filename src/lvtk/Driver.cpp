#include "lvtk/Driver.h"

#include "files/FilePath.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <spawn.h>
#include <sys/wait.h>
#include <cerrno>
#include <thread>
extern char** environ;
#endif

namespace orvik::lvtk {

const char* DriverStartText(DriverStart result) {
    switch (result) {
        case DriverStart::Started: return nullptr;
        case DriverStart::NotFound: return "программа-драйвер не найдена";
        case DriverStart::OutOfMemory: return "недостаточно памяти";
        case DriverStart::BadCall: break;
    }
    return "некорректный вызов программы-драйвера";
}

const char* DriverFileName() {
#ifdef _WIN32
    return "lvtkdriver.exe";
#else
    return "lvtkdriver";
#endif
}

std::string DriverPath(const std::string& workDir) { return workDir + "/" + DriverFileName(); }

std::vector<std::string> DriverArguments(std::uint64_t handle) { return {std::to_string(handle), "1"}; }

#ifndef _WIN32

DriverStart StartDriver(const std::string& workDir, std::uint64_t handle) {
    const std::string path = DriverPath(workDir);
    const std::vector<std::string> args = DriverArguments(handle);
    std::vector<char*> argv{const_cast<char*>(path.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawn (not posix_spawnp: no search, no shell) reports a failed
    // exec with its errno.
    const int err = ::posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv.data(), environ);
    switch (err) {
        case 0: break;
        case ENOENT: return DriverStart::NotFound;
        case ENOMEM: return DriverStart::OutOfMemory;
        default: return DriverStart::BadCall;
    }
    // Nobody waits for the driver, but its exit must not leave a zombie for
    // the rest of the run.
    std::thread([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return DriverStart::Started;
}

#else

DriverStart StartDriver(const std::string& workDir, std::uint64_t handle) {
    const std::wstring path = files::Wide(DriverPath(workDir));
    // The path in quotes, so that blanks in it cannot select another program;
    // the application name says the same without any parsing.
    std::wstring commandLine = L"\"" + path + L"\"";
    for (const auto& a : DriverArguments(handle)) commandLine += L" " + files::Wide(a);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOWMINIMIZED;
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(path.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                          &process)) {
        switch (::GetLastError()) {
            case ERROR_FILE_NOT_FOUND: return DriverStart::NotFound;
            case ERROR_NOT_ENOUGH_MEMORY:
            case ERROR_OUTOFMEMORY: return DriverStart::OutOfMemory;
            default: return DriverStart::BadCall;
        }
    }
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    return DriverStart::Started;
}

#endif

}  // namespace orvik::lvtk

#pragma once
// Standard output of the command-line tools: a command whose output could
// not be written (standard output closed, a full disk, a reader gone) ends
// with status 1 and says so, never with 0 as though the output had been
// given.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include "files/FileError.h"
#include "files/StandardStreams.h"

namespace orvik::tools {

// Standard output by the name the messages give it.
inline constexpr const char* kStandardOutputName = "стандартный вывод";

#ifdef _WIN32
namespace detail {
inline UINT consoleOutputCodePage = 0;  // the console's own, given back at exit
inline void GiveBackConsoleCodePage() { ::SetConsoleOutputCP(consoleOutputCodePage); }
}  // namespace detail
#endif

// Descriptors 0 to 2 as files::OpenClosedStandardStreams leaves them, with
// one difference: a standard output that was closed is opened on /dev/null
// for reading only. It keeps its number (no file opened later takes it), and
// everything written to it fails with EBADF, so that a command's output is
// not lost in silence. On Windows a console the texts go to shows them as
// the UTF-8 they are written in (its code page is given back at exit: the
// console outlives the tool). Called first thing in main.
inline void OpenStandardStreams() {
#ifdef _WIN32
    detail::consoleOutputCodePage = ::GetConsoleOutputCP();
    if (detail::consoleOutputCodePage != 0 && detail::consoleOutputCodePage != CP_UTF8 && ::SetConsoleOutputCP(CP_UTF8))
        std::atexit(detail::GiveBackConsoleCodePage);
#else
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // open takes the lowest free number, which is this one.
        if (::open("/dev/null", fd == 1 ? O_RDONLY : O_RDWR) != fd) ::_exit(127);
    }
#endif
    files::OpenClosedStandardStreams();
}

// Why standard output could not be written, for a message.
inline std::string StandardOutputReason(int sysError) {
    switch (sysError) {
        case 0: return {};
        case EBADF: return "он закрыт";
        case EPIPE: return "читающая программа закрыла канал";
        default: return files::SystemErrorText(sysError);
    }
}

// The message for an output that could not be written.
inline std::string StandardOutputFailure(int sysError) {
    std::string text = std::string(files::FileActionText(files::FileAction::Write)) + ": " + kStandardOutputName;
    const std::string reason = StandardOutputReason(sysError);
    if (!reason.empty()) text += " (" + reason + ")";
    return text;
}

// Writes `text` to standard output and flushes it; 0 when all of it was
// written, else the system's error number (EIO when it gave none).
inline int WriteAllToStandardOutput(const std::string& text) {
    errno = 0;
    const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0;
    if (written && !std::ferror(stdout)) return 0;
    return errno != 0 ? errno : EIO;
}

}  // namespace orvik::tools

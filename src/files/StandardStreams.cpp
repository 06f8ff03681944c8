#include "files/StandardStreams.h"

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <io.h>

#include <cstdio>
#else
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace orvik::files {

#ifdef _WIN32

namespace {

// Whether the process was given somewhere for this stream to go: a
// console, a file or a pipe.
bool Goes(DWORD stream) {
    const HANDLE h = ::GetStdHandle(stream);
    return h != nullptr && h != INVALID_HANDLE_VALUE && ::GetFileType(h) != FILE_TYPE_UNKNOWN;
}

}  // namespace

void OpenClosedStandardStreams() {
    const bool out = Goes(STD_OUTPUT_HANDLE);
    const bool err = Goes(STD_ERROR_HANDLE);
    if (out && err) return;                               // a console program, or redirected
    if (!::AttachConsole(ATTACH_PARENT_PROCESS)) return;  // started with no console around it
    // The C runtime's streams were set up without a console; they are
    // opened on it now, and the process's own handles with them. A stream
    // redirected to a file stays there.
    const auto onConsole = [](DWORD stream, FILE* file) {
        if (std::freopen("CONOUT$", "w", file) == nullptr) return;
        ::SetStdHandle(stream, reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(file))));
    };
    if (!out) onConsole(STD_OUTPUT_HANDLE, stdout);
    if (!err) onConsole(STD_ERROR_HANDLE, stderr);
}

#else

void OpenClosedStandardStreams() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // open takes the lowest free number, which is this one.
        const int opened = ::open("/dev/null", O_RDWR);
        if (opened != fd) ::_exit(127);
    }
}

#endif

}  // namespace orvik::files

#pragma once
// The one error type for a failed file operation. Every handler in the
// program runs inside a guard that shows it in an error box and keeps the
// program running; core code throws it and never shows anything itself.

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace orvik::files {

// What failed. Each action has exactly one text for the operator
// (FileActionText); the message is that text, the path and, when the
// failing call gave one, the system's reason.
enum class FileAction {
    Open,             // opening an existing file for reading
    Create,           // creating a file, or emptying an existing one
    Read,             // a read call failed
    ReadPastEnd,      // the file ended before the bytes that were needed
    SeekBeforeStart,  // a position before the first byte
    SeekPastEnd,      // a position after the last byte
    Seek,             // a positioning call failed
    Write,            // a write (or the flush of buffered output) failed
    Close,            // closing the file failed
    Delete,           // deleting the file failed
    Copy,             // a whole-file copy failed
    Replace,          // a finished file could not take the place of the old one
    Damaged,          // the file's own contents contradict each other (an archive
                      // whose directory points past its end)
};

// The reason of a failure that no system call gave: the name is no regular
// file (a FIFO, a device, a socket), which the program does not open as one.
inline constexpr int kNotARegularFile = -1;
// The name is a symbolic link where the program writes a file of its own.
inline constexpr int kSymbolicLink = -2;

// The operator's text of an action (Russian, UTF-8).
const char* FileActionText(FileAction action);

// The system's reason for a failure (an errno value) in the operator's
// words: Russian for the reasons a file operation commonly meets, the C
// library's own text for any other.
std::string SystemErrorText(int sysError);

class FileError : public std::runtime_error {
public:
    // `path` is the file, `sysError` the errno value of the call that failed
    // (0 when that call sets none, for example a stream operation).
    FileError(FileAction action, std::string path, int sysError = 0);
    // A failure with the program's own reason (`sysError`, when not 0, is
    // the errno value of the call that failed, kept for the caller).
    FileError(FileAction action, std::string path, const std::string& reason, int sysError = 0);

    FileAction action() const noexcept { return action_; }
    const std::string& path() const noexcept { return path_; }
    int sysError() const noexcept { return sysError_; }

private:
    FileAction action_;
    std::string path_;
    int sysError_;
};

}  // namespace orvik::files

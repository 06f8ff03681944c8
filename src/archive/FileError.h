#pragma once
// The one error type for a failed file operation. Every handler in the
// program runs inside a guard that shows it in an error box and keeps the
// program running; core code throws it and never shows anything itself.

#include <stdexcept>
#include <string>

namespace orvik {

class FileError : public std::runtime_error {
public:
    // `action` says what failed in the operator's words (Russian, UTF-8),
    // `path` is the file, `sysError` the errno value (0 when there is none).
    FileError(std::string action, std::string path, int sysError);

    const std::string& path() const noexcept { return path_; }
    int sysError() const noexcept { return sysError_; }

private:
    std::string path_;
    int sysError_;
};

}  // namespace orvik

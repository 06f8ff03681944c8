#include "archive/FileError.h"

#include <cstring>

namespace orvik {

namespace {
std::string compose(const std::string& action, const std::string& path, int sysError) {
    std::string text = action + ": " + path;
    if (sysError != 0) {
        text += " (";
        text += std::strerror(sysError);
        text += ")";
    }
    return text;
}
}  // namespace

FileError::FileError(std::string action, std::string path, int sysError)
    : std::runtime_error(compose(action, path, sysError)), path_(std::move(path)), sysError_(sysError) {}

}  // namespace orvik

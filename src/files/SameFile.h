#pragma once
// Whether two paths name one and the same file. An operation that writes
// one file from another asks this first: writing a file over itself
// destroys what it was about to read.

#include <string>

namespace orvik::files {

// True when both paths name one existing file: the same path, another
// spelling of it (./name, a/../name), a symbolic link to it or a hard link
// to it. Links are followed. A path that does not exist, or that cannot be
// examined, is the same file as nothing.
bool SameFile(const std::string& a, const std::string& b);

// True when `path` names the file, device or pipe that standard output
// (descriptor 1) is open on: "/dev/stdout", or the file a shell redirected
// the output to. A program that writes standard output from a file asks
// this of its input, as cat does: `cmd in >> in` would never end.
bool IsStandardOutput(const std::string& path);

// The operator's text for an output that is its own input (Russian, UTF-8);
// the caller adds the path.
inline constexpr const char* kSameFileRefusal = "Файл результата совпадает с исходным файлом";

}  // namespace orvik::files

#pragma once
// File names held as text, and the std::filesystem paths made of them.
//
// The program holds a file name in a std::string: on Windows in UTF-8 (every
// Windows program of ours runs with UTF-8 as its ANSI code page, so the
// narrow C calls take such a name as it is), elsewhere as the system's bytes.
// std::filesystem reads a narrow string on Windows in a code page of its
// own, not the process's; every path for it is made here.

#include <filesystem>
#include <string>

namespace orvik {

inline std::filesystem::path PathOf(const std::string& name) {
#ifdef _WIN32
    return std::filesystem::path(std::u8string(name.begin(), name.end()));
#else
    return std::filesystem::path(name);
#endif
}

inline std::string NameOf(const std::filesystem::path& path) {
#ifdef _WIN32
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
#else
    return path.string();
#endif
}

}  // namespace orvik

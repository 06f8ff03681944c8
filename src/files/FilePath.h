#pragma once
// File names inside the program are UTF-8 text: as the operator typed or
// chose them, and as they are shown in messages. Every file call gets them
// as a std::filesystem::path made here: on Windows from UTF-16, so that the
// wide calls take any letters whatever the system's code page (a narrow
// name there would be read in the ANSI code page, and "C:\Users\Иван\..."
// would be missed or created under a garbled name); elsewhere the bytes as
// they are.

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace orvik::files {

// The path of a UTF-8 file name.
std::filesystem::path FsPath(const std::string& name);
// The UTF-8 file name of a path.
std::string Utf8Name(const std::filesystem::path& path);

// std::fopen of a UTF-8 name (_wfopen on Windows); errno says why on failure.
std::FILE* OpenStdioFile(const std::string& name, const char* mode);
// std::remove of a UTF-8 name: 0, or -1 with errno set.
int RemoveFile(const std::string& name);

// The name of `path` as a library that opens files through the narrow C
// calls must be given it: on Windows in the ANSI code page, the long name
// when that code page spells it, else the short (8.3) name of a file or
// folder that exists; std::nullopt when neither can be spelled. Elsewhere
// the bytes as they are.
std::optional<std::string> NarrowName(const std::filesystem::path& path);

// The program's arguments as UTF-8: on Windows taken from the wide command
// line (the narrow argv holds only what the ANSI code page can spell),
// elsewhere argv as it is.
std::vector<std::string> CommandLineArguments(int argc, char** argv);

#ifdef _WIN32
// A UTF-8 text (a file name, an argument) in UTF-16 for the wide calls.
std::wstring Wide(const std::string& text);
std::string Utf8(const std::wstring& text);
#endif

}  // namespace orvik::files

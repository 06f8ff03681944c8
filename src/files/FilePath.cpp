#include "files/FilePath.h"

#include <cerrno>

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>
#endif

namespace orvik::files {

#ifdef _WIN32

std::wstring Wide(const std::string& text) {
    if (text.empty()) return {};
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    return out;
}

std::string Utf8(const std::wstring& text) {
    if (text.empty()) return {};
    const int n =
        ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

std::filesystem::path FsPath(const std::string& name) { return std::filesystem::path(Wide(name)); }

std::string Utf8Name(const std::filesystem::path& path) { return Utf8(path.wstring()); }

std::FILE* OpenStdioFile(const std::string& name, const char* mode) {
    return ::_wfopen(Wide(name).c_str(), Wide(mode).c_str());
}

int RemoveFile(const std::string& name) { return ::_wremove(Wide(name).c_str()); }

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    std::vector<std::string> args;
    if (wide == nullptr) {
        for (int i = 0; i < argc; ++i) args.emplace_back(argv[i]);
        return args;
    }
    for (int i = 0; i < count; ++i) args.push_back(Utf8(wide[i]));
    ::LocalFree(wide);
    return args;
}

#else

std::filesystem::path FsPath(const std::string& name) { return std::filesystem::path(name); }

std::string Utf8Name(const std::filesystem::path& path) { return path.string(); }

std::FILE* OpenStdioFile(const std::string& name, const char* mode) { return std::fopen(name.c_str(), mode); }

int RemoveFile(const std::string& name) { return std::remove(name.c_str()); }

std::vector<std::string> CommandLineArguments(int argc, char** argv) { return std::vector<std::string>(argv, argv + argc); }

#endif

}  // namespace orvik::files

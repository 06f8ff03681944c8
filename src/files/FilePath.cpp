/*
 * Converts file names between the program's UTF-8 text and the form the platform's file calls
 * take. On Windows, names pass through UTF-16 and reach the wide calls, and a separate path spells
 * a name in the ANSI code page for narrow callers. On other systems the same functions hand the
 * bytes through unchanged. No state is kept between calls.
 */
#include "files/FilePath.h"

#include <cerrno>

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>
#endif

namespace orvik::files {

#ifdef _WIN32

std::wstring Wide(const std::string& text) {
    // The conversion call rejects a length of zero, so empty text is answered here.
    if (text.empty()) return {};
    // The first call only measures. With an explicit length the count has no terminating null, so
    // the string gets exactly n units: "Иван" is 8 bytes in and 4 units out.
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

namespace {

// `text` in the ANSI code page, when every character of it has a code
// there (no "best fit" stand-ins such as "e" for "ё").
std::optional<std::string> InAnsiCodePage(const std::wstring& text) {
    if (text.empty()) return std::string();
    // When the ANSI code page is itself UTF-8, the system accepts neither the no-best-fit flag nor
    // the used-default pointer. Invalid UTF-16 then makes the call fail with 0, while in other
    // code pages an unmappable character sets usedDefault.
    const bool utf8 = ::GetACP() == CP_UTF8;
    const DWORD flags = utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
    BOOL usedDefault = FALSE;
    BOOL* const usedDefaultArg = utf8 ? nullptr : &usedDefault;  // CP_UTF8 takes none
    const int size = static_cast<int>(text.size());
    const int n = ::WideCharToMultiByte(CP_ACP, flags, text.data(), size, nullptr, 0, nullptr, usedDefaultArg);
    if (n <= 0 || usedDefault) return std::nullopt;
    std::string out(static_cast<std::size_t>(n), '\0');
    ::WideCharToMultiByte(CP_ACP, flags, text.data(), size, out.data(), n, nullptr, usedDefaultArg);
    return out;
}

}  // namespace

std::optional<std::string> NarrowName(const std::filesystem::path& path) {
    if (std::optional<std::string> name = InAnsiCodePage(path.native())) return name;
    // Asked without a buffer, the call returns the size including the terminating null, or 0 when
    // it fails, as for a path that does not exist.
    const DWORD n = ::GetShortPathNameW(path.c_str(), nullptr, 0);
    if (n == 0) return std::nullopt;
    std::wstring shortName(n, L'\0');
    const DWORD used = ::GetShortPathNameW(path.c_str(), shortName.data(), n);
    // On success the count leaves out the null, so n = 13 gives used = 12. A value of n or more
    // means the name outgrew the buffer between the two calls.
    if (used == 0 || used >= n) return std::nullopt;
    shortName.resize(used);
    // A short name can still hold letters outside the code page, so it passes the same check.
    return InAnsiCodePage(shortName);
}

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
    int count = 0;
    // The wide command line includes the program name, so element 0 matches argv[0]. The array is
    // a single block: its strings are copied out as UTF-8 before one LocalFree releases them all.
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

std::optional<std::string> NarrowName(const std::filesystem::path& path) { return path.native(); }

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
    return std::vector<std::string>(argv, argv + argc);
}

#endif

}  // namespace orvik::files

#include "history/Folder.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "files/FilePath.h"
#include "files/RegularFile.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace orvik::history {

namespace fs = std::filesystem;

namespace {

// An environment variable as a path; std::nullopt when unset or empty.
std::optional<fs::path> PathVariable(const char* name) {
#ifdef _WIN32
    // The wide environment: a folder named in any letters arrives whole.
    const std::wstring wide(name, name + std::char_traits<char>::length(name));
    if (const wchar_t* value = _wgetenv(wide.c_str()); value != nullptr && *value != L'\0') return fs::path(value);
#else
    if (const char* value = std::getenv(name); value != nullptr && *value != '\0') return fs::path(value);
#endif
    return std::nullopt;
}

void AppendUtf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string Trimmed(const std::string& s) {
    std::size_t b = 0, e = s.size();
    while (b < e && IsBlank(s[b])) ++b;
    while (e > b && IsBlank(s[e - 1])) --e;
    return s.substr(b, e - b);
}

// A key or group name as QSettings writes it into an INI file: "%XX" and
// "%UXXXX" for the characters it escapes.
std::string UnescapedKey(const std::string& key) {
    std::string out;
    for (std::size_t i = 0; i < key.size(); ++i) {
        if (key[i] == '%' && i + 5 < key.size() && key[i + 1] == 'U') {
            std::uint32_t cp = 0;
            bool ok = true;
            for (std::size_t k = 2; k < 6; ++k) {
                const int d = HexDigit(key[i + k]);
                ok = ok && d >= 0;
                cp = cp * 16 + static_cast<std::uint32_t>(d < 0 ? 0 : d);
            }
            if (ok) {
                AppendUtf8(out, cp);
                i += 5;
                continue;
            }
        }
        if (key[i] == '%' && i + 2 < key.size() && HexDigit(key[i + 1]) >= 0 && HexDigit(key[i + 2]) >= 0) {
            AppendUtf8(out, static_cast<std::uint32_t>(HexDigit(key[i + 1]) * 16 + HexDigit(key[i + 2])));
            i += 2;
            continue;
        }
        out += key[i] == '\\' ? '/' : key[i];
    }
    return out;
}

// A value's text as QVariant holds it: "@@" stands for "@"; any other "@"
// begins a value of another type.
std::optional<std::string> PlainText(std::string text) {
    if (!text.empty() && text[0] == '@') {
        if (text.size() > 1 && text[1] == '@') return text.substr(1);
        return std::nullopt;
    }
    return text;
}

#ifdef _WIN32
std::optional<std::string> RegistryText(const wchar_t* value) {
    constexpr const wchar_t* kKey = L"Software\\orvik\\orvik\\history";
    DWORD size = 0;
    // REG_SZ, and REG_EXPAND_SZ with its variables expanded (RegGetValueW
    // takes that kind only with RRF_NOEXPAND when it is named).
    const DWORD kinds = RRF_RT_REG_SZ;
    if (RegGetValueW(HKEY_CURRENT_USER, kKey, value, kinds, nullptr, nullptr, &size) != ERROR_SUCCESS)
        return std::nullopt;
    std::wstring text(size / sizeof(wchar_t) + 1, L'\0');
    size = static_cast<DWORD>(text.size() * sizeof(wchar_t));
    if (RegGetValueW(HKEY_CURRENT_USER, kKey, value, kinds, nullptr, text.data(), &size) != ERROR_SUCCESS)
        return std::nullopt;
    text.resize(wcsnlen(text.c_str(), text.size()));
    return PlainText(files::Utf8(text));
}
#endif

}  // namespace

namespace settings {

std::optional<std::string> IniString(const std::string& raw) {
    std::string result;
    bool list = false;
    bool inQuotes = false;
    bool quoted = false;
    std::size_t chopLimit = 0;
    std::size_t i = 0;
    auto skipBlanks = [&] {
        while (i < raw.size() && IsBlank(raw[i])) ++i;
    };
    auto chopTrailing = [&] {
        while (result.size() > chopLimit && IsBlank(result.back())) result.pop_back();
    };
    skipBlanks();
    while (i < raw.size()) {
        const char c = raw[i];
        if (c == '\\') {
            ++i;
            if (i >= raw.size()) break;
            const char e = raw[i++];
            static const char kEscapes[][2] = {{'a', '\a'}, {'b', '\b'},  {'f', '\f'}, {'n', '\n'},
                                               {'r', '\r'}, {'t', '\t'},  {'v', '\v'}, {'"', '"'},
                                               {'?', '?'},  {'\'', '\''}, {'\\', '\\'}};
            bool simple = false;
            for (const auto& pair : kEscapes)
                if (e == pair[0]) {
                    result += pair[1];
                    simple = true;
                    break;
                }
            if (!simple && e == 'x') {
                std::uint32_t cp = 0;
                bool any = false;
                while (i < raw.size() && HexDigit(raw[i]) >= 0) {
                    cp = (cp << 4) | static_cast<std::uint32_t>(HexDigit(raw[i++]));
                    any = true;
                }
                if (any) AppendUtf8(result, cp);
            } else if (!simple && e >= '0' && e <= '7') {
                std::uint32_t cp = static_cast<std::uint32_t>(e - '0');
                while (i < raw.size() && raw[i] >= '0' && raw[i] <= '7')
                    cp = (cp << 3) | static_cast<std::uint32_t>(raw[i++] - '0');
                AppendUtf8(result, cp);
            }
            // Any other character after a backslash is dropped with it.
            chopLimit = result.size();
        } else if (c == '"') {
            ++i;
            quoted = true;
            inQuotes = !inQuotes;
            if (!inQuotes) skipBlanks();
        } else if (c == ',' && !inQuotes) {
            if (!quoted) chopTrailing();
            list = true;
            result.clear();
            chopLimit = 0;
            quoted = false;
            ++i;
            skipBlanks();
        } else {
            result += c;
            ++i;
        }
    }
    if (!quoted) chopTrailing();
    if (list) return std::nullopt;
    return PlainText(result);
}

std::optional<std::string> IniValue(const std::string& text, const std::string& group, const std::string& key) {
    std::optional<std::string> found;
    std::string current = "General";
    std::size_t at = 0;
    while (at < text.size()) {
        // One line, with a backslash at its end joining the next, and
        // line ends inside quotes kept.
        std::string line;
        bool inQuotes = false;
        while (at < text.size()) {
            const char c = text[at];
            if ((c == '\n' || c == '\r') && !inQuotes) break;
            if (c == '"') inQuotes = !inQuotes;
            if (c == '\\' && at + 1 < text.size()) {
                line += c;
                line += text[at + 1];
                at += 2;
                continue;
            }
            line += c;
            ++at;
        }
        while (at < text.size() && (text[at] == '\n' || text[at] == '\r')) ++at;
        const std::string trimmed = Trimmed(line);
        if (trimmed.empty() || trimmed[0] == ';' || trimmed[0] == '#') continue;
        if (trimmed[0] == '[') {
            const std::size_t close = trimmed.find(']');
            current =
                UnescapedKey(Trimmed(trimmed.substr(1, close == std::string::npos ? std::string::npos : close - 1)));
            continue;
        }
        // The "=" outside quotes, and a ";" outside quotes ends the line.
        std::size_t equals = std::string::npos, end = trimmed.size();
        bool quotes = false;
        for (std::size_t k = 0; k < trimmed.size(); ++k) {
            if (trimmed[k] == '\\') {
                ++k;
                continue;
            }
            if (trimmed[k] == '"') quotes = !quotes;
            if (quotes) continue;
            if (trimmed[k] == '=' && equals == std::string::npos) equals = k;
            if (trimmed[k] == ';') {
                end = k;
                break;
            }
        }
        if (equals == std::string::npos || equals > end) continue;
        if (current != group || UnescapedKey(Trimmed(trimmed.substr(0, equals))) != key) continue;
        found = IniString(trimmed.substr(equals + 1, end - equals - 1));
    }
    return found;
}

bool TextAsBool(const std::string& text) {
    if (text.empty() || text == "0") return false;
    std::string lower;
    for (const char c : text) lower += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    return lower != "false";
}

}  // namespace settings

fs::path SettingsFile() {
#ifdef _WIN32
    return {};
#else
    if (const std::optional<fs::path> xdg = PathVariable("XDG_CONFIG_HOME")) return *xdg / "orvik" / "orvik.conf";
    const std::optional<fs::path> home = PathVariable("HOME");
    if (!home) return {};
    return *home / ".config" / "orvik" / "orvik.conf";
#endif
}

HistorySettings ReadHistorySettings() {
    HistorySettings result;
#ifdef _WIN32
    result.folder = RegistryText(L"folder");
    if (const std::optional<std::string> enabled = RegistryText(L"enabled"))
        result.enabled = settings::TextAsBool(*enabled);
#else
    const fs::path file = SettingsFile();
    if (file.empty()) return result;
    std::string text;
    try {
        const std::string name = files::Utf8Name(file);
        std::FILE* in = files::OpenRegularFile(name);
        char buffer[4096];
        for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, in)) > 0 && text.size() < (1u << 20);)
            text.append(buffer, got);
        std::fclose(in);
    } catch (const std::exception&) {
        return result;  // no settings file, or none that can be read: no settings
    }
    result.folder = settings::IniValue(text, "history", "folder");
    if (const std::optional<std::string> enabled = settings::IniValue(text, "history", "enabled"))
        result.enabled = settings::TextAsBool(*enabled);
#endif
    return result;
}

fs::path FolderPath(const std::string& text) {
    fs::path p = files::FsPath(text);
#ifdef _WIN32
    p.make_preferred();
#endif
    return p;
}

FolderChoice ChooseFolder(const std::optional<fs::path>& option) {
    if (option && !option->empty()) return {*option, FolderSource::Option};
    if (const std::optional<fs::path> dir = PathVariable("ORVIK_HISTORY_DIR")) {
        fs::path p = *dir;
#ifdef _WIN32
        p.make_preferred();
#endif
        return {p, FolderSource::Environment};
    }
    if (const std::optional<std::string> setting = ReadHistorySettings().folder; setting && !setting->empty())
        return {FolderPath(*setting), FolderSource::Setting};
    const fs::path fallback = DefaultFolder();
    if (fallback.empty()) return {};
    return {fallback, FolderSource::Default};
}

fs::path DefaultFolder() {
    const fs::path app = "OrvikPortativUSB";
#ifdef _WIN32
    if (const std::optional<fs::path> appData = PathVariable("APPDATA")) return *appData / app / "history";
    return {};
#elif defined(__APPLE__)
    const std::optional<fs::path> home = PathVariable("HOME");
    if (!home) return {};
    return *home / "Library" / "Application Support" / app / "history";
#else
    if (const std::optional<fs::path> xdg = PathVariable("XDG_DATA_HOME"); xdg && xdg->is_absolute())
        return *xdg / app / "history";
    const std::optional<fs::path> home = PathVariable("HOME");
    if (!home) return {};
    return *home / ".local" / "share" / app / "history";
#endif
}

bool SwitchedOffByEnvironment() {
    const char* value = std::getenv("ORVIK_HISTORY");
    return value != nullptr && std::string(value) == "off";
}

bool KeepingSwitchedOn() { return !SwitchedOffByEnvironment() && ReadHistorySettings().enabled.value_or(true); }

}  // namespace orvik::history

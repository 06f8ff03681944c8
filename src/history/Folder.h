#pragma once
// Where the history is: one rule for the program's window and for every
// tool, so that a team that shares a history by the setting finds it from
// both.
//
//   1. the folder a tool was given (orvik-export's --folder);
//   2. else ORVIK_HISTORY_DIR, when set and not empty;
//   3. else the setting "history/folder", when set and not empty;
//   4. else the default: "history" in the program's per-user data folder
//      (DefaultFolder).
//
// The settings are the program's per-user settings as its window writes
// them with QSettings (organization and application "orvik"), read here
// without Qt: on Linux the INI file $XDG_CONFIG_HOME/orvik/orvik.conf
// (~/.config/orvik/orvik.conf), group [history]; on Windows the registry key
// HKEY_CURRENT_USER\Software\orvik\orvik\history. Its values: "folder" (a
// folder; on Windows a \\server\share\... folder too) and "enabled"
// ("false" switches keeping off; ORVIK_HISTORY=off does too).

#include <filesystem>
#include <optional>
#include <string>

namespace orvik::history {

// What decided the folder.
enum class FolderSource {
    Option,       // a tool's --folder
    Environment,  // ORVIK_HISTORY_DIR
    Setting,      // the setting history/folder
    Default,      // the per-user data folder
    None,         // nothing: no home folder, no variables, no setting
};

struct FolderChoice {
    std::filesystem::path folder;  // empty with FolderSource::None
    FolderSource source = FolderSource::None;
};

// The one rule above. `option` is a tool's --folder, when it was given.
FolderChoice ChooseFolder(const std::optional<std::filesystem::path>& option = std::nullopt);

// The default folder: "history" in the folder Qt calls AppDataLocation for
// the application name "OrvikPortativUSB": $XDG_DATA_HOME (or
// ~/.local/share)/OrvikPortativUSB/history on Linux,
// %APPDATA%\OrvikPortativUSB\history on Windows. Empty when neither the home
// folder nor the variables are known.
std::filesystem::path DefaultFolder();

// The history's settings as they stand; a value that is not there (or is
// no text: a list, a number of another kind) is std::nullopt.
struct HistorySettings {
    std::optional<std::string> folder;  // UTF-8, as written
    std::optional<bool> enabled;
};
HistorySettings ReadHistorySettings();

// The settings file on Linux (empty on Windows, where the registry holds them).
std::filesystem::path SettingsFile();
// The registry key of the settings on Windows, for messages.
inline constexpr const char* kSettingsKey = "HKEY_CURRENT_USER\\Software\\orvik\\orvik\\history";

// Whether new downloads are kept: neither ORVIK_HISTORY=off nor the
// setting "enabled" = false.
bool KeepingSwitchedOn();

// Whether the environment switches the history off (ORVIK_HISTORY=off).
bool SwitchedOffByEnvironment();

// The path of a folder as the operator or a setting gives it (UTF-8):
// "~" is not expanded, and on Windows "/" and "\" are both separators, so
// that \\server\share\history and //server/share/history name one folder.
std::filesystem::path FolderPath(const std::string& text);

namespace settings {
// How QSettings reads the value of a line of an INI file (the text after
// "="): quotes, escapes (\\, \", \t, \xHH, \0NNN, ...), and "," between the
// items of a list; std::nullopt for a list or a value of another type
// ("@Variant(...)"). Exposed for tests.
std::optional<std::string> IniString(const std::string& raw);
// The value of `key` in `group` of an INI file's text, as QSettings reads it.
std::optional<std::string> IniValue(const std::string& text, const std::string& group, const std::string& key);
// How QVariant reads a text as a truth value: false for "", "0" and
// "false" (any letter case), true for anything else.
bool TextAsBool(const std::string& text);
}  // namespace settings

}  // namespace orvik::history

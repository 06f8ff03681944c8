#pragma once
// Where the download history is kept, and whether new downloads go into it:
// the one folder rule of the history (history/Folder.h), which every tool
// follows too: ORVIK_HISTORY_DIR, else the setting "history/folder" (for a
// folder several workstations share), else "history" in the program's
// per-user data folder (QStandardPaths::AppDataLocation:
// ~/.local/share/OrvikPortativUSB on Linux, %APPDATA%\OrvikPortativUSB on
// Windows). Keeping is switched off by ORVIK_HISTORY=off or by the setting
// "history/enabled=false". The settings are QSettings' of organization and
// application "orvik": ~/.config/orvik/orvik.conf on Linux,
// HKEY_CURRENT_USER\Software\orvik\orvik on Windows. Switched off, the
// history window still shows what was kept before.

#include <QString>

#include <filesystem>
#include <optional>

#include "history/Folder.h"

namespace orvik::ui {

struct HistoryPlace {
    std::filesystem::path folder;  // empty when no folder can be found (nothing can be kept then)
    bool keeping = true;           // new downloads are kept
    history::FolderSource source = history::FolderSource::None;  // what decided the folder
};

HistoryPlace FindHistoryPlace();

// The per-user settings of the program.
inline constexpr const char* kSettingsOrganization = "orvik";
inline constexpr const char* kSettingsApplication = "orvik";
inline constexpr const char* kHistoryEnabledKey = "history/enabled";
inline constexpr const char* kHistoryFolderKey = "history/folder";

// Writes the history's settings where FindHistoryPlace and the tools read
// them: `folder` (std::nullopt or empty: none, the default folder) and
// whether new downloads are kept. Before a folder is chosen for good,
// history::CheckFolderCanKeep tells whether it can be written.
void SaveHistorySettings(const std::optional<QString>& folder, bool enabled);

// A file name from Qt for a file call: wide characters on Windows, the
// file system's encoding elsewhere.
std::filesystem::path PathOf(const QString& name);
QString NameOf(const std::filesystem::path& path);

}  // namespace orvik::ui

#pragma once
// The service mode: the main window offers the LVTK unit's services
// ("характеристика винта", "считать архивы ЛВТК") only to a technician who
// asks for them, with `orvik --service` or with the setting "service" set to
// true in the program's settings (on Linux ~/.config/orvik/orvik.conf, on
// Windows the registry key HKEY_CURRENT_USER\Software\orvik\orvik).

#include <QString>
#include <QStringList>

class QSettings;

namespace orvik::app {

inline constexpr const char* kServiceArgument = "--service";
inline constexpr const char* kServiceSetting = "service";

// Whether the program starts in service mode: `arguments` (the program's
// name first) hold --service, or `settings` hold "service" set to true.
bool ServiceModeWanted(const QStringList& arguments, const QSettings& settings);

// The program's own settings (organization and application "orvik").
QSettings* OpenProgramSettings();

}  // namespace orvik::app

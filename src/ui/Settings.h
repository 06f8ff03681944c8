#pragma once
// The program's per-user settings (QSettings, organization and application
// "orvik": ~/.config/orvik/orvik.conf on Linux, the registry key
// HKEY_CURRENT_USER\Software\orvik\orvik on Windows), and the port the
// operator chose in the settings window:
//
//   port/name    the chosen port's name (link/PortNames.h: "COM23",
//                "/dev/ttyUSB8"); none: the scan of ports 1 to 16 alone
//   port/only    true: that port alone ("только этот порт")
//   port/speed   for a port beyond 1 to 16, which PortFile cannot hold: the
//                speed index (1 to 3) it last answered at

#include <QSettings>

#include <memory>

#include "operation/Probe.h"

namespace orvik::ui {

std::unique_ptr<QSettings> OpenSettings();

inline constexpr const char* kPortGroup = "port";
inline constexpr const char* kPortNameKey = "port/name";
inline constexpr const char* kPortOnlyKey = "port/only";
inline constexpr const char* kPortSpeedKey = "port/speed";

// The chosen port as the settings hold it; a speed outside 1 to 3 is none.
link::ChosenPort ReadChosenPort();
// Writes the choice; one without a name removes the port settings.
void WriteChosenPort(const link::ChosenPort& chosen);
// After an operation: the speed the chosen port answered at, kept while
// it is still the port the settings name.
void RememberChosenSpeed(const link::ChosenPort& chosen);

}  // namespace orvik::ui

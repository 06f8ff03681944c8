/*
 * Decides whether the service mode starts: the command-line switch wins, and the stored setting is
 * read only without it.
 */
#include "app/ServiceMode.h"

#include <QSettings>

#include "ui/Settings.h"

namespace orvik::app {

bool ServiceModeWanted(const QStringList& arguments, const QSettings& settings) {
    // The first argument is the program itself.
    for (qsizetype i = 1; i < arguments.size(); ++i)
        if (arguments[i] == QLatin1String(kServiceArgument)) return true;
    return settings.value(QLatin1String(kServiceSetting), false).toBool();
}

// Ownership passes to the caller, who must delete the object.
QSettings* OpenProgramSettings() { return ui::OpenSettings().release(); }

}  // namespace orvik::app

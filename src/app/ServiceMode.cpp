/*
 * Checks the command line first, by exact, case-sensitive match, and falls back on the stored
 * setting, which counts as off when absent.
 */
#include "app/ServiceMode.h"

#include <QSettings>

namespace orvik::app {

bool ServiceModeWanted(const QStringList& arguments, const QSettings& settings) {
    // The first argument is the program itself.
    for (qsizetype i = 1; i < arguments.size(); ++i)
        if (arguments[i] == QLatin1String(kServiceArgument)) return true;
    return settings.value(QLatin1String(kServiceSetting), false).toBool();
}

// The caller owns the returned object and has to delete it.
QSettings* OpenProgramSettings() {
    return new QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("orvik"),
                         QStringLiteral("orvik"));
}

}  // namespace orvik::app

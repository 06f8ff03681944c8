/*
 * Stores and reloads the chosen port through a QSettings object opened anew for each access, so
 * these functions share no state but the stored keys. An empty name means no choice and speed
 * index 0 means no known speed, in reading and writing alike.
 */
#include "ui/Settings.h"

#include <QString>

#include "ui/FileNames.h"
#include "ui/HistoryPlace.h"

namespace orvik::ui {

std::unique_ptr<QSettings> OpenSettings() {
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                       QString::fromLatin1(kSettingsOrganization),
                                       QString::fromLatin1(kSettingsApplication));
}

link::ChosenPort ReadChosenPort() {
    const auto settings = OpenSettings();
    link::ChosenPort chosen;
    chosen.name = FileNameOf(settings->value(QString::fromLatin1(kPortNameKey)).toString());
    if (chosen.name.empty()) return chosen;
    chosen.only = settings->value(QString::fromLatin1(kPortOnlyKey), false).toBool();
    const int speed = settings->value(QString::fromLatin1(kPortSpeedKey), 0).toInt();
    // The range is checked before the cast: 257 would otherwise wrap to 1 in eight bits.
    chosen.speedIndex = speed >= 1 && speed <= 3 ? static_cast<std::uint8_t>(speed) : 0;
    return chosen;
}

void WriteChosenPort(const link::ChosenPort& chosen) {
    const auto settings = OpenSettings();
    // Clearing the whole group first keeps the previous port's speed from staying beside a new
    // name when the new choice has none.
    settings->remove(QString::fromLatin1(kPortGroup));
    if (chosen.name.empty()) return;
    settings->setValue(QString::fromLatin1(kPortNameKey), FileNameText(chosen.name));
    settings->setValue(QString::fromLatin1(kPortOnlyKey), chosen.only);
    if (chosen.speedIndex >= 1 && chosen.speedIndex <= 3)
        settings->setValue(QString::fromLatin1(kPortSpeedKey), chosen.speedIndex);
}

void RememberChosenSpeed(const link::ChosenPort& chosen) {
    if (chosen.name.empty() || chosen.speedIndex == 0) return;
    const link::ChosenPort stored = ReadChosenPort();
    // An equal speed needs no write.
    if (stored.name != chosen.name || stored.speedIndex == chosen.speedIndex) return;
    OpenSettings()->setValue(QString::fromLatin1(kPortSpeedKey), chosen.speedIndex);
}

}  // namespace orvik::ui

#include "ui/HistoryPlace.h"

#include <QFile>
#include <QSettings>
#include <QStandardPaths>

#include "archive/History.h"

namespace orvik::ui {

std::filesystem::path PathOf(const QString& name) {
#ifdef _WIN32
    return std::filesystem::path(name.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(name).toStdString());
#endif
}

QString NameOf(const std::filesystem::path& path) {
#ifdef _WIN32
    return QString::fromStdWString(path.wstring());
#else
    return QFile::decodeName(QByteArray::fromStdString(path.string()));
#endif
}

HistoryPlace FindHistoryPlace() {
    HistoryPlace place;
    const QString dir = qEnvironmentVariable("ORVIK_HISTORY_DIR");
    if (!dir.isEmpty()) {
        place.folder = PathOf(dir);
    } else {
        const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        if (!data.isEmpty()) place.folder = PathOf(data + QStringLiteral("/history"));
    }
    const QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QString::fromLatin1(kSettingsOrganization),
                             QString::fromLatin1(kSettingsApplication));
    // Without a folder a download cannot be kept, and says so.
    place.keeping = !history::SwitchedOffByEnvironment() &&
                    settings.value(QString::fromLatin1(kHistoryEnabledKey), true).toBool();
    return place;
}

}  // namespace orvik::ui

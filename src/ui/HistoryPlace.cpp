#include "ui/HistoryPlace.h"

#include <QFile>
#include <QSettings>
#include <QStandardPaths>

#include "files/FilePath.h"
#include "history/History.h"
#include "ui/FileNames.h"

namespace orvik::ui {

// With the system's separators, so that every name made from the path (the
// history's files, its messages) has them too.
std::filesystem::path PathOf(const QString& name) { return files::FsPath(FileNameOf(QDir::toNativeSeparators(name))); }

QString NameOf(const std::filesystem::path& path) { return ShownFileName(files::Utf8Name(path)); }

HistoryPlace FindHistoryPlace() {
    HistoryPlace place;
    const QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QString::fromLatin1(kSettingsOrganization),
                             QString::fromLatin1(kSettingsApplication));
    const QString dir = qEnvironmentVariable("ORVIK_HISTORY_DIR");
    const QString chosen = settings.value(QString::fromLatin1(kHistoryFolderKey)).toString();
    if (!dir.isEmpty()) {
        place.folder = PathOf(dir);
    } else if (!chosen.isEmpty()) {
        place.folder = PathOf(chosen);
    } else {
        const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        if (!data.isEmpty()) place.folder = PathOf(data + QStringLiteral("/history"));
    }
    // Without a folder a download cannot be kept, and says so.
    place.keeping = !history::SwitchedOffByEnvironment() &&
                    settings.value(QString::fromLatin1(kHistoryEnabledKey), true).toBool();
    return place;
}

}  // namespace orvik::ui

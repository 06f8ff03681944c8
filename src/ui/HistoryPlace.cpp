#include "ui/HistoryPlace.h"

#include <QFile>
#include <QSettings>

#include "files/FilePath.h"
#include "history/History.h"
#include "ui/FileNames.h"
#include "ui/HistorySetting.h"

namespace orvik::ui {

std::filesystem::path PathOf(const QString& name) { return files::FsPath(FileNameOf(name)); }

QString NameOf(const std::filesystem::path& path) { return FileNameText(files::Utf8Name(path)); }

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
        if (const QString data = DefaultHistoryFolder(); !data.isEmpty()) place.folder = PathOf(data);
    }
    // Without a folder a download cannot be kept, and says so.
    place.keeping = !history::SwitchedOffByEnvironment() &&
                    settings.value(QString::fromLatin1(kHistoryEnabledKey), true).toBool();
    return place;
}

}  // namespace orvik::ui

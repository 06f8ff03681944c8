#include "ui/HistoryPlace.h"

#include <QSettings>

#include "files/FilePath.h"
#include "ui/FileNames.h"

namespace orvik::ui {

// With the system's separators, so that every name made from the path (the
// history's files, its messages) has them too.
std::filesystem::path PathOf(const QString& name) { return files::FsPath(FileNameOf(QDir::toNativeSeparators(name))); }

QString NameOf(const std::filesystem::path& path) { return ShownFileName(files::Utf8Name(path)); }

HistoryPlace FindHistoryPlace() {
    HistoryPlace place;
    const history::FolderChoice choice = history::ChooseFolder();
    place.folder = choice.folder;
    place.source = choice.source;
    // Without a folder a download cannot be kept, and says so.
    place.keeping = history::KeepingSwitchedOn();
    return place;
}

void SaveHistorySettings(const std::optional<QString>& folder, bool enabled) {
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QString::fromLatin1(kSettingsOrganization),
                       QString::fromLatin1(kSettingsApplication));
    if (folder && !folder->isEmpty())
        settings.setValue(QString::fromLatin1(kHistoryFolderKey), *folder);
    else
        settings.remove(QString::fromLatin1(kHistoryFolderKey));
    settings.setValue(QString::fromLatin1(kHistoryEnabledKey), enabled);
    settings.sync();
}

}  // namespace orvik::ui

#include "ui/HistoryPlace.h"

#include "files/FilePath.h"
#include "ui/FileNames.h"
#include "ui/Settings.h"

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
    const auto settings = OpenSettings();
    if (folder && !folder->isEmpty())
        // With the system's separators, as an operator reads a folder
        // (\\server\meters\history on Windows); the tools take either.
        settings->setValue(QString::fromLatin1(kHistoryFolderKey), ShownFileName(*folder));
    else settings->remove(QString::fromLatin1(kHistoryFolderKey));
    settings->setValue(QString::fromLatin1(kHistoryEnabledKey), enabled);
    settings->sync();
}

}  // namespace orvik::ui

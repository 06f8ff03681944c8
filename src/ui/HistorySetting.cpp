#include "ui/HistorySetting.h"

#include <QDir>
#include <QStandardPaths>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

#include "files/ExclusiveFile.h"
#include "files/FileError.h"
#include "files/FilePath.h"
#include "ui/HistoryPlace.h"
#include "ui/Settings.h"

namespace orvik::ui {

namespace fs = std::filesystem;

HistoryChoice ReadHistoryChoice() {
    const auto settings = OpenSettings();
    HistoryChoice choice;
    choice.keeping = settings->value(QString::fromLatin1(kHistoryEnabledKey), true).toBool();
    choice.folder = settings->value(QString::fromLatin1(kHistoryFolderKey)).toString();
    return choice;
}

bool SameFolder(const QString& a, const QString& b) {
    return QDir::cleanPath(QDir::fromNativeSeparators(a.trimmed())) ==
           QDir::cleanPath(QDir::fromNativeSeparators(b.trimmed()));
}

void WriteHistoryChoice(const HistoryChoice& choice) {
    const auto settings = OpenSettings();
    settings->setValue(QString::fromLatin1(kHistoryEnabledKey), choice.keeping);
    const QString folder = choice.folder.trimmed();
    if (folder.isEmpty() || SameFolder(folder, DefaultHistoryFolder()))
        settings->remove(QString::fromLatin1(kHistoryFolderKey));
    else
        settings->setValue(QString::fromLatin1(kHistoryFolderKey), QDir::toNativeSeparators(folder));
}

QString DefaultHistoryFolder() {
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    return data.isEmpty() ? QString() : data + QStringLiteral("/history");
}

QString FolderWriteProblem(const QString& folder) {
    const QString prefix = QStringLiteral("в папку журнала считываний нельзя записать: ");
    const QString trimmed = folder.trimmed();
    if (trimmed.isEmpty()) return prefix + QStringLiteral("папка не указана");
    const fs::path dir = PathOf(trimmed);
    // The folders made for the test are taken away again after it, the
    // deepest first: a check leaves nothing behind, a keep makes them.
    std::vector<fs::path> made;
    struct Unmake {
        std::vector<fs::path>& made;
        ~Unmake() {
            std::error_code ignored;
            for (auto it = made.rbegin(); it != made.rend(); ++it) fs::remove(*it, ignored);
        }
    } unmake{made};
    try {
        std::error_code ec;
        for (fs::path at = dir; !at.empty() && !fs::exists(at, ec) && !ec; at = at.parent_path()) {
            made.insert(made.begin(), at);
            if (at == at.parent_path()) break;
        }
        fs::create_directories(dir, ec);
        if (ec || !fs::is_directory(dir, ec))
            throw files::FileError(files::FileAction::Create, files::Utf8Name(dir),
                                   ec ? ec.default_error_condition().value() : ENOTDIR);
        // The name a keep gives its files while it writes them; a name that
        // is taken is tried again with another.
        for (int attempt = 0; attempt < 16; ++attempt) {
            const fs::path probe = dir / (".keep-" + files::UniqueTag() + ".tmp");
            std::FILE* file = files::CreateNewFile(probe);
            if (file == nullptr) continue;
            const bool closed = std::fclose(file) == 0;
            const int removed = files::RemoveFile(files::Utf8Name(probe));
            if (!closed) throw files::FileError(files::FileAction::Close, files::Utf8Name(probe), errno);
            if (removed != 0) throw files::FileError(files::FileAction::Delete, files::Utf8Name(probe), errno);
            return {};
        }
        throw files::FileError(files::FileAction::Create, files::Utf8Name(dir), EEXIST);
    } catch (const files::FileError& e) {
        // The folder and the system's reason: the name of the test file
        // would tell the operator nothing.
        if (e.sysError() > 0)
            return prefix + QDir::toNativeSeparators(trimmed) + QStringLiteral(": ") +
                   QString::fromStdString(files::SystemErrorText(e.sysError()));
        return prefix + QString::fromUtf8(e.what());
    }
}

}  // namespace orvik::ui

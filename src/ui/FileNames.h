#pragma once
// The one crossing of file names between Qt and the program: a name from a
// dialog becomes the program's file name (UTF-8 text, which the core turns
// into a std::filesystem::path for every file call: wide on Windows), and
// back for the screen.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <string>

namespace orvik::ui {

inline std::string FileNameOf(const QString& name) {
#ifdef Q_OS_WIN
    const QByteArray bytes = name.toUtf8();
#else
    // The bytes the system knows the file by.
    const QByteArray bytes = QFile::encodeName(name);
#endif
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

inline QString FileNameText(const std::string& name) {
    const QByteArray bytes(name.data(), static_cast<qsizetype>(name.size()));
#ifdef Q_OS_WIN
    return QString::fromUtf8(bytes);
#else
    return QFile::decodeName(bytes);
#endif
}

// A file name as the operator reads it: with the system's own separators
// (C:\\Users\\Иван\\Запись.orv on Windows, where the dialogs and Qt give
// forward slashes).
inline QString ShownFileName(const QString& name) { return QDir::toNativeSeparators(name); }
inline QString ShownFileName(const std::string& name) { return ShownFileName(FileNameText(name)); }

}  // namespace orvik::ui

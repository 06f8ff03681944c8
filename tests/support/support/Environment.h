#pragma once
// Environment variables holding file names, for window tests. On Windows
// qputenv passes its bytes in the ANSI code page, so that a UTF-8 name with
// Cyrillic letters would arrive garbled: the name goes in as UTF-16 there.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtGlobal>

#ifdef _WIN32
#include <stdlib.h>
#endif

namespace orvik::test {

inline void SetFileNameVariable(const char* name, const QString& value) {
#ifdef _WIN32
    _wputenv_s(QString::fromLatin1(name).toStdWString().c_str(), value.toStdWString().c_str());
#else
    qputenv(name, QFile::encodeName(value));
#endif
}

}  // namespace orvik::test

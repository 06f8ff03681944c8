#include "ui/ProgramLog.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QtGlobal>

namespace orvik::ui {

namespace {

// A log that outgrows this starts afresh: it holds the details of the last
// faults, not a program's whole life.
constexpr qint64 kLogLimit = 1024 * 1024;

QtMessageHandler& Previous() {
    static QtMessageHandler previous = nullptr;
    return previous;
}

const char* KindText(QtMsgType type) {
    switch (type) {
        case QtDebugMsg: return "debug";
        case QtInfoMsg: return "info";
        case QtWarningMsg: return "warning";
        case QtCriticalMsg: return "critical";
        case QtFatalMsg: return "fatal";
    }
    return "message";
}

void WriteToLog(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    const QString file = ProgramLogFile();
    if (!file.isEmpty() && type != QtDebugMsg) {
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile log(file);
        const bool fresh = log.exists() && log.size() > kLogLimit;
        if (log.open(fresh ? (QIODevice::WriteOnly | QIODevice::Truncate)
                           : (QIODevice::WriteOnly | QIODevice::Append))) {
            const QString line = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss ")) +
                                 QString::fromLatin1(KindText(type)) + QStringLiteral(": ") + message +
                                 QStringLiteral("\r\n");
            log.write(line.toUtf8());
        }
    }
    if (Previous() != nullptr) Previous()(type, context, message);
}

}  // namespace

void InstallProgramLog() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    Previous() = qInstallMessageHandler(&WriteToLog);
}

QString ProgramLogFile() {
#ifdef _WIN32
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (data.isEmpty()) return {};
    return QDir::toNativeSeparators(data + QStringLiteral("/orvik.log"));
#else
    return {};
#endif
}

QString ProgramLogPlace() {
    const QString file = ProgramLogFile();
    if (!file.isEmpty()) return QStringLiteral("в файл ") + file;
    return QStringLiteral("в стандартный поток ошибок программы (вывод в терминале)");
}

}  // namespace orvik::ui

#include "ui/Guard.h"

#include <QApplication>
#include <QString>
#include <QtGlobal>

#include <exception>

#include "files/FileError.h"
#include "archive/Records.h"
#include "ui/Busy.h"
#include "ui/Dialogs.h"
#include "ui/FileNames.h"
#include "ui/ProgramLog.h"

namespace orvik::ui {

QString InternalErrorText() {
    return QStringLiteral("Внутренняя ошибка программы. Подробности записаны ") + ProgramLogPlace() +
           QStringLiteral(".");
}

bool RunGuarded(QWidget* parent, Dialogs& dialogs, const std::function<void()>& handler, QString* shown) {
    QString error;
    try {
        handler();
        return true;
    } catch (const files::FileError& e) {
        // The file as the operator knows it, with the system's separators.
        error = QString::fromUtf8(e.what());
        if (!e.path().empty()) error.replace(FileNameText(e.path()), ShownFileName(e.path()));
    } catch (const ConversionError& e) {
        error = QString::fromUtf8(e.what());
    } catch (const std::exception& e) {
        // A bug, not something the operator did or can mend: its English
        // text goes to the log, not into the box.
        qCritical("orvik: internal error: %s", e.what());
        error = InternalErrorText();
    } catch (...) {
        qCritical("orvik: internal error of unknown type");
        error = InternalErrorText();
    }
    while (QApplication::overrideCursor() != nullptr) QApplication::restoreOverrideCursor();
    dialogs.Message(parent, BoxKind::Error, error);
    if (shown != nullptr) *shown = error;
    return false;
}

}  // namespace orvik::ui

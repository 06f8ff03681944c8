/*
 * Runs a handler and turns an exception into one error box, shown after the catch blocks have
 * ended and every override cursor is gone, so that no busy cursor stays over the box.
 */
#include "app/Guard.h"

#include <QApplication>
#include <QString>

#include <exception>

#include "app/Busy.h"
#include "app/Dialogs.h"

namespace orvik::app {

void RunGuarded(QWidget* parent, Dialogs& dialogs, const std::function<void()>& handler) {
    QString error;
    try {
        handler();
        return;
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    } catch (...) {
        error = QStringLiteral("Непредвиденная ошибка");
    }
    while (QApplication::overrideCursor() != nullptr) QApplication::restoreOverrideCursor();
    AllowInput allow;
    dialogs.Message(parent, BoxKind::Error, error);
}

}  // namespace orvik::app

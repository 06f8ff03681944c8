#include "ui/Busy.h"

#include <QApplication>

namespace orvik::ui {

void BusyCursor::Show() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    ++shown_;
}

void BusyCursor::Clear() {
    // The general error handler may have taken every hourglass down already.
    while (shown_ > 0 && QApplication::overrideCursor() != nullptr) {
        QApplication::restoreOverrideCursor();
        --shown_;
    }
    shown_ = 0;
}

}  // namespace orvik::ui

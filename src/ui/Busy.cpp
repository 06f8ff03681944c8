#include "ui/Busy.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>

namespace orvik::ui {

InputBlocker& InputBlocker::Instance() {
    static InputBlocker* blocker = [] {
        auto* b = new InputBlocker;
        QCoreApplication::instance()->installEventFilter(b);
        return b;
    }();
    return *blocker;
}

void InputBlocker::Enter() { ++depth_; }
void InputBlocker::Leave() {
    if (depth_ > 0) --depth_;
}

bool InputBlocker::eventFilter(QObject* watched, QEvent* event) {
    if (depth_ > 0) {
        switch (event->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick:
            case QEvent::MouseMove:
            case QEvent::Wheel:
            case QEvent::KeyPress:
            case QEvent::KeyRelease:
            case QEvent::ShortcutOverride:
            case QEvent::Shortcut:
            case QEvent::ContextMenu:
            case QEvent::TouchBegin:
            case QEvent::TouchUpdate:
            case QEvent::TouchEnd:
            case QEvent::Close:
                event->ignore();
                return true;
            default:
                break;
        }
    }
    return QObject::eventFilter(watched, event);
}

AllowInput::AllowInput() : saved_(0) {
    auto& b = InputBlocker::Instance();
    while (b.Active()) {
        b.Leave();
        ++saved_;
    }
}

AllowInput::~AllowInput() {
    for (int i = 0; i < saved_; ++i) InputBlocker::Instance().Enter();
}

void KeepPainting() { QCoreApplication::processEvents(QEventLoop::AllEvents, 20); }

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

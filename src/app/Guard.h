#pragma once
// The general error handler: every event handler runs inside it. A failed
// file operation (or any other error that reaches it) is shown in an error
// box and the program keeps running.

#include <functional>

class QWidget;

namespace orvik::app {

class Dialogs;

void RunGuarded(QWidget* parent, Dialogs& dialogs, const std::function<void()>& handler);

}  // namespace orvik::app

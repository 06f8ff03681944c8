#pragma once
// The general error handler: every event handler runs inside it. A failed
// file operation, or a recording whose start is no valid date, is shown in
// an error box with its own text, and the program keeps running. Anything
// else that reaches it is a fault of the program: it is logged with its
// details, and the operator is told in Russian that something went wrong and
// where the details are.

#include <functional>

class QString;
class QWidget;

namespace orvik::ui {

class Dialogs;

// Runs `handler`; returns false when it was left by an error (after the
// error was shown). The text shown goes into `shown` when it is given.
bool RunGuarded(QWidget* parent, Dialogs& dialogs, const std::function<void()>& handler, QString* shown = nullptr);

// The text shown for an error that is a fault of the program: what
// happened and where its details are (ProgramLogPlace).
QString InternalErrorText();

}  // namespace orvik::ui

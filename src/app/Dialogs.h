#pragma once
// Every modal dialog of the program (message boxes, file choice) goes
// through this adapter, so that window tests can answer them from a script.

#include <QString>
#include <QStringList>

class QWidget;

namespace orvik::app {

enum class BoxKind {
    Error,         // error icon, one OK button
    Confirmation,  // question icon, one OK button
};

class Dialogs {
public:
    virtual ~Dialogs() = default;
    virtual void Message(QWidget* parent, BoxKind kind, const QString& text) = 0;
    // The chosen file, or an empty string when the operator cancels.
    virtual QString OpenFile(QWidget* parent, const QString& filter) = 0;
};

// The real dialogs.
class SystemDialogs final : public Dialogs {
public:
    void Message(QWidget* parent, BoxKind kind, const QString& text) override;
    QString OpenFile(QWidget* parent, const QString& filter) override;
};

}  // namespace orvik::app

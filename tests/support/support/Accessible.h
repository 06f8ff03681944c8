#pragma once
// What a screen reader gets from the windows: texts read through Qt's
// accessibility interfaces, not through the widgets themselves.

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QLabel>
#include <QString>
#include <QWidget>

namespace orvik::test {

// The accessible text of `kind` of a widget; "<no widget>" for null.
inline QString AccessibleText(QObject* object, QAccessible::Text kind = QAccessible::Name) {
    if (object == nullptr) return QStringLiteral("<no widget>");
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(object);
    return iface != nullptr ? iface->text(kind) : QStringLiteral("<not accessible>");
}

inline QAccessible::Role AccessibleRole(QObject* object) {
    QAccessibleInterface* iface = object != nullptr ? QAccessible::queryAccessibleInterface(object) : nullptr;
    return iface != nullptr ? iface->role() : QAccessible::NoRole;
}

// What is wrong with a status line as a screen reader meets it: its name
// must be the text it shows, its description say what it is, and its panel
// be a status bar. Empty when nothing is.
inline QString StatusLineFault(QLabel* label) {
    if (label == nullptr) return QStringLiteral("no status line");
    if (AccessibleText(label) != label->text())
        return QStringLiteral("name \"%1\" for the text \"%2\"").arg(AccessibleText(label), label->text());
    if (AccessibleText(label, QAccessible::Description) != QStringLiteral("строка состояния"))
        return QStringLiteral("description \"%1\"").arg(AccessibleText(label, QAccessible::Description));
    if (AccessibleRole(label->parentWidget()) != QAccessible::StatusBar)
        return QStringLiteral("its panel is no status bar");
    return QString();
}

// The value a progress control gives through the value interface.
inline QVariant AccessibleValue(QObject* object) {
    QAccessibleInterface* iface = object != nullptr ? QAccessible::queryAccessibleInterface(object) : nullptr;
    QAccessibleValueInterface* value = iface != nullptr ? iface->valueInterface() : nullptr;
    return value != nullptr ? value->currentValue() : QVariant();
}

}  // namespace orvik::test

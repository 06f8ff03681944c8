/*
 * Answers the dialog calls with Qt's own modal windows; each call returns only once the operator
 * has closed the window.
 */
#include "app/Dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>

namespace orvik::app {

void SystemDialogs::Message(QWidget* parent, BoxKind kind, const QString& text) {
    QMessageBox box(kind == BoxKind::Error ? QMessageBox::Critical : QMessageBox::Question,
                    kind == BoxKind::Error ? QStringLiteral("Ошибка") : QStringLiteral("Подтверждение"), text,
                    QMessageBox::Ok, parent);
    box.exec();
}

QString SystemDialogs::OpenFile(QWidget* parent, const QString& filter) {
    // On cancel Qt gives a null QString, for which isEmpty() is true.
    return QFileDialog::getOpenFileName(parent, QString(), QString(), filter);
}

}  // namespace orvik::app

#include "ui/Dialogs.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>

namespace orvik::ui {

QString NoPrinterText() { return QStringLiteral("Принтер не установлен"); }

SystemDialogs::SystemDialogs() = default;

SystemDialogs::~SystemDialogs() = default;

void SystemDialogs::Message(QWidget* parent, BoxKind kind, const QString& text) {
    QMessageBox box(kind == BoxKind::Error ? QMessageBox::Critical : QMessageBox::Question,
                    kind == BoxKind::Error ? QStringLiteral("Ошибка") : QStringLiteral("Подтверждение"), text,
                    QMessageBox::Ok, parent);
    box.exec();
}

Answer SystemDialogs::Ask(QWidget* parent, const QString& text, bool withNoToAll) {
    QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No;
    if (withNoToAll) buttons |= QMessageBox::NoToAll;
    QMessageBox box(QMessageBox::Question, QStringLiteral("Подтверждение"), text, buttons, parent);
    box.button(QMessageBox::Yes)->setText(QStringLiteral("Да"));
    box.button(QMessageBox::No)->setText(QStringLiteral("Нет"));
    if (withNoToAll) box.button(QMessageBox::NoToAll)->setText(QStringLiteral("Нет для всех"));
    box.setEscapeButton(QMessageBox::No);
    switch (box.exec()) {
        case QMessageBox::Yes: return Answer::Yes;
        case QMessageBox::No: return Answer::No;
        case QMessageBox::NoToAll: return Answer::NoToAll;
        default: return Answer::Closed;
    }
}

QString SystemDialogs::OpenFile(QWidget* parent, const QString& filter) {
    return QFileDialog::getOpenFileName(parent, QString(), QString(), filter);
}

QString SystemDialogs::SaveFile(QWidget* parent, const QString& filter, const QString& defaultSuffix) {
    QFileDialog dialog(parent);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(filter);
    dialog.setDefaultSuffix(defaultSuffix);
    // Qt asks before replacing an existing file unless told otherwise.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
    dialog.setSizeGripEnabled(true);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().constFirst();
}


QPrinter* SystemDialogs::DefaultPrinter() {
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    if (info.isNull()) return nullptr;
    // The same printer object from job to job while the default stays.
    if (printer_ == nullptr || printerName_ != info.printerName()) {
        printer_ = std::make_unique<QPrinter>(info, QPrinter::HighResolution);
        printerName_ = info.printerName();
    }
    return printer_.get();
}

}  // namespace orvik::ui

#include "ui/Dialogs.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QSpacerItem>
#include <QFileDialog>
#include <QMessageBox>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>

namespace orvik::ui {

QString NoPrinterText() { return QStringLiteral("Принтер не установлен"); }

namespace {

// A box with a short text is as narrow as its text, and the window manager
// then cuts its title ("О... ка"): the box is made wide enough for the title,
// its icon and the title bar's buttons.
void WidenForTitle(QMessageBox& box) {
    const QFontMetrics title(QApplication::font("QMdiSubWindowTitleBar"));
    const int width = title.horizontalAdvance(box.windowTitle()) + kTitleBarExtra;
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                      grid->columnCount());
}

}  // namespace

SystemDialogs::SystemDialogs() = default;

SystemDialogs::~SystemDialogs() = default;

void SystemDialogs::Message(QWidget* parent, BoxKind kind, const QString& text) {
    QMessageBox box(kind == BoxKind::Error ? QMessageBox::Critical : QMessageBox::Question,
                    kind == BoxKind::Error ? QStringLiteral("Ошибка") : QStringLiteral("Подтверждение"), text,
                    QMessageBox::Ok, parent);
    WidenForTitle(box);
    box.exec();
}

Answer SystemDialogs::Ask(QWidget* parent, const QString& text, bool withNoToAll) {
    QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No;
    if (withNoToAll) buttons |= QMessageBox::NoToAll | QMessageBox::Cancel;
    QMessageBox box(QMessageBox::Question, QStringLiteral("Подтверждение"), text, buttons, parent);
    box.button(QMessageBox::Yes)->setText(QStringLiteral("Да"));
    box.button(QMessageBox::No)->setText(QStringLiteral("Нет"));
    if (withNoToAll) {
        box.button(QMessageBox::NoToAll)->setText(QStringLiteral("Нет для всех"));
        box.button(QMessageBox::Cancel)->setText(QStringLiteral("Отмена"));
    }
    box.setEscapeButton(withNoToAll ? QMessageBox::Cancel : QMessageBox::No);
    // A plain question replaces or deletes something on Yes: Enter (or a
    // key pressed by mistake) must not say Yes.
    if (!withNoToAll) box.setDefaultButton(QMessageBox::No);
    WidenForTitle(box);
    switch (box.exec()) {
        case QMessageBox::Yes: return Answer::Yes;
        case QMessageBox::No: return Answer::No;
        case QMessageBox::NoToAll: return Answer::NoToAll;
        case QMessageBox::Cancel: return Answer::Cancel;
        default: return Answer::Closed;
    }
}

QString SystemDialogs::OpenFile(QWidget* parent, const QString& filter) {
    return QFileDialog::getOpenFileName(parent, QString(), QString(), filter);
}

QString SystemDialogs::SaveFile(QWidget* parent, const QString& filter, const QString& defaultSuffix,
                                const QString& proposedName) {
    QFileDialog dialog(parent);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(filter);
    dialog.setDefaultSuffix(defaultSuffix);
    // Qt asks before replacing an existing file unless told otherwise.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
    dialog.setSizeGripEnabled(true);
    if (!proposedName.isEmpty()) dialog.selectFile(proposedName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().constFirst();
}

QString Dialogs::SaveFolderTitle() { return QStringLiteral("Папка для сохраняемых записей"); }

QString SystemDialogs::ChooseFolder(QWidget* parent, const QString& title, const QString& start) {
    // The system's own folder dialog, which on Windows also takes a
    // network folder typed or picked under "Сеть".
    return QFileDialog::getExistingDirectory(parent, title, start);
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

#include "views/ViewWindow.h"

#include <QApplication>
#include <QLabel>
#include <QHBoxLayout>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include <filesystem>
#include <system_error>

#include "archive/Formats.h"
#include "files/SameFile.h"
#include "files/ByteFile.h"
#include "ui/Dialogs.h"
#include "ui/Guard.h"
#include "ui/FileNames.h"
#include "files/FilePath.h"

namespace orvik::views {

namespace {

// Size of a file in bytes; -1 when it cannot be looked at.
long long FileSize(const std::string& path) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(files::FsPath(path), ec);
    return ec ? -1 : static_cast<long long>(size);
}

}  // namespace

ViewWindow::ViewWindow(ui::AppState& state, QWidget* parent, const QSize& designSize)
    : QDialog(parent), state_(state), designSize_(designSize) {
    QVBoxLayout* layout = ui::SetUpResizableWindow(*this);

    PanelBtn_ = ui::MakePanel(this, QStringLiteral("PanelBtn"));
    buttons_ = new QHBoxLayout(PanelBtn_);
    buttons_->setContentsMargins(2, 1, 2, 1);
    buttons_->setSpacing(1);
    buttons_->addStretch(1);
    layout->addWidget(PanelBtn_);

    body_ = new QVBoxLayout;
    body_->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(body_, 1);

    PanelMsg_ = new ui::StatusPanel(this, QStringLiteral("PanelMsg"), 21);
    PanelMsg_->Label()->setFont(ui::MakeFont(ui::SansSerifFamilies(), 12, false));
    layout->addWidget(PanelMsg_);
    resize(designSize_);
}

int ViewWindow::exec() {
    // The normal geometry is the design size in the middle of the desktop;
    // the window itself opens maximized.
    ui::PrepareMaximized(*this, designSize_);
    return QDialog::exec();
}

QToolButton* ViewWindow::AddButton(const QString& name, const QString& hint, ui::Glyph glyph) {
    QToolButton* button = ui::MakePictureButton(PanelBtn_, name, hint, glyph);
    buttons_->insertWidget(buttons_->count() - 1, button);  // before the stretch
    return button;
}

QToolButton* ViewWindow::AddTextButton(const QString& name, const QString& text) {
    auto* button = new QToolButton(PanelBtn_);
    button->setObjectName(name);
    button->setText(text);
    button->setToolTip(text);
    button->setAccessibleName(text);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setCheckable(true);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::StrongFocus);
    buttons_->insertWidget(buttons_->count() - 1, button);
    return button;
}

void ViewWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (event->spontaneous()) return;
    ui::RunGuarded(this, *state_.dialogs, [this] { FormShow(); });
}

void ViewWindow::Navigate(std::uint8_t mode) {
    state_.view.ViewMode = mode;
    close();
}

void ViewWindow::NavigateIfData(std::uint8_t mode) {
    if (FileSize(state_.files.RecordingFile) > kHeadingSize) {
        Navigate(mode);
        return;
    }
    state_.dialogs->Message(this, ui::BoxKind::Confirmation, QString::fromUtf8(kNoDataText));
}

QString ViewWindow::RecordingStatusText() const {
    if (files::FileExists(state_.files.ArchiveFile))
        return QStringLiteral("файл №") + QString::number(state_.view.CurrentRecording);
    return ui::FileNameText(state_.files.WorkDir);
}

void ViewWindow::SetStatus(const QString& text) { PanelMsg_->SetText(text); }

void ViewWindow::done(int result) {
    FormClose();
    QDialog::done(result);
}

// A recording opened from disk lives only while its views are shown: when
// the views are left (ViewMode 3) and no archive is there, it goes.
void ViewWindow::FormClose() {
    busy_.Clear();
    if (state_.view.ViewMode != ui::kViewLeave) return;
    ui::RunGuarded(this, *state_.dialogs, [this] {
        if (files::FileExists(state_.files.RecordingFile) && !files::FileExists(state_.files.ArchiveFile)) {
            files::DeleteFile(state_.files.RecordingFile);
        }
    });
}

std::optional<std::string> ViewWindow::ChooseOutputFile(const QString& filter, const QString& suffix) {
    const QString target = state_.dialogs->SaveFile(this, filter, suffix);
    if (target.isEmpty()) return std::nullopt;
    std::string path = ui::FileNameOf(target);
    if (files::SameFile(path, state_.files.RecordingFile) || files::SameFile(path, state_.files.ArchiveFile)) {
        state_.dialogs->Message(this, ui::BoxKind::Error,
                                QString::fromUtf8(files::kSameFileRefusal) + QStringLiteral(": ") + target);
        return std::nullopt;
    }
    return path;
}

}  // namespace orvik::views

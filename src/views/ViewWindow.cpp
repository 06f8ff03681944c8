#include "views/ViewWindow.h"

#include <QApplication>
#include <QFileInfo>
#include <QKeySequence>
#include <QLabel>
#include <QHBoxLayout>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>
#include <filesystem>
#include <system_error>

#include "archive/Formats.h"
#include "archive/Heading.h"
#include "export/ReportLines.h"
#include "files/ByteFile.h"
#include "files/FileError.h"
#include "files/FilePath.h"
#include "files/RegularFile.h"
#include "files/SameFile.h"
#include "ui/Dialogs.h"
#include "ui/FileNames.h"
#include "ui/Guard.h"
#include "views/SaveNames.h"

namespace orvik::views {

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
    // The system's keys for printing and saving, where the window has them.
    if (name == QStringLiteral("btnPrint")) button->setShortcut(QKeySequence::Print);
    // Saving is the text file where there is one, else the PDF.
    const bool textSave = PanelBtn_->findChild<QToolButton*>(QStringLiteral("btnSave")) != nullptr;
    if (name == QStringLiteral("btnSave") || (name == QStringLiteral("btnSavePdf") && !textSave))
        button->setShortcut(QKeySequence::Save);
    return button;
}

QToolButton* ViewWindow::AddTextButton(const QString& name, const QString& text) {
    auto* button = new ui::FlatButton(PanelBtn_);
    button->setObjectName(name);
    button->setText(text);
    button->setToolTip(text);
    button->setAccessibleName(text);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setCheckable(true);
    buttons_->insertWidget(buttons_->count() - 1, button);
    return button;
}

void ViewWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (event->spontaneous()) return;
    bool unreadable = false;
    const bool shown = ui::RunGuarded(this, *state_.dialogs, [this, &unreadable] {
        try {
            FormShow();
        } catch (const files::FileError& e) {
            unreadable = true;
            // The working copy is no name the operator knows: a recording
            // opened from disk is told by its own name.
            if (state_.view.OpenedFile.empty() || e.path() != state_.files.RecordingFile) throw;
            throw files::FileError(e.action(), state_.view.OpenedFile, e.sysError());
        }
    });
    if (shown) ShowRecordingInTitle();
    // The recording could not be read: no empty window stays open, the
    // views end and the operator is back where they came from. (A recording
    // read whole whose start is no valid date stays shown.)
    if (unreadable) {
        state_.view.ViewMode = ui::kViewLeave;
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
    }
}

void ViewWindow::Navigate(std::uint8_t mode) {
    state_.view.ViewMode = mode;
    close();
}

void ViewWindow::NavigateIfData(std::uint8_t mode) {
    if (files::FileSize(state_.files.RecordingFile) > kHeadingSize) {
        Navigate(mode);
        return;
    }
    state_.dialogs->Message(this, ui::BoxKind::Confirmation, QString::fromUtf8(kNoDataText));
}

// The view's own title, then which recording it shows: the opened file's
// name, or the recording's number and object after a download.
void ViewWindow::ShowRecordingInTitle() {
    QString title = windowTitle();
    if (!titleSuffix_.isEmpty() && title.endsWith(titleSuffix_)) title.chop(titleSuffix_.size());
    titleSuffix_ = QStringLiteral(" — ") + RecordingName();
    setWindowTitle(title + titleSuffix_);
}

QString ViewWindow::RecordingName() const {
    if (!state_.view.OpenedFile.empty()) return QFileInfo(ui::FileNameText(state_.view.OpenedFile)).fileName();
    QString name = QStringLiteral("файл №") + QString::number(state_.view.CurrentRecording);
    if (const auto heading = ShownHeading()) {
        const QString object = QString::fromStdString(heading->Object.str());
        if (!object.isEmpty() && object != QStringLiteral("...")) name += u' ' + object;
    }
    return name;
}

QString ViewWindow::RecordingStatusText() const {
    if (!state_.view.OpenedFile.empty()) return ui::ShownFileName(state_.view.OpenedFile);
    if (files::FileExists(state_.files.ArchiveFile))
        return QStringLiteral("файл №") + QString::number(state_.view.CurrentRecording);
    return ui::ShownFileName(state_.files.WorkDir);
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

std::optional<RecordingHeading> ViewWindow::ShownHeading() const {
    try {
        ReportLines recording;
        const HeadingBytes heading = recording.OpenRecording(state_.files.RecordingFile);
        const int layout = state_.view.HeadingLayout != 0 ? state_.view.HeadingLayout : DetectHeadingLayout(heading);
        return DecodeHeading(heading, layout, ui::SystemDecimalSeparator());
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

QString ViewWindow::ProposedOutputName() const {
    if (!state_.view.OpenedFile.empty()) return BaseNameOf(state_.view.OpenedFile);
    if (const auto heading = ShownHeading()) return RecordingFileName(state_.view.CurrentRecording, *heading);
    // No heading to name it by: the number alone.
    return QStringLiteral("Запись ") + QString::number(state_.view.CurrentRecording);
}

void ViewWindow::SayWritten(const std::string& path) {
    SetStatus(QStringLiteral("сохранено: ") + ui::ShownFileName(path));
}

void ViewWindow::SayNotWritten(const char* failure, const std::string& path) {
    state_.dialogs->Message(this, ui::BoxKind::Error,
                            QString::fromUtf8(failure) + QStringLiteral(": ") + ui::ShownFileName(path));
}

std::optional<std::string> ViewWindow::ChooseOutputFile(const QString& filter, const QString& suffix) {
    const QString target =
        state_.dialogs->SaveFile(this, filter, suffix, ProposedOutputName() + QStringLiteral(".") + suffix);
    if (target.isEmpty()) return std::nullopt;
    std::string path = ui::FileNameOf(target);
    // Neither the working files nor the recording file they were opened
    // from (whose copy the view reads) are ever written over.
    const bool opened = !state_.view.OpenedFile.empty() && files::SameFile(path, state_.view.OpenedFile);
    if (opened || files::SameFile(path, state_.files.RecordingFile) ||
        files::SameFile(path, state_.files.ArchiveFile)) {
        state_.dialogs->Message(this, ui::BoxKind::Error,
                                QString::fromUtf8(files::kSameFileRefusal) + QStringLiteral(": ") +
                                    ui::ShownFileName(target));
        return std::nullopt;
    }
    return path;
}

}  // namespace orvik::views

#include "views/ReceptForm.h"

#include <QApplication>
#include <QDir>
#include <QStringList>
#include <QHeaderView>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMouseEvent>
#include <QShortcut>
#include <QScreen>
#include <QShowEvent>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <exception>
#include <vector>

#include "archive/Formats.h"
#include "archive/Heading.h"
#include "files/ReplacingFileWriter.h"
#include "files/SameFile.h"
#include "files/ByteFile.h"
#include "history/Entry.h"
#include "ui/Controls.h"
#include "ui/Dialogs.h"
#include "ui/Guard.h"
#include "ui/Help.h"
#include "views/SaveNames.h"
#include "views/ViewWindow.h"
#include "ui/FileNames.h"

namespace orvik::views {

namespace {

constexpr int kColumns = 9;
const QSize kDesignSize(435, 300);

// A string grid with whole-row selection: Home and End go to the first and
// the last row, as the other keys move from row to row.
class RowGrid final : public QTableWidget {
public:
    using QTableWidget::QTableWidget;
    // Enter on a row, or a double click on it.
    std::function<void()> onOpen;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && onOpen && currentRow() >= 0) {
            onOpen();
            return;
        }
        QTableWidget::keyPressEvent(event);
    }
    void mouseDoubleClickEvent(QMouseEvent* event) override {
        QTableWidget::mouseDoubleClickEvent(event);
        if (onOpen && indexAt(event->position().toPoint()).isValid()) onOpen();
    }

    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override {
        if ((action == MoveHome || action == MoveEnd) && rowCount() > 0) {
            const int column = std::max(currentIndex().column(), 0);
            return model()->index(action == MoveHome ? 0 : rowCount() - 1, column);
        }
        return QTableWidget::moveCursor(action, modifiers);
    }
};

}  // namespace

QString TReceptForm::SaveDialogFilter() { return QStringLiteral("файлы данных \"ОРВИК-01\" (*.orv)"); }

QString TReceptForm::WorkingFileRefusal() {
    return QStringLiteral("Выбранный файл - рабочий файл программы. Выберите другое имя файла.");
}

QString TReceptForm::ArchiveSaveFilter() { return QStringLiteral("архивы \"ОРВИК-01\" (*.dat)"); }

QString TReceptForm::ArchiveNotKeptQuestion() {
    return QStringLiteral(
        "Архив не записан в журнал считываний и будет удален при закрытии окна. Сохранить файл архива?");
}

TReceptForm::TReceptForm(ui::AppState& state, QWidget* parent) : QDialog(parent), state_(state) {
    setObjectName(QStringLiteral("ReceptForm"));
    setWindowTitle(QStringLiteral("Краткие сведения о считанном архиве"));
    QVBoxLayout* layout = ui::SetUpResizableWindow(*this);
    ui::InstallHelpKey(*this, state_, ui::HelpPage::Summary);

    PanelBtn_ = ui::MakePanel(this, QStringLiteral("PanelBtn"));
    PanelBtn_->setFixedHeight(25);
    layout->addWidget(PanelBtn_);
    const auto button = [this](const char* name, const char* hint, ui::Glyph glyph, int x) {
        QToolButton* b = ui::MakePictureButton(PanelBtn_, QString::fromLatin1(name), QString::fromUtf8(hint), glyph);
        b->setFixedSize(22, 22);
        b->setIconSize(QSize(18, 18));
        b->move(x, 1);
        return b;
    };
    btnSave_ = button("btnSave", "сохранить файл", ui::Glyph::Save, 4);
    btnHead_ = button("btnHead", "заголовок", ui::Glyph::Heading, 29);
    btnText_ = button("btnText", "таблица", ui::Glyph::Table, 54);
    btnGraph_ = button("btnGraph", "график", ui::Glyph::Chart, 76);

    auto* grid = new RowGrid(this);
    // A row opens in the heading view, the first of the three.
    grid->onOpen = [this] { btnHeadClick(); };
    new QShortcut(QKeySequence::Save, this, this, &TReceptForm::btnSaveClick);
    HeadingTable_ = grid;
    HeadingTable_->setObjectName(QStringLiteral("HeadingTable"));
    HeadingTable_->setAccessibleName(QStringLiteral("Краткие сведения о считанном архиве"));
    HeadingTable_->setColumnCount(kColumns);
    HeadingTable_->verticalHeader()->hide();
    // Rows as high as a string grid's default: the text and a small margin.
    HeadingTable_->verticalHeader()->setDefaultSectionSize(std::max(24, HeadingTable_->fontMetrics().height() + 6));
    HeadingTable_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    HeadingTable_->horizontalHeader()->setHighlightSections(false);
    HeadingTable_->setSelectionBehavior(QAbstractItemView::SelectRows);
    HeadingTable_->setSelectionMode(QAbstractItemView::ContiguousSelection);
    HeadingTable_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    HeadingTable_->setShowGrid(true);
    HeadingTable_->setWordWrap(false);
    HeadingTable_->setTabKeyNavigation(false);
    layout->addWidget(HeadingTable_, 1);

    PanelMsg_ = new ui::StatusPanel(this, QStringLiteral("PanelMsg"), 25);
    layout->addWidget(PanelMsg_);
    resize(kDesignSize);

    connect(HeadingTable_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (!filling_ && current.isValid()) HeadingTableSelectCell(current.row() + 1);
            });
    connect(btnSave_, &QToolButton::clicked, this, &TReceptForm::btnSaveClick);
    connect(btnHead_, &QToolButton::clicked, this, &TReceptForm::btnHeadClick);
    connect(btnText_, &QToolButton::clicked, this, &TReceptForm::btnTextClick);
    connect(btnGraph_, &QToolButton::clicked, this, &TReceptForm::btnGraphClick);
}

TReceptForm::~TReceptForm() = default;

int TReceptForm::exec() {
    ui::PrepareMaximized(*this, kDesignSize);
    return QDialog::exec();
}

void TReceptForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (event->spontaneous()) return;  // a restore from minimized, say: the grid stays
    ui::RunGuarded(this, *state_.dialogs, [this] { FormShow(); });
    HeadingTable_->setFocus();
}

// Every showing starts a new summary of ArchiveFile. A failure part of the
// way leaves the rows filled until then, and the window opens with them.
void TReceptForm::FormShow() {
    filling_ = true;
    struct EndFilling {
        bool& flag;
        ~EndFilling() { flag = false; }
    } endFilling{filling_};

    // 1. Columns of a ninth of the window's width, of the maximized window
    // when it is about to open maximized.
    int width = this->width();
    if ((windowState() & Qt::WindowMaximized) && screen() != nullptr) width = screen()->availableGeometry().width();
    HeadingTable_->horizontalHeader()->setDefaultSectionSize(std::max(width / kColumns, 20));
    for (int c = 0; c < kColumns; ++c) HeadingTable_->setColumnWidth(c, std::max(width / kColumns, 20));

    // 2. The directory; no recording of the new archive is saved yet, and
    // nothing said about the last one stays. An archive the history could
    // not keep is told before anything else.
    HeadingTable_->setRowCount(0);
    SavedFlags_.fill(false);
    archiveSaved_ = false;
    PanelMsg_->SetText(state_.ArchiveNotKept.empty() ? QString()
                                                     : QStringLiteral("архив не записан в журнал считываний: ") +
                                                           QString::fromUtf8(state_.ArchiveNotKept.c_str()));
    reader_.ReadDirectory(state_.files.ArchiveFile, state_.link.SpeedIndex, state_.link.WideAddresses);
    const int count = reader_.count();

    // 3. One layout for every recording, decided from recording 1.
    // An archive without recordings has no heading to decide it from.
    state_.view.HeadingLayout = count > 0 ? DetectHeadingLayout(reader_.ReadHeading(1)) : 0;
    state_.view.ValueFirstByte = static_cast<std::uint8_t>(ValueFirstByte(state_.view.HeadingLayout));

    // 4. The header row and the rows.
    const auto header = SummaryHeaderRow(state_.view.HeadingLayout);
    QStringList titles;
    for (const auto& h : header) titles << QString::fromStdString(h);
    HeadingTable_->setHorizontalHeaderLabels(titles);
    HeadingTable_->setRowCount(count);

    // 5. The numbers.
    for (int i = 1; i <= count; ++i) HeadingTable_->setItem(i - 1, 0, new QTableWidgetItem(QString::number(i)));

    // 6. Row 1 selected, its recording in RecordingFile. Every showing
    // starts at row 1, so that the row shown selected, CurrentRecording and
    // the recording extracted always agree.
    state_.view.CurrentRecording = count > 0 ? 1 : 0;
    if (count > 0) {
        HeadingTable_->setCurrentCell(0, 0);
        HeadingTable_->selectRow(0);
        ExtractRecording(1);
    }

    // 7. The heading texts.
    const char16_t separator = ui::SystemDecimalSeparator();
    for (int i = 1; i <= count; ++i) {
        const RecordingHeading heading = DecodeHeading(reader_.ReadHeading(i), state_.view.HeadingLayout, separator);
        const auto fields = heading.Fields();
        for (int c = 0; c < 8; ++c)
            HeadingTable_->setItem(i - 1, c + 1, new QTableWidgetItem(QString::fromStdString(fields[c])));
    }

    // A column narrower than its longest text widens to it: a value is
    // never shown cut short.
    for (int c = 0; c < kColumns; ++c) {
        const int share = HeadingTable_->columnWidth(c);
        HeadingTable_->resizeColumnToContents(c);
        if (HeadingTable_->columnWidth(c) < share) HeadingTable_->setColumnWidth(c, share);
    }
}

void TReceptForm::ExtractRecording(int recording) {
    reader_.ExtractRecording(reader_.RecordingRange(recording), state_.files.RecordingFile);
}

void TReceptForm::HeadingTableSelectCell(int row) {
    ui::RunGuarded(this, *state_.dialogs, [this, row] {
        state_.view.CurrentRecording = row;
        ExtractRecording(row);
    });
}

QString TReceptForm::ProposedName(int recording) {
    const RecordingHeading heading =
        DecodeHeading(reader_.ReadHeading(recording), state_.view.HeadingLayout, ui::SystemDecimalSeparator());
    return RecordingFileName(recording, heading);
}

bool TReceptForm::SaveRecordingFile(int recording) {
    // A recording the archive holds only in part is not saved: the short
    // file would pass for the whole recording.
    reader_.RequireWholeRecording(recording);
    const QString chosen = state_.dialogs->SaveFile(this, SaveDialogFilter(), QStringLiteral("orv"),
                                                    ProposedName(recording) + QStringLiteral(".orv"));
    return !chosen.isEmpty() && CopyWorkingFile(state_.files.RecordingFile, chosen);
}

bool TReceptForm::SaveArchiveFile() {
    const QString proposed =
        QString::fromStdString(history::BaseName(history::LocalMomentNow())) + QStringLiteral(".dat");
    const QString chosen = state_.dialogs->SaveFile(this, ArchiveSaveFilter(), QStringLiteral("dat"), proposed);
    return !chosen.isEmpty() && CopyWorkingFile(state_.files.ArchiveFile, chosen);
}

bool TReceptForm::CopyWorkingFile(const std::string& source, const QString& chosen) {
    const std::string target = ui::FileNameOf(chosen);
    // A save onto the file being read would destroy what it copies.
    if (files::SameFile(target, state_.files.RecordingFile) || files::SameFile(target, state_.files.ArchiveFile)) {
        state_.dialogs->Message(this, ui::BoxKind::Error, WorkingFileRefusal());
        return false;
    }
    {
        ui::BusyScope busy(busy_);
        // A copy that fails is reported by the general error handler, and
        // what was to be saved stays unsaved.
        files::CopyFileReplacing(source, target);
    }
    PanelMsg_->SetText(QStringLiteral("сохранено: ") + ui::ShownFileName(chosen));
    return true;
}

// Several marked rows: every marked recording goes into one folder chosen
// once, each under its proposed name; an existing file is replaced only
// when the operator agrees. The selected row's recording is back in
// RecordingFile afterwards.
void TReceptForm::SaveMarkedRecordings(const std::vector<int>& rows) {
    // None is saved when one of them the archive holds only in part.
    for (const int i : rows) reader_.RequireWholeRecording(i);
    const QString folder = state_.dialogs->ChooseFolder(this);
    if (folder.isEmpty()) return;
    QStringList saved;
    struct Restore {
        TReceptForm& form;
        ~Restore() {
            if (form.state_.view.CurrentRecording >= 1)
                ui::RunGuarded(&form, *form.state_.dialogs,
                               [this] { form.ExtractRecording(form.state_.view.CurrentRecording); });
        }
    } restore{*this};
    for (const int i : rows) {
        const QString name = ProposedName(i) + QStringLiteral(".orv");
        const QString target = QDir(folder).filePath(name);
        const std::string path = ui::FileNameOf(target);
        if (files::FileExists(path) &&
            state_.dialogs->Ask(this, QStringLiteral("Файл ") + name + QStringLiteral(" уже есть. Заменить?"), false) !=
                ui::Answer::Yes)
            continue;
        ExtractRecording(i);
        {
            ui::BusyScope busy(busy_);
            files::CopyFileReplacing(state_.files.RecordingFile, path);
        }
        SavedFlags_[static_cast<std::size_t>(i - 1)] = true;
        saved << name;
        PanelMsg_->SetText(QStringLiteral("сохранено: ") + saved.join(QStringLiteral(", ")));
    }
    if (saved.isEmpty()) PanelMsg_->SetText(QString());
}

void TReceptForm::btnSaveClick() {
    ui::RunGuarded(this, *state_.dialogs, [this] {
        if (!HasRecordings()) {
            state_.dialogs->Message(this, ui::BoxKind::Confirmation, QString::fromUtf8(kNoDataText));
            return;
        }
        std::vector<int> rows;
        for (const QModelIndex& index : HeadingTable_->selectionModel()->selectedRows())
            rows.push_back(index.row() + 1);
        std::sort(rows.begin(), rows.end());
        if (rows.size() > 1) {
            SaveMarkedRecordings(rows);
            return;
        }
        const int row = HeadingTable_->currentRow() + 1;
        if (row >= 1 && SaveRecordingFile(row)) SavedFlags_[static_cast<std::size_t>(row - 1)] = true;
    });
}

void TReceptForm::RunViews(std::uint8_t mode) {
    if (!HasRecordings()) {
        state_.dialogs->Message(this, ui::BoxKind::Confirmation, QString::fromUtf8(kNoDataText));
        return;
    }
    state_.view.ViewMode = mode;
    if (runViews_) runViews_();
}

// Offers to save every recording not saved yet. Yes extracts the recording
// and asks for a file; a save dialog cancelled after Yes asks about the same
// recording again; a failure with one recording is reported and the
// questions go on. Cancel (also Esc, the close box) keeps the window open:
// false, and the selected row's recording is back in RecordingFile.
bool TReceptForm::FormCloseQuery() {
    // The archive itself first, when the history could not keep it: once
    // the window closes, it is gone.
    while (!state_.ArchiveNotKept.empty() && !archiveSaved_) {
        const ui::Answer answer = state_.dialogs->Ask(this, ArchiveNotKeptQuestion(), true);
        if (answer == ui::Answer::NoToAll) return true;
        if (answer == ui::Answer::Cancel || answer == ui::Answer::Closed) return false;
        if (answer != ui::Answer::Yes) break;
        bool saved = false;
        ui::RunGuarded(this, *state_.dialogs, [this, &saved] { saved = SaveArchiveFile(); });
        archiveSaved_ = saved;  // a save cancelled or failed asks again
    }
    for (int i = 1; i <= reader_.count(); ++i) {
        if (Saved(i)) continue;
        const QString question =
            QStringLiteral("Файл №") + QString::number(i) + QStringLiteral(" не был сохранен. Сохранить?");
        const ui::Answer answer = state_.dialogs->Ask(this, question, true);
        if (answer == ui::Answer::NoToAll) break;
        if (answer == ui::Answer::Cancel || answer == ui::Answer::Closed) {
            if (state_.view.CurrentRecording >= 1)
                ui::RunGuarded(this, *state_.dialogs, [this] { ExtractRecording(state_.view.CurrentRecording); });
            return false;
        }
        if (answer != ui::Answer::Yes) continue;
        bool cancelled = false;
        ui::RunGuarded(this, *state_.dialogs, [this, i, &cancelled] {
            ExtractRecording(i);
            if (SaveRecordingFile(i)) SavedFlags_[static_cast<std::size_t>(i - 1)] = true;
            else cancelled = true;
        });
        if (cancelled) --i;  // the same question again
    }
    return true;
}

void TReceptForm::done(int result) {
    if (!FormCloseQuery()) return;
    FormClose();
    QDialog::done(result);
}

// Neither working file outlives the summary: each is tried whatever became
// of the other, and the first failure is reported, once.
void TReceptForm::FormClose() {
    busy_.Clear();
    reader_.Close();
    std::exception_ptr failure;
    for (const std::string* path : {&state_.files.ArchiveFile, &state_.files.RecordingFile}) {
        try {
            files::DeleteFile(*path);
        } catch (...) {
            if (!failure) failure = std::current_exception();
        }
    }
    if (failure) ui::RunGuarded(this, *state_.dialogs, [&failure] { std::rethrow_exception(failure); });
}

}  // namespace orvik::views

#pragma once
// The archive summary window, shown modally after a whole meter archive has
// been downloaded: one grid row per recording with its eight heading texts,
// the recording of the selected row kept in RecordingFile, saving recordings
// as .orv files, the views of the selected recording, and on closing the
// offer to save every recording not saved yet. An archive that could not be
// kept in the download history is told in the status line when the window
// opens, and closing offers to save the archive file itself first. Closing
// deletes both working files.

#include <QDialog>

#include <array>
#include <functional>
#include <vector>

#include "archive/ArchiveReader.h"
#include "ui/AppState.h"
#include "ui/Busy.h"

class QFrame;
class QTableWidget;
class QToolButton;

namespace orvik::ui {
class StatusPanel;
}

namespace orvik::views {

class TReceptForm final : public QDialog {
    Q_OBJECT
public:
    explicit TReceptForm(ui::AppState& state, QWidget* parent = nullptr);
    ~TReceptForm() override;

    // The view loop that the view buttons run.
    void SetViewLoop(std::function<void()> runViews) { runViews_ = std::move(runViews); }

    // Shows the window modally, maximized; restored, it stands centred on the
    // desktop at its design size.
    int exec() override;

    // Whether recording i (1..count) was saved during this showing.
    bool Saved(int recording) const { return SavedFlags_.at(static_cast<std::size_t>(recording - 1)); }
    const RecordingDirectory& Directory() const { return reader_.directory(); }

    void btnSaveClick();
    void btnHeadClick() { RunViews(ui::kViewHeading); }
    void btnTextClick() { RunViews(ui::kViewTable); }
    void btnGraphClick() { RunViews(ui::kViewChart); }

    // The filter of the save dialog and the answer to a save onto a file
    // the program is reading.
    static QString SaveDialogFilter();
    static QString WorkingFileRefusal();
    // The save dialog's filter for the archive itself, and the close
    // question that offers it when the archive is not in the history.
    static QString ArchiveSaveFilter();
    static QString ArchiveNotKeptQuestion();

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void FormShow();
    void HeadingTableSelectCell(int row);
    // The close questions; false when the operator cancelled the closing.
    bool FormCloseQuery();
    void FormClose();
    void RunViews(std::uint8_t mode);
    // Runs the save dialog, proposing recording's name, and copies
    // RecordingFile (which holds that recording) to the chosen file; true
    // when the copy was made.
    bool SaveRecordingFile(int recording);
    // Runs the save dialog for the archive itself (ArchiveFile) and copies
    // it to the chosen file; true when the copy was made.
    bool SaveArchiveFile();
    // Copies the working file `source` to the file the operator chose,
    // refusing a working file as the target; true when the copy was made.
    bool CopyWorkingFile(const std::string& source, const QString& chosen);
    void SaveMarkedRecordings(const std::vector<int>& rows);
    // The file name a save of the recording proposes, without suffix.
    QString ProposedName(int recording);
    void ExtractRecording(int recording);
    bool HasRecordings() const { return reader_.count() > 0; }

    ui::AppState& state_;
    std::function<void()> runViews_;
    ArchiveReader reader_;
    std::array<bool, kDirectoryEntries> SavedFlags_{};
    bool archiveSaved_ = false;  // the archive itself was saved during this showing
    bool filling_ = false;       // the grid is being filled: selections are the program's own
    ui::BusyCursor busy_;

    QFrame* PanelBtn_ = nullptr;
    QToolButton* btnSave_ = nullptr;
    QToolButton* btnHead_ = nullptr;
    QToolButton* btnText_ = nullptr;
    QToolButton* btnGraph_ = nullptr;
    QTableWidget* HeadingTable_ = nullptr;
    ui::StatusPanel* PanelMsg_ = nullptr;
};

}  // namespace orvik::views

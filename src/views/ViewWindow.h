#pragma once
// What the text window and the chart window have in common: a toolbar of
// picture buttons along the top, the status line along the bottom, opening
// maximized, the navigation between the views through ViewMode, and the end
// of a recording opened from disk when the views are left.

#include <optional>
#include <string>

#include <QDialog>

#include <cstdint>

#include "archive/Heading.h"
#include "ui/AppState.h"
#include "ui/Busy.h"
#include "ui/Controls.h"

class QHBoxLayout;
class QToolButton;
class QVBoxLayout;

namespace orvik::views {

class ViewWindow : public QDialog {
    Q_OBJECT
public:
    ViewWindow(ui::AppState& state, QWidget* parent, const QSize& designSize);

    // Shows the window modally, maximized; restored, it stands centred on the
    // desktop at its design size.
    int exec() override;

protected:
    // Runs each time the window is shown by the view loop; not when the
    // window system shows it again (a restore from minimized).
    virtual void FormShow() = 0;
    // Runs when the window closes, by a button or by its close box. A
    // subclass stops its deferred work first, then calls this.
    virtual void FormClose();

    // Adds a picture button to the toolbar, after the ones added before.
    QToolButton* AddButton(const QString& name, const QString& hint, ui::Glyph glyph);
    // Adds a checkable button that shows its text (also its accessible
    // name), reachable with Tab, after the ones added before.
    QToolButton* AddTextButton(const QString& name, const QString& text);
    // Sets ViewMode and closes the window.
    void Navigate(std::uint8_t mode);
    // Navigates only when RecordingFile holds more than its heading;
    // otherwise says "Нет данных" and the window stays as it is.
    void NavigateIfData(std::uint8_t mode);
    // The opened file's name while the views of an opened file run; else
    // "файл №N" after a download (ArchiveFile exists), otherwise the
    // working folder.
    QString RecordingStatusText() const;
    // Which recording the view shows: the opened file's name, or the
    // recording's number and object after a download.
    QString RecordingName() const;
    void SetStatus(const QString& text);
    void SetBusyCursor(bool busy) { busy_.Set(busy); }
    ui::BusyCursor& Busy() { return busy_; }
    // Where a subclass puts its own content, between the two panels.
    QVBoxLayout* Body() const { return body_; }
    ui::StatusPanel* StatusLine() const { return PanelMsg_; }
    // The file an output goes to, chosen in the save dialog; nothing when the
    // dialog is cancelled, or when the choice is the recording or the archive
    // (writing over them would destroy what is being read: the operator is
    // told so).
    // The dialog proposes the opened file's name, or the recording's.
    std::optional<std::string> ChooseOutputFile(const QString& filter, const QString& suffix);
    QString ProposedOutputName() const;
    // "сохранено: NAME" in the status line, after an output was written.
    void SayWritten(const std::string& path);
    // An error box: `failure` (UTF-8), then the file.
    void SayNotWritten(const char* failure, const std::string& path);

    void showEvent(QShowEvent* event) override;
    void done(int result) override;

    ui::AppState& state_;

private:
    QSize designSize_;
    QFrame* PanelBtn_ = nullptr;
    QHBoxLayout* buttons_ = nullptr;
    QVBoxLayout* body_ = nullptr;
    ui::StatusPanel* PanelMsg_ = nullptr;
    ui::BusyCursor busy_;
    QString titleSuffix_;  // what ShowRecordingInTitle added to the title

    void ShowRecordingInTitle();
    // The heading of the recording in RecordingFile; nothing when it cannot
    // be read.
    std::optional<RecordingHeading> ShownHeading() const;
};

// The message of a navigation button when the recording has no records.
inline constexpr const char* kNoDataText = "Нет данных";

}  // namespace orvik::views

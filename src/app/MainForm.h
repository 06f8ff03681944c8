#pragma once
// The main window: "открыть файл", "считать архив" (each whole download kept
// in the history before it is shown), "журнал считываний" and "настройки"
// (the instrument's port, the history's folder), the status line and
// the progress gauge that the device operations report into, and the LVTK
// services behind its hidden buttons: the propeller table upload with its
// slot list, and the driver read-out whose reports it shows.
//
// The scan, the downloads and the table upload run on a worker thread while
// the window stays live: it repaints, moves and answers a screen reader, its
// operation buttons are disabled, and "прервать" (or Esc) stops the
// operation within a second. What an operation reports comes back to the
// window's thread in order; what it returns, the window words and acts on.

#include <QWidget>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "operation/Operator.h"
#include "serial/SerialLink.h"
#include "operation/TimeLeft.h"
#include "operation/Transfer.h"
#include "operation/Worker.h"
#include "lvtk/Upload.h"
#include "lvtk/UploadOperator.h"
#include "ui/AppState.h"
#include "ui/Busy.h"

class QComboBox;
class QShortcut;
class QFrame;
class QLabel;
class QTimer;
class QToolButton;

namespace orvik::ui {
class Gauge;
class ReportReceiver;
class StatusLabel;
}  // namespace orvik::ui
namespace orvik::lvtk {
struct ReportEffect;
}
namespace orvik::words {
struct Telling;
}

namespace orvik::app {

class WindowOperator;

class TMainForm final : public QWidget {
    Q_OBJECT
public:
    TMainForm(ui::AppState& state, link::SerialLink& port, QWidget* parent = nullptr);
    ~TMainForm() override;

    // Set by the application once the other windows exist.
    std::function<void()> showSummary;   // the archive summary window, modally
    std::function<void()> runViews;      // the view loop
    std::function<void()> showHistory;   // the history window, modally
    std::function<void()> showSettings;  // the settings window, modally

    // What the operations report, on the window's thread. A new status
    // text ends the countdown of ShowUnfinished.
    void SetStatus(const std::string& text);
    void SetGaugeVisible(bool visible);
    void SetGaugeValue(int value);
    // The bytes received of the whole transfer: the gauge adds the time
    // left once a second has passed, and names the bytes to a screen reader.
    void ShowBytes(std::uint64_t done, std::uint64_t total);
    void SetBusyCursor(bool busy);
    void ErrorBox(const std::string& text);
    void ConfirmBox(const std::string& text);
    // What the upload asks on its way.
    std::optional<std::string> ChooseTableFile();
    lvtk::Reply Ask(lvtk::Question question, std::uint16_t propeller);
    // The slot list for the operator's choice: emptied, filled with the
    // propeller numbers in slot order, its first entry selected, shown.
    void OfferSlots(const lvtk::Slots& list);
    void HideSlots();

    // The service mode: the window grows by a row that shows the two LVTK
    // buttons (and, when the upload offers it, the slot list); without it
    // they stay hidden.
    void SetServiceMode(bool on);
    bool ServiceMode() const { return serviceMode_; }

    void btnOpenClick();
    void btnReadClick();
    // "прервать" and Esc: the running operation stops before its next read.
    void btnStopClick();
    bool OperationRunning() const { return running_ != Running::None; }
    void btnHistoryClick();
    void btnSettingsClick();
    // The table upload, and the operator's pick in the slot list it offers
    // when the unit has no free slot.
    void btnTabLVTKClick();
    void cbNumbersSelect(int index);
    // Starts the driver program with this window's handle.
    void btnReadLVTKClick();
    // What one report of a driver does to the window (the window repaints
    // once per batch of reports).
    void MessageReceiver(const lvtk::ReportEffect& effect);

    // The handle the driver is given (ui::ReportReceiver::Handle).
    std::uint64_t Handle() const;
    // Where the drivers' reports come in on this system; empty on Windows
    // (WM_COPYDATA) and when the socket could not be made.
    std::string ReportSocket() const;
    const lvtk::UploadState& Upload() const { return upload_; }
    ui::ReportReceiver& Reports() { return *reports_; }

signals:
    // Every text the status line is given, as it is given.
    void statusChanged(const QString& text);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    friend class WindowOperator;
    enum class Running { None, Download, Upload };

    void FormCreate();
    void FormDestroy();
    // Another link operation is starting: a slot choice still awaited is
    // given up, and its port closed.
    void EndAwaitedChoice();
    // Runs a device operation in the general error handler; an error it
    // ends with is left in the status line.
    void RunOperation(const std::function<void()>& operation);
    // Runs `job` on the worker and keeps the window live until it has
    // ended: the operation buttons disabled, "прервать" shown. Everything
    // the job reported has reached the window when this returns; an
    // exception it ended with is thrown on here.
    void RunOnWorker(Running kind, const std::function<void(lvtk::UploadOperator&)>& job);
    void ShowOperationControls(bool running);
    // A message box and the status line after an operation.
    void Tell(const words::Telling& telling);
    // Keeps a whole download in the history, then shows the meter's summary
    // or the LVTK unit's status; the failures are told.
    void ConcludeDownload(link::DownloadResult result);
    void ConcludeUpload(lvtk::UploadResult result);
    // After an operation stopped because the window was being closed.
    void CloseIfAsked();
    // Carries out what the running operation has reported; true once it
    // has ended and all it reported has been carried out. Reports arrive
    // while a modal box (the close question) is open as well, so the gauge
    // and the status go on; a report that opens a dialog of its own is not
    // entered twice.
    bool PumpReports();
    // After a download left before its end while the instrument goes on
    // sending (LinkState::Unfinished): the status line tells `result` and,
    // once a second, the time the instrument is still busy, until then.
    void ShowUnfinished(const std::string& result);
    void CountDown();
    void ShowStatus(const QString& text);

    ui::AppState& state_;
    link::SerialLink& port_;
    QFrame* PanelBtn_ = nullptr;
    QToolButton* btnOpen_ = nullptr;
    QToolButton* btnRead_ = nullptr;
    QToolButton* btnHistory_ = nullptr;
    QToolButton* btnSettings_ = nullptr;
    QLabel* Image1_ = nullptr;
    QFrame* PanelMsg_ = nullptr;
    ui::StatusLabel* statusText_ = nullptr;
    ui::Gauge* Gauge_ = nullptr;
    QToolButton* btnStop_ = nullptr;
    QShortcut* escape_ = nullptr;
    QToolButton* btnReadLVTK_ = nullptr;
    QToolButton* btnTabLVTK_ = nullptr;
    QComboBox* cbNumbers_ = nullptr;
    QLabel* lblNumbers_ = nullptr;  // names the slot list, shown with it
    bool serviceMode_ = false;
    ui::BusyCursor busy_;
    lvtk::UploadState upload_;
    ui::ReportReceiver* reports_ = nullptr;  // a child of the window

    Running running_ = Running::None;
    link::Worker* worker_ = nullptr;  // the running operation's
    bool closeWhenStopped_ = false;
    bool pumping_ = false;  // PumpReports is carrying out reports
    QTimer* countdown_ = nullptr;
    std::string unfinishedResult_;    // the result the countdown follows
    QWidget* focusBefore_ = nullptr;  // where the keyboard was when the operation began
    link::TimeLeftEstimate timeLeft_;
    QString bytesText_;  // the bytes received, as the gauge's description names them
};

// How much taller the main window is in the service mode: the row of the
// LVTK controls.
inline constexpr int kServiceRowHeight = 24;

// The row height of the slot list.
inline constexpr int kSlotItemHeight = 16;

// File filters of the two file-open dialogs.
QString OpenDialogFilter();
QString OpenDialog1Filter();

}  // namespace orvik::app

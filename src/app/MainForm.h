#pragma once
// The main window: "открыть файл", "считать архив" (each whole download kept
// in the history before it is shown) and "журнал считываний", the status line and
// the progress gauge that the device operations report into, and the LVTK
// services behind its hidden buttons: the propeller table upload with its
// slot list, and the driver read-out whose reports it shows.

#include <QWidget>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "link/SerialLink.h"
#include "lvtk/Upload.h"
#include "lvtk/UploadOperator.h"
#include "ui/AppState.h"
#include "ui/Busy.h"

class QComboBox;
class QFrame;
class QLabel;
class QToolButton;

namespace orvik::ui {
class Gauge;
class ReportReceiver;
class StatusLabel;
}
namespace orvik::lvtk {
struct ReportEffect;
}

namespace orvik::app {

class TMainForm final : public QWidget, public lvtk::UploadOperator {
    Q_OBJECT
public:
    TMainForm(ui::AppState& state, link::SerialLink& port, QWidget* parent = nullptr);
    ~TMainForm() override;

    // Set by the application once the other windows exist.
    std::function<void()> showSummary;  // the archive summary window, modally
    std::function<void()> runViews;     // the view loop
    std::function<void()> showHistory;  // the history window, modally

    // Operator
    void SetStatus(const std::string& text) override;
    void Repaint() override;
    void SetGaugeVisible(bool visible) override;
    void SetGaugeValue(int value) override;
    void SetBusyCursor(bool busy) override;
    void ErrorBox(const std::string& text) override;
    void ConfirmBox(const std::string& text) override;
    void ShowArchiveSummary() override;
    // UploadOperator
    std::optional<std::string> ChooseTableFile() override;
    lvtk::Reply Ask(const std::string& question) override;
    void OfferSlots(const std::vector<std::string>& entries) override;
    void HideSlots() override;

    // The service mode: the window grows by a row that shows the two LVTK
    // buttons (and, when the upload offers it, the slot list); without it
    // they stay hidden.
    void SetServiceMode(bool on);
    bool ServiceMode() const { return serviceMode_; }

    void btnOpenClick();
    void btnReadClick();
    void btnHistoryClick();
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
    void FormCreate();
    void FormDestroy();
    // Another link operation is starting: a slot choice still awaited is
    // given up, and its port closed.
    void EndAwaitedChoice();
    // Runs a device operation in the general error handler; an error it
    // ends with is left in the status line.
    void RunOperation(const std::function<void()>& operation);
    void ShowUploadOutcome(lvtk::UploadResult result);

    ui::AppState& state_;
    link::SerialLink& port_;
    QFrame* PanelBtn_ = nullptr;
    QToolButton* btnOpen_ = nullptr;
    QToolButton* btnRead_ = nullptr;
    QToolButton* btnHistory_ = nullptr;
    QLabel* Image1_ = nullptr;
    QFrame* PanelMsg_ = nullptr;
    ui::StatusLabel* statusText_ = nullptr;
    ui::Gauge* Gauge_ = nullptr;
    QToolButton* btnReadLVTK_ = nullptr;
    QToolButton* btnTabLVTK_ = nullptr;
    QComboBox* cbNumbers_ = nullptr;
    QLabel* lblNumbers_ = nullptr;  // names the slot list, shown with it
    bool serviceMode_ = false;
    ui::BusyCursor busy_;
    lvtk::UploadState upload_;
    ui::ReportReceiver* reports_ = nullptr;  // a child of the window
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

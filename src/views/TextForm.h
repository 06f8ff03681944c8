#pragma once
// The text report window: the recording in RecordingFile as its heading
// report or as the heading followed by the table of measured values, with
// printing and the text export.

#include <QTimer>

#include "views/ViewWindow.h"

class QToolButton;

namespace orvik::views {

class ReportView;

class TTextForm final : public ViewWindow {
    Q_OBJECT
public:
    explicit TTextForm(ui::AppState& state, QWidget* parent = nullptr);

    // The rows are read this long after the window has appeared.
    static constexpr int kFillDelayMs = 100;

protected:
    void FormShow() override;
    void FormClose() override;

private:
    void TimerTimer();
    void btnPrintClick();
    void btnSaveClick();
    void btnSavePdfClick();
    // The heading layout of the recording: the one decided when the window
    // was shown, or, when that failed, decided from the file now.
    int RecordingLayout() const;

    QToolButton* btnPrint_ = nullptr;
    QToolButton* btnHeading_ = nullptr;
    QToolButton* btnText_ = nullptr;
    QToolButton* btnGraph_ = nullptr;
    QToolButton* btnClose_ = nullptr;
    QToolButton* btnSave_ = nullptr;
    QToolButton* btnSavePdf_ = nullptr;
    ReportView* RichEdit_ = nullptr;
    QTimer* Timer_ = nullptr;
};

}  // namespace orvik::views

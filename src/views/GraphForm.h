#pragma once
// The chart window: the flow of the recording in RecordingFile against time.

#include "views/ViewWindow.h"

class QToolButton;

namespace orvik::views {

class TGraphForm final : public ViewWindow {
    Q_OBJECT
public:
    explicit TGraphForm(ui::AppState& state, QWidget* parent = nullptr);

protected:
    void FormShow() override;

private:
    QToolButton* btnPrint_ = nullptr;
    QToolButton* btnUndoZoom_ = nullptr;
    QToolButton* btnHeading_ = nullptr;
    QToolButton* btnText_ = nullptr;
    QToolButton* btnClose_ = nullptr;
};

}  // namespace orvik::views

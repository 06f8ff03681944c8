#pragma once
// The text report window: the recording in RecordingFile as its heading
// report or as the heading followed by the table of measured values.

#include "views/ViewWindow.h"

class QToolButton;

namespace orvik::views {

class TTextForm final : public ViewWindow {
    Q_OBJECT
public:
    explicit TTextForm(ui::AppState& state, QWidget* parent = nullptr);

protected:
    void FormShow() override;

private:
    QToolButton* btnPrint_ = nullptr;
    QToolButton* btnHeading_ = nullptr;
    QToolButton* btnText_ = nullptr;
    QToolButton* btnGraph_ = nullptr;
    QToolButton* btnClose_ = nullptr;
    QToolButton* btnSave_ = nullptr;
};

}  // namespace orvik::views

#pragma once
// The archive summary window, shown modally after a whole meter archive has
// been downloaded.

#include <QDialog>

#include <functional>

#include "ui/AppState.h"

namespace orvik::views {

class TReceptForm final : public QDialog {
    Q_OBJECT
public:
    explicit TReceptForm(ui::AppState& state, QWidget* parent = nullptr);

    // The view loop that the view buttons run.
    void SetViewLoop(std::function<void()> runViews) { runViews_ = std::move(runViews); }

protected:
    void done(int result) override;

private:
    void FormClose();

    ui::AppState& state_;
    std::function<void()> runViews_;
};

}  // namespace orvik::views

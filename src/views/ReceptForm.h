#pragma once
// The archive summary window, shown modally after a whole meter archive has
// been downloaded. Its grid of recordings comes with the archive model's
// window work; for now it only owns the working files' end of life.

#include <QDialog>

#include "app/AppState.h"

namespace orvik::views {

class TReceptForm final : public QDialog {
    Q_OBJECT
public:
    TReceptForm(app::AppState& state, QWidget* parent = nullptr);

protected:
    void done(int result) override;

private:
    void FormClose();

    app::AppState& state_;
};

}  // namespace orvik::views

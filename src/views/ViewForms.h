#pragma once
// The text report window and the chart window. Their reports come with the
// views' own work; here they take part in the view loop: each sets ViewMode
// to 3 when shown, so that any close but a navigation button leaves the
// views, and a recording opened from disk is removed when the views end.

#include <QDialog>

#include "app/AppState.h"

class QToolButton;

namespace orvik::views {

class ViewForm : public QDialog {
    Q_OBJECT
public:
    ViewForm(app::AppState& state, QWidget* parent);

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;
    // Sets ViewMode and closes the window.
    void Navigate(std::uint8_t mode);
    QToolButton* AddButton(const QString& name, const QString& hint, std::uint8_t mode);

    app::AppState& state_;

private:
    void FormClose();
};

class TTextForm final : public ViewForm {
    Q_OBJECT
public:
    explicit TTextForm(app::AppState& state, QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;
};

class TGraphForm final : public ViewForm {
    Q_OBJECT
public:
    explicit TGraphForm(app::AppState& state, QWidget* parent = nullptr);
};

// Shows the text and chart windows one at a time, as ViewMode asks, until it
// is 3.
void RunViewLoop(app::AppState& state, TTextForm& text, TGraphForm& graph);

}  // namespace orvik::views

#pragma once
// The main window: "открыть файл" and "считать архив", the status line and
// the progress gauge that the device operations report into.

#include <QWidget>

#include <functional>

#include "link/Operator.h"
#include "link/SerialLink.h"
#include "ui/AppState.h"

class QComboBox;
class QFrame;
class QLabel;
class QToolButton;

namespace orvik::ui {
class Gauge;
}

namespace orvik::app {

class TMainForm final : public QWidget, public link::Operator {
    Q_OBJECT
public:
    TMainForm(ui::AppState& state, link::SerialLink& port, QWidget* parent = nullptr);
    ~TMainForm() override;

    // Set by the application once the other windows exist.
    std::function<void()> showSummary;  // the archive summary window, modally
    std::function<void()> runViews;     // the view loop

    // Operator
    void SetStatus(const std::string& text) override;
    void Repaint() override;
    void SetGaugeVisible(bool visible) override;
    void SetGaugeValue(int value) override;
    void SetBusyCursor(bool busy) override;
    void ErrorBox(const std::string& text) override;
    void ConfirmBox(const std::string& text) override;
    void ShowArchiveSummary() override;

    void btnOpenClick();
    void btnReadClick();

signals:
    // Every text the status line is given, as it is given.
    void statusChanged(const QString& text);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void FormCreate();
    void FormDestroy();

    ui::AppState& state_;
    link::SerialLink& port_;
    QFrame* PanelBtn_ = nullptr;
    QToolButton* btnOpen_ = nullptr;
    QToolButton* btnRead_ = nullptr;
    QLabel* Image1_ = nullptr;
    QFrame* PanelMsg_ = nullptr;
    QLabel* statusText_ = nullptr;
    ui::Gauge* Gauge_ = nullptr;
    QToolButton* btnReadLVTK_ = nullptr;
    QToolButton* btnTabLVTK_ = nullptr;
    QComboBox* cbNumbers_ = nullptr;
    int busyCursors_ = 0;
};

// File filters of the two file-open dialogs.
QString OpenDialogFilter();
QString OpenDialog1Filter();

}  // namespace orvik::app

#pragma once
// The application object: the process-wide state, the serial port and the
// four windows, created once in the fixed order and kept for the whole run.
// The application owns the main window; the main window owns the other
// three (as their Qt parent), so that they are modal above it.

#include <memory>

#include "serial/SystemLink.h"
#include "ui/AppState.h"
#include "ui/Dialogs.h"

namespace orvik::views {
class TReceptForm;
class TTextForm;
class TGraphForm;
class THistoryForm;
class TSettingsForm;
}  // namespace orvik::views

namespace orvik::app {

class TMainForm;

class Application {
public:
    // `dialogs` answers every modal dialog; null means the real ones.
    explicit Application(ui::Dialogs* dialogs = nullptr);
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    ui::AppState& state() { return state_; }
    link::SerialLink& port() { return port_; }
    TMainForm& MainForm() { return *mainForm_; }
    views::TReceptForm& ReceptForm() { return *receptForm_; }
    views::TTextForm& TextForm() { return *textForm_; }
    views::TGraphForm& GraphForm() { return *graphForm_; }
    views::THistoryForm& HistoryForm() { return *historyForm_; }
    views::TSettingsForm& SettingsForm() { return *settingsForm_; }

private:
    ui::SystemDialogs systemDialogs_;
    ui::AppState state_;
    link::SystemLink port_{"orvik"};  // traced when ORVIK_TRACE names a file
    std::unique_ptr<TMainForm> mainForm_;
    // Owned by the main window.
    views::TReceptForm* receptForm_ = nullptr;
    views::TTextForm* textForm_ = nullptr;
    views::TGraphForm* graphForm_ = nullptr;
    views::THistoryForm* historyForm_ = nullptr;
    views::TSettingsForm* settingsForm_ = nullptr;
};

// The title shown on the task bar button.
inline constexpr const char* kApplicationTitle = "OrvikPortativUSB";

// Sets the application's title; called once before the windows are created.
void SetUpApplication();

}  // namespace orvik::app

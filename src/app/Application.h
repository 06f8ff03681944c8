#pragma once
// The application object: the process-wide state, the serial port and the
// four windows, created once in the fixed order and kept for the whole run.

#include <memory>

#include "app/AppState.h"
#include "app/Dialogs.h"
#include "link/ComPort.h"

namespace orvik::views {
class TReceptForm;
class TTextForm;
class TGraphForm;
}  // namespace orvik::views

namespace orvik::app {

class TMainForm;

class Application {
public:
    // `dialogs` answers every modal dialog; null means the real ones.
    explicit Application(Dialogs* dialogs = nullptr);
    ~Application();

    AppState& state() { return state_; }
    link::ComPort& port() { return port_; }
    TMainForm& MainForm() { return *mainForm_; }
    views::TReceptForm& ReceptForm() { return *receptForm_; }
    views::TTextForm& TextForm() { return *textForm_; }
    views::TGraphForm& GraphForm() { return *graphForm_; }

private:
    SystemDialogs systemDialogs_;
    AppState state_;
    link::ComPort port_;
    std::unique_ptr<TMainForm> mainForm_;
    std::unique_ptr<views::TReceptForm> receptForm_;
    std::unique_ptr<views::TTextForm> textForm_;
    std::unique_ptr<views::TGraphForm> graphForm_;
};

// The title shown on the task bar button.
inline constexpr const char* kApplicationTitle = "OrvikPortativUSB";

// Sets the application's title; called once before the windows are created.
void SetUpApplication();

}  // namespace orvik::app

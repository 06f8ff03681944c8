#include "app/Application.h"

#include <QApplication>

#include "app/MainForm.h"
#include "ui/Settings.h"
#include "views/GraphForm.h"
#include "views/HistoryForm.h"
#include "views/ReceptForm.h"
#include "views/SettingsForm.h"
#include "views/TextForm.h"
#include "views/ViewLoop.h"

namespace orvik::app {

void SetUpApplication() { QApplication::setApplicationName(QString::fromLatin1(kApplicationTitle)); }

Application::Application(ui::Dialogs* dialogs) {
    state_.dialogs = dialogs != nullptr ? dialogs : &systemDialogs_;
    state_.history = ui::FindHistoryPlace();
    state_.link.Chosen = ui::ReadChosenPort();
    mainForm_ = std::make_unique<TMainForm>(state_, port_);
    receptForm_ = new views::TReceptForm(state_, mainForm_.get());
    textForm_ = new views::TTextForm(state_, mainForm_.get());
    graphForm_ = new views::TGraphForm(state_, mainForm_.get());
    const auto runViews = [this] { views::RunViewLoop(state_, *textForm_, *graphForm_); };
    mainForm_->showSummary = [this] { receptForm_->exec(); };
    mainForm_->runViews = runViews;
    receptForm_->SetViewLoop(runViews);
    // The history window, after the four of the start-up order.
    historyForm_ = new views::THistoryForm(state_, mainForm_.get());
    historyForm_->SetShowSummary(mainForm_->showSummary);
    mainForm_->showHistory = [this] { historyForm_->exec(); };
    settingsForm_ = new views::TSettingsForm(state_, mainForm_.get());
    mainForm_->showSettings = [this] { settingsForm_->exec(); };
}

// The main window goes first (its destruction releases the port and the
// recording file) and takes the other windows with it.
Application::~Application() = default;

}  // namespace orvik::app

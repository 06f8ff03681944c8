#include "app/Application.h"

#include <QApplication>

#include "app/Busy.h"
#include "app/MainForm.h"
#include "views/ReceptForm.h"
#include "views/ViewForms.h"

namespace orvik::app {

void SetUpApplication() { QApplication::setApplicationName(QString::fromLatin1(kApplicationTitle)); }

Application::Application(Dialogs* dialogs) {
    state_.dialogs = dialogs != nullptr ? dialogs : &systemDialogs_;
    port_.SetIdleHook(KeepPainting);
    mainForm_ = std::make_unique<TMainForm>(state_, port_);
    receptForm_ = std::make_unique<views::TReceptForm>(state_, mainForm_.get());
    textForm_ = std::make_unique<views::TTextForm>(state_, mainForm_.get());
    graphForm_ = std::make_unique<views::TGraphForm>(state_, mainForm_.get());
    mainForm_->showSummary = [this] { receptForm_->exec(); };
    mainForm_->runViews = [this] { views::RunViewLoop(state_, *textForm_, *graphForm_); };
}

Application::~Application() {
    graphForm_.reset();
    textForm_.reset();
    receptForm_.reset();
    mainForm_.reset();
}

}  // namespace orvik::app

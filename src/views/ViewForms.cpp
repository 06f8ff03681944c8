#include "views/ViewForms.h"

#include <QHBoxLayout>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/Guard.h"
#include "link/ByteFile.h"

namespace orvik::views {

ViewForm::ViewForm(app::AppState& state, QWidget* parent) : QDialog(parent), state_(state) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("PanelBtn"));
    panel->setLayout(new QHBoxLayout);
    panel->layout()->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(panel);
    layout->addStretch(1);
    resize(640, 480);
}

QToolButton* ViewForm::AddButton(const QString& name, const QString& hint, std::uint8_t mode) {
    auto* panel = findChild<QWidget*>(QStringLiteral("PanelBtn"));
    auto* button = new QToolButton(panel);
    button->setObjectName(name);
    button->setText(hint);
    button->setToolTip(hint);
    button->setAutoRaise(true);
    static_cast<QHBoxLayout*>(panel->layout())->addWidget(button);
    if (mode == app::kViewLeave) connect(button, &QToolButton::clicked, this, [this] { close(); });
    else connect(button, &QToolButton::clicked, this, [this, mode] { Navigate(mode); });
    return button;
}

void ViewForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    state_.view.ViewMode = app::kViewLeave;
}

void ViewForm::Navigate(std::uint8_t mode) {
    state_.view.ViewMode = mode;
    close();
}

void ViewForm::done(int result) {
    FormClose();
    QDialog::done(result);
}

// A recording opened from disk lives only while its views are shown.
void ViewForm::FormClose() {
    if (state_.view.ViewMode != app::kViewLeave) return;
    app::RunGuarded(this, *state_.dialogs, [this] {
        if (FileExists(state_.files.RecordingFile) && !FileExists(state_.files.ArchiveFile)) {
            DeleteFile(state_.files.RecordingFile);
        }
    });
}

TTextForm::TTextForm(app::AppState& state, QWidget* parent) : ViewForm(state, parent) {
    setObjectName(QStringLiteral("TextForm"));
    AddButton(QStringLiteral("btnHeading"), QStringLiteral("заголовок"), app::kViewHeading);
    AddButton(QStringLiteral("btnText"), QStringLiteral("таблица"), app::kViewTable);
    AddButton(QStringLiteral("btnGraph"), QStringLiteral("график"), app::kViewChart);
    AddButton(QStringLiteral("btnClose"), QStringLiteral("закрыть"), app::kViewLeave);
}

void TTextForm::showEvent(QShowEvent* event) {
    const bool heading = state_.view.ViewMode == app::kViewHeading;
    setWindowTitle(heading ? QStringLiteral("Краткие сведения") : QStringLiteral("Табличное представление"));
    findChild<QToolButton*>(QStringLiteral("btnHeading"))->setVisible(!heading);
    findChild<QToolButton*>(QStringLiteral("btnText"))->setVisible(heading);
    ViewForm::showEvent(event);
}

TGraphForm::TGraphForm(app::AppState& state, QWidget* parent) : ViewForm(state, parent) {
    setObjectName(QStringLiteral("GraphForm"));
    AddButton(QStringLiteral("btnHeading"), QStringLiteral("заголовок"), app::kViewHeading);
    AddButton(QStringLiteral("btnText"), QStringLiteral("таблица"), app::kViewTable);
    AddButton(QStringLiteral("btnClose"), QStringLiteral("закрыть"), app::kViewLeave);
}

void RunViewLoop(app::AppState& state, TTextForm& text, TGraphForm& graph) {
    do {
        if (state.view.ViewMode == app::kViewTable || state.view.ViewMode == app::kViewHeading) text.exec();
        if (state.view.ViewMode == app::kViewChart) graph.exec();
    } while (state.view.ViewMode != app::kViewLeave);
}

}  // namespace orvik::views

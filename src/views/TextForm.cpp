#include "views/TextForm.h"

#include <QToolButton>

namespace orvik::views {

TTextForm::TTextForm(ui::AppState& state, QWidget* parent) : ViewWindow(state, parent, QSize(640, 480)) {
    setObjectName(QStringLiteral("TextForm"));
    btnPrint_ = AddButton(QStringLiteral("btnPrint"), QStringLiteral("печать"), ui::Glyph::Print);
    btnHeading_ = AddButton(QStringLiteral("btnHeading"), QStringLiteral("заголовок"), ui::Glyph::Heading);
    btnText_ = AddButton(QStringLiteral("btnText"), QStringLiteral("таблица"), ui::Glyph::Table);
    btnGraph_ = AddButton(QStringLiteral("btnGraph"), QStringLiteral("график"), ui::Glyph::Chart);
    btnClose_ = AddButton(QStringLiteral("btnClose"), QStringLiteral("закрыть"), ui::Glyph::Close);
    btnSave_ = AddButton(QStringLiteral("btnSave"), QStringLiteral("сохранить как текст"), ui::Glyph::SaveText);
    connect(btnHeading_, &QToolButton::clicked, this, [this] { Navigate(ui::kViewHeading); });
    connect(btnText_, &QToolButton::clicked, this, [this] { NavigateIfData(ui::kViewTable); });
    connect(btnGraph_, &QToolButton::clicked, this, [this] { NavigateIfData(ui::kViewChart); });
    connect(btnClose_, &QToolButton::clicked, this, [this] { close(); });
}

void TTextForm::FormShow() {
    const bool heading = state_.view.ViewMode == ui::kViewHeading;
    setWindowTitle(heading ? QStringLiteral("Краткие сведения") : QStringLiteral("Табличное представление"));
    btnHeading_->setVisible(!heading);
    btnText_->setVisible(heading);
    state_.view.ViewMode = ui::kViewLeave;
}

}  // namespace orvik::views

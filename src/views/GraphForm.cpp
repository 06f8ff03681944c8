#include "views/GraphForm.h"

#include <QToolButton>

namespace orvik::views {

TGraphForm::TGraphForm(ui::AppState& state, QWidget* parent) : ViewWindow(state, parent, QSize(640, 480)) {
    setObjectName(QStringLiteral("GraphForm"));
    setWindowTitle(QStringLiteral("Графическое пердставление"));
    btnPrint_ = AddButton(QStringLiteral("btnPrint"), QStringLiteral("печать"), ui::Glyph::Print);
    btnUndoZoom_ = AddButton(QStringLiteral("btnUndoZoom"), QStringLiteral("масштаб 1:1"), ui::Glyph::UndoZoom);
    btnUndoZoom_->hide();
    btnHeading_ = AddButton(QStringLiteral("btnHeading"), QStringLiteral("заголовок"), ui::Glyph::Heading);
    btnText_ = AddButton(QStringLiteral("btnText"), QStringLiteral("таблица"), ui::Glyph::Table);
    btnClose_ = AddButton(QStringLiteral("btnClose"), QStringLiteral("закрыть"), ui::Glyph::Close);
    connect(btnHeading_, &QToolButton::clicked, this, [this] { Navigate(ui::kViewHeading); });
    connect(btnText_, &QToolButton::clicked, this, [this] { Navigate(ui::kViewTable); });
    connect(btnClose_, &QToolButton::clicked, this, [this] { close(); });
}

void TGraphForm::FormShow() { state_.view.ViewMode = ui::kViewLeave; }

}  // namespace orvik::views

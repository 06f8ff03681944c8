#include "ui/Gauge.h"

#include <QPainter>

#include <algorithm>
#include <QStyle>

namespace orvik::ui {

Gauge::Gauge(QWidget* parent) : QProgressBar(parent) {
    setRange(0, 100);
    setValue(0);
    setTextVisible(true);
    setFormat(QStringLiteral("%p%"));
    setAlignment(Qt::AlignCenter);
    // The menu colour behind the bar; on most desktops a light grey or white.
    backColor_ = palette().color(QPalette::Base);
    textColor_ = palette().color(QPalette::Text);
}

void Gauge::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRect outer = rect();
    // A thin sunken border, then the face.
    p.setPen(palette().color(QPalette::Dark));
    p.drawLine(outer.topLeft(), outer.topRight());
    p.drawLine(outer.topLeft(), outer.bottomLeft());
    p.setPen(palette().color(QPalette::Light));
    p.drawLine(outer.bottomLeft(), outer.bottomRight());
    p.drawLine(outer.topRight(), outer.bottomRight());
    const QRect face = outer.adjusted(1, 1, -1, -1);
    p.fillRect(face, backColor_);

    const int span = maximum() - minimum();
    const double fraction = span > 0 ? double(value() - minimum()) / span : 0.0;
    const int barWidth = static_cast<int>(face.width() * std::clamp(fraction, 0.0, 1.0) + 0.5);
    const QRect bar(face.left(), face.top(), barWidth, face.height());
    p.fillRect(bar, barColor_);

    if (!isTextVisible()) return;
    const QString label = text();
    p.setFont(font());
    // Over the bar the text takes the background colour, beside it the text
    // colour: the two halves of one centred text meet at the bar's edge.
    p.save();
    p.setClipRect(bar);
    p.setPen(backColor_);
    p.drawText(face, Qt::AlignCenter, label);
    p.restore();
    p.setClipRect(QRect(bar.right() + 1, face.top(), face.right() - bar.right(), face.height()));
    p.setPen(textColor_);
    p.drawText(face, Qt::AlignCenter, label);
}

}  // namespace orvik::ui

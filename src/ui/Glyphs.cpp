#include "ui/Glyphs.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTransform>
#include <QPixmap>

#include "ui/Controls.h"

namespace orvik::ui {

namespace {

const QColor kInk(0x20, 0x20, 0x20);
const QColor kNavy(0x00, 0x00, 0x80);
const QColor kPaper(0xFF, 0xFF, 0xF0);

// A sheet of paper with a folded corner.
void Sheet(QPainter& p, const QRectF& r) {
    QPainterPath path;
    path.moveTo(r.left(), r.top());
    path.lineTo(r.right() - 4, r.top());
    path.lineTo(r.right(), r.top() + 4);
    path.lineTo(r.right(), r.bottom());
    path.lineTo(r.left(), r.bottom());
    path.closeSubpath();
    p.setPen(QPen(kInk, 1));
    p.setBrush(kPaper);
    p.drawPath(path);
    p.drawLine(QPointF(r.right() - 4, r.top()), QPointF(r.right() - 4, r.top() + 4));
    p.drawLine(QPointF(r.right() - 4, r.top() + 4), QPointF(r.right(), r.top() + 4));
}

void Floppy(QPainter& p, const QRectF& r) {
    p.setPen(QPen(kInk, 1));
    p.setBrush(kNavy);
    p.drawRect(r);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(r.left() + 3, r.top() + 1, r.width() - 6, r.height() * 0.45));
    p.setBrush(QColor(0xC0, 0xC0, 0xC0));
    p.drawRect(QRectF(r.left() + 4, r.bottom() - r.height() * 0.35, r.width() - 8, r.height() * 0.35));
}

void Draw(QPainter& p, Glyph glyph) {
    p.setRenderHint(QPainter::Antialiasing, true);
    switch (glyph) {
        case Glyph::Save:
            Floppy(p, QRectF(2.5, 2.5, 15, 15));
            break;
        case Glyph::SaveText:
            Floppy(p, QRectF(1.5, 5.5, 12, 12));
            p.setPen(QPen(QColor(0xC0, 0x00, 0x00), 2));
            p.drawLine(QPointF(11, 3), QPointF(18, 3));
            p.drawLine(QPointF(14.5, 3), QPointF(14.5, 11));
            break;
        case Glyph::SavePdf: {
            Sheet(p, QRectF(3.5, 1.5, 13, 17));
            p.fillRect(QRectF(1, 9, 18, 7), QColor(0xC0, 0x00, 0x00));
            QFont font;
            font.setPixelSize(6);
            font.setBold(true);
            p.setFont(font);
            p.setPen(Qt::white);
            p.drawText(QRectF(1, 9, 18, 7), Qt::AlignCenter, QStringLiteral("PDF"));
            break;
        }
        case Glyph::SaveExcel: {
            // A sheet with a green band and a grid: a spreadsheet.
            Sheet(p, QRectF(3.5, 1.5, 13, 17));
            p.setPen(QPen(kInk, 0.8));
            for (const double y : {4.5, 7.5}) p.drawLine(QPointF(5, y), QPointF(15, y));
            p.drawLine(QPointF(9.5, 3), QPointF(9.5, 9));
            p.fillRect(QRectF(1, 10, 18, 7), QColor(0x1D, 0x6F, 0x42));
            QFont font;
            font.setPixelSize(6);
            font.setBold(true);
            p.setFont(font);
            p.setPen(Qt::white);
            p.drawText(QRectF(1, 10, 18, 7), Qt::AlignCenter, QStringLiteral("XLSX"));
            break;
        }
        case Glyph::Heading:
            Sheet(p, QRectF(3.5, 1.5, 13, 17));
            p.setPen(QPen(kNavy, 2));
            p.drawLine(QPointF(6, 5.5), QPointF(13, 5.5));
            p.setPen(QPen(kInk, 1));
            p.drawLine(QPointF(6, 9.5), QPointF(14, 9.5));
            p.drawLine(QPointF(6, 12.5), QPointF(12, 12.5));
            p.drawLine(QPointF(6, 15.5), QPointF(14, 15.5));
            break;
        case Glyph::Table: {
            const QRectF r(2.5, 3.5, 15, 13);
            p.setPen(QPen(kInk, 1));
            p.setBrush(kPaper);
            p.drawRect(r);
            p.fillRect(QRectF(r.left() + 0.5, r.top() + 0.5, r.width() - 1, 3), QColor(0x80, 0x80, 0xFF));
            for (double y = r.top() + 3.5; y < r.bottom(); y += 3.2) p.drawLine(QPointF(r.left(), y), QPointF(r.right(), y));
            p.drawLine(QPointF(r.left() + 6, r.top()), QPointF(r.left() + 6, r.bottom()));
            break;
        }
        case Glyph::Figures: {
            // A sheet with a sum sign: the totals.
            p.setPen(QPen(kInk, 1));
            p.setBrush(kPaper);
            p.drawRect(QRectF(3.5, 1.5, 13, 17));
            p.setPen(QPen(QColor(0x20, 0x60, 0xC0), 2));
            p.setBrush(Qt::NoBrush);
            p.drawPolyline(QPolygonF({QPointF(13, 5), QPointF(7, 5), QPointF(11, 10), QPointF(7, 15), QPointF(13, 15)}));
            break;
        }
        case Glyph::Chart:
            p.setPen(QPen(kInk, 1));
            p.drawLine(QPointF(3.5, 2), QPointF(3.5, 17.5));
            p.drawLine(QPointF(3, 17.5), QPointF(18, 17.5));
            p.setPen(QPen(QColor(128, 0, 255), 2));
            p.drawPolyline(QPolygonF({QPointF(4.5, 14), QPointF(8, 8), QPointF(11, 12), QPointF(14, 5),
                                      QPointF(17.5, 9)}));
            break;
        case Glyph::Print:
            p.setPen(QPen(kInk, 1));
            p.setBrush(Qt::white);
            p.drawRect(QRectF(5.5, 1.5, 9, 7));
            p.setBrush(QColor(0xA0, 0xA0, 0xA0));
            p.drawRoundedRect(QRectF(1.5, 7.5, 17, 7), 1.5, 1.5);
            p.setBrush(Qt::white);
            p.drawRect(QRectF(5.5, 12.5, 9, 6));
            p.setPen(QPen(QColor(0x00, 0xA0, 0x00), 1.5));
            p.drawPoint(QPointF(16, 10));
            break;
        case Glyph::Close:
            p.setPen(QPen(QColor(0xC0, 0x00, 0x00), 3, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(4.5, 4.5), QPointF(15.5, 15.5));
            p.drawLine(QPointF(15.5, 4.5), QPointF(4.5, 15.5));
            break;
        case Glyph::Settings: {
            // A cogwheel: eight teeth round a wheel with a hole.
            QPainterPath wheel;
            wheel.addEllipse(QPointF(10, 10), 6, 6);
            for (int k = 0; k < 8; ++k) {
                QTransform turn;
                turn.translate(10, 10);
                turn.rotate(45.0 * k);
                QPainterPath tooth;
                tooth.addRect(QRectF(-1.6, -8.6, 3.2, 4));
                wheel = wheel.united(turn.map(tooth));
            }
            QPainterPath hole;
            hole.addEllipse(QPointF(10, 10), 2.4, 2.4);
            p.setPen(QPen(kInk, 1));
            p.setBrush(QColor(0x70, 0x80, 0x90));
            p.drawPath(wheel.subtracted(hole));
            break;
        }
        case Glyph::UndoZoom: {
            p.setPen(QPen(kInk, 1.5));
            p.setBrush(QColor(0xE0, 0xF0, 0xFF));
            p.drawEllipse(QRectF(1.5, 1.5, 12, 12));
            p.setPen(QPen(kInk, 3, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(12, 12), QPointF(17.5, 17.5));
            QFont font;
            font.setPixelSize(6);
            font.setBold(true);
            p.setFont(font);
            p.setPen(kNavy);
            p.drawText(QRectF(1.5, 1.5, 12, 12), Qt::AlignCenter, QStringLiteral("1:1"));
            break;
        }
    }
}

QImage Render(Glyph glyph, qreal ratio) {
    QImage image(QSize(kGlyphSize, kGlyphSize) * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter p(&image);
    Draw(p, glyph);
    return image;
}

// The disabled state: the same picture in light grey.
QImage Greyed(QImage image) {
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = QColor::fromRgba(qUnpremultiply(line[x]));
            const int grey = 128 + qGray(c.rgb()) / 2;
            line[x] = qPremultiply(qRgba(grey, grey, grey, c.alpha() / 2));
        }
    }
    return image;
}

}  // namespace

QIcon GlyphIcon(Glyph glyph) {
    QIcon icon;
    for (const qreal ratio : {1.0, 2.0}) {
        const QImage normal = Render(glyph, ratio);
        icon.addPixmap(QPixmap::fromImage(normal), QIcon::Normal);
        icon.addPixmap(QPixmap::fromImage(Greyed(normal)), QIcon::Disabled);
    }
    return icon;
}

}  // namespace orvik::ui

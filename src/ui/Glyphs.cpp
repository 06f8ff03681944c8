#include "ui/Glyphs.h"

#include <QImage>
#include <QPixmap>

#include "ui/Controls.h"

// The resource of the pictures lives in a static library, so the program
// registers it itself before the first picture is read.
static void RegisterPictureResource() { Q_INIT_RESOURCE(icons); }

namespace orvik::ui {

namespace {

const char* GlyphName(Glyph glyph) {
    switch (glyph) {
        case Glyph::Save: return "save";
        case Glyph::Heading: return "heading";
        case Glyph::Table: return "table";
        case Glyph::Chart: return "chart";
        case Glyph::Print: return "print";
        case Glyph::Close: return "close";
        case Glyph::UndoZoom: return "undo-zoom";
        case Glyph::SaveText: return "save-text";
        case Glyph::SavePdf: return "save-pdf";
        case Glyph::SaveExcel: return "save-excel";
        case Glyph::Figures: return "figures";
        case Glyph::Settings: return "settings";
    }
    return "";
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

void RegisterPictures() {
    static const bool registered = (RegisterPictureResource(), true);
    (void)registered;
}

}  // namespace

QString GlyphFile(Glyph glyph) { return QStringLiteral(":/icons/%1.png").arg(QLatin1String(GlyphName(glyph))); }

QIcon GlyphIcon(Glyph glyph) {
    RegisterPictures();
    QIcon icon;
    QString file = GlyphFile(glyph);
    for (const qreal ratio : {1.0, 2.0}) {
        if (ratio == 2.0) file.insert(file.size() - 4, QStringLiteral("@2x"));
        QImage normal(file);
        if (normal.isNull()) continue;
        normal = normal.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        normal.setDevicePixelRatio(ratio);
        icon.addPixmap(QPixmap::fromImage(normal), QIcon::Normal);
        icon.addPixmap(QPixmap::fromImage(Greyed(normal)), QIcon::Disabled);
    }
    return icon;
}

QPixmap MeterPicture() {
    RegisterPictures();
    return QPixmap(QStringLiteral(":/icons/orvik-32.png"));
}

}  // namespace orvik::ui

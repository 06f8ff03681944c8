// The pictures read from the program's resource: each button's glyph has its
// own picture at the buttons' size and at twice that, the icon shows them as
// they are in the files, and its disabled state is the same picture in grey;
// the program's own picture is there too.
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QSet>
#include <QTest>

#include "ui/Controls.h"
#include "ui/Glyphs.h"

namespace orvik::ui {
namespace {

constexpr Glyph kAll[] = {Glyph::Save,    Glyph::Heading,   Glyph::Table,    Glyph::Chart,
                          Glyph::Print,   Glyph::Close,     Glyph::UndoZoom, Glyph::SaveText,
                          Glyph::SavePdf, Glyph::SaveExcel, Glyph::Figures,  Glyph::Settings};

QString AtTwice(QString file) { return file.insert(file.size() - 4, QStringLiteral("@2x")); }

int OpaquePixels(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) count += qAlpha(image.pixel(x, y)) == 255;
    return count;
}

}  // namespace

class GlyphsTest : public QObject {
    Q_OBJECT

private slots:
    void eachGlyphHasItsOwnPictures() {
        GlyphIcon(Glyph::Save);  // registers the resource
        QSet<QString> files;
        for (const Glyph glyph : kAll) {
            const QString file = GlyphFile(glyph);
            QVERIFY2(!files.contains(file), qPrintable(file));
            files.insert(file);
            for (const auto& [name, size] : {std::pair{file, kGlyphSize}, std::pair{AtTwice(file), 2 * kGlyphSize}}) {
                const QImage image(name);
                QVERIFY2(!image.isNull(), qPrintable(name));
                QCOMPARE(image.size(), QSize(size, size));
                // A picture, not an empty square: some of it fully drawn.
                QVERIFY2(OpaquePixels(image) > size, qPrintable(name));
            }
        }
        // The resource holds no picture that nothing shows: the glyphs' and
        // the program's own.
        QCOMPARE(QDir(QStringLiteral(":/icons")).entryList(QDir::Files).size(), 2 * files.size() + 1);
    }

    void theProgramsPictureIsInTheResource() {
        const QPixmap picture = MeterPicture();
        QCOMPARE(picture.size(), QSize(32, 32));
        QVERIFY(OpaquePixels(picture.toImage()) > 32);
    }

    void theIconShowsTheFilesAndGreysThemWhenDisabled() {
        for (const Glyph glyph : kAll) {
            const QIcon icon = GlyphIcon(glyph);
            QVERIFY(!icon.isNull());
            for (const auto& [name, ratio] :
                 {std::pair{GlyphFile(glyph), 1.0}, std::pair{AtTwice(GlyphFile(glyph)), 2.0}}) {
                const QImage file = QImage(name).convertToFormat(QImage::Format_ARGB32);
                const QSize logical(kGlyphSize, kGlyphSize);
                QImage normal =
                    icon.pixmap(logical, ratio, QIcon::Normal).toImage().convertToFormat(QImage::Format_ARGB32);
                QImage disabled =
                    icon.pixmap(logical, ratio, QIcon::Disabled).toImage().convertToFormat(QImage::Format_ARGB32);
                QCOMPARE(normal.size(), file.size());
                QCOMPARE(disabled.size(), file.size());
                normal.setDevicePixelRatio(1);
                QVERIFY2(normal == file, qPrintable(name));
                int differ = 0;
                for (int y = 0; y < file.height(); ++y) {
                    for (int x = 0; x < file.width(); ++x) {
                        const QRgb grey = disabled.pixel(x, y);
                        const QRgb own = file.pixel(x, y);
                        const int alpha = qAlpha(own) / 2;
                        QVERIFY(qAbs(qAlpha(grey) - alpha) <= 1);
                        if (alpha > 8) {
                            QVERIFY(qRed(grey) == qGreen(grey) && qGreen(grey) == qBlue(grey));
                            QVERIFY(qRed(grey) >= 126);
                        }
                        differ += grey != own;
                    }
                }
                QVERIFY(differ > 0);
            }
        }
    }
};

}  // namespace orvik::ui

QTEST_MAIN(orvik::ui::GlyphsTest)
#include "GlyphsTest.moc"

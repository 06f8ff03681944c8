#pragma once
// Whether a widget shows the keyboard's focus mark: the frame in the
// highlight colour along its edge, as the program draws it.

#include <QColor>
#include <QImage>
#include <QPalette>
#include <QWidget>

namespace orvik::test {

// How many pixels of the widget's outermost ring have the highlight colour.
inline int FocusMarkPixels(QWidget& widget) {
    const QImage image = widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRgb mark = widget.palette().color(QPalette::Highlight).rgb();
    int count = 0;
    for (int x = 0; x < image.width(); ++x)
        for (const int y : {0, image.height() - 1}) count += image.pixel(x, y) == mark;
    for (int y = 1; y + 1 < image.height(); ++y)
        for (const int x : {0, image.width() - 1}) count += image.pixel(x, y) == mark;
    return count;
}

// The mark runs all round: at least three quarters of the ring.
inline bool ShowsFocusMark(QWidget& widget) {
    const QImage image = widget.grab().toImage();
    const int ring = 2 * (image.width() + image.height()) - 4;
    return FocusMarkPixels(widget) * 4 >= ring * 3;
}

}  // namespace orvik::test

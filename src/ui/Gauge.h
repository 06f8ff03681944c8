#pragma once
// The progress gauge of the main window: a bar that grows from the left in
// navy over the menu colour, with the percentage written in the middle. The
// part of the text that the bar covers is drawn in the background colour and
// the rest in the text colour, so the percentage stays readable wherever the
// bar stands.

#include <QColor>
#include <QProgressBar>

namespace orvik::ui {

class Gauge final : public QProgressBar {
    Q_OBJECT
public:
    explicit Gauge(QWidget* parent = nullptr);

    QColor BarColor() const { return barColor_; }
    QColor BackColor() const { return backColor_; }
    QColor TextColor() const { return textColor_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor barColor_{0x00, 0x00, 0x80};  // navy
    QColor backColor_;
    QColor textColor_;
};

}  // namespace orvik::ui

#pragma once
// The report area of the text window: a read-only text that draws its own
// lines. It shows the lines of a ReportLines model, each in its style (12
// points regular or bold, 8 points regular for the table rows), and formats
// only the lines on screen, so a table of a million rows opens, scrolls and
// jumps at once. Text is selected with the mouse and the keyboard as in a
// read-only rich text, copied as plain lines joined by newlines, printed
// page by page, and read by screen readers through its accessible text
// interface.

#include <QAbstractScrollArea>
#include <QFont>
#include <QString>

#include <array>
#include <cstdint>
#include <vector>

#include "export/ReportLines.h"

class QMenu;
class QPagedPaintDevice;

namespace orvik::views {

class ReportView final : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit ReportView(QWidget* parent = nullptr);

    ReportLines& Lines() { return lines_; }
    const ReportLines& Lines() const { return lines_; }

    // After lines were added or removed: brings the line positions and the
    // scroll range up to date and keeps the caret within the text.
    void LinesChanged();
    // Puts the caret at the start of the text, without a selection, and
    // scrolls there.
    void CaretToStart();

    // The font of a line style, from the control's font family.
    QFont StyleFont(LineStyle style) const;

    TextPos Caret() const { return caret_; }
    TextPos Anchor() const { return anchor_; }
    bool HasSelection() const { return caret_ != anchor_; }
    // Selects from `anchor` to `caret` (both kept within the text) and
    // scrolls the caret into view.
    void Select(TextPos anchor, TextPos caret);
    void SelectAll();
    // The selected text: the lines joined by "\n".
    QString SelectedText() const;
    // Puts the selected text on the clipboard.
    void Copy() const;
    // The menu of the right mouse button: copy and select all.
    QMenu* CreateContextMenu(QWidget* parent);

    // Where a place of the text is drawn, in viewport coordinates: the
    // line's top and height and the x of the column. And back.
    QRect CaretRect(TextPos pos) const;
    TextPos PosAt(const QPoint& viewportPoint) const;
    void ScrollTo(TextPos pos);

    // Prints every line with its font on `printer` (a printer or a PDF
    // file), page after page over the printable area, as one job, one line
    // at a time. False when the printer cannot be started.
    bool Print(QPagedPaintDevice& printer) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool event(QEvent* event) override;

private:
    enum class Motion {
        Left,
        Right,
        WordLeft,
        WordRight,
        Up,
        Down,
        PageUp,
        PageDown,
        LineStart,
        LineEnd,
        TextStart,
        TextEnd
    };
    struct StyleMetrics {
        QFont font;
        int height = 0;
        int ascent = 0;
    };

    void Relayout();
    void UpdateScrollRanges();
    const StyleMetrics& Metrics(std::uint64_t line) const;
    qint64 LineTop(std::uint64_t line) const;
    int LineHeight(std::uint64_t line) const;
    std::uint64_t LineAtY(qint64 contentY) const;
    qint64 ContentHeight() const;
    QString LineText(std::uint64_t line) const;
    qreal ColumnX(std::uint64_t line, const QString& text, std::size_t column) const;
    std::size_t ColumnAt(std::uint64_t line, qreal x) const;
    TextPos Clamp(TextPos pos) const;
    TextPos Moved(TextPos from, Motion motion);
    void MoveCaret(TextPos to, bool keepAnchor, bool keepPreferredX = false);
    void SelectionChanged(TextPos oldAnchor, TextPos oldCaret);
    void NotifyAccessibleCaret();

    ReportLines lines_;
    std::array<StyleMetrics, 3> metrics_;
    std::vector<qint64> fixedTop_;  // top of each fixed line, and the top of the rows after them
    int contentWidth_ = 0;
    TextPos caret_;
    TextPos anchor_;
    qreal preferredX_ = -1;  // where Up and Down keep the caret; -1 when not set
    bool dragging_ = false;
};

// The text a line style is drawn in, as the report shows it.
inline constexpr int kReportPoints = 12;
inline constexpr int kRowPoints = 8;

}  // namespace orvik::views

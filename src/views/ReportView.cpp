/*
 * Shows a text of fixed lines followed by table rows in a scroll area, with a caret, selection by
 * keyboard and mouse, copying and printing. Rows are fetched as text when they are needed, while
 * their places come from arithmetic on one common row height, so painting and hit testing touch
 * few of them. Relayout prepares the fonts, line tops and content width that the geometry methods
 * read, so it has to run again after a change of lines_ or of the font. Keys go through Moved and
 * the pointer through PosAt; both end in MoveCaret or Select, which set caret_ and anchor_,
 * scroll, and let SelectionChanged repaint and inform accessibility clients.
 */
#include "views/ReportView.h"

#include <QAccessible>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPrinter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <limits>

#include "files/FileError.h"
#include "views/ReportViewAccessible.h"

namespace orvik::views {

namespace {

// Space between the text and the edges of the area, as a rich text keeps it.
constexpr int kMargin = 4;
// The enumerator's value is the index into metrics_ and into the three print styles of Print, so
// the three styles have to stay numbered 0 to 2.
std::size_t StyleIndex(LineStyle style) { return static_cast<std::size_t>(style); }

bool IsSpace(QChar c) { return c.isSpace(); }

}  // namespace

// Relayout runs at the end so that metrics_ and fixedTop_ are filled before the first paint or
// resize; fixedTop_ then holds at least one entry, which LineTop and LineAtY rely on.
ReportView::ReportView(QWidget* parent) : QAbstractScrollArea(parent) {
    InstallReportViewAccessibility();
    setFocusPolicy(Qt::StrongFocus);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    Relayout();
}

// The family comes from the widget's own font, size and weight from the style. A font set on the
// widget therefore changes the typeface but not the point sizes.
QFont ReportView::StyleFont(LineStyle style) const {
    QFont f = font();
    f.setPointSize(style == LineStyle::Small ? kRowPoints : kReportPoints);
    f.setBold(style == LineStyle::Bold);
    return f;
}

void ReportView::Relayout() {
    for (const LineStyle style : {LineStyle::Regular, LineStyle::Bold, LineStyle::Small}) {
        StyleMetrics& m = metrics_[StyleIndex(style)];
        m.font = StyleFont(style);
        const QFontMetrics fm(m.font);
        m.height = fm.lineSpacing();
        m.ascent = fm.ascent();
    }
    // The fixed lines each have their own height; the rows all have the
    // height of the 8-point lines.
    fixedTop_.clear();
    qint64 y = kMargin;
    qreal widest = 0;
    for (std::size_t i = 0; i < lines_.FixedLineCount(); ++i) {
        fixedTop_.push_back(y);
        const StyleMetrics& m = metrics_[StyleIndex(lines_.Style(i))];
        y += m.height;
        widest = std::max(widest, QFontMetricsF(m.font).horizontalAdvance(QString::fromStdString(lines_.Text(i))));
    }
    // One entry more than there are fixed lines: the bottom of the last one, which is the top of
    // the first row. Without fixed lines it is the margin alone.
    fixedTop_.push_back(y);
    // The rows' width is the longest length times the width of a zero, so that no row has to be
    // fetched and measured. It suffices as long as the characters are no wider than a zero.
    if (lines_.RowCount() > 0) {
        const qreal rowChar =
            QFontMetricsF(metrics_[StyleIndex(LineStyle::Small)].font).horizontalAdvance(QLatin1Char('0'));
        widest = std::max(widest, rowChar * static_cast<qreal>(lines_.MaxLength()));
    }
    // A widest line of 100.3 pixels gives 8 + 101 + 2 = 111. The last two pixels leave room for
    // the one-pixel caret behind the longest line.
    contentWidth_ = 2 * kMargin + static_cast<int>(std::ceil(widest)) + 2;
    UpdateScrollRanges();
}

// Needs the results of Relayout and the present viewport size. A content of 1000 pixels in a
// viewport of 300 scrolls from 0 to 700; one that fits gets the range 0 to 0. Setting a range also
// pulls the current scroll value into it.
void ReportView::UpdateScrollRanges() {
    const int height = viewport()->height();
    const qint64 over = ContentHeight() - height;
    QScrollBar* v = verticalScrollBar();
    // The height is computed in 64 bits, since many rows can exceed an int, and is limited here to
    // what a scroll bar can hold.
    v->setRange(0, static_cast<int>(std::clamp<qint64>(over, 0, std::numeric_limits<int>::max())));
    v->setPageStep(std::max(1, height));
    v->setSingleStep(std::max(1, metrics_[StyleIndex(LineStyle::Regular)].height));
    QScrollBar* h = horizontalScrollBar();
    h->setRange(0, std::max(0, contentWidth_ - viewport()->width()));
    h->setPageStep(std::max(1, viewport()->width()));
    h->setSingleStep(std::max(1, QFontMetrics(metrics_[0].font).horizontalAdvance(QLatin1Char('0'))));
}

// To be called after the contents of lines_ have changed. The layout is made anew, then caret and
// anchor are brought back inside the new text. The repaint is unconditional, because the text may
// differ although neither position moved; SelectionChanged gets the old positions to find out
// whether they did.
void ReportView::LinesChanged() {
    Relayout();
    const TextPos oldAnchor = anchor_;
    const TextPos oldCaret = caret_;
    caret_ = Clamp(caret_);
    anchor_ = Clamp(anchor_);
    viewport()->update();
    if (QAccessible::isActive()) {
        QAccessibleEvent event(this, QAccessible::VisibleDataChanged);
        QAccessible::updateAccessibility(&event);
    }
    SelectionChanged(oldAnchor, oldCaret);
}

void ReportView::CaretToStart() {
    preferredX_ = -1;
    MoveCaret(TextPos{}, false);
    // ScrollTo leaves a line alone that is already in view: with a scroll value of 3 and the first
    // line at 4 it would not move. Setting both bars to 0 brings the margins back as well.
    horizontalScrollBar()->setValue(0);
    verticalScrollBar()->setValue(0);
}

const ReportView::StyleMetrics& ReportView::Metrics(std::uint64_t line) const {
    return metrics_[StyleIndex(lines_.Style(line))];
}

qint64 ReportView::LineTop(std::uint64_t line) const {
    const std::size_t fixed = lines_.FixedLineCount();
    if (line < fixed) return fixedTop_[line];
    return fixedTop_.back() + static_cast<qint64>(line - fixed) * metrics_[StyleIndex(LineStyle::Small)].height;
}

int ReportView::LineHeight(std::uint64_t line) const { return Metrics(line).height; }

// Asks for the line after the last, which LineTop allows. An empty text still has its two margins,
// 8 pixels.
qint64 ReportView::ContentHeight() const { return LineTop(lines_.LineCount()) + kMargin; }

// The inverse of LineTop. A y above the text gives the first line and a y below it the last, so
// callers need no range check; for an empty text the 0 returned is not a line, and callers test
// for that themselves.
std::uint64_t ReportView::LineAtY(qint64 y) const {
    const std::uint64_t count = lines_.LineCount();
    if (count == 0) return 0;
    const std::size_t fixed = lines_.FixedLineCount();
    // A text without rows stays in this branch for every y, because the row branch subtracts 1
    // from RowCount(), which would wrap around at 0.
    if (fixed > 0 && (y < fixedTop_.back() || lines_.RowCount() == 0)) {
        const auto it = std::upper_bound(fixedTop_.begin(), fixedTop_.begin() + static_cast<std::ptrdiff_t>(fixed), y);
        return static_cast<std::uint64_t>(std::max<std::ptrdiff_t>(0, std::distance(fixedTop_.begin(), it) - 1));
    }
    const qint64 rowHeight = metrics_[StyleIndex(LineStyle::Small)].height;
    // With the rows starting at 52 and 12 pixels high, y = 70 gives 18 / 12 = 1, the second row.
    // The next line holds a y below the text to the last row.
    const qint64 row = std::max<qint64>(0, (y - fixedTop_.back()) / rowHeight);
    return fixed + std::min<std::uint64_t>(static_cast<std::uint64_t>(row), lines_.RowCount() - 1);
}

// A row is fetched anew at each call and not kept. Fetching can fail with a FileError, so callers
// either catch it or pass it on.
QString ReportView::LineText(std::uint64_t line) const {
    if (line >= lines_.FixedLineCount()) {
        std::string row;
        lines_.RowText(line - lines_.FixedLineCount(), row);
        const auto n = static_cast<qsizetype>(row.size());
        // For pure ASCII both conversions give the same text; Latin-1 maps byte to character
        // without decoding UTF-8.
        return lines_.AsciiRows() ? QString::fromLatin1(row.data(), n) : QString::fromUtf8(row.data(), n);
    }
    return QString::fromStdString(lines_.Text(line));
}

// The result counts from the start of the text, without margin or scroll offset. The prefix is
// measured as a whole, so it matches how paintEvent places the ends of a selection.
qreal ReportView::ColumnX(std::uint64_t line, const QString& text, std::size_t column) const {
    const QFontMetricsF fm(Metrics(line).font);
    return fm.horizontalAdvance(text.left(static_cast<qsizetype>(column)));
}

// The inverse of ColumnX, rounded to the nearer character edge. A line past the end or a row that
// cannot be read gives column 0, so pointer and vertical motions need no error handling for the
// target line.
std::size_t ReportView::ColumnAt(std::uint64_t line, qreal x) const {
    if (line >= lines_.LineCount()) return 0;
    QString text;
    try {
        text = LineText(line);
    } catch (const files::FileError&) {
        return 0;
    }
    // The column whose left edge is nearest to x.
    const QFontMetricsF fm(Metrics(line).font);
    // Searches for the last column whose left edge is not beyond x, which works because a longer
    // prefix is not narrower than a shorter one.
    std::size_t low = 0;
    std::size_t high = static_cast<std::size_t>(text.size());
    while (low < high) {
        // Rounded up so that the range shrinks at each step: with low 2 and high 3, rounding down
        // would give 2 again and the loop would not end.
        const std::size_t mid = (low + high + 1) / 2;
        if (fm.horizontalAdvance(text.left(static_cast<qsizetype>(mid))) <= x) low = mid;
        else high = mid - 1;
    }
    // With characters 8 pixels wide and x = 21 the search stops at column 2; 21 - 16 = 5 is more
    // than 24 - 21 = 3, so the result is 3. At the end of the text there is no right neighbour to
    // compare.
    if (low < static_cast<std::size_t>(text.size())) {
        const qreal left = fm.horizontalAdvance(text.left(static_cast<qsizetype>(low)));
        const qreal right = fm.horizontalAdvance(text.left(static_cast<qsizetype>(low + 1)));
        if (x - left > right - x) ++low;
    }
    return low;
}

TextPos ReportView::Clamp(TextPos pos) const {
    const std::uint64_t count = lines_.LineCount();
    if (count == 0) return TextPos{};
    if (pos.line >= count) return lines_.End();
    pos.column = std::min(pos.column, lines_.Length(pos.line));
    return pos;
}

// In viewport coordinates, hence the scroll values subtracted. An empty text has a caret of the
// first style's height, and in a row that cannot be read the caret stands at the line's start.
QRect ReportView::CaretRect(TextPos pos) const {
    pos = Clamp(pos);
    const qint64 top = LineTop(pos.line) - verticalScrollBar()->value();
    const int height = lines_.LineCount() == 0 ? metrics_[0].height : LineHeight(pos.line);
    qreal x = 0;
    if (lines_.LineCount() != 0) {
        try {
            x = ColumnX(pos.line, LineText(pos.line), pos.column);
        } catch (const files::FileError&) {
        }
    }
    const int left = kMargin - horizontalScrollBar()->value() + static_cast<int>(std::lround(x));
    // The top may lie far outside the range of an int, so it is limited before the conversion; at
    // a million pixels it is still well off the screen.
    return QRect(left, static_cast<int>(std::clamp<qint64>(top, -1000000, 1000000)), 1, height);
}

// Adds the scroll values and removes the margin that CaretRect applies the other way round. During
// a drag the point may lie outside the viewport; it then names a line out of view, and the
// ScrollTo in MoveCaret brings that line in.
TextPos ReportView::PosAt(const QPoint& point) const {
    if (lines_.LineCount() == 0) return TextPos{};
    const qint64 y = static_cast<qint64>(point.y()) + verticalScrollBar()->value();
    const std::uint64_t line = y < 0 ? 0 : LineAtY(y);
    const qreal x = point.x() + horizontalScrollBar()->value() - kMargin;
    return TextPos{line, ColumnAt(line, x)};
}

// Scrolls by the least that brings the whole line into view. With a viewport of 300 at value 0, a
// line from 310 to 322 moves the value to 22. The first and the last line bring their margin
// along.
void ReportView::ScrollTo(TextPos pos) {
    if (lines_.LineCount() == 0) return;
    pos = Clamp(pos);
    QScrollBar* v = verticalScrollBar();
    const qint64 top = LineTop(pos.line);
    const qint64 bottom = top + LineHeight(pos.line);
    qint64 value = v->value();
    if (top < value) value = top - (pos.line == 0 ? kMargin : 0);
    else if (bottom > value + viewport()->height())
        value = bottom - viewport()->height() + (pos.line + 1 == lines_.LineCount() ? kMargin : 0);
    v->setValue(static_cast<int>(std::clamp<qint64>(value, 0, v->maximum())));

    QScrollBar* h = horizontalScrollBar();
    const QRect caret = CaretRect(pos);
    // Four digit widths beyond the caret, so that the next few characters do not scroll again.
    // With digits of 7 pixels, a caret at -8 and a scroll value of 100, the new value is 100 - 8 -
    // 28 = 64.
    const int slack = QFontMetrics(metrics_[0].font).horizontalAdvance(QLatin1Char('0')) * 4;
    if (caret.left() < 0) h->setValue(std::max(0, h->value() + caret.left() - slack));
    else if (caret.left() >= viewport()->width()) h->setValue(h->value() + caret.left() - viewport()->width() + slack);
}

void ReportView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // Lines do not wrap, so a new size changes the scroll ranges but neither line tops nor content
    // width.
    UpdateScrollRanges();
}

void ReportView::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    // The style fonts are derived from the widget's font, so every stored metric is out of date
    // after this event.
    if (event->type() == QEvent::FontChange) {
        Relayout();
        viewport()->update();
    }
}

// Starts at the line under the top of the damaged area and stops at the first line below it, so
// the cost depends on the visible lines and not on the length of the table.
void ReportView::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    const std::uint64_t count = lines_.LineCount();
    if (count == 0) return;
    const QRect area = event->rect();
    const qint64 top = verticalScrollBar()->value();
    const qreal x0 = kMargin - horizontalScrollBar()->value();
    const QPalette& pal = palette();
    const TextPos from = std::min(anchor_, caret_);
    const TextPos to = std::max(anchor_, caret_);
    const bool selection = HasSelection();
    std::size_t current = metrics_.size();  // no font set yet

    for (std::uint64_t line = LineAtY(top + area.top()); line < count; ++line) {
        const qint64 y = LineTop(line) - top;
        if (y > area.bottom()) break;
        const StyleMetrics& m = Metrics(line);
        QString text;
        try {
            text = LineText(line);
        } catch (const files::FileError&) {
            continue;  // a row the file no longer holds stays empty
        }
        const std::size_t style = StyleIndex(lines_.Style(line));
        if (style != current) {
            painter.setFont(m.font);
            current = style;
        }
        const QPointF baseline(x0, static_cast<qreal>(y + m.ascent));
        painter.setPen(pal.color(QPalette::Text));
        painter.drawText(baseline, text);
        if (selection && line >= from.line && line <= to.line) {
            const QFontMetricsF fm(m.font);
            const qreal start =
                line == from.line ? fm.horizontalAdvance(text.left(static_cast<qsizetype>(from.column))) : 0;
            // A selection that goes on past the line also covers its newline.
            const qreal end = line == to.line ? fm.horizontalAdvance(text.left(static_cast<qsizetype>(to.column)))
                                              : fm.horizontalAdvance(text) + fm.horizontalAdvance(QLatin1Char(' '));
            // Empty when the selection ends at column 0 of this line; nothing is marked then.
            if (end > start) {
                const QRectF band(x0 + start, static_cast<qreal>(y), end - start, m.height);
                painter.fillRect(band, pal.brush(QPalette::Highlight));
                // The whole line is drawn again from the same baseline, clipped to the band, so
                // the letters keep their exact places. Without the restore, the following lines
                // would be clipped to this band too.
                painter.save();
                painter.setClipRect(band);
                painter.setPen(pal.color(QPalette::HighlightedText));
                painter.drawText(baseline, text);
                painter.restore();
            }
        }
    }
    if (hasFocus()) painter.fillRect(CaretRect(caret_), pal.color(QPalette::Text));
}

// Computes where a motion leads but leaves setting caret_ to MoveCaret. It is not free of side
// effects: vertical motions store preferredX_, and the page motions scroll. Reading the current
// row may throw a FileError, which keyPressEvent catches.
TextPos ReportView::Moved(TextPos from, Motion motion) {
    const std::uint64_t count = lines_.LineCount();
    if (count == 0) return TextPos{};
    from = Clamp(from);
    const std::uint64_t last = count - 1;
    const std::size_t length = lines_.Length(from.line);
    switch (motion) {
        case Motion::Left:
            // The line break counts as one step: from column 0 the caret goes to the end of the
            // previous line, and Right goes back the same way.
            if (from.column > 0) return {from.line, from.column - 1};
            if (from.line > 0) return {from.line - 1, lines_.Length(from.line - 1)};
            return from;
        case Motion::Right:
            if (from.column < length) return {from.line, from.column + 1};
            if (from.line < last) return {from.line + 1, 0};
            return from;
        case Motion::WordLeft: {
            if (from.column == 0) return from.line > 0 ? TextPos{from.line - 1, lines_.Length(from.line - 1)} : from;
            // Skips spaces, then the word before them. In "12  345" the caret goes from 7 to 4 and
            // from there to 0.
            const QString text = LineText(from.line);
            std::size_t i = std::min<std::size_t>(from.column, static_cast<std::size_t>(text.size()));
            while (i > 0 && IsSpace(text[static_cast<qsizetype>(i - 1)])) --i;
            while (i > 0 && !IsSpace(text[static_cast<qsizetype>(i - 1)])) --i;
            return {from.line, i};
        }
        case Motion::WordRight: {
            if (from.column >= length) return from.line < last ? TextPos{from.line + 1, 0} : from;
            // Skips the rest of the word, then the spaces after it, to stop at the next word's
            // start: in "12  345" from 0 to 4.
            const QString text = LineText(from.line);
            const auto n = static_cast<std::size_t>(text.size());
            std::size_t i = from.column;
            while (i < n && !IsSpace(text[static_cast<qsizetype>(i)])) ++i;
            while (i < n && IsSpace(text[static_cast<qsizetype>(i)])) ++i;
            return {from.line, i};
        }
        case Motion::Up:
        case Motion::Down: {
            // A negative preferredX_ means not set. The first vertical motion stores the caret's x
            // and the following ones reuse it: from x = 80 through a line only 24 pixels wide, the
            // caret returns to 80 on the next long line.
            if (preferredX_ < 0) preferredX_ = ColumnX(from.line, LineText(from.line), from.column);
            if (motion == Motion::Up && from.line == 0) return {0, 0};
            if (motion == Motion::Down && from.line == last) return {last, lines_.Length(last)};
            const std::uint64_t line = motion == Motion::Up ? from.line - 1 : from.line + 1;
            return {line, ColumnAt(line, preferredX_)};
        }
        case Motion::PageUp:
        case Motion::PageDown: {
            if (preferredX_ < 0) preferredX_ = ColumnX(from.line, LineText(from.line), from.column);
            const int page = std::max(1, viewport()->height());
            const qint64 y = LineTop(from.line) + (motion == Motion::PageDown ? page : -page);
            const std::uint64_t line = y < 0 ? 0 : LineAtY(y);
            // The text moves by a page with the caret, which keeps its place
            // on the screen.
            QScrollBar* v = verticalScrollBar();
            v->setValue(v->value() + (motion == Motion::PageDown ? page : -page));
            // On the last line a page down finds the same line again and goes on to the end of the
            // text; a page up on the first line goes to its start.
            if (line == from.line) return motion == Motion::PageDown ? lines_.End() : TextPos{};
            return {line, ColumnAt(line, preferredX_)};
        }
        case Motion::LineStart: return {from.line, 0};
        case Motion::LineEnd: return {from.line, length};
        case Motion::TextStart: return TextPos{};
        case Motion::TextEnd: return lines_.End();
    }
    return from;
}

// Without keepAnchor the anchor follows the caret and the selection collapses. keepPreferredX is
// for vertical motions; any other move drops the remembered x, so that the next Up or Down starts
// from the new place. The old positions are taken first, for SelectionChanged to compare.
void ReportView::MoveCaret(TextPos to, bool keepAnchor, bool keepPreferredX) {
    const TextPos oldAnchor = anchor_;
    const TextPos oldCaret = caret_;
    caret_ = Clamp(to);
    if (!keepAnchor) anchor_ = caret_;
    if (!keepPreferredX) preferredX_ = -1;
    ScrollTo(caret_);
    SelectionChanged(oldAnchor, oldCaret);
}

// Sets both ends at once, where MoveCaret can only keep the anchor or drop it on the caret. The
// caret may lie before the anchor.
void ReportView::Select(TextPos anchor, TextPos caret) {
    const TextPos oldAnchor = anchor_;
    const TextPos oldCaret = caret_;
    anchor_ = Clamp(anchor);
    caret_ = Clamp(caret);
    preferredX_ = -1;
    ScrollTo(caret_);
    SelectionChanged(oldAnchor, oldCaret);
}

void ReportView::SelectAll() {
    // As in a rich text: everything selected, the caret at the end, and the
    // view stays where it is.
    const TextPos oldAnchor = anchor_;
    const TextPos oldCaret = caret_;
    anchor_ = TextPos{};
    caret_ = lines_.End();
    preferredX_ = -1;
    SelectionChanged(oldAnchor, oldCaret);
}

// Call it after caret_ and anchor_ are set, with their former values. If neither changed, nothing
// is repainted or reported.
void ReportView::SelectionChanged(TextPos oldAnchor, TextPos oldCaret) {
    if (oldAnchor == anchor_ && oldCaret == caret_) return;
    viewport()->update();
    if (!QAccessible::isActive()) return;
    NotifyAccessibleCaret();
    // A moved anchor is reported even when nothing is selected; both ends of the range are then
    // equal. Accessibility clients get offsets into the whole text, not lines and columns.
    if (oldAnchor != anchor_ || HasSelection()) {
        const TextPos from = std::min(anchor_, caret_);
        const TextPos to = std::max(anchor_, caret_);
        QAccessibleTextSelectionEvent event(this, AccessibleOffset(lines_.OffsetOf(from)),
                                            AccessibleOffset(lines_.OffsetOf(to)));
        event.setCursorPosition(AccessibleOffset(lines_.OffsetOf(caret_)));
        QAccessible::updateAccessibility(&event);
    }
}

void ReportView::NotifyAccessibleCaret() {
    QAccessibleTextCursorEvent event(this, AccessibleOffset(lines_.OffsetOf(caret_)));
    QAccessible::updateAccessibility(&event);
}

QString ReportView::SelectedText() const {
    return QString::fromStdString(lines_.TextBetween(std::min(anchor_, caret_), std::max(anchor_, caret_)));
}

// Without a selection the clipboard keeps what it holds.
void ReportView::Copy() const {
    if (!HasSelection()) return;
    const TextPos from = std::min(anchor_, caret_);
    const TextPos to = std::max(anchor_, caret_);
    // The text goes to the clipboard as UTF-8 bytes: half the memory of a
    // QString for the mostly ASCII rows of a long table.
    QByteArray bytes;
    const std::uint64_t characters = lines_.OffsetOf(to) - lines_.OffsetOf(from);
    // The offsets count characters while the buffer holds bytes, so 4096 are added for characters
    // that take more than one: 10000 characters reserve 14096 bytes. If that is too little, append
    // enlarges the buffer.
    bytes.reserve(static_cast<qsizetype>(characters + 4096));
    lines_.VisitText(from, to, [&bytes](std::string_view piece) {
        bytes.append(piece.data(), static_cast<qsizetype>(piece.size()));
    });
    // The clipboard takes ownership of the object, so it is not deleted here. The same bytes are
    // offered under both type names, for programs that ask for just one of them.
    auto* mime = new QMimeData;
    mime->setData(QStringLiteral("text/plain;charset=utf-8"), bytes);
    mime->setData(QStringLiteral("text/plain"), bytes);
    QGuiApplication::clipboard()->setMimeData(mime);
}

// The caller owns the menu through parent. Its actions are enabled or disabled once, from the
// state at this moment, so a menu should be created for each showing and not kept.
QMenu* ReportView::CreateContextMenu(QWidget* parent) {
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("ReportMenu"));
    QAction* copy = menu->addAction(QStringLiteral("Копировать"));
    copy->setObjectName(QStringLiteral("actionCopy"));
    copy->setShortcut(QKeySequence::Copy);
    copy->setEnabled(HasSelection());
    connect(copy, &QAction::triggered, this, [this] { Copy(); });
    menu->addSeparator();
    QAction* all = menu->addAction(QStringLiteral("Выделить всё"));
    all->setObjectName(QStringLiteral("actionSelectAll"));
    all->setShortcut(QKeySequence::SelectAll);
    all->setEnabled(lines_.LineCount() > 0);
    connect(all, &QAction::triggered, this, [this] { SelectAll(); });
    return menu;
}

bool ReportView::event(QEvent* event) {
    // Copy and select all belong to the text, whatever shortcuts the window
    // around it has.
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->matches(QKeySequence::Copy) || key->matches(QKeySequence::SelectAll)) {
            // An accepted override arrives next as an ordinary key press, which keyPressEvent
            // handles; otherwise a shortcut of the window on the same keys would take it.
            event->accept();
            return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

void ReportView::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy)) {
        Copy();
        event->accept();
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        SelectAll();
        event->accept();
        return;
    }
    // One motion with its two key bindings: move takes the anchor along, select leaves it and so
    // extends the selection.
    struct Key {
        QKeySequence::StandardKey move;
        QKeySequence::StandardKey select;
        Motion motion;
    };
    static constexpr Key kKeys[] = {
        {QKeySequence::MoveToPreviousChar, QKeySequence::SelectPreviousChar, Motion::Left},
        {QKeySequence::MoveToNextChar, QKeySequence::SelectNextChar, Motion::Right},
        {QKeySequence::MoveToPreviousWord, QKeySequence::SelectPreviousWord, Motion::WordLeft},
        {QKeySequence::MoveToNextWord, QKeySequence::SelectNextWord, Motion::WordRight},
        {QKeySequence::MoveToPreviousLine, QKeySequence::SelectPreviousLine, Motion::Up},
        {QKeySequence::MoveToNextLine, QKeySequence::SelectNextLine, Motion::Down},
        {QKeySequence::MoveToPreviousPage, QKeySequence::SelectPreviousPage, Motion::PageUp},
        {QKeySequence::MoveToNextPage, QKeySequence::SelectNextPage, Motion::PageDown},
        {QKeySequence::MoveToStartOfLine, QKeySequence::SelectStartOfLine, Motion::LineStart},
        {QKeySequence::MoveToEndOfLine, QKeySequence::SelectEndOfLine, Motion::LineEnd},
        {QKeySequence::MoveToStartOfDocument, QKeySequence::SelectStartOfDocument, Motion::TextStart},
        {QKeySequence::MoveToEndOfDocument, QKeySequence::SelectEndOfDocument, Motion::TextEnd},
    };
    for (const Key& key : kKeys) {
        const bool move = event->matches(key.move);
        if (!move && !event->matches(key.select)) continue;
        // These four motions share preferredX_, so MoveCaret must not reset it after them.
        const bool vertical = key.motion == Motion::Up || key.motion == Motion::Down || key.motion == Motion::PageUp ||
                              key.motion == Motion::PageDown;
        try {
            MoveCaret(Moved(caret_, key.motion), !move, vertical);
        } catch (const files::FileError&) {
            // A row the file no longer holds: the caret stays.
        }
        event->accept();
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

void ReportView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    // A plain press puts caret and anchor on the same spot, from which a drag selects; with Shift
    // the anchor stays and the selection extends to the pointer.
    MoveCaret(PosAt(event->position().toPoint()), event->modifiers() & Qt::ShiftModifier);
    dragging_ = true;
    event->accept();
}

void ReportView::mouseMoveEvent(QMouseEvent* event) {
    if (!dragging_ || !(event->buttons() & Qt::LeftButton)) {
        QAbstractScrollArea::mouseMoveEvent(event);
        return;
    }
    MoveCaret(PosAt(event->position().toPoint()), true);
    event->accept();
}

void ReportView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) dragging_ = false;
    QAbstractScrollArea::mouseReleaseEvent(event);
}

void ReportView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || lines_.LineCount() == 0) {
        QAbstractScrollArea::mouseDoubleClickEvent(event);
        return;
    }
    // Selects the word under the pointer.
    const TextPos at = PosAt(event->position().toPoint());
    QString text;
    try {
        text = LineText(at.line);
    } catch (const files::FileError&) {
        return;
    }
    const auto n = static_cast<std::size_t>(text.size());
    // Both ends spread from the clicked column to the nearest spaces. In "12  345" column 5 gives
    // 4 to 7; column 3, between two spaces, gives an empty selection.
    std::size_t start = std::min(at.column, n);
    std::size_t end = start;
    while (start > 0 && !IsSpace(text[static_cast<qsizetype>(start - 1)])) --start;
    while (end < n && !IsSpace(text[static_cast<qsizetype>(end)])) ++end;
    Select(TextPos{at.line, start}, TextPos{at.line, end});
    // The button is still down after a double click; with dragging_ left on, the slightest
    // movement would replace the selected word.
    dragging_ = false;
    event->accept();
}

void ReportView::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = CreateContextMenu(this);
    menu->exec(event->globalPos());
    // exec returns once the menu has closed. Left to its parent, each menu would live on until the
    // view is destroyed.
    delete menu;
}

void ReportView::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    // paintEvent draws the caret only with the focus, so gaining it, like losing it below, needs a
    // repaint.
    viewport()->update();
}

void ReportView::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

// Prints the whole text without selection or caret, starting at the top left of the page. False
// means that painting could not begin, a new page failed or painting could not be finished; an
// exception from reading a line is passed on.
bool ReportView::Print(QPagedPaintDevice& printer) const {
    QPainter painter;
    if (!painter.begin(&printer)) return false;
    struct PrintStyle {
        QFont font;
        int height;
        int ascent;
    };
    std::array<PrintStyle, 3> styles;
    for (const LineStyle style : {LineStyle::Regular, LineStyle::Bold, LineStyle::Small}) {
        // Fonts and heights are measured for the printer, whose resolution differs from the
        // screen's; the pixel heights in metrics_ would not fit.
        const QFont font(StyleFont(style), &printer);
        const QFontMetrics fm(font, &printer);
        styles[StyleIndex(style)] = {font, fm.lineSpacing(), fm.ascent()};
    }
    const int pageHeight = printer.height();
    int y = 0;
    int current = -1;
    bool ok = true;
    try {
        const std::uint64_t count = lines_.LineCount();
        for (std::uint64_t line = 0; line < count && ok; ++line) {
            const auto index = static_cast<int>(StyleIndex(lines_.Style(line)));
            const PrintStyle& style = styles[static_cast<std::size_t>(index)];
            if (y > 0 && y + style.height > pageHeight) {
                ok = printer.newPage();
                y = 0;
            }
            const QString text = LineText(line);
            // An empty line draws nothing but still takes its height below.
            if (!text.isEmpty()) {
                if (index != current) {
                    painter.setFont(style.font);
                    current = index;
                }
                painter.drawText(QPointF(0, y + style.ascent), text);
            }
            y += style.height;
        }
    } catch (...) {
        painter.end();
        throw;
    }
    // end() stands first so that it is called even when a new page has failed.
    return painter.end() && ok;
}

}  // namespace orvik::views

/*
 * Presents a ReportView to screen readers as a read-only text addressed by character offsets.
 * InstallReportViewAccessibility registers a factory, through which QAccessible gets a
 * ReportViewAccessible for a view. The object keeps no text or selection of its own: Pos and
 * Offset translate between int offsets and places in the text, Unit finds the characters, words
 * and lines to read, and changes of caret or selection go through ReportView::Select, so they
 * scroll and notify as the view's own do.
 */
#include "views/ReportViewAccessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontInfo>

#include <algorithm>
#include <utility>

#include "files/FileError.h"
#include "views/ReportView.h"

namespace orvik::views {

namespace {

// Up to this many characters the accessible value is the whole text; a
// larger report is read through the text interface, piece by piece.
constexpr std::uint64_t kWholeValueLimit = 1u << 20;

bool IsSpace(QChar c) { return c.isSpace(); }

// The report as a screen reader sees it: a read-only multi-line text whose
// characters, lines, caret and selection it can read and move.
class ReportViewAccessible final : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    // The role is that of a text field; state() then marks it as read-only.
    explicit ReportViewAccessible(ReportView* view) : QAccessibleWidget(view, QAccessible::EditableText) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        // The cast matters because of the two base classes: the caller turns the void pointer back
        // into a text interface, so it has to point at that part of the object.
        if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.readOnly = true;
        s.multiLine = true;
        s.selectableText = true;
        s.editable = false;
        return s;
    }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) {
            const std::uint64_t count = Lines().CharacterCount();
            // The limit is 1048576 characters. Above it the value is empty, which avoids building
            // one huge string for a single query.
            return count <= kWholeValueLimit ? QString::fromStdString(Lines().PlainText()) : QString();
        }
        if (t == QAccessible::Name && View()->accessibleName().isEmpty()) return View()->toolTip();
        return QAccessibleWidget::text(t);
    }

    // QAccessibleTextInterface
    void selection(int selectionIndex, int* startOffset, int* endOffset) const override {
        *startOffset = *endOffset = 0;
        // The view has one selection at most, so any index but 0 gives the empty range set above.
        if (selectionIndex != 0 || !View()->HasSelection()) return;
        *startOffset = Offset(std::min(View()->Anchor(), View()->Caret()));
        *endOffset = Offset(std::max(View()->Anchor(), View()->Caret()));
    }
    int selectionCount() const override { return View()->HasSelection() ? 1 : 0; }
    // There is only one selection, so adding one replaces it.
    void addSelection(int startOffset, int endOffset) override { setSelection(0, startOffset, endOffset); }
    void removeSelection(int selectionIndex) override {
        // Collapses the selection onto the caret, which stays where it is.
        if (selectionIndex == 0) View()->Select(View()->Caret(), View()->Caret());
    }
    void setSelection(int selectionIndex, int startOffset, int endOffset) override {
        if (selectionIndex != 0) return;
        // The start becomes the anchor and the end the caret, so the view scrolls to the end.
        View()->Select(Pos(startOffset), Pos(endOffset));
    }
    int cursorPosition() const override { return Offset(View()->Caret()); }
    void setCursorPosition(int position) override { View()->Select(Pos(position), Pos(position)); }

    QString text(int startOffset, int endOffset) const override {
        if (endOffset <= startOffset) return QString();
        return QString::fromStdString(Lines().TextBetween(Pos(startOffset), Pos(endOffset)));
    }
    int characterCount() const override { return AccessibleOffset(Lines().CharacterCount()); }

    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
                         int* endOffset) const override {
        // The range is half-open and also serves the two methods below, which look up the
        // neighbouring unit by an offset inside it.
        const auto [start, end] = Unit(offset, boundary);
        *startOffset = start;
        *endOffset = end;
        return text(start, end);
    }
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
                             int* endOffset) const override {
        // The unit before is the one that holds the character just ahead of this unit. In "one
        // two" the word at offset 5 starts at 4, so offset 3 is looked up and the space, 3 to 4,
        // is returned.
        const int here = Unit(offset, boundary).first;
        if (here <= 0 || boundary == QAccessible::NoBoundary) {
            *startOffset = *endOffset = 0;
            return QString();
        }
        return textAtOffset(here - 1, boundary, startOffset, endOffset);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
                            int* endOffset) const override {
        // The end of this unit is the first offset of the next one. At the end of the text the
        // result is an empty range there.
        const int next = Unit(offset, boundary).second;
        if (next >= characterCount() || boundary == QAccessible::NoBoundary) {
            *startOffset = *endOffset = characterCount();
            return QString();
        }
        return textAtOffset(next, boundary, startOffset, endOffset);
    }

    QRect characterRect(int offset) const override {
        const TextPos pos = Pos(offset);
        QRect r = View()->CaretRect(pos);
        // The width is the distance to the next column. Behind the last character CaretRect clamps
        // that column to the same place, so the width becomes 1.
        const QRect next = View()->CaretRect(TextPos{pos.line, pos.column + 1});
        r.setWidth(std::max(1, next.left() - r.left()));
        return QRect(View()->viewport()->mapToGlobal(r.topLeft()), r.size());
    }
    int offsetAtPoint(const QPoint& point) const override {
        // Screen readers use screen coordinates while PosAt expects those of the viewport. A point
        // outside gives -1, as PosAt would choose the nearest place instead.
        const QPoint local = View()->viewport()->mapFromGlobal(point);
        if (!View()->viewport()->rect().contains(local)) return -1;
        return Offset(View()->PosAt(local));
    }
    void scrollToSubstring(int startIndex, int endIndex) override {
        // The end goes first, so that the start is the part in view when both do not fit.
        View()->ScrollTo(Pos(endIndex));
        View()->ScrollTo(Pos(startIndex));
    }
    // A line has a single style, so the range with equal attributes is the whole line without its
    // newline.
    QString attributes(int offset, int* startOffset, int* endOffset) const override {
        const TextPos pos = Pos(offset);
        *startOffset = AccessibleOffset(Lines().LineStart(pos.line));
        *endOffset = *startOffset + static_cast<int>(Lines().Length(pos.line));
        if (Lines().LineCount() == 0) return QString();
        const LineStyle style = Lines().Style(pos.line);
        const QFont font = View()->StyleFont(style);
        return QStringLiteral("font-family:\"%1\";font-size:%2pt;font-weight:%3;")
            .arg(QFontInfo(font).family())
            .arg(font.pointSize())
            .arg(style == LineStyle::Bold ? QStringLiteral("bold") : QStringLiteral("normal"));
    }

private:
    // The cast holds because MakeAccessible creates this object only for a ReportView.
    ReportView* View() const { return static_cast<ReportView*>(widget()); }
    const ReportLines& Lines() const { return View()->Lines(); }
    int Offset(TextPos pos) const { return AccessibleOffset(Lines().OffsetOf(pos)); }
    // Offsets come from outside, so they are limited to 0 up to the character count before the
    // lookup.
    TextPos Pos(int offset) const {
        const std::uint64_t count = Lines().CharacterCount();
        const std::uint64_t at = offset < 0 ? 0 : std::min<std::uint64_t>(static_cast<std::uint64_t>(offset), count);
        return Lines().PosOfOffset(at);
    }

    // The unit of text around an offset: a character, a word (or a run of
    // spaces), a line with its newline, or the whole text.
    std::pair<int, int> Unit(int offset, QAccessible::TextBoundaryType boundary) const {
        // Results are half-open. In a text of the lines "ab" and "cd", the line unit at offset 1
        // is 0 to 3 with the newline, and at offset 4 it is 3 to 5, as the last line has none.
        const int count = characterCount();
        offset = std::clamp(offset, 0, count);
        if (boundary == QAccessible::NoBoundary || count == 0) return {0, count};
        if (boundary == QAccessible::CharBoundary) return {offset, std::min(offset + 1, count)};
        const TextPos pos = Pos(offset);
        const int lineStart = AccessibleOffset(Lines().LineStart(pos.line));
        const int lineEnd = lineStart + static_cast<int>(Lines().Length(pos.line));
        // Sentences, paragraphs and other larger boundaries are treated as lines too.
        if (boundary != QAccessible::WordBoundary) {
            const bool last = pos.line + 1 >= Lines().LineCount();
            return {lineStart, last ? lineEnd : lineEnd + 1};
        }
        // Also keeps the column below the length of the line for the index further down. At the
        // very end of the text the unit is empty.
        if (offset >= lineEnd) return {offset, std::min(offset + 1, count)};  // the newline
        QString line;
        try {
            line = QString::fromStdString(Lines().Text(pos.line));
        } catch (const files::FileError&) {
            // Without the text of the row no word can be found, so the whole line stands for it.
            return {lineStart, lineEnd};
        }
        // The character at the offset decides whether a word or a run of spaces is wanted, and
        // both ends then move while the kind stays the same. In "one  two" offset 3 gives 3 to 5.
        const bool space = IsSpace(line[static_cast<qsizetype>(pos.column)]);
        qsizetype start = static_cast<qsizetype>(pos.column);
        qsizetype end = start;
        while (start > 0 && IsSpace(line[start - 1]) == space) --start;
        while (end < line.size() && IsSpace(line[end]) == space) ++end;
        return {lineStart + static_cast<int>(start), lineStart + static_cast<int>(end)};
    }
};

QAccessibleInterface* MakeAccessible(const QString& className, QObject* object) {
    // A null result tells QAccessible that this factory does not serve the class, so that it can
    // go on looking elsewhere.
    if (className != QLatin1String(ReportView::staticMetaObject.className())) return nullptr;
    auto* view = qobject_cast<ReportView*>(object);
    return view != nullptr ? new ReportViewAccessible(view) : nullptr;
}

}  // namespace

void InstallReportViewAccessibility() {
    // The initialiser of a local static runs once, so the constructor of each view can call this
    // freely.
    static const bool installed = [] {
        QAccessible::installFactory(&MakeAccessible);
        return true;
    }();
    (void)installed;
}

}  // namespace orvik::views

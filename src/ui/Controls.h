#pragma once
// The building blocks the windows share: their fonts, the bevelled panels,
// the speed buttons (with a caption or with a picture), the status line and
// the placement of a window in the middle of the desktop.

#include <QFont>
#include <QFrame>
#include <QLabel>
#include <QToolButton>
#include <QString>
#include <QStringList>

class QColor;
class QDialog;
class QVBoxLayout;
class QPixmap;
class QRect;
class QSize;
class QKeyEvent;
class QPainter;
class QPaintEvent;
class QWidget;

namespace orvik::ui {

// Windows fonts of the original look, with their metric twins on Linux.
const QStringList& SansSerifFamilies();
const QStringList& CourierFamilies();
QFont MakeFont(const QStringList& families, int pixels, bool bold);

// The windows' general font (dialogs, boxes, the help window) is the
// system's, unless its face is a typewriter one, as on a minimal Linux
// where the generic "Sans Serif" falls to Liberation Mono: then the first of
// DejaVu Sans (which the Debian package depends on), Liberation Sans and
// Arial that is proportional, at the same size. Called once the application
// object exists.
void UseProportionalFont();

// A panel with a lowered inner bevel.
QFrame* MakePanel(QWidget* parent, const QString& name);

// The flat buttons of the windows. Enter and Return press one that has the
// keyboard focus, as Space does, and the focus shows as a frame in the
// highlight colour: a flat button of the style shows none of its own.
class FlatButton final : public QToolButton {
    Q_OBJECT

public:
    explicit FlatButton(QWidget* parent);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

// The frame that marks the keyboard focus on a widget that draws none of
// its own, painted by `painter` inside `rect`.
constexpr int kFocusMarkWidth = 2;
void DrawFocusMark(QPainter& painter, const QWidget& widget, const QRect& rect);

// A flat button with a caption, as the main window has them. Its hint is
// kept (property "hint") but not shown as a tooltip.
QToolButton* MakeCaptionButton(QWidget* parent, const QString& name, const QString& caption, const QString& hint,
                               const QFont& font, const QColor& color);

enum class Glyph {
    Save,
    Heading,
    Table,
    Chart,
    Print,
    Close,
    UndoZoom,
    SaveText,
    SavePdf,
    SaveExcel,
    Figures,
    Settings
};

// A flat button with a picture (normal and disabled state) and its hint
// shown as a tooltip; the hint is also its accessible name, so that a
// screen reader says what the picture means. Reachable with Tab.
QToolButton* MakePictureButton(QWidget* parent, const QString& name, const QString& hint, Glyph glyph);

// The text of a status line. As any label's, its accessible name is the
// text it shows, so a screen reader reads what the operator sees; what it
// is ("строка состояния") is its accessible description. Every change of
// text reaches assistive technologies as a change of its name.
//
// An eliding label (SetEliding) never widens its window: a text longer than
// the room it is given is shown cut short with "…", and whole in its
// tooltip and its accessible name, so that nothing of it is lost to the
// operator or to a screen reader.
class StatusLabel final : public QLabel {
public:
    explicit StatusLabel(QWidget* parent);
    void SetText(const QString& text);
    void SetEliding(bool eliding);
    // The whole text, also where less of it is shown.
    QString FullText() const { return eliding_ ? full_ : text(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void Elide();
    bool eliding_ = false;
    QString full_;
};

// Lets assistive technologies know `panel` as a status bar, so that a
// screen reader's "read the status bar" finds it.
void MarkAsStatusBar(QFrame* panel);

// The bottom status line of a window: a sunken panel (a status bar to
// assistive technologies) holding a left-aligned status label named
// "<name>Text".
class StatusPanel final : public QFrame {
public:
    StatusPanel(QWidget* parent, const QString& name, int height);
    void SetText(const QString& text);
    QString Text() const;
    StatusLabel* Label() const { return label_; }

private:
    StatusLabel* label_;
};

// Places a window in the middle of the desktop.
void CentreOnScreen(QWidget& window);

// Sets up a resizable window of the program (the summary, text and chart
// windows): its icon, minimize and maximize buttons, a size grip, and a
// vertical layout without margins for its panels, which it returns.
QVBoxLayout* SetUpResizableWindow(QDialog& window);

// Makes a window that is about to be shown open maximized; restored, it
// stands in the middle of the desktop at `designSize`.
void PrepareMaximized(QWidget& window, const QSize& designSize);

// The decimal separator of the user's regional settings, for the numbers of
// the heading texts.
char16_t SystemDecimalSeparator();

// The program's picture (the main window's Image1 and every window icon):
// a pipe with a drop of liquid and a meter dial, 32 x 32, the picture the
// desktop entry and the Windows installer show (dist/orvik-32.png, compiled
// into the program).
QPixmap MeterPicture();

}  // namespace orvik::ui

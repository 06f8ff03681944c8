#include "ui/Controls.h"

#include <algorithm>

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QColor>
#include <QDialog>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPen>
#include <QPixmap>
#include <QPointer>
#include <QResizeEvent>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "ui/Glyphs.h"

namespace orvik::ui {

const QStringList& SansSerifFamilies() {
    static const QStringList families{QStringLiteral("MS Sans Serif"), QStringLiteral("Arial"),
                                      QStringLiteral("Liberation Sans")};
    return families;
}

const QStringList& CourierFamilies() {
    static const QStringList families{QStringLiteral("Courier New"), QStringLiteral("Liberation Mono")};
    return families;
}

QFont MakeFont(const QStringList& families, int pixels, bool bold) {
    QFont font;
    font.setFamilies(families);
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

void UseProportionalFont() {
    const QFont font = QApplication::font();
    if (!QFontInfo(font).fixedPitch()) return;
    for (const char* family : {"DejaVu Sans", "Liberation Sans", "Arial"}) {
        QFont proportional = font;
        proportional.setFamilies({QString::fromLatin1(family)});
        if (QFontDatabase::hasFamily(QString::fromLatin1(family)) && !QFontInfo(proportional).fixedPitch()) {
            QApplication::setFont(proportional);
            return;
        }
    }
}

namespace {
QAccessibleInterface* FlatButtonFactory(const QString&, QObject* object);
}  // namespace

FlatButton::FlatButton(QWidget* parent) : QToolButton(parent) {
    static const bool installed = [] {
        QAccessible::installFactory(FlatButtonFactory);
        return true;
    }();
    (void)installed;
    setAutoRaise(true);
    setFocusPolicy(Qt::StrongFocus);
}

void FlatButton::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (!enter || event->modifiers() & ~Qt::KeypadModifier) {
        QToolButton::keyPressEvent(event);
        return;
    }
    if (isEnabled()) click();
}

void FlatButton::paintEvent(QPaintEvent* event) {
    QToolButton::paintEvent(event);
    if (!hasFocus()) return;
    QPainter painter(this);
    DrawFocusMark(painter, *this, rect());
}

void DrawFocusMark(QPainter& painter, const QWidget& widget, const QRect& rect) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(widget.palette().color(QPalette::Highlight), kFocusMarkWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(rect).adjusted(kFocusMarkWidth / 2.0, kFocusMarkWidth / 2.0, -kFocusMarkWidth / 2.0,
                                           -kFocusMarkWidth / 2.0));
    painter.restore();
}

QFrame* MakePanel(QWidget* parent, const QString& name) {
    auto* panel = new QFrame(parent);
    panel->setObjectName(name);
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel->setLineWidth(1);
    return panel;
}

QToolButton* MakeCaptionButton(QWidget* parent, const QString& name, const QString& caption, const QString& hint,
                               const QFont& font, const QColor& color) {
    auto* button = new FlatButton(parent);
    button->setObjectName(name);
    button->setText(caption);
    button->setProperty("hint", hint);  // hints are not shown in this window
    button->setAccessibleName(caption);
    button->setFont(font);
    // The caption's colour while it can be pressed; a disabled button
    // keeps the style's grey, so that the operator sees it cannot.
    QPalette palette = button->palette();
    palette.setColor(QPalette::Active, QPalette::ButtonText, color);
    palette.setColor(QPalette::Inactive, QPalette::ButtonText, color);
    button->setPalette(palette);
    return button;
}

QToolButton* MakePictureButton(QWidget* parent, const QString& name, const QString& hint, Glyph glyph) {
    auto* button = new FlatButton(parent);
    button->setObjectName(name);
    button->setIcon(GlyphIcon(glyph));
    button->setIconSize(QSize(kGlyphSize, kGlyphSize));
    button->setToolTip(hint);
    button->setProperty("hint", hint);
    button->setAccessibleName(hint);
    button->setFixedSize(kGlyphSize + 4, kGlyphSize + 4);
    return button;
}

namespace {

constexpr char kStatusBarProperty[] = "orvikStatusBar";

// A panel marked as a status bar: a widget of role StatusBar.
QAccessibleInterface* StatusBarFactory(const QString&, QObject* object) {
    auto* panel = qobject_cast<QFrame*>(object);
    if (panel == nullptr || !panel->property(kStatusBarProperty).toBool()) return nullptr;
    return new QAccessibleWidget(panel, QAccessible::StatusBar);
}

}  // namespace

StatusLabel::StatusLabel(QWidget* parent) : QLabel(parent) {
    setAccessibleDescription(QStringLiteral("строка состояния"));
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

void StatusLabel::SetText(const QString& text) {
    // A label without a name of its own announces its new name (the text)
    // to assistive technologies itself; a second event would make a screen
    // reader say it twice.
    if (!eliding_) {
        setText(text);
        return;
    }
    full_ = text;
    Elide();
}

void StatusLabel::SetEliding(bool eliding) {
    if (eliding == eliding_) return;
    const QString text = FullText();
    eliding_ = eliding;
    setWordWrap(false);
    setAccessibleName(QString());
    setToolTip(QString());
    SetText(text);
    updateGeometry();
}

QSize StatusLabel::sizeHint() const {
    if (!eliding_) return QLabel::sizeHint();
    return {minimumSizeHint().width(), QLabel::sizeHint().height()};
}

QSize StatusLabel::minimumSizeHint() const {
    if (!eliding_) return QLabel::minimumSizeHint();
    const QMargins m = contentsMargins();
    return {fontMetrics().horizontalAdvance(QStringLiteral("\u2026")) + m.left() + m.right() + 2 * margin(),
            QLabel::minimumSizeHint().height()};
}

void StatusLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    if (eliding_) Elide();
}

void StatusLabel::Elide() {
    const int room = contentsRect().width() - 2 * margin();
    const QString shown = fontMetrics().elidedText(full_, Qt::ElideRight, std::max(room, 0));
    const bool cut = shown != full_;
    // Whole where it is cut: as its tooltip and as its name, which then
    // differs from the text shown and so is set (and announced) here.
    if (toolTip() != (cut ? full_ : QString())) setToolTip(cut ? full_ : QString());
    if (cut) {
        if (accessibleName() != full_) setAccessibleName(full_);
    } else if (!accessibleName().isEmpty()) {
        setAccessibleName(QString());
    }
    if (text() != shown) setText(shown);
}

namespace {

// How assistive technologies see a flat button: a button (a check box when
// it toggles) with its name, pressed through the action "Press". The press
// is carried out once the request has been answered: a button that opens a
// modal window would otherwise keep the request, and the screen reader that
// made it, waiting until that window closes; and a view that closes on the
// press would be shown again from inside the request.
class FlatButtonAccessible final : public QAccessibleWidget {
public:
    explicit FlatButtonAccessible(FlatButton* button) : QAccessibleWidget(button, QAccessible::Button) {}

    QAccessible::Role role() const override {
        return Button()->isCheckable() ? QAccessible::CheckBox : QAccessible::Button;
    }
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        if (Blocked()) state.disabled = true;
        state.checkable = Button()->isCheckable();
        state.checked = Button()->isChecked();
        state.pressed = Button()->isDown();
        return state;
    }
    QString text(QAccessible::Text t) const override {
        QString text = QAccessibleWidget::text(t);
        if (t == QAccessible::Name && text.isEmpty()) text = Button()->text();
        return text;
    }
    QStringList actionNames() const override {
        QStringList names{pressAction()};
        if (Button()->isCheckable()) names << toggleAction();
        return names + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& action) override {
        if (action != pressAction() && action != toggleAction()) {
            QAccessibleWidget::doAction(action);
            return;
        }
        if (!Button()->isEnabled() || Blocked()) return;
        QPointer<FlatButton> button(Button());
        QTimer::singleShot(0, button, [button] {
            if (button && button->isEnabled()) button->click();
        });
    }

private:
    FlatButton* Button() const { return static_cast<FlatButton*>(widget()); }
    // A window under a modal one takes no input; the action, which comes by
    // another way than the mouse and the keyboard, must not get round that.
    bool Blocked() const {
        const QWidget* modal = QApplication::activeModalWidget();
        return modal != nullptr && modal != Button()->window();
    }
};

QAccessibleInterface* FlatButtonFactory(const QString&, QObject* object) {
    auto* button = qobject_cast<FlatButton*>(object);
    return button != nullptr ? new FlatButtonAccessible(button) : nullptr;
}

}  // namespace

void MarkAsStatusBar(QFrame* panel) {
    static const bool installed = [] {
        QAccessible::installFactory(StatusBarFactory);
        return true;
    }();
    (void)installed;
    panel->setProperty(kStatusBarProperty, true);
}

StatusPanel::StatusPanel(QWidget* parent, const QString& name, int height) : QFrame(parent) {
    setObjectName(name);
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(1);
    setFixedHeight(height);
    MarkAsStatusBar(this);
    label_ = new StatusLabel(this);
    label_->setObjectName(name + QStringLiteral("Text"));
    // Selectable by keyboard, so that a long path can be read out character
    // by character.
    label_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 0, 4, 0);
    layout->addWidget(label_, 1);
}

void StatusPanel::SetText(const QString& text) { label_->SetText(text); }

QString StatusPanel::Text() const { return label_->text(); }

void CentreOnScreen(QWidget& window) {
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = window.frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        window.move(frame.topLeft());
    }
}

QVBoxLayout* SetUpResizableWindow(QDialog& window) {
    window.setWindowIcon(QIcon(MeterPicture()));
    window.setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    window.setWindowFlag(Qt::WindowMinimizeButtonHint, true);
    window.setSizeGripEnabled(true);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

void PrepareMaximized(QWidget& window, const QSize& designSize) {
    window.setWindowState(window.windowState() & ~Qt::WindowMaximized);
    window.resize(designSize);
    CentreOnScreen(window);
    window.setWindowState(window.windowState() | Qt::WindowMaximized);
}

char16_t SystemDecimalSeparator() {
    const QString point = QLocale::system().decimalPoint();
    return point.isEmpty() ? u',' : point.at(0).unicode();
}

}  // namespace orvik::ui

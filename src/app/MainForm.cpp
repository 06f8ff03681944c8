#include "app/MainForm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QScreen>
#include <QToolButton>

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "app/Busy.h"
#include "app/Dialogs.h"
#include "app/Guard.h"
#include "archive/FileError.h"
#include "link/ByteFile.h"
#include "link/Download.h"
#include "link/Probe.h"

namespace orvik::app {

namespace {

constexpr int kWidth = 496;
constexpr int kHeight = 299;

QFont Font(const QStringList& families, int pixels, bool bold) {
    QFont font;
    font.setFamilies(families);
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

// Windows fonts of the original look, with their metric twins on Linux.
const QStringList kSansSerif{QStringLiteral("MS Sans Serif"), QStringLiteral("Arial"),
                             QStringLiteral("Liberation Sans")};
const QStringList kCourier{QStringLiteral("Courier New"), QStringLiteral("Liberation Mono")};

QToolButton* SpeedButton(QWidget* parent, const QString& name, const QString& caption, const QString& hint,
                         const QRect& geometry, const QFont& font, const QColor& color) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setText(caption);
    button->setProperty("hint", hint);  // hints are not shown in this window
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setGeometry(geometry);
    button->setFont(font);
    QPalette palette = button->palette();
    palette.setColor(QPalette::ButtonText, color);
    button->setPalette(palette);
    return button;
}

QFrame* Panel(QWidget* parent, const QString& name, const QRect& geometry) {
    auto* panel = new QFrame(parent);
    panel->setObjectName(name);
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel->setLineWidth(1);
    panel->setGeometry(geometry);
    return panel;
}

}  // namespace

QString OpenDialogFilter() { return QStringLiteral("файлы данных \"ОРВИК-01\" (*.orv)"); }
QString OpenDialog1Filter() { return QStringLiteral("файл-таблица для ЛВТК (*.tbl)"); }

void CentreOnScreen(QWidget& window) {
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        window.move(screen->availableGeometry().center() - window.rect().center());
    }
}

QPixmap MeterPicture() {
    // A 32 x 32 picture in a few flat colours: a pipe with a drop of liquid
    // and the dial of a meter.
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(Qt::black);
    p.setBrush(QColor(0x80, 0x80, 0x80));
    p.drawRect(0, 20, 31, 8);  // pipe
    p.setBrush(QColor(0x00, 0xFF, 0xFF));
    p.drawRect(1, 22, 29, 4);  // liquid in the pipe
    p.setBrush(Qt::white);
    p.drawEllipse(QRect(14, 1, 17, 17));  // dial
    p.setPen(QPen(Qt::red, 2));
    p.drawLine(22, 10, 27, 5);  // needle
    p.setPen(Qt::black);
    p.setBrush(QColor(0x00, 0x00, 0xFF));
    QPainterPath drop;
    drop.moveTo(6, 2);
    drop.cubicTo(6, 2, 1, 10, 1, 13);
    drop.cubicTo(1, 16, 3, 18, 6, 18);
    drop.cubicTo(9, 18, 11, 16, 11, 13);
    drop.cubicTo(11, 10, 6, 2, 6, 2);
    p.drawPath(drop);
    return pixmap;
}

TMainForm::TMainForm(AppState& state, link::SerialLink& port, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint),
      state_(state),
      port_(port) {
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("ОРВИК-01"));
    setWindowIcon(QIcon(MeterPicture()));
    setFont(Font(kCourier, 11, false));
    setFixedSize(kWidth, kHeight);

    const QFont buttonFont = Font(kSansSerif, 15, true);
    PanelBtn_ = Panel(this, QStringLiteral("PanelBtn"), QRect(0, 0, kWidth, 25));
    btnOpen_ = SpeedButton(PanelBtn_, QStringLiteral("btnOpen"), QStringLiteral("открыть файл"),
                           QStringLiteral("открыть файл"), QRect(4, 1, 241, 22), buttonFont, Qt::red);
    btnRead_ = SpeedButton(PanelBtn_, QStringLiteral("btnRead"), QStringLiteral("считать архив"),
                           QStringLiteral("считать"), QRect(244, 1, 241, 22), buttonFont, Qt::red);

    PanelMsg_ = Panel(this, QStringLiteral("PanelMsg"), QRect(0, kHeight - 21, kWidth, 21));
    statusText_ = new QLabel(PanelMsg_);
    statusText_->setObjectName(QStringLiteral("PanelMsgText"));
    statusText_->setFont(Font(kSansSerif, 12, false));
    statusText_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    statusText_->setGeometry(4, 1, kWidth - 8, 19);

    Gauge_ = new QProgressBar(PanelMsg_);
    Gauge_->setObjectName(QStringLiteral("Gauge"));
    Gauge_->setRange(0, 100);
    Gauge_->setValue(0);
    Gauge_->setTextVisible(true);
    Gauge_->setFormat(QStringLiteral("%p%"));
    Gauge_->setAlignment(Qt::AlignCenter);
    Gauge_->setGeometry(kWidth - 1 - 138, 1, 138, 19);
    Gauge_->setStyleSheet(QStringLiteral(
        "QProgressBar { border: 1px solid #808080; background: #f0f0f0; color: black; }"
        "QProgressBar::chunk { background: #000080; }"));
    Gauge_->hide();

    Image1_ = new QLabel(this);
    Image1_->setObjectName(QStringLiteral("Image1"));
    Image1_->setAlignment(Qt::AlignCenter);
    Image1_->setPixmap(MeterPicture());
    Image1_->setGeometry(0, 25, kWidth, kHeight - 25 - 21);
    Image1_->lower();

    // The LVTK controls exist from the start and stay hidden.
    btnReadLVTK_ = SpeedButton(this, QStringLiteral("btnReadLVTK"), QStringLiteral("считать архивы ЛВТК"),
                               QString(), QRect(196, 24, 197, 22), Font(kSansSerif, 13, true), Qt::blue);
    btnTabLVTK_ = SpeedButton(this, QStringLiteral("btnTabLVTK"), QStringLiteral("характеристика винта"),
                              QString(), QRect(4, 24, 193, 22), Font(kCourier, 15, true), Qt::blue);
    cbNumbers_ = new QComboBox(this);
    cbNumbers_->setObjectName(QStringLiteral("cbNumbers"));
    cbNumbers_->setEditable(false);
    cbNumbers_->setGeometry(392, 24, 93, 24);
    cbNumbers_->setFont(Font(kCourier, 13, true));
    btnReadLVTK_->hide();
    btnTabLVTK_->hide();
    cbNumbers_->hide();

    connect(btnOpen_, &QToolButton::clicked, this, &TMainForm::btnOpenClick);
    connect(btnRead_, &QToolButton::clicked, this, &TMainForm::btnReadClick);

    FormCreate();
}

TMainForm::~TMainForm() { FormDestroy(); }

void TMainForm::FormCreate() {
    port_.ClosePort();
    state_.link.Connected = false;
    std::error_code ec;
    const auto dir = std::filesystem::current_path(ec);
    state_.files = WorkingFiles::In(ec ? std::string(".") : dir.string());
}

void TMainForm::FormDestroy() {
    if (state_.link.Connected) {
        port_.ClosePort();
        state_.link.Connected = false;
    }
    // Also a file left behind by an earlier run; nobody is told.
    if (FileExists(state_.files.RecordingFile)) std::remove(state_.files.RecordingFile.c_str());
}

void TMainForm::closeEvent(QCloseEvent* event) {
    if (InputBlocker::Instance().Active()) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

void TMainForm::SetStatus(const std::string& text) {
    const QString qtext = QString::fromStdString(text);
    statusText_->setText(qtext);
    emit statusChanged(qtext);
}

void TMainForm::Repaint() {
    repaint();
    KeepPainting();
}

void TMainForm::SetGaugeVisible(bool visible) { Gauge_->setVisible(visible); }

void TMainForm::SetGaugeValue(int value) {
    Gauge_->setValue(value);
    if (Gauge_->isVisible()) {
        Gauge_->repaint();
        KeepPainting();
    }
}

void TMainForm::SetBusyCursor(bool busy) {
    if (busy) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        ++busyCursors_;
    } else {
        while (busyCursors_ > 0) {
            QApplication::restoreOverrideCursor();
            --busyCursors_;
        }
    }
}

void TMainForm::ErrorBox(const std::string& text) {
    AllowInput allow;
    state_.dialogs->Message(this, BoxKind::Error, QString::fromStdString(text));
}

void TMainForm::ConfirmBox(const std::string& text) {
    AllowInput allow;
    state_.dialogs->Message(this, BoxKind::Confirmation, QString::fromStdString(text));
}

void TMainForm::ShowArchiveSummary() {
    AllowInput allow;
    if (showSummary) showSummary();
}

void TMainForm::btnOpenClick() {
    RunGuarded(this, *state_.dialogs, [this] {
        SetStatus("");
        const QString chosen = state_.dialogs->OpenFile(this, OpenDialogFilter());
        if (chosen.isEmpty()) return;
        const std::string path = chosen.toStdString();
        if (!FileExists(path)) {
            ConfirmBox("Указанный файл не найден");
            return;
        }
        if (!chosen.endsWith(QStringLiteral("orv"), Qt::CaseSensitive)) {
            ConfirmBox("Указанный файл - \"чужой\"");
            return;
        }
        SetBusyCursor(true);
        std::error_code ec;
        std::filesystem::copy_file(path, state_.files.RecordingFile,
                                   std::filesystem::copy_options::overwrite_existing, ec);
        SetBusyCursor(false);
        // Without the copy there is nothing to show.
        if (ec) throw FileError("Не удалось скопировать файл", path, ec.value());
        state_.view.ViewMode = kViewHeading;
        state_.view.HeadingLayout = 0;
        if (runViews) runViews();
    });
}

void TMainForm::btnReadClick() {
    RunGuarded(this, *state_.dialogs, [this] {
        BlockInput block;
        try {
            if (!link::ScanPorts(port_, state_.link, state_.files, *this)) return;
            link::DownloadArchive(port_, state_.link, state_.files, *this);
        } catch (...) {
            // Whatever stopped the operation, the port does not stay open.
            port_.ClosePort();
            state_.link.Connected = false;
            SetBusyCursor(false);
            throw;
        }
    });
}

}  // namespace orvik::app

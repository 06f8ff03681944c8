#include "app/MainForm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QToolButton>

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "archive/FileError.h"
#include "link/ByteFile.h"
#include "link/Download.h"
#include "link/Probe.h"
#include "ui/Busy.h"
#include "ui/Controls.h"
#include "ui/Dialogs.h"
#include "ui/Gauge.h"
#include "ui/Guard.h"

namespace orvik::app {

namespace {

constexpr int kWidth = 496;
constexpr int kHeight = 299;

}  // namespace

QString OpenDialogFilter() { return QStringLiteral("файлы данных \"ОРВИК-01\" (*.orv)"); }
QString OpenDialog1Filter() { return QStringLiteral("файл-таблица для ЛВТК (*.tbl)"); }

TMainForm::TMainForm(ui::AppState& state, link::SerialLink& port, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint),
      state_(state),
      port_(port) {
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("ОРВИК-01"));
    setWindowIcon(QIcon(ui::MeterPicture()));
    setFont(ui::MakeFont(ui::CourierFamilies(), 11, false));
    setFixedSize(kWidth, kHeight);

    const QFont buttonFont = ui::MakeFont(ui::SansSerifFamilies(), 15, true);
    PanelBtn_ = ui::MakePanel(this, QStringLiteral("PanelBtn"));
    PanelBtn_->setGeometry(0, 0, kWidth, 25);
    btnOpen_ = ui::MakeCaptionButton(PanelBtn_, QStringLiteral("btnOpen"), QStringLiteral("открыть файл"),
                                     QStringLiteral("открыть файл"), buttonFont, Qt::red);
    btnOpen_->setGeometry(4, 1, 241, 22);
    btnRead_ = ui::MakeCaptionButton(PanelBtn_, QStringLiteral("btnRead"), QStringLiteral("считать архив"),
                                     QStringLiteral("считать"), buttonFont, Qt::red);
    btnRead_->setGeometry(244, 1, 241, 22);

    PanelMsg_ = ui::MakePanel(this, QStringLiteral("PanelMsg"));
    PanelMsg_->setGeometry(0, kHeight - 21, kWidth, 21);
    statusText_ = new QLabel(PanelMsg_);
    statusText_->setObjectName(QStringLiteral("PanelMsgText"));
    statusText_->setAccessibleName(QStringLiteral("строка состояния"));
    statusText_->setFont(ui::MakeFont(ui::SansSerifFamilies(), 12, false));
    statusText_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    statusText_->setGeometry(4, 1, kWidth - 8, 19);

    Gauge_ = new ui::Gauge(PanelMsg_);
    Gauge_->setObjectName(QStringLiteral("Gauge"));
    Gauge_->setAccessibleName(QStringLiteral("ход считывания"));
    Gauge_->setGeometry(kWidth - 1 - 138, 1, 138, 19);
    Gauge_->hide();

    Image1_ = new QLabel(this);
    Image1_->setObjectName(QStringLiteral("Image1"));
    Image1_->setAlignment(Qt::AlignCenter);
    Image1_->setPixmap(ui::MeterPicture());
    Image1_->setAccessibleName(QStringLiteral("ОРВИК-01"));
    Image1_->setGeometry(0, 25, kWidth, kHeight - 25 - 21);
    Image1_->lower();

    // The LVTK controls exist from the start and stay hidden.
    btnReadLVTK_ = ui::MakeCaptionButton(this, QStringLiteral("btnReadLVTK"), QStringLiteral("считать архивы ЛВТК"),
                                         QString(), ui::MakeFont(ui::SansSerifFamilies(), 13, true), Qt::blue);
    btnReadLVTK_->setGeometry(196, 24, 197, 22);
    btnTabLVTK_ = ui::MakeCaptionButton(this, QStringLiteral("btnTabLVTK"), QStringLiteral("характеристика винта"),
                                        QString(), ui::MakeFont(ui::CourierFamilies(), 15, true), Qt::blue);
    btnTabLVTK_->setGeometry(4, 24, 193, 22);
    cbNumbers_ = new QComboBox(this);
    cbNumbers_->setObjectName(QStringLiteral("cbNumbers"));
    cbNumbers_->setEditable(false);
    cbNumbers_->setGeometry(392, 24, 93, 24);
    cbNumbers_->setFont(ui::MakeFont(ui::CourierFamilies(), 13, true));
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
    if (ui::InputBlocker::Instance().Active()) {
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
    ui::KeepPainting();
}

void TMainForm::SetGaugeVisible(bool visible) { Gauge_->setVisible(visible); }

void TMainForm::SetGaugeValue(int value) {
    Gauge_->setValue(value);
    if (Gauge_->isVisible()) {
        Gauge_->repaint();
        ui::KeepPainting();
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
    ui::AllowInput allow;
    state_.dialogs->Message(this, ui::BoxKind::Error, QString::fromStdString(text));
}

void TMainForm::ConfirmBox(const std::string& text) {
    ui::AllowInput allow;
    state_.dialogs->Message(this, ui::BoxKind::Confirmation, QString::fromStdString(text));
}

void TMainForm::ShowArchiveSummary() {
    ui::AllowInput allow;
    if (showSummary) showSummary();
}

void TMainForm::btnOpenClick() {
    ui::RunGuarded(this, *state_.dialogs, [this] {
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
        if (ec) throw FileError(FileAction::Copy, path, ec.default_error_condition().value());
        state_.view.ViewMode = ui::kViewHeading;
        state_.view.HeadingLayout = 0;
        if (runViews) runViews();
    });
}

void TMainForm::btnReadClick() {
    ui::RunGuarded(this, *state_.dialogs, [this] {
        ui::BlockInput block;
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

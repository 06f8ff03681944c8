#include "app/MainForm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMetaObject>
#include <QShortcut>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <exception>
#include <filesystem>
#include <system_error>

#include "app/HistoryKeeping.h"
#include "files/FileError.h"
#include "files/ReplacingFileWriter.h"
#include "files/ByteFile.h"
#include "lvtk/Download.h"
#include "operation/Probe.h"
#include "lvtk/Driver.h"
#include "lvtk/DriverReport.h"
#include "lvtk/QueuedUploadOperator.h"
#include "ui/Busy.h"
#include "ui/Controls.h"
#include "ui/Dialogs.h"
#include "ui/Gauge.h"
#include "ui/Guard.h"
#include "ui/Help.h"
#include "ui/ReportReceiver.h"
#include "ui/Settings.h"
#include "ui/FileNames.h"
#include "files/FilePath.h"
#include "words/OperationWords.h"

namespace orvik::app {

namespace {

constexpr int kWidth = 496;
constexpr int kHeight = 299;
// The top panel's three caption buttons share its width, up to the
// picture button of the settings at its right end.
constexpr int kOpenWidth = 150;
constexpr int kReadWidth = 150;
constexpr int kButtonsRight = 466;

// Every row of a list at one fixed height, whatever the style would give.
class FixedRowHeight final : public QStyledItemDelegate {
public:
    FixedRowHeight(int height, QObject* parent) : QStyledItemDelegate(parent), height_(height) {}
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(height_);
        return size;
    }

private:
    int height_;
};

// The slot list only moves with the arrow, page, Home and End keys and the
// wheel: picking a slot replaces a propeller table in the unit, so only
// Enter (or a click in the opened list) picks. A closed combo box would
// otherwise pick on every such key.
class MoveOnlyKeys final : public QObject {
public:
    MoveOnlyKeys(QComboBox* box, std::function<void(int)> pick) : QObject(box), box_(box), pick_(std::move(pick)) {
        box->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != box_) return false;
        if (event->type() == QEvent::Wheel) return true;
        if (event->type() != QEvent::KeyPress) return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->modifiers() & Qt::AltModifier) return false;  // Alt+Down opens the list
        const int last = box_->count() - 1;
        const int at = box_->currentIndex();
        switch (key->key()) {
            case Qt::Key_Up: box_->setCurrentIndex(std::max(0, at - 1)); return true;
            case Qt::Key_Down: box_->setCurrentIndex(std::min(last, at + 1)); return true;
            case Qt::Key_PageUp: box_->setCurrentIndex(std::max(0, at - 5)); return true;
            case Qt::Key_PageDown: box_->setCurrentIndex(std::min(last, at + 5)); return true;
            case Qt::Key_Home: box_->setCurrentIndex(0); return true;
            case Qt::Key_End: box_->setCurrentIndex(last); return true;
            case Qt::Key_Return:
            case Qt::Key_Enter:
                if (at >= 0) pick_(at);
                return true;
            default: break;
        }
        // Typing a number would pick the slot it finds at once.
        return !key->text().isEmpty() && key->text() != QStringLiteral(" ");
    }

private:
    QComboBox* box_;
    std::function<void(int)> pick_;
};

// The gauge's width when it only shows the percentage, and how far it may
// grow to the left for the time left.
constexpr int kGaugeWidth = 138;
constexpr int kGaugeWidest = 300;

}  // namespace

// The window as the operator of an operation, on the window's thread: the
// queued adapter (lvtk::QueuedUploadOperator) carries each report of the
// worker here. The stop is the worker's flag, which the adapter reads.
class WindowOperator final : public lvtk::UploadOperator {
public:
    explicit WindowOperator(TMainForm& form) : form_(form) {}

    void ShowStep(link::Step step) override { form_.SetStatus(words::StepText(step)); }
    void ShowBusyLine(const link::BusyLine& busy) override { form_.SetStatus(words::BusyLineText(busy)); }
    void SetGaugeVisible(bool visible) override { form_.SetGaugeVisible(visible); }
    void SetGaugeValue(int value) override { form_.SetGaugeValue(value); }
    void ReportBytes(std::uint64_t done, std::uint64_t total) override { form_.ShowBytes(done, total); }
    void SetBusyCursor(bool busy) override { form_.SetBusyCursor(busy); }
    bool StopRequested() const override { return false; }

    std::optional<std::string> ChooseTableFile() override { return form_.ChooseTableFile(); }
    lvtk::Reply Ask(lvtk::Question question, std::uint16_t propeller) override {
        return form_.Ask(question, propeller);
    }
    void HideSlots() override { form_.HideSlots(); }

private:
    TMainForm& form_;
};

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
    btnOpen_->setGeometry(4, 1, kOpenWidth, 22);
    btnRead_ = ui::MakeCaptionButton(PanelBtn_, QStringLiteral("btnRead"), QStringLiteral("считать архив"),
                                     QStringLiteral("считать"), buttonFont, Qt::red);
    btnRead_->setGeometry(4 + kOpenWidth, 1, kReadWidth, 22);
    // The history beside the two: the third button of the panel.
    btnHistory_ = ui::MakeCaptionButton(PanelBtn_, QStringLiteral("btnHistory"), QStringLiteral("журнал считываний"),
                                        QStringLiteral("журнал считываний"), buttonFont, Qt::red);
    btnHistory_->setGeometry(4 + kOpenWidth + kReadWidth, 1, kButtonsRight - 4 - kOpenWidth - kReadWidth, 22);
    btnSettings_ = ui::MakePictureButton(PanelBtn_, QStringLiteral("btnSettings"), QStringLiteral("настройки"),
                                         ui::Glyph::Settings);
    btnSettings_->move(kWidth - 4 - btnSettings_->width(), 0);

    PanelMsg_ = ui::MakePanel(this, QStringLiteral("PanelMsg"));
    ui::MarkAsStatusBar(PanelMsg_);
    PanelMsg_->setGeometry(0, kHeight - 21, kWidth, 21);
    statusText_ = new ui::StatusLabel(PanelMsg_);
    statusText_->setObjectName(QStringLiteral("PanelMsgText"));
    statusText_->setFont(ui::MakeFont(ui::SansSerifFamilies(), 12, false));
    statusText_->setGeometry(4, 1, kWidth - 8, 19);

    Gauge_ = new ui::Gauge(PanelMsg_);
    Gauge_->setObjectName(QStringLiteral("Gauge"));
    Gauge_->setAccessibleName(QStringLiteral("ход считывания"));
    Gauge_->setGeometry(kWidth - 1 - kGaugeWidth, 1, kGaugeWidth, 19);
    Gauge_->hide();

    Image1_ = new QLabel(this);
    Image1_->setObjectName(QStringLiteral("Image1"));
    Image1_->setAlignment(Qt::AlignCenter);
    Image1_->setPixmap(ui::MeterPicture());
    Image1_->setAccessibleName(QStringLiteral("ОРВИК-01"));
    Image1_->setGeometry(0, 25, kWidth, kHeight - 25 - 21);
    Image1_->lower();

    // "прервать" shows only while an operation runs, in the corner under the
    // buttons it stands in for; Esc does the same.
    btnStop_ = ui::MakeCaptionButton(this, QStringLiteral("btnStop"), QStringLiteral("прервать"),
                                     QStringLiteral("прервать считывание или запись (Esc)"),
                                     ui::MakeFont(ui::SansSerifFamilies(), 13, true), Qt::red);
    btnStop_->setGeometry(kWidth - 4 - 110, 29, 110, 22);
    btnStop_->hide();
    escape_ = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape_->setEnabled(false);

    // The LVTK controls exist from the start and stay hidden.
    btnReadLVTK_ = ui::MakeCaptionButton(this, QStringLiteral("btnReadLVTK"), QStringLiteral("считать архивы ЛВТК"),
                                         QString(), ui::MakeFont(ui::SansSerifFamilies(), 13, true), Qt::blue);
    btnReadLVTK_->setGeometry(196, 24, 197, 22);
    // The two service buttons share one font: they are one row.
    btnTabLVTK_ = ui::MakeCaptionButton(this, QStringLiteral("btnTabLVTK"), QStringLiteral("характеристика винта"),
                                        QString(), btnReadLVTK_->font(), Qt::blue);
    btnTabLVTK_->setGeometry(4, 24, 193, 22);
    cbNumbers_ = new QComboBox(this);
    cbNumbers_->setObjectName(QStringLiteral("cbNumbers"));
    cbNumbers_->setEditable(false);
    cbNumbers_->setGeometry(392, 24, 93, 24);
    cbNumbers_->setFont(ui::MakeFont(ui::CourierFamilies(), 13, true));
    cbNumbers_->setAccessibleName(QStringLiteral("номер заменяемого винта"));
    cbNumbers_->setView(new QListView(cbNumbers_));
    cbNumbers_->setItemDelegate(new FixedRowHeight(kSlotItemHeight, cbNumbers_));
    new MoveOnlyKeys(cbNumbers_, [this](int index) { cbNumbersSelect(index); });
    lblNumbers_ = new QLabel(QStringLiteral("номер заменяемого винта"), this);
    lblNumbers_->setObjectName(QStringLiteral("lblNumbers"));
    lblNumbers_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblNumbers_->setGeometry(196, 50, 289, 18);
    lblNumbers_->setBuddy(cbNumbers_);
    btnReadLVTK_->hide();
    btnTabLVTK_->hide();
    cbNumbers_->hide();
    lblNumbers_->hide();

    connect(btnOpen_, &QToolButton::clicked, this, &TMainForm::btnOpenClick);
    connect(btnRead_, &QToolButton::clicked, this, &TMainForm::btnReadClick);
    connect(btnHistory_, &QToolButton::clicked, this, &TMainForm::btnHistoryClick);
    connect(btnSettings_, &QToolButton::clicked, this, &TMainForm::btnSettingsClick);
    connect(btnReadLVTK_, &QToolButton::clicked, this, &TMainForm::btnReadLVTKClick);
    connect(btnTabLVTK_, &QToolButton::clicked, this, &TMainForm::btnTabLVTKClick);
    connect(cbNumbers_, &QComboBox::activated, this, &TMainForm::cbNumbersSelect);
    connect(btnStop_, &QToolButton::clicked, this, &TMainForm::btnStopClick);
    connect(escape_, &QShortcut::activated, this, &TMainForm::btnStopClick);
    countdown_ = new QTimer(this);
    countdown_->setInterval(1000);
    connect(countdown_, &QTimer::timeout, this, &TMainForm::CountDown);

    // In the service mode F1 tells about the LVTK unit's services.
    ui::InstallHelpKey(*this, state_, [this] { return serviceMode_ ? ui::HelpPage::Service : ui::HelpPage::Main; });

    FormCreate();
    reports_ = new ui::ReportReceiver(*this);
    reports_->onEffect = [this](const lvtk::ReportEffect& effect) { MessageReceiver(effect); };
    reports_->onBatchDone = [this] { repaint(); };
}

TMainForm::~TMainForm() {
    // Nothing runs past the window: an operation still going (the program
    // is being ended) is stopped and waited for by the handler that runs it.
    if (worker_ != nullptr) worker_->RequestStop();
    FormDestroy();
}

void TMainForm::FormCreate() {
    port_.ClosePort();
    state_.link.Connected = false;
    state_.files = files::WorkingFiles::InCurrentDirectory();
}

void TMainForm::FormDestroy() {
    if (state_.link.Connected) {
        port_.ClosePort();
        state_.link.Connected = false;
    }
    // Also a file left behind by an earlier run; nobody is told.
    if (files::FileExists(state_.files.RecordingFile)) files::RemoveFile(state_.files.RecordingFile);
}

void TMainForm::SetServiceMode(bool on) {
    serviceMode_ = on;
    // The LVTK row lies below the button panel; the picture and the status
    // line move down by its height.
    const int extra = on ? kServiceRowHeight : 0;
    setFixedSize(kWidth, kHeight + extra);
    PanelMsg_->move(0, kHeight + extra - PanelMsg_->height());
    Image1_->move(0, 25 + extra);
    btnStop_->move(btnStop_->x(), 29 + extra);
    btnTabLVTK_->setVisible(on);
    btnReadLVTK_->setVisible(on);
    if (!on) HideSlots();
    // Tab follows the screen: the top row, then the service row, each
    // from left to right.
    setTabOrder(btnOpen_, btnRead_);
    setTabOrder(btnRead_, btnHistory_);
    setTabOrder(btnHistory_, btnSettings_);
    setTabOrder(btnSettings_, btnTabLVTK_);
    setTabOrder(btnTabLVTK_, btnReadLVTK_);
    setTabOrder(btnReadLVTK_, cbNumbers_);
}

// Closing the window while an operation runs asks first; the operation
// is then stopped, and the window closes once it has ended.
void TMainForm::closeEvent(QCloseEvent* event) {
    if (!OperationRunning()) {
        QWidget::closeEvent(event);
        return;
    }
    event->ignore();
    if (closeWhenStopped_) return;
    const QString question = QString::fromStdString(words::CloseQuestion(running_ == Running::Upload));
    if (state_.dialogs->Ask(this, question, false) != ui::Answer::Yes || !OperationRunning()) return;
    closeWhenStopped_ = true;
    btnStopClick();
}

void TMainForm::CloseIfAsked() {
    if (!closeWhenStopped_) return;
    closeWhenStopped_ = false;
    QTimer::singleShot(0, this, &QWidget::close);
}

void TMainForm::SetStatus(const std::string& text) {
    countdown_->stop();
    ShowStatus(QString::fromStdString(text));
}

void TMainForm::ShowStatus(const QString& text) {
    statusText_->SetText(text);
    emit statusChanged(text);
}

namespace {

std::uint64_t SecondsLeft(const link::LinkState& link) {
    return link.Unfinished ? link.Unfinished->SecondsLeft(link::SteadyClock::now()) : 0;
}

}  // namespace

void TMainForm::ShowUnfinished(const std::string& result) {
    if (SecondsLeft(state_.link) == 0) return;
    unfinishedResult_ = result;
    CountDown();
    countdown_->start();
}

void TMainForm::CountDown() {
    const std::uint64_t left = SecondsLeft(state_.link);
    if (left == 0) countdown_->stop();
    const QString text =
        QString::fromStdString(left == 0 ? unfinishedResult_ : words::UnfinishedText(unfinishedResult_, left));
    // The words change every few seconds, not with every tick.
    if (text != statusText_->text()) ShowStatus(text);
}

void TMainForm::SetGaugeVisible(bool visible) {
    if (visible) {
        // A new transfer: its own clock, the percentage alone at first.
        timeLeft_.Reset();
        Gauge_->setFormat(QStringLiteral("%p%"));
        Gauge_->setGeometry(kWidth - 1 - kGaugeWidth, 1, kGaugeWidth, Gauge_->height());
        bytesText_.clear();
        Gauge_->setAccessibleDescription(QString());
        Gauge_->setToolTip(QString());
    }
    Gauge_->setVisible(visible);
}

void TMainForm::SetGaugeValue(int value) {
    Gauge_->setValue(value);
    if (!bytesText_.isEmpty()) Gauge_->setAccessibleDescription(Gauge_->text() + QStringLiteral(", ") + bytesText_);
}

void TMainForm::ShowBytes(std::uint64_t done, std::uint64_t total) {
    const double now = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    const std::optional<double> left = timeLeft_.Update(now, done, total);
    bytesText_ = QStringLiteral("принято %1 из %2 байт").arg(done).arg(total);
    QString format = QStringLiteral("%p%");
    if (left) {
        const auto seconds = static_cast<std::uint64_t>(std::ceil(*left));
        format += QStringLiteral(" · ") + QString::fromStdString(words::TimeLeftText(seconds));
    }
    Gauge_->setFormat(format);
    // Wide enough for its text, growing to the left over the status line's
    // empty end.
    const int width =
        std::clamp(Gauge_->fontMetrics().horizontalAdvance(Gauge_->text()) + 16, kGaugeWidth, kGaugeWidest);
    Gauge_->setGeometry(kWidth - 1 - width, 1, width, Gauge_->height());
    Gauge_->setToolTip(bytesText_);
    Gauge_->setAccessibleDescription(Gauge_->text() + QStringLiteral(", ") + bytesText_);
}

void TMainForm::SetBusyCursor(bool busy) { busy_.Set(busy); }

void TMainForm::ErrorBox(const std::string& text) {
    state_.dialogs->Message(this, ui::BoxKind::Error, QString::fromStdString(text));
}

void TMainForm::ConfirmBox(const std::string& text) {
    state_.dialogs->Message(this, ui::BoxKind::Confirmation, QString::fromStdString(text));
}

void TMainForm::Tell(const words::Telling& telling) {
    switch (telling.box) {
        case words::Telling::Error: ErrorBox(telling.boxText); break;
        case words::Telling::Confirmation: ConfirmBox(telling.boxText); break;
        case words::Telling::None: break;
    }
    if (telling.status) SetStatus(*telling.status);
}

void TMainForm::btnOpenClick() {
    ui::RunGuarded(this, *state_.dialogs, [this] {
        SetStatus("");
        const QString chosen = state_.dialogs->OpenFile(this, OpenDialogFilter());
        if (chosen.isEmpty()) return;
        const std::string path = ui::FileNameOf(chosen);
        if (!files::FileExists(path)) {
            ConfirmBox("Указанный файл не найден");
            return;
        }
        if (!chosen.endsWith(QStringLiteral("orv"), Qt::CaseSensitive)) {
            ConfirmBox("Указанный файл - \"чужой\"");
            return;
        }
        {
            // Without the copy there is nothing to show. Only a regular
            // file is copied: a FIFO or a device would never end.
            ui::BusyScope busy(busy_);
            files::CopyFileReplacing(path, state_.files.RecordingFile);
        }
        state_.view.ViewMode = ui::kViewHeading;
        state_.view.HeadingLayout = 0;
        // The views name the opened file while they run, and only then.
        struct Opened {
            ui::ViewState& view;
            ~Opened() { view.OpenedFile.clear(); }
        } opened{state_.view};
        state_.view.OpenedFile = path;
        if (runViews) runViews();
    });
}

// A device operation whose error was shown ends with that error in the
// status line too: nothing it said while it ran is true any more.
void TMainForm::RunOperation(const std::function<void()>& operation) {
    QString shown;
    if (!ui::RunGuarded(this, *state_.dialogs, operation, &shown)) SetStatus(shown.toStdString());
}

bool TMainForm::PumpReports() {
    if (worker_ == nullptr || pumping_) return false;
    pumping_ = true;
    struct Done {
        bool& pumping;
        ~Done() { pumping = false; }
    } done{pumping_};
    return worker_->RunReports();
}

void TMainForm::RunOnWorker(Running kind, const std::function<void(lvtk::UploadOperator&)>& job) {
    // Each report wakes the window's event loop, whichever loop runs it
    // (this one below, or a modal box's), and is carried out there.
    link::Worker worker([this] {
        QMetaObject::invokeMethod(
            this, [this] { PumpReports(); }, Qt::QueuedConnection);
    });
    WindowOperator window(*this);
    lvtk::QueuedUploadOperator side(worker, window);
    // The countdown reads the link state, which is the operation's now.
    countdown_->stop();
    worker_ = &worker;
    running_ = kind;
    ShowOperationControls(true);
    worker.Start([&job, &side] { job(side); });
    // The window's own events go on until the job has ended and all it
    // reported has been carried out.
    while (!PumpReports()) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    worker_ = nullptr;
    running_ = Running::None;
    ShowOperationControls(false);
    // The speed the chosen port answered at, for the next run.
    ui::RememberChosenSpeed(state_.link.Chosen);
    if (const std::exception_ptr failure = worker.Failure()) std::rethrow_exception(failure);
}

void TMainForm::ShowOperationControls(bool running) {
    if (running) focusBefore_ = QApplication::focusWidget();
    PanelBtn_->setEnabled(!running);
    btnTabLVTK_->setEnabled(!running);
    btnReadLVTK_->setEnabled(!running);
    cbNumbers_->setEnabled(!running);
    btnStop_->setEnabled(running);
    btnStop_->setVisible(running);
    btnStop_->raise();
    escape_->setEnabled(running);
    if (running) {
        if (isActiveWindow()) btnStop_->setFocus();
    } else if (focusBefore_ != nullptr && focusBefore_->isVisible() && focusBefore_->isEnabled()) {
        focusBefore_->setFocus();
    }
}

void TMainForm::btnStopClick() {
    if (worker_ == nullptr) return;
    worker_->RequestStop();
    btnStop_->setEnabled(false);
}

void TMainForm::ConcludeDownload(link::DownloadResult result) {
    using R = link::DownloadResult;
    if (result == R::MeterArchive || result == R::LvtkArchive) {
        // A copy in the history before anything can delete the archive.
        const bool meter = result == R::MeterArchive;
        const bool kept = KeepDownload(state_, meter ? history::Instrument::Meter : history::Instrument::Lvtk);
        if (meter) {
            if (!kept) SetStatus(kNotKeptText);
            if (closeWhenStopped_) {
                // The window is being closed (the download ended behind
                // the close question): the archive is kept, not shown, and
                // its working file goes, as the summary would have removed it.
                files::DeleteFile(state_.files.ArchiveFile);
                return;
            }
            if (showSummary) showSummary();
            return;
        }
        SetStatus(kept ? words::DownloadTelling(result).status.value_or("") : kLvtkNotKeptText);
        return;
    }
    const words::Telling telling = words::DownloadTelling(result);
    Tell(telling);
    // The instrument may go on sending what the download left unread.
    if ((result == R::Stopped || result == R::LinkBroken) && telling.status && !closeWhenStopped_)
        ShowUnfinished(*telling.status);
}

void TMainForm::btnReadClick() {
    RunOperation([this] {
        EndAwaitedChoice();
        ui::HoldReports hold(reports_);
        std::optional<link::DownloadResult> result;
        try {
            RunOnWorker(Running::Download, [this, &result](lvtk::UploadOperator& side) {
                switch (link::ScanPorts(port_, state_.link, state_.files, side)) {
                    case link::ScanResult::Connected:
                        result = lvtk::DownloadArchive(port_, state_.link, state_.files, side);
                        break;
                    case link::ScanResult::Stopped: result = link::DownloadResult::Stopped; break;
                    // The scan's own status said it.
                    case link::ScanResult::NoConnection:
                    case link::ScanResult::Busy: break;
                }
            });
        } catch (...) {
            // Whatever stopped the operation, the port does not stay open.
            port_.ClosePort();
            state_.link.Connected = false;
            SetBusyCursor(false);
            CloseIfAsked();
            throw;
        }
        if (result) ConcludeDownload(*result);
        CloseIfAsked();
    });
}

void TMainForm::btnHistoryClick() {
    ui::RunGuarded(this, *state_.dialogs, [this] {
        if (showHistory) showHistory();
    });
}

void TMainForm::btnSettingsClick() {
    // A slot choice the upload awaits stays: a new choice of port is for
    // the next scan.
    ui::RunGuarded(this, *state_.dialogs, [this] {
        if (showSettings) showSettings();
    });
}

// --- LVTK table upload ---------------------------------------------------

std::optional<std::string> TMainForm::ChooseTableFile() {
    const QString chosen = state_.dialogs->OpenFile(this, OpenDialog1Filter());
    if (chosen.isEmpty()) return std::nullopt;
    return ui::FileNameOf(chosen);
}

lvtk::Reply TMainForm::Ask(lvtk::Question question, std::uint16_t propeller) {
    switch (state_.dialogs->Ask(this, QString::fromStdString(words::QuestionText(question, propeller)), false)) {
        case ui::Answer::Yes: return lvtk::Reply::Yes;
        case ui::Answer::No:
        case ui::Answer::NoToAll: return lvtk::Reply::No;
        case ui::Answer::Cancel:
        case ui::Answer::Closed: break;
    }
    return lvtk::Reply::Closed;
}

void TMainForm::OfferSlots(const lvtk::Slots& list) {
    cbNumbers_->clear();
    for (const std::uint16_t n : list) cbNumbers_->addItem(QString::number(n));
    cbNumbers_->setCurrentIndex(0);
    cbNumbers_->show();
    lblNumbers_->show();
    cbNumbers_->setFocus();
}

void TMainForm::HideSlots() {
    cbNumbers_->hide();
    lblNumbers_->hide();
}

void TMainForm::EndAwaitedChoice() {
    if (lvtk::EndAwaitedChoice(port_, state_.link, upload_)) HideSlots();
}

// The box and the status line after an upload step; where every slot is
// taken, the list to pick from.
void TMainForm::ConcludeUpload(lvtk::UploadResult result) {
    Tell(words::UploadTelling(result, upload_));
    if (result == lvtk::UploadResult::AwaitingChoice) OfferSlots(upload_.SlotList);
}

void TMainForm::btnTabLVTKClick() {
    RunOperation([this] {
        ui::HoldReports hold(reports_);
        // Every way out but an awaited choice closes the link, an error
        // included, before the general error handler shows it.
        EndAwaitedChoice();
        lvtk::UploadResult result = lvtk::UploadResult::Ignored;
        struct Closing {
            TMainForm* form;
            ~Closing() { form->CloseIfAsked(); }
        } closing{this};
        RunOnWorker(Running::Upload, [this, &result](lvtk::UploadOperator& side) {
            result = lvtk::StartUpload(port_, state_.link, state_.files, upload_, side);
        });
        if (closeWhenStopped_) EndAwaitedChoice();
        else ConcludeUpload(result);
    });
}

void TMainForm::cbNumbersSelect(int index) {
    RunOperation([this, index] {
        if (!upload_.AwaitingChoice || OperationRunning()) return;
        ui::HoldReports hold(reports_);
        lvtk::UploadResult result = lvtk::UploadResult::Ignored;
        struct Closing {
            TMainForm* form;
            ~Closing() { form->CloseIfAsked(); }
        } closing{this};
        RunOnWorker(Running::Upload, [this, index, &result](lvtk::UploadOperator& side) {
            result = lvtk::ChooseSlot(port_, state_.link, upload_, side, index);
        });
        ConcludeUpload(result);
    });
}

// --- LVTK driver read-out --------------------------------------------------

std::uint64_t TMainForm::Handle() const { return reports_->Handle(); }

std::string TMainForm::ReportSocket() const { return reports_->SocketPath(); }

void TMainForm::btnReadLVTKClick() {
    ui::RunGuarded(this, *state_.dialogs, [this] {
        // The driver must be able to open the port a slot choice holds.
        EndAwaitedChoice();
        const lvtk::DriverStart started = lvtk::StartDriver(state_.files.WorkDir, Handle());
        repaint();
        if (const char* text = lvtk::DriverStartText(started); text != nullptr) {
            state_.dialogs->Message(this, ui::BoxKind::Error, QString::fromUtf8(text));
            SetStatus("");
        }
    });
}

void TMainForm::MessageReceiver(const lvtk::ReportEffect& effect) {
    switch (effect.kind) {
        case lvtk::ReportEffect::Status:
            SetStatus(effect.text);
            // The driver's read-out is kept like the window's own; the
            // next read-out overwrites the working files. A driver is a
            // program of its own: its "read" is taken as such only with both
            // block files there.
            if (effect.status == lvtk::kDriverDone) {
                if (!files::FileExists(state_.files.LvtkOsFile) || !files::FileExists(state_.files.LvtkSFile))
                    SetStatus(kLvtkNoFilesText);
                else if (!KeepDownload(state_, history::Instrument::Lvtk, false)) SetStatus(kLvtkNotKeptText);
            }
            break;
        case lvtk::ReportEffect::Progress: Gauge_->setValue(effect.progress); break;
        case lvtk::ReportEffect::NotAnInteger: {
            state_.dialogs->Message(this, ui::BoxKind::Error, QString::fromStdString(effect.text));
            break;
        }
        case lvtk::ReportEffect::None: break;
    }
}

}  // namespace orvik::app

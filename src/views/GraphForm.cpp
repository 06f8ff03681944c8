#include "views/GraphForm.h"

#include <QAccessible>
#include <QDate>
#include <QLabel>
#include <QDateTime>
#include <QFile>
#include <QPainter>
#include <QPrinter>
#include <QTime>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <fstream>
#include <limits>

#include "archive/Records.h"
#include "files/FileError.h"
#include "archive/Formats.h"
#include "files/SameFile.h"
#include "ui/Dialogs.h"
#include "ui/FileNames.h"
#include "ui/Guard.h"
#include "ui/Help.h"
#include "ui/PdfFile.h"
#include "views/ChartView.h"
#include "files/FilePath.h"

namespace orvik::views {

namespace {

const char* const kLoadingText = "Выполняется подготовка данных, ждите...";
const char* const kPrintFailedText = "Не удалось напечатать график";
const char* const kPdfFailedText = "Не удалось сохранить график в PDF";

// A record whose value bits 24-31 are one of these is drawn as a marker
// just inside the flow axis: above Qmax, or below -Qmax. The test on the
// top byte alone also catches every value too large, infinite or not a
// number, which the meter writes only as these markers.
constexpr std::uint8_t kAboveTopByte = 0x7F;
constexpr std::uint8_t kBelowTopByte = 0xFF;

// A flow as a point's y value; beyond the float range it stays at the
// largest float, so that no point is infinite.
float PointY(double flow) {
    constexpr double kLimit = std::numeric_limits<float>::max();
    return static_cast<float>(std::clamp(flow, -kLimit, kLimit));
}

QDateTime WallClock(const RecordMoment& m, Qt::TimeSpec zone) {
    return QDateTime(QDate(static_cast<int>(m.year), m.month, m.day), QTime(m.hour, m.minute, m.second), zone);
}

// The time axis counts milliseconds since 1970 and labels them in the
// computer's local time; the meter's clock shows its own wall-clock time
// and keeps no time zone. A moment's x value is therefore its wall-clock
// time read as UTC, moved by the local zone's offset from UTC at the start
// of the recording: the labels then show the meter's times, and the points
// stay evenly spaced and in order. Across a change of the computer's zone
// to or from summer time during the recording, the labels after the change
// are off by that change (an hour), while the points keep their places.
double LocalOffsetMs(const RecordMoment& start) {
    const QDateTime local = WallClock(start, Qt::LocalTime);
    // A start in the hour that a change to summer time skips is no valid
    // local time: take the offset in force at the moment it names in UTC.
    const QDateTime at = local.isValid() ? local : WallClock(start, Qt::UTC).toLocalTime();
    return static_cast<double>(at.offsetFromUtc()) * 1000.0;
}

}  // namespace

TGraphForm::TGraphForm(ui::AppState& state, QWidget* parent) : ViewWindow(state, parent, QSize(640, 480)) {
    setObjectName(QStringLiteral("GraphForm"));
    setWindowTitle(QStringLiteral("Графическое пердставление"));
    btnPrint_ = AddButton(QStringLiteral("btnPrint"), QStringLiteral("печать"), ui::Glyph::Print);
    btnUndoZoom_ = AddButton(QStringLiteral("btnUndoZoom"), QStringLiteral("масштаб 1:1"), ui::Glyph::UndoZoom);
    btnUndoZoom_->hide();
    btnHeading_ = AddButton(QStringLiteral("btnHeading"), QStringLiteral("заголовок"), ui::Glyph::Heading);
    btnText_ = AddButton(QStringLiteral("btnText"), QStringLiteral("таблица"), ui::Glyph::Table);
    btnClose_ = AddButton(QStringLiteral("btnClose"), QStringLiteral("закрыть"), ui::Glyph::Close);
    btnSavePdf_ = AddButton(QStringLiteral("btnSavePdf"), QStringLiteral("сохранить в PDF"), ui::Glyph::SavePdf);

    Chart_ = new ChartView(this);
    Body()->addWidget(Chart_);

    ui::InstallHelpKey(*this, state_, ui::HelpPage::Chart);

    Timer_ = new QTimer(this);
    Timer_->setObjectName(QStringLiteral("Timer"));
    Timer_->setSingleShot(true);
    Timer_->setInterval(kLoadDelayMs);

    const auto guarded = [this](void (TGraphForm::*handler)()) {
        return [this, handler] { ui::RunGuarded(this, *state_.dialogs, [this, handler] { (this->*handler)(); }); };
    };
    connect(Timer_, &QTimer::timeout, this, guarded(&TGraphForm::TimerTimer));
    connect(Chart_, &ChartView::zoomed, this, guarded(&TGraphForm::ChartZoom));
    connect(Chart_, &ChartView::undoZoomed, this, guarded(&TGraphForm::ChartUndoZoom));
    connect(Chart_, &ChartView::cursorMoved, this, &TGraphForm::ShowReadout);
    connect(btnUndoZoom_, &QToolButton::clicked, this, guarded(&TGraphForm::btnUndoZoomClick));
    connect(btnPrint_, &QToolButton::clicked, this, guarded(&TGraphForm::btnPrintClick));
    connect(btnSavePdf_, &QToolButton::clicked, this, guarded(&TGraphForm::btnSavePdfClick));
    connect(btnHeading_, &QToolButton::clicked, this, [this] { Navigate(ui::kViewHeading); });
    connect(btnText_, &QToolButton::clicked, this, [this] { Navigate(ui::kViewTable); });
    connect(btnClose_, &QToolButton::clicked, this, [this] { close(); });
}

void TGraphForm::FormShow() {
    // Whatever fails below, the window stays usable, shows no points of an
    // earlier visit, and closing it leaves the views.
    Timer_->stop();
    state_.view.ViewMode = ui::kViewLeave;
    btnUndoZoom_->hide();
    Chart_->ClearPoints();
    Chart_->SetSeriesVisible(false);
    recordCount_ = 0;
    markers_.clear();
    const auto midnight = static_cast<double>(QDateTime(QDate::currentDate(), QTime(0, 0)).toMSecsSinceEpoch());
    Chart_->SetTimeRange(midnight, midnight);  // no times known yet
    SetStatus(RecordingStatusText());

    const std::string& path = state_.files.RecordingFile;
    errno = 0;
    std::ifstream recording(files::FsPath(path), std::ios::binary);
    if (!recording) throw files::FileError(files::FileAction::Open, path, errno);
    const HeadingBytes heading = ReadRecordingHeading(recording, path);
    if (state_.view.HeadingLayout == 0) {  // the chart is the first view of this recording
        state_.view.HeadingLayout = DetectHeadingLayout(heading);
        state_.view.ValueFirstByte = static_cast<std::uint8_t>(ValueFirstByte(state_.view.HeadingLayout));
    }
    settings_ = ReadRecordSettings(heading, state_.view.HeadingLayout);
    recording.seekg(0, std::ios::end);
    const auto size = static_cast<std::uint64_t>(std::max<std::streamoff>(recording.tellg(), kHeadingSize));
    recordCount_ = (size - kHeadingSize) / static_cast<std::uint64_t>(settings_.RecordWidth);

    // Flow axis: +-1.2 Qmax in steps of Qmax / 5. A heading without a usable
    // Qmax (0, negative, not a number) gets a scale from the measurements
    // once they are read; until then +-1.
    const double qmax = settings_.QmaxValue;
    qmaxUsable_ = std::isfinite(qmax) && qmax > 0;
    markerFlow_ = qmaxUsable_ ? qmax : 0.0;
    if (qmaxUsable_)
        SetFlowScale(kFlowAxisEnd * qmax, qmax / 5);
    else
        SetFlowScale(1.0, 0.2);

    Chart_->SetTitle(QStringLiteral("Расход, ") +
                     QString::fromStdString(FlowUnitText(settings_.FlowUnitCode, settings_.HeadingLayout)));

    // Time axis from time index 0 to time index N: one period past the last
    // point in layouts 1 and 2, one period before the first in layout 3.
    // Every point lies at its true moment, so a recording that runs into a
    // new year goes on past New Year.
    const RecordClock clock(settings_.Start, settings_.SamplePeriod, ClockYear());
    const RecordMoment start = clock.At(0);
    startMs_ = static_cast<double>(WallClock(start, Qt::UTC).toMSecsSinceEpoch()) - LocalOffsetMs(start);
    periodMs_ = static_cast<double>(settings_.SamplePeriod) * 1000.0;
    Chart_->SetTimeRange(TimeOf(0), TimeOf(recordCount_));

    SetBusyCursor(true);
    Timer_->start();
    SetStatus(QString::fromUtf8(kLoadingText));
}

void TGraphForm::FormClose() {
    Timer_->stop();  // a closed window never loads later
    Chart_->ClearPoints();
    ViewWindow::FormClose();
}

void TGraphForm::TimerTimer() {
    Timer_->stop();
    Chart_->SetSeriesVisible(true);
    // A failed read is reported by the guard; the points read before it
    // stay, and the loading ends all the same.
    ui::RunGuarded(this, *state_.dialogs, [this] { LoadPoints(); });
    SetBusyCursor(false);
    state_.view.ViewMode = ui::kViewLeave;
    SetStatus(RecordingStatusText());
}

void TGraphForm::LoadPoints() {
    LinePoints& points = Chart_->Points();
    points.Clear();
    markers_.clear();
    // Runs however the reading ends: the chart shows what was read.
    const auto show = [this, &points] {
        if (!qmaxUsable_) {
            // Scale the flow axis to the measurements, as if the largest of
            // them were Qmax, and put the markers where that Qmax puts them.
            double largest = 0;
            for (const float y : points.y)
                if (std::isfinite(y)) largest = std::max(largest, std::fabs(static_cast<double>(y)));
            const double end = largest > 0 ? kFlowAxisEnd * largest : 1.0;
            markerFlow_ = end / kFlowAxisEnd;
            for (float& y : points.y)
                if (std::isinf(y)) y = PointY((y > 0 ? kMarkerLevel : -kMarkerLevel) * markerFlow_);
            SetFlowScale(end, end / 5);
        }
        Chart_->PointsChanged();
    };
    try {
        const std::string& path = state_.files.RecordingFile;
        errno = 0;
        std::ifstream recording(files::FsPath(path), std::ios::binary);
        if (!recording) throw files::FileError(files::FileAction::Open, path, errno);
        points.Reserve(static_cast<std::size_t>(recordCount_));
        // Without a usable Qmax the markers wait as infinities until the
        // scale is known; no measured value is infinite (see kAboveTopByte).
        const float above = qmaxUsable_ ? PointY(kMarkerLevel * markerFlow_) : std::numeric_limits<float>::infinity();
        const float below = -above;
        RecordReader reader(recording, settings_, path);
        Record record;
        while (reader.Next(record)) {
            const std::uint8_t top = record.Buffer[3];
            if (top == kAboveTopByte || top == kBelowTopByte)
                markers_.push_back({static_cast<std::uint64_t>(points.Size()), top == kAboveTopByte});
            const float y = top == kAboveTopByte ? above : top == kBelowTopByte ? below : RecordValue(record.Buffer);
            points.Append(TimeOf(record.TimeIndex), y);
        }
    } catch (...) {
        show();
        throw;
    }
    show();
}

void TGraphForm::ChartZoom() { btnUndoZoom_->show(); }

void TGraphForm::ChartUndoZoom() { Chart_->SetFlowIncrement(SavedIncrement_); }

void TGraphForm::btnUndoZoomClick() {
    btnUndoZoom_->hide();
    Chart_->SetFlowIncrement(SavedIncrement_);
    Chart_->UndoZoom();
}

void TGraphForm::btnPrintClick() {
    QPrinter* printer = state_.dialogs->DefaultPrinter();
    if (printer == nullptr) {
        state_.dialogs->Message(this, ui::BoxKind::Error, ui::NoPrinterText());
        return;
    }
    Chart_->FinishAnimation();
    // The chart goes out in landscape; the printer keeps the orientation it
    // had for the next job, whatever happens here.
    struct KeepOrientation {
        QPrinter& printer;
        QPageLayout::Orientation saved;
        ~KeepOrientation() { printer.setPageOrientation(saved); }
    } keep{*printer, printer->pageLayout().orientation()};
    printer->setPageOrientation(QPageLayout::Landscape);
    if (!DrawPage(*printer, QRectF(QPointF(0, 0), printer->pageRect(QPrinter::DevicePixel).size())))
        state_.dialogs->Message(this, ui::BoxKind::Error, QString::fromUtf8(kPrintFailedText));
}

bool TGraphForm::DrawPage(QPaintDevice& device, const QRectF& page) {
    QPainter painter;
    if (!painter.begin(&device)) return false;
    Chart_->Render(painter, page);
    return painter.end();
}

// The printout, into a PDF file: the printer's page in landscape, the chart
// drawn over its printable area as on paper.
void TGraphForm::btnSavePdfClick() {
    const std::optional<std::string> chosen = ChooseOutputFile(ui::PdfFilter(), QString::fromLatin1(ui::kPdfSuffix));
    if (!chosen) return;
    const std::string& path = *chosen;
    Chart_->FinishAnimation();
    ui::PageSetup setup = ui::PrintPageSetup(*state_.dialogs);
    setup.layout.setOrientation(QPageLayout::Landscape);
    const QRectF page(QPointF(0, 0), setup.layout.paintRectPixels(setup.resolution).size());
    const bool written = ui::WritePdfFile(path, setup, windowTitle(), [this, &page](QPagedPaintDevice& device) {
        return DrawPage(device, page);
    });
    if (!written)
        state_.dialogs->Message(this, ui::BoxKind::Error,
                                QString::fromUtf8(kPdfFailedText) + QStringLiteral(": ") + ui::FileNameText(path));
}

QString TGraphForm::ReadoutText(std::uint64_t index) const {
    char time[14];
    RecordClock(settings_.Start, settings_.SamplePeriod, ClockYear())
        .TextAt(static_cast<std::uint64_t>(settings_.FirstTimeIndex) + index, time);
    QString text = QString::fromLatin1(time, 14) + QStringLiteral("   ");
    const auto marker = std::lower_bound(markers_.begin(), markers_.end(), index,
                                         [](const Marker& m, std::uint64_t i) { return m.index < i; });
    if (marker != markers_.end() && marker->index == index)
        return text + (marker->above ? QStringLiteral("Q>Qmax") : QStringLiteral("Q<-Qmax"));
    const float value = Chart_->Points().y[static_cast<std::size_t>(index)];
    return text + QString::fromStdString(FormatRecordValue(value, 0, settings_.ValueDecimals)).trimmed() +
           QLatin1Char(' ') + QString::fromStdString(FlowUnitText(settings_.FlowUnitCode, settings_.HeadingLayout));
}

void TGraphForm::ShowReadout(qint64 index) {
    if (index < 0 || static_cast<std::size_t>(index) >= Chart_->Points().Size())
        SetStatus(RecordingStatusText());
    else
        SetStatus(ReadoutText(static_cast<std::uint64_t>(index)));
}

double TGraphForm::TimeOf(std::uint64_t timeIndex) const {
    return startMs_ + static_cast<double>(timeIndex) * periodMs_;
}

void TGraphForm::SetFlowScale(double end, double increment) {
    Chart_->SetFlowRange(-end, end);
    Chart_->SetFlowIncrement(increment);
    SavedIncrement_ = Chart_->FlowIncrement();
}

}  // namespace orvik::views

#include "views/GraphForm.h"

#include <QDate>
#include <QDateTime>
#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>
#include <QPrinter>
#include <QTime>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "archive/Records.h"
#include "export/FiguresText.h"
#include "ui/Controls.h"
#include "ui/Dialogs.h"
#include "ui/FileNames.h"
#include "ui/Guard.h"
#include "ui/Help.h"
#include "ui/PdfFile.h"
#include "views/ChartView.h"

namespace orvik::views {

namespace {

const char* const kLoadingText = "Выполняется подготовка данных, ждите...";
const char* const kPrintFailedText = "Не удалось напечатать график";
const char* const kPdfFailedText = "Не удалось сохранить график в PDF";
constexpr double kPageTitlePoints = 12.0;
constexpr double kPageFiguresPoints = 10.0;

}  // namespace

TGraphForm::TGraphForm(ui::AppState& state, QWidget* parent) : ViewWindow(state, parent, QSize(640, 480)) {
    setObjectName(QStringLiteral("GraphForm"));
    // Spelled right: an older caption read "пердставление" (a mended fault).
    setWindowTitle(QStringLiteral("Графическое представление"));
    btnPrint_ = AddButton(QStringLiteral("btnPrint"), QStringLiteral("печать"), ui::Glyph::Print);
    btnUndoZoom_ = AddButton(QStringLiteral("btnUndoZoom"), QStringLiteral("масштаб 1:1"), ui::Glyph::UndoZoom);
    btnUndoZoom_->hide();
    btnHeading_ = AddButton(QStringLiteral("btnHeading"), QStringLiteral("заголовок"), ui::Glyph::Heading);
    btnText_ = AddButton(QStringLiteral("btnText"), QStringLiteral("таблица"), ui::Glyph::Table);
    btnClose_ = AddButton(QStringLiteral("btnClose"), QStringLiteral("закрыть"), ui::Glyph::Close);
    btnSavePdf_ = AddButton(QStringLiteral("btnSavePdf"), QStringLiteral("сохранить в PDF"), ui::Glyph::SavePdf);

    Chart_ = new ChartView(this);
    // The axis labels speak as the figures line under them does.
    Chart_->SetDecimalSeparator(QChar(ui::SystemDecimalSeparator()));
    Body()->addWidget(Chart_);
    // Its accessible name is the text it shows, so a screen reader hears
    // each new range's figures; selectable by keyboard like the status line.
    FiguresLine_ = new ui::StatusLabel(this);
    FiguresLine_->setObjectName(QStringLiteral("FiguresLine"));
    FiguresLine_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    FiguresLine_->setContentsMargins(4, 2, 4, 2);
    FiguresLine_->SetEliding(true);  // a long line never widens the window
    FiguresLine_->setAccessibleDescription(QStringLiteral("итоги показанного участка"));
    Body()->addWidget(FiguresLine_);

    ui::InstallHelpKey(*this, state_, ui::HelpPage::Chart);

    Timer_ = new QTimer(this);
    Timer_->setObjectName(QStringLiteral("Timer"));
    Timer_->setSingleShot(true);
    Timer_->setInterval(kLoadDelayMs);
    // The window has been painted with its waiting text: the points are
    // read on the next turn of the event loop, once it is on the screen.
    connect(Chart_, &ChartView::painted, this, [this] {
        if (!loadOnPaint_ || !Timer_->isActive()) return;
        loadOnPaint_ = false;
        Timer_->start(0);
    });

    const auto guarded = [this](void (TGraphForm::*handler)()) {
        return [this, handler] { ui::RunGuarded(this, *state_.dialogs, [this, handler] { (this->*handler)(); }); };
    };
    connect(Timer_, &QTimer::timeout, this, guarded(&TGraphForm::TimerTimer));
    connect(Chart_, &ChartView::zoomed, this, guarded(&TGraphForm::ChartZoom));
    connect(Chart_, &ChartView::undoZoomed, this, guarded(&TGraphForm::ChartUndoZoom));
    connect(Chart_, &ChartView::cursorMoved, this, &TGraphForm::ShowReadout);
    connect(Chart_, &ChartView::timeRangeShown, this, guarded(&TGraphForm::ShowFigures));
    connect(btnUndoZoom_, &QToolButton::clicked, this, guarded(&TGraphForm::btnUndoZoomClick));
    connect(btnPrint_, &QToolButton::clicked, this, guarded(&TGraphForm::btnPrintClick));
    connect(btnSavePdf_, &QToolButton::clicked, this, guarded(&TGraphForm::btnSavePdfClick));
    connect(btnHeading_, &QToolButton::clicked, this, [this] { Navigate(ui::kViewHeading); });
    connect(btnText_, &QToolButton::clicked, this, [this] { Navigate(ui::kViewTable); });
    connect(btnClose_, &QToolButton::clicked, this, [this] { close(); });
}

// The chart goes after the series (a child widget outlives the members):
// it keeps no pointer to the points past here.
TGraphForm::~TGraphForm() { Chart_->SetPoints(nullptr); }

void TGraphForm::FormShow() {
    // Whatever fails below, the window stays usable, shows no points of an
    // earlier visit, and closing it leaves the views.
    Timer_->stop();
    loadOnPaint_ = false;
    state_.view.ViewMode = ui::kViewLeave;
    btnUndoZoom_->hide();
    Chart_->SetPoints(nullptr);
    series_.Clear();
    FiguresLine_->SetText(QString());
    Chart_->SetSeriesVisible(false);
    const auto midnight = static_cast<double>(QDateTime(QDate::currentDate(), QTime(0, 0)).toMSecsSinceEpoch());
    Chart_->SetTimeRange(midnight, midnight);  // no times known yet
    SetStatus(RecordingStatusText());

    series_.Open(state_.files.RecordingFile, state_.view.HeadingLayout);
    if (state_.view.HeadingLayout == 0) {  // the chart is the first view of this recording
        state_.view.HeadingLayout = series_.Settings().HeadingLayout;
        state_.view.ValueFirstByte = static_cast<std::uint8_t>(ValueFirstByte(state_.view.HeadingLayout));
    }
    ShowFlowScale();
    Chart_->SetTitle(QString::fromStdString(series_.Title()));
    series_.StartClock(RecordYear(series_.Settings()));
    Chart_->SetTimeRange(series_.TimeMin(), series_.TimeMax());

    SetBusyCursor(true);
    // Started at its longest wait; the window's first paint brings it
    // forward (a window that is never painted still gets its points).
    Timer_->start(kLoadDelayMs);
    loadOnPaint_ = true;
    SetStatus(QString::fromUtf8(kLoadingText));
}

void TGraphForm::FormClose() {
    Timer_->stop();  // a closed window never loads later
    loadOnPaint_ = false;
    Chart_->SetPoints(nullptr);
    series_.Clear();
    ViewWindow::FormClose();
}

void TGraphForm::ReleaseMemory() {
    Chart_->SetPoints(nullptr);
    series_.Release();
}

void TGraphForm::TimerTimer() {
    Timer_->stop();
    loadOnPaint_ = false;
    Chart_->SetSeriesVisible(true);
    // A failed read is reported by the guard; the points read before it
    // stay, and the loading ends all the same.
    ui::RunGuarded(this, *state_.dialogs, [this] { LoadPoints(); });
    SetBusyCursor(false);
    state_.view.ViewMode = ui::kViewLeave;
    SetStatus(RecordingStatusText());
}

void TGraphForm::LoadPoints() {
    // Runs however the reading ends: the chart shows what was read.
    const auto show = [this] {
        if (!series_.QmaxUsable()) ShowFlowScale();  // taken from the measurements
        Chart_->SetPoints(&series_.Points(), &series_.Extremes());
        ShowFigures();
    };
    try {
        series_.ReadPoints();
    } catch (...) {
        show();
        throw;
    }
    show();
}

void TGraphForm::ChartZoom() { btnUndoZoom_->show(); }

void TGraphForm::ChartUndoZoom() {
    btnUndoZoom_->hide();  // back at full scale, by any way: nothing to undo
    Chart_->SetFlowIncrement(SavedIncrement_);
}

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
    // The job's name in the printer's queue: the recording's.
    printer->setDocName(RecordingName());
    if (!DrawPage(*printer, QRectF(QPointF(0, 0), printer->pageRect(QPrinter::DevicePixel).size())))
        state_.dialogs->Message(this, ui::BoxKind::Error, QString::fromUtf8(kPrintFailedText));
}

bool TGraphForm::DrawPage(QPaintDevice& device, const QRectF& page) {
    QPainter painter;
    if (!painter.begin(&device)) return false;
    // Point sizes, so the line reads the same on any printer's resolution.
    QFont font = painter.font();
    font.setPointSizeF(kPageTitlePoints);
    font.setBold(true);
    painter.setFont(font);
    const QFontMetricsF metrics(font, &device);
    const QRectF line(page.left(), page.top(), page.width(), metrics.height());
    painter.setPen(Qt::black);
    painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     metrics.elidedText(PageTitle(), Qt::ElideRight, page.width()));
    double top = line.bottom() + metrics.height() * 0.25;
    // Under it, the figures of the range on the page, as the line under the
    // chart gives them: what was measured goes on paper with the chart.
    const QString figures = ShownFiguresText();
    if (!figures.isEmpty()) {
        QFont plain = font;
        plain.setPointSizeF(kPageFiguresPoints);
        plain.setBold(false);
        painter.setFont(plain);
        const QFontMetricsF plainMetrics(plain, &device);
        const QRectF figuresLine(page.left(), top, page.width(), plainMetrics.height());
        painter.drawText(figuresLine, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         plainMetrics.elidedText(figures, Qt::ElideRight, page.width()));
        top = figuresLine.bottom();
    }
    Chart_->Render(painter, QRectF(QPointF(page.left(), top + metrics.height() * 0.25), page.bottomRight()));
    return painter.end();
}

QString TGraphForm::PageTitle() const {
    QString title = RecordingName();
    if (series_.HasClock() && series_.RecordCount() > 0)
        title += QStringLiteral(": с %1 по %2")
                     .arg(ChartView::MomentText(series_.TimeMin()), ChartView::MomentText(series_.TimeMax()));
    return title;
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
    const bool written = ui::WritePdfFile(path, setup, RecordingName(),
                                          [this, &page](QPagedPaintDevice& device) { return DrawPage(device, page); });
    if (!written) SayNotWritten(kPdfFailedText, path);
    else SayWritten(path);
}

QString TGraphForm::ReadoutText(std::uint64_t index) const {
    return QString::fromStdString(series_.ReadoutText(static_cast<std::size_t>(index)));
}

void TGraphForm::ShowReadout(qint64 index) {
    if (index < 0 || static_cast<std::size_t>(index) >= series_.Points().Size()) SetStatus(RecordingStatusText());
    else SetStatus(ReadoutText(static_cast<std::uint64_t>(index)));
}

void TGraphForm::ShowFigures() { FiguresLine_->SetText(ShownFiguresText()); }

QString TGraphForm::ShownFiguresText() const {
    if (!series_.HasClock() || series_.Points().Empty() || series_.Figures().Count() != series_.Points().Size())
        return QString();
    const auto [first, end] = series_.PointsWithin(Chart_->TimeMin(), Chart_->TimeMax());
    const RecordSettings& settings = series_.Settings();
    const FiguresTextStyle style{settings.ValueDecimals, FlowUnitText(settings.FlowUnitCode, settings.HeadingLayout),
                                 ui::SystemDecimalSeparator()};
    const RecordFigures& figures = series_.Figures();
    return QString::fromStdString(
        FiguresLineText(figures.Range(first, end), series_.Times(), figures.Period(), figures.Unit(), style));
}

void TGraphForm::ShowFlowScale() {
    const FlowScale scale = series_.Scale();
    Chart_->SetFlowRange(-scale.end, scale.end);
    Chart_->SetFlowIncrement(scale.increment);
    SavedIncrement_ = Chart_->FlowIncrement();
}

}  // namespace orvik::views

#include "views/TextForm.h"

#include <QButtonGroup>
#include <QFile>
#include <QPrinter>
#include <QToolButton>
#include <QVBoxLayout>

#include <cstdio>
#include <functional>
#include <memory>

#include "archive/Formats.h"
#include "archive/Heading.h"
#include "archive/Records.h"
#include "export/CsvExport.h"
#include "export/Export.h"
#include "export/FiguresText.h"
#include "export/ReportLines.h"
#include "files/RegularFile.h"
#include "files/SameFile.h"
#include "ui/Controls.h"
#include "ui/Dialogs.h"
#include "ui/Guard.h"
#include "ui/Help.h"
#include "ui/PdfFile.h"
#include "views/ReportView.h"
#ifdef ORVIK_XLSX
#include "export/XlsxExport.h"
#endif
#include "ui/FileNames.h"

namespace orvik::views {

namespace {

const char* kFillingText = "Выполняется подготовка данных, ждите...";
const char* kPrintFailedText = "Не удалось напечатать отчёт";
const char* kPdfFailedText = "Не удалось сохранить отчёт в PDF";

}  // namespace

TTextForm::TTextForm(ui::AppState& state, QWidget* parent) : ViewWindow(state, parent, QSize(640, 480)) {
    setObjectName(QStringLiteral("TextForm"));
    btnPrint_ = AddButton(QStringLiteral("btnPrint"), QStringLiteral("печать"), ui::Glyph::Print);
    btnHeading_ = AddButton(QStringLiteral("btnHeading"), QStringLiteral("заголовок"), ui::Glyph::Heading);
    btnText_ = AddButton(QStringLiteral("btnText"), QStringLiteral("таблица"), ui::Glyph::Table);
    btnGraph_ = AddButton(QStringLiteral("btnGraph"), QStringLiteral("график"), ui::Glyph::Chart);
    btnClose_ = AddButton(QStringLiteral("btnClose"), QStringLiteral("закрыть"), ui::Glyph::Close);
    btnSave_ = AddButton(QStringLiteral("btnSave"), QStringLiteral("сохранить как текст"), ui::Glyph::SaveText);
    btnSavePdf_ = AddButton(QStringLiteral("btnSavePdf"), QStringLiteral("сохранить в PDF"), ui::Glyph::SavePdf);
#ifdef ORVIK_XLSX
    btnSaveExcel_ =
        AddButton(QStringLiteral("btnSaveExcel"), QStringLiteral("сохранить в Excel"), ui::Glyph::SaveExcel);
#endif
    btnFigures_ = AddButton(QStringLiteral("btnFigures"), QStringLiteral("итоги"), ui::Glyph::Figures);
    btnFigures_->setCheckable(true);
    btnByHour_ = AddTextButton(QStringLiteral("btnByHour"), QStringLiteral("по часам"));
    btnByDay_ = AddTextButton(QStringLiteral("btnByDay"), QStringLiteral("по суткам"));
    Grouping_ = new QButtonGroup(this);
    Grouping_->setExclusive(true);
    Grouping_->addButton(btnByHour_);
    Grouping_->addButton(btnByDay_);
    btnByHour_->setChecked(true);
    btnByHour_->hide();
    btnByDay_->hide();

    RichEdit_ = new ReportView(this);
    RichEdit_->setObjectName(QStringLiteral("RichEdit"));
    RichEdit_->setFont(ui::MakeFont(ui::CourierFamilies(), 16, false));
    const QString hint = QStringLiteral("заголовок");
    RichEdit_->setToolTip(hint);
    RichEdit_->viewport()->setToolTip(hint);
    RichEdit_->setAccessibleName(hint);
    Body()->addWidget(RichEdit_);

    ui::InstallHelpKey(*this, state_, ui::HelpPage::Text);

    Timer_ = new QTimer(this);
    Timer_->setObjectName(QStringLiteral("Timer"));
    Timer_->setInterval(kFillDelayMs);
    Timer_->setSingleShot(true);

    auto guarded = [this](void (TTextForm::*handler)()) {
        return [this, handler] { ui::RunGuarded(this, *state_.dialogs, [this, handler] { (this->*handler)(); }); };
    };
    connect(Timer_, &QTimer::timeout, this, guarded(&TTextForm::TimerTimer));
    connect(btnPrint_, &QToolButton::clicked, this, guarded(&TTextForm::btnPrintClick));
    connect(btnSave_, &QToolButton::clicked, this, guarded(&TTextForm::btnSaveClick));
    connect(btnSavePdf_, &QToolButton::clicked, this, guarded(&TTextForm::btnSavePdfClick));
    if (btnSaveExcel_ != nullptr)
        connect(btnSaveExcel_, &QToolButton::clicked, this, guarded(&TTextForm::btnSaveExcelClick));
    connect(btnFigures_, &QToolButton::clicked, this, guarded(&TTextForm::btnFiguresClick));
    connect(Grouping_, &QButtonGroup::buttonClicked, this,
            [this, guarded] { guarded (&TTextForm::ShowFigureTable)(); });
    connect(btnHeading_, &QToolButton::clicked, this, [this] { Navigate(ui::kViewHeading); });
    connect(btnText_, &QToolButton::clicked, this, [this] { NavigateIfData(ui::kViewTable); });
    connect(btnGraph_, &QToolButton::clicked, this, [this] { NavigateIfData(ui::kViewChart); });
    connect(btnClose_, &QToolButton::clicked, this, [this] { close(); });
}

void TTextForm::FormShow() {
    Timer_->stop();
    const bool headingOnly = state_.view.ViewMode == ui::kViewHeading;
    // Closing the window in any way but a navigation button leaves the
    // views: also when the recording cannot be shown, or the view loop
    // would show this window again and again.
    struct LeaveOnClose {
        ui::ViewState& view;
        ~LeaveOnClose() { view.ViewMode = ui::kViewLeave; }
    } leave{state_.view};

    ReportLines& lines = RichEdit_->Lines();
    lines.Clear();
    RichEdit_->LinesChanged();
    SetStatus(QString());
    btnFigures_->setChecked(false);
    btnFigures_->setVisible(!headingOnly);
    btnByHour_->hide();
    btnByDay_->hide();

    const HeadingBytes heading = lines.OpenRecording(state_.files.RecordingFile);
    // A recording opened from disk brings its own layout.
    if (state_.view.HeadingLayout == 0) state_.view.HeadingLayout = DetectHeadingLayout(heading);
    const int layout = state_.view.HeadingLayout;
    state_.view.ValueFirstByte = static_cast<std::uint8_t>(ValueFirstByte(layout));

    if (headingOnly) {
        setWindowTitle(QStringLiteral("Краткие сведения"));
        btnHeading_->setVisible(false);
        btnText_->setVisible(true);
        SetStatus(RecordingStatusText());
    } else {
        setWindowTitle(QStringLiteral("Табличное представление"));
        btnHeading_->setVisible(true);
        btnText_->setVisible(false);
        SetBusyCursor(true);
    }

    lines.AddLines(HeadingBlockLines(DecodeHeading(heading, layout, ui::SystemDecimalSeparator()), layout));
    RichEdit_->LinesChanged();
    RichEdit_->CaretToStart();

    const RecordSettings settings = ReadRecordSettings(heading, layout);
    if (!headingOnly) {
        lines.AddLines(TableHeaderLines(settings));
        lines.StartTable(settings, RecordYear(settings));
        RichEdit_->LinesChanged();
        Timer_->start();
        SetStatus(QString::fromUtf8(kFillingText));
    }
}

void TTextForm::TimerTimer() {
    Timer_->stop();
    // A window that closed before its timer fired is not filled.
    if (!isVisible()) return;
    // The rows read before an error stay, and the window is ready either
    // way; the error box follows.
    auto ready = [this] {
        RichEdit_->LinesChanged();
        SetBusyCursor(false);
        RichEdit_->CaretToStart();
        state_.view.ViewMode = ui::kViewLeave;
        SetStatus(RecordingStatusText());
    };
    try {
        RichEdit_->Lines().FillRows();
    } catch (...) {
        ready();
        throw;
    }
    ready();
}

void TTextForm::FormClose() {
    // A filling still waiting never runs into a later showing.
    Timer_->stop();
    // The recording is closed before the views may delete it.
    RichEdit_->Lines().Clear();
    RichEdit_->LinesChanged();
    figures_.reset();
    ViewWindow::FormClose();
}

int TTextForm::RecordingLayout() const {
    if (state_.view.HeadingLayout != 0) return state_.view.HeadingLayout;
    ReportLines recording;
    return DetectHeadingLayout(recording.OpenRecording(state_.files.RecordingFile));
}

void TTextForm::btnFiguresClick() {
    if (!btnFigures_->isChecked()) {
        // Back to the values, as the window showed them.
        btnByHour_->hide();
        btnByDay_->hide();
        state_.view.ViewMode = ui::kViewTable;
        FormShow();
        return;
    }
    // The table stays unless the figures can be shown.
    btnFigures_->setChecked(false);
    ShowFigureTable();
    btnFigures_->setChecked(true);
    btnByHour_->show();
    btnByDay_->show();
}

void TTextForm::ShowFigureTable() {
    Timer_->stop();
    const std::string& path = state_.files.RecordingFile;
    const int layout = RecordingLayout();
    ui::BusyScope busy(Busy());
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(files::OpenRegularFile(path), &std::fclose);
    const HeadingBytes heading = ReadRecordingHeading(file.get(), path);
    const RecordSettings settings = ReadRecordSettings(heading, layout);
    const RecordClock clock = RecordingClock(settings, 0);  // the recording's year
    if (!figures_) {
        auto figures = std::make_shared<RecordFigures>();
        ReadFigures(file.get(), settings, *figures, path);
        figures_ = std::move(figures);
    }
    const FigureGrouping grouping = btnByDay_->isChecked() ? FigureGrouping::Day : FigureGrouping::Hour;
    const FiguresTextStyle style{settings.ValueDecimals, FlowUnitText(settings.FlowUnitCode, layout),
                                 ui::SystemDecimalSeparator()};
    // The rows are formatted as they are drawn, printed, copied or saved.
    auto table = std::make_unique<FigureTableText>(figures_, clock, static_cast<std::uint64_t>(settings.FirstTimeIndex),
                                                   style, grouping);

    ReportLines& lines = RichEdit_->Lines();
    lines.Clear();
    lines.AddLines(HeadingBlockLines(DecodeHeading(heading, layout, ui::SystemDecimalSeparator()), layout));
    lines.AddLine(std::string(), LineStyle::Regular);
    lines.AddLine(table->Title(), LineStyle::Bold);
    lines.AddLine(table->Heads(), LineStyle::Small);
    lines.SetRows(std::move(table));
    RichEdit_->LinesChanged();
    RichEdit_->CaretToStart();
    state_.view.ViewMode = ui::kViewLeave;
    SetStatus(RecordingStatusText());
}

void TTextForm::btnSaveClick() {
    const std::optional<std::string> chosen =
        ChooseOutputFile(QStringLiteral("текстовые файлы (*.txt)"), QStringLiteral("txt"));
    if (!chosen) return;
    const std::string& path = *chosen;
    if (btnFigures_->isChecked()) {
        {
            ui::BusyScope busy(Busy());
            // The table of the figures as shown.
            WriteReportLinesFile(path, RichEdit_->Lines());
        }
        SayWritten(path);
        return;
    }
    const ExportOptions options{RecordingLayout(), ui::SystemDecimalSeparator(), 0};  // the recording's year
    ui::BusyScope busy(Busy());
    // On an error the file keeps the lines written before it.
    WriteExportFile(path, state_.files.RecordingFile, options);
    SayWritten(path);
}

// The printout, into a PDF file: the same lines on the same pages, drawn
// one at a time, so that a million rows take no more memory than a few.
void TTextForm::btnSavePdfClick() {
    const std::optional<std::string> chosen = ChooseOutputFile(ui::PdfFilter(), QString::fromLatin1(ui::kPdfSuffix));
    if (!chosen) return;
    const std::string& path = *chosen;
    const ui::PageSetup setup = ui::PrintPageSetup(*state_.dialogs);
    bool written = false;
    {
        ui::BusyScope busy(Busy());
        // Titled with the recording's name, as a print job is.
        written = ui::WritePdfFile(path, setup, RecordingName(),
                                   [this](QPagedPaintDevice& device) { return RichEdit_->Print(device); });
    }
    if (!written) SayNotWritten(kPdfFailedText, path);
    else SayWritten(path);
}

// The whole recording, whatever the view shows, written whole or not at
// all; the heading numbers with the system's decimal separator, as the text
// export has them.
void TTextForm::btnSaveExcelClick() {
#ifdef ORVIK_XLSX
    const std::optional<std::string> chosen =
        ChooseOutputFile(QStringLiteral("книги Excel (*.xlsx)"), QStringLiteral("xlsx"));
    if (!chosen) return;
    const std::string& path = *chosen;
    XlsxOptions options;
    options.HeadingLayout = RecordingLayout();
    options.DecimalSeparator = ui::SystemDecimalSeparator();
    options.Year = 0;  // the recording's year
    // The operator's name for it, not the working file's.
    options.RecordingTitle = RecordingName().toStdString();
    {
        ui::BusyScope busy(Busy());
        const std::unique_ptr<std::FILE, int (*)(std::FILE*)> recording(
            files::OpenRegularFile(state_.files.RecordingFile), &std::fclose);
        WriteXlsxFile(path, recording.get(), options, state_.files.RecordingFile);
    }
    SayWritten(path);
#endif
}

void TTextForm::btnPrintClick() {
    QPrinter* printer = state_.dialogs->DefaultPrinter();
    if (printer == nullptr) {
        state_.dialogs->Message(this, ui::BoxKind::Error, ui::NoPrinterText());
        return;
    }
    // The job's name in the printer's queue: the recording's.
    printer->setDocName(RecordingName());
    bool printed = false;
    {
        ui::BusyScope busy(Busy());
        printed = RichEdit_->Print(*printer);
    }
    if (!printed) {
        const QString where = printer->outputFileName().isEmpty() ? printer->printerName() : printer->outputFileName();
        state_.dialogs->Message(this, ui::BoxKind::Error,
                                QString::fromUtf8(kPrintFailedText) + QStringLiteral(": ") + where);
    }
}

}  // namespace orvik::views

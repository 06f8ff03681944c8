#pragma once
// The text report window: the recording in RecordingFile as its heading
// report or as the heading followed by the table of measured values, with
// printing and the text export.

#include <QTimer>

#include <memory>
#include <optional>

#include "analysis/Figures.h"
#include "views/ViewWindow.h"

class QButtonGroup;
class QToolButton;

namespace orvik::views {

class ReportView;

class TTextForm final : public ViewWindow {
    Q_OBJECT
public:
    explicit TTextForm(ui::AppState& state, QWidget* parent = nullptr);

    // The rows are read this long after the window has appeared.
    static constexpr int kFillDelayMs = 100;

protected:
    void FormShow() override;
    void FormClose() override;

private:
    void TimerTimer();
    void btnPrintClick();
    void btnSaveClick();
    void btnSavePdfClick();
    // The Excel workbook of the recording (export/XlsxExport.h).
    void btnSaveExcelClick();
    // "итоги": the report view shows the hourly or daily table of the
    // figures in place of the values; pressed again, the values return.
    void btnFiguresClick();
    // Fills the report with the heading block and the value table.
    void ShowValueTable(const HeadingBytes& heading, int layout);
    // Fills the report with the heading block and the table of the figures
    // by hour or by day (the switch), reading the figures once per showing.
    void ShowFigureTable();
    // The heading layout of the recording: the one decided when the window
    // was shown, or, when that failed, decided from the file now.
    int RecordingLayout() const;

    QToolButton* btnPrint_ = nullptr;
    QToolButton* btnHeading_ = nullptr;
    QToolButton* btnText_ = nullptr;
    QToolButton* btnGraph_ = nullptr;
    QToolButton* btnClose_ = nullptr;
    QToolButton* btnSave_ = nullptr;
    QToolButton* btnSavePdf_ = nullptr;
    QToolButton* btnSaveExcel_ = nullptr;  // only in a build with the workbook
    QToolButton* btnFigures_ = nullptr;
    QToolButton* btnByHour_ = nullptr;
    QToolButton* btnByDay_ = nullptr;
    QButtonGroup* Grouping_ = nullptr;
    // The figures of the recording shown, read at the first "итоги"; the
    // table on screen keeps them too.
    std::shared_ptr<const RecordFigures> figures_;
    ReportView* RichEdit_ = nullptr;
    QTimer* Timer_ = nullptr;
};

}  // namespace orvik::views

#pragma once
// The chart window: the flow of the recording in RecordingFile against time.

#include "analysis/ChartSeries.h"
#include "views/ViewWindow.h"

class QPaintDevice;
class QRectF;
class QTimer;
class QToolButton;

namespace orvik::views {

class ChartView;
}  // namespace orvik::views
namespace orvik::ui {
class StatusLabel;
}  // namespace orvik::ui
namespace orvik::views {

class TGraphForm final : public ViewWindow {
    Q_OBJECT
public:
    explicit TGraphForm(ui::AppState& state, QWidget* parent = nullptr);
    ~TGraphForm() override;

    // The window appears first, with its waiting text; the points are read
    // on the next turn of the event loop after its first paint, and at the
    // latest this long after it was shown.
    static constexpr int kLoadDelayMs = 1000;

    // Closed, the window keeps the memory of the points it read, so that
    // the chart shown again while the views last (back from the value
    // table) is read into it; leaving the views gives it back.
    void ReleaseMemory();

protected:
    void FormShow() override;
    void FormClose() override;

private:
    void TimerTimer();
    void LoadPoints();
    void ChartZoom();
    void ChartUndoZoom();
    void btnUndoZoomClick();
    void btnPrintClick();
    // The reading cursor moved to point `index` (-1: gone): its time and
    // flow, or the marker's text, as the value table shows them, in the
    // status line; without a cursor the status line says what it said.
    void ShowReadout(qint64 index);
    void btnSavePdfClick();
    // The line under the chart: the figures of the records in the time
    // range on screen (empty until the points are read).
    void ShowFigures();
    QString ShownFiguresText() const;
    // Draws the printout into `page` of `device`: a title line (which
    // recording, from when to when) and the figures line of the range shown
    // over the chart.
    bool DrawPage(QPaintDevice& device, const QRectF& page);
    QString PageTitle() const;

    // Sets the flow axis to the series' scale, and keeps the step then in
    // force as SavedIncrement.
    void ShowFlowScale();

    QToolButton* btnPrint_ = nullptr;
    QToolButton* btnUndoZoom_ = nullptr;
    QToolButton* btnHeading_ = nullptr;
    QToolButton* btnText_ = nullptr;
    QToolButton* btnClose_ = nullptr;
    QToolButton* btnSavePdf_ = nullptr;
    ChartView* Chart_ = nullptr;
    ui::StatusLabel* FiguresLine_ = nullptr;
    QTimer* Timer_ = nullptr;

    // The recording's points, times, scale and title.
    ChartSeries series_;
    double SavedIncrement_ = 0;
    bool loadOnPaint_ = false;  // the loading waits for the window's first paint

public:
    // The status line's text for the cursor at point `index`.
    QString ReadoutText(std::uint64_t index) const;
    // The recording's points as read (the benchmarks time their reading).
    const ChartSeries& Series() const { return series_; }
    // The threads the recording is read on (0: as many as the process may
    // use); the benchmarks compare them.
    void SetReadThreads(unsigned threads) { series_.SetReadThreads(threads); }
};

}  // namespace orvik::views

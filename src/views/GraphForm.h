#pragma once
// The chart window: the flow of the recording in RecordingFile against time.

#include <vector>

#include "archive/Records.h"
#include "views/ViewWindow.h"

class QPaintDevice;
class QRectF;
class QTimer;
class QToolButton;

namespace orvik::views {

class ChartView;

class TGraphForm final : public ViewWindow {
    Q_OBJECT
public:
    explicit TGraphForm(ui::AppState& state, QWidget* parent = nullptr);

    // The window appears first, with its waiting text; the points are read
    // this long afterwards.
    static constexpr int kLoadDelayMs = 1000;
    // A marker is drawn this far out, in multiples of the maximum flow; the
    // flow axis ends a little further out, at kFlowAxisEnd.
    static constexpr double kMarkerLevel = 1.19;
    static constexpr double kFlowAxisEnd = 1.2;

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
    // Draws the chart as a landscape page of `device` fills it.
    bool DrawPage(QPaintDevice& device, const QRectF& page);

    // The x value of a time index: its moment in milliseconds as the time
    // axis counts them.
    double TimeOf(std::uint64_t timeIndex) const;
    // Sets the flow axis from -end to +end with the given step, and keeps
    // the step then in force as SavedIncrement.
    void SetFlowScale(double end, double increment);

    QToolButton* btnPrint_ = nullptr;
    QToolButton* btnUndoZoom_ = nullptr;
    QToolButton* btnHeading_ = nullptr;
    QToolButton* btnText_ = nullptr;
    QToolButton* btnClose_ = nullptr;
    QToolButton* btnSavePdf_ = nullptr;
    ChartView* Chart_ = nullptr;
    QTimer* Timer_ = nullptr;

    RecordSettings settings_;
    double SavedIncrement_ = 0;
    // The flow the markers stand for: QmaxValue, or, when the heading holds
    // no usable one, a value taken from the measurements.
    double markerFlow_ = 0;
    bool qmaxUsable_ = false;
    // Time index 0 in milliseconds, and the milliseconds of one period.
    double startMs_ = 0;
    double periodMs_ = 0;
    std::uint64_t recordCount_ = 0;
    // The points that stand for an over-range marker, ascending: their
    // index and whether above (Q>Qmax) or below (Q<-Qmax).
    struct Marker {
        std::uint64_t index;
        bool above;
    };
    std::vector<Marker> markers_;

public:
    // The status line's text for the cursor at point `index`.
    QString ReadoutText(std::uint64_t index) const;
};

}  // namespace orvik::views

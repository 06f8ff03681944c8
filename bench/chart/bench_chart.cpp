// The chart window on a recording of a million records, offscreen at
// 1200 x 800: the time from the loading timer firing to the first painted
// chart, the time of a repaint after a zoom and after a move along the time
// axis, the line of figures under the plot for the zoomed range (what a zoom
// adds for it), and the peak memory of the process. Targets: first paint
// under 300 ms, a zoom or move under 30 ms, the line under 16 ms (one
// frame), peak memory under 150 MB.
//
//   bench-chart [RECORDS]     (default 1000000 three-byte records)


#include <QApplication>
#include <QDateTimeAxis>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLineSeries>
#include <QTemporaryDir>
#include <QTimer>
#include <QTimerEvent>
#include <QtGlobal>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "NoDialogs.h"
#include "ui/AppState.h"
#include "ui/Dialogs.h"
#include "views/ChartView.h"
#include "views/GraphForm.h"

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

// A layout 2 recording: start 14.12 10:00, period 1 s, Qmax 50, a slow wave
// with some noise, an above-range marker every 100,000 records.
void WriteRecording(const std::string& path, std::uint64_t records) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    std::uint8_t h[27] = {};
    const float qmax = 50.0f;
    std::uint8_t q[4];
    std::memcpy(q, &qmax, 4);
    std::memcpy(h + 8, q + 1, 3);
    h[12] = 1;
    h[14] = 0x00;
    h[15] = 0x10;
    h[16] = 0x14;
    h[17] = 0x12;
    out.write(reinterpret_cast<const char*>(h), 27);
    std::vector<char> data;
    data.reserve(records * 3);
    for (std::uint64_t i = 0; i < records; ++i) {
        std::uint8_t r[4];
        if (i % 100000 == 99999) {
            r[1] = 0xFF;
            r[2] = 0xFF;
            r[3] = 0x7F;
        } else {
            const auto x = static_cast<double>(i);
            const float v = static_cast<float>(25.0 + 20.0 * std::sin(x * 0.0002) + 3.0 * std::sin(x * 0.37));
            std::memcpy(r, &v, 4);
        }
        data.insert(data.end(), r + 1, r + 4);
    }
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
}

// Lets every posted event run (layout, scene updates), then paints the
// chart into a pixmap, as the screen would get it.
void Paint(orvik::views::ChartView& chart) {
    QCoreApplication::sendPostedEvents();
    (void)chart.grab();
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const std::uint64_t records = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1000000;

    QTemporaryDir dir;
    orvik::bench::NoDialogs dialogs;
    orvik::ui::AppState state;
    state.dialogs = &dialogs;
    state.files = orvik::files::WorkingFiles::In(dir.path().toStdString());
    state.view.HeadingLayout = 2;
    WriteRecording(state.files.RecordingFile, records);
    // An archive keeps the recording when the window closes.
    std::ofstream(state.files.ArchiveFile) << "x";

    orvik::views::TGraphForm form(state);
    form.resize(1200, 800);
    auto* timer = form.findChild<QTimer*>(QStringLiteral("Timer"));
    auto* chart = form.findChild<orvik::views::ChartView*>(QStringLiteral("Chart"));

    std::vector<double> firstPaint, loading, zoom, pan, hover, hoverEvent, figuresLine;
    for (int run = 0; run < 5; ++run) {
        state.view.ViewMode = orvik::ui::kViewChart;
        form.show();
        Paint(*chart);  // the window with its waiting text
        if (!timer->isActive()) {
            std::fprintf(stderr, "the loading timer did not start\n");
            return 1;
        }
        // Fire the timer now rather than in a second.
        const auto t0 = Clock::now();
        QTimerEvent fire(timer->timerId());
        QCoreApplication::sendEvent(timer, &fire);
        loading.push_back(MsSince(t0));
        Paint(*chart);
        firstPaint.push_back(MsSince(t0));

        // The pointer across the plot at full scale: each move finds the
        // point under it (the reading cursor and the status line), and what
        // that leaves to paint is painted as the screen would.
        {
            QWidget* viewport = chart->viewport();
            const int width = viewport->width();
            const int y = viewport->height() / 2;
            for (int step = 0; step < 100; ++step) {
                const QPointF at(width * (0.1 + 0.8 * step / 100.0), y);
                const auto m = Clock::now();
                QMouseEvent move(QEvent::MouseMove, at, viewport->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                                 Qt::NoModifier);
                QCoreApplication::sendEvent(viewport, &move);
                hoverEvent.push_back(MsSince(m));
                // The update requests: the parts marked dirty are painted.
                QCoreApplication::sendPostedEvents();
                hover.push_back(MsSince(m));
            }
        }

        // Zoom in and out by keys (no animation), and move along the time.
        for (int step = 0; step < 6; ++step) {
            const auto z = Clock::now();
            QKeyEvent plus(QEvent::KeyPress, Qt::Key_Plus, Qt::NoModifier, QStringLiteral("+"));
            QCoreApplication::sendEvent(chart, &plus);
            Paint(*chart);
            zoom.push_back(MsSince(z));
            const auto p = Clock::now();
            QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::ShiftModifier);
            QCoreApplication::sendEvent(chart, &right);
            Paint(*chart);
            pan.push_back(MsSince(p));
        }
        // What a zoom adds for the line of figures under the plot: the
        // figures of the shown range, the text, and the line painted again.
        for (int step = 0; step < 20; ++step) {
            const auto f = Clock::now();
            emit chart->timeRangeShown();
            QCoreApplication::sendPostedEvents();
            figuresLine.push_back(MsSince(f));
        }
        for (int step = 0; step < 6; ++step) {
            const auto z = Clock::now();
            QKeyEvent minus(QEvent::KeyPress, Qt::Key_Minus, Qt::NoModifier, QStringLiteral("-"));
            QCoreApplication::sendEvent(chart, &minus);
            Paint(*chart);
            zoom.push_back(MsSince(z));
        }
        if (run == 0) {
            std::printf("chart of %llu records, %lld points drawn at full scale\n",
                        static_cast<unsigned long long>(chart->Points().Size()),
                        static_cast<long long>(chart->Series()->count()));
        }
        form.close();
    }
    std::printf("  timer to first painted chart: %7.1f ms (loading %.1f ms)   target < 300 ms\n", orvik::bench::Median(firstPaint),
                orvik::bench::Median(loading));
    std::printf("  zoom step with repaint:       %7.1f ms                     target < 30 ms\n", orvik::bench::Median(zoom));
    std::printf("  move step with repaint:       %7.1f ms                     target < 30 ms\n", orvik::bench::Median(pan));
    std::printf("  line of figures, zoomed:      %7.3f ms (max %.3f ms)        target < 16 ms added\n",
                orvik::bench::Median(figuresLine), *std::max_element(figuresLine.begin(), figuresLine.end()));
    std::printf("  pointer move, event alone:    %7.3f ms (max %.3f ms)\n", orvik::bench::Median(hoverEvent),
                *std::max_element(hoverEvent.begin(), hoverEvent.end()));
    std::printf("  pointer move with repaint:    %7.3f ms (max %.3f ms)        target < 30 ms\n",
                orvik::bench::Median(hover), *std::max_element(hover.begin(), hover.end()));
    std::printf("  peak memory:                  %7.1f MiB                    target < 150 MB\n", orvik::bench::PeakMiB());
    std::printf("  (medians of %zu, %zu and %zu runs)\n", firstPaint.size(), zoom.size(), pan.size());
    return 0;
}

// The chart window on a recording of a million records, offscreen at
// 1200 x 800: the time from the loading timer firing to the first painted
// chart, the time of a repaint after a zoom and after a move along the time
// axis, the line of figures under the plot for the zoomed range (what a zoom
// adds for it), and the peak memory of the process. Then the stage table:
// what each stage of the first paint and of a zoom or move step costs
// (reading the file, turning records into points, the window's handlers,
// and in the paint the decimation, the line with its dots, the axes and
// the rest). Targets: first paint under 12 ms on two cores, a zoom, move
// or pointer move with repaint under 3 ms, the line under 16 ms, and at 4M
// no step more than 1.5 times its cost at 1M; peak memory under 150 MB. The
// first paint reads every record (the full-scale line needs each column's
// extremes), so its reading grows with the recording; the table shows that
// share, and its cost per record, so that what does not grow can be told
// from what must.
//
//   bench-chart [RECORDS] [--threads N]   (default 1000000 three-byte
//                                          records; N threads to read them,
//                                          default: the cores the process
//                                          may use)


#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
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
#include "ChartBench.h"
#include "analysis/ChartSeries.h"
#include "ui/AppState.h"
#include "ui/Dialogs.h"
#include "views/ChartView.h"
#include "views/GraphForm.h"

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

// Lets every posted event run (layout, scene updates), then paints the
// chart into a pixmap, as the screen would get it.
void Paint(orvik::views::ChartView& chart) {
    QCoreApplication::sendPostedEvents();
    if (qEnvironmentVariableIsSet("ORVIK_BENCH_GRAB")) {
        (void)chart.grab();
        return;
    }
    // Into one picture kept from paint to paint, as a window's backing
    // store is kept: a new pixmap each time would time its allocation too.
    static QImage screen;
    if (screen.size() != chart.size()) screen = QImage(chart.size(), QImage::Format_RGB32);
    chart.render(&screen);
}

// The time of reading every byte of the file into memory, as the records'
// reading does it (blocks of 64 KiB): the share of the loading that is the
// file itself.
double ReadFileMs(const std::string& path) {
    const auto t0 = Clock::now();
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return 0;
    std::setvbuf(file, nullptr, _IONBF, 0);
    std::vector<char> block(64 * 1024);
    volatile char sink = 0;
    while (const std::size_t got = std::fread(block.data(), 1, block.size(), file)) sink = sink + block[got - 1];
    std::fclose(file);
    return MsSince(t0);
}

// The chart's share of a step: what ChartView counted since its last reset
// (it picks the points and lays out its axes when it paints, or when asked
// before), the handlers' time besides, and the rest of the paint.
struct StepStages {
    std::vector<double> handlers, decimation, line, axes, copy, paint, total;

    void Add(const orvik::views::ChartView& chart, double eventMs, double totalMs) {
        const auto& s = chart.Stages();
        handlers.push_back(eventMs);
        decimation.push_back(s.decimationMs);
        line.push_back(s.lineMs);
        axes.push_back(s.axesMs);
        copy.push_back(s.copyMs);
        paint.push_back(totalMs - eventMs - s.decimationMs - s.lineMs - s.axesMs - s.copyMs);
        total.push_back(totalMs);
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The offscreen platform's notes on every window shown say nothing here.
    if (qEnvironmentVariableIsEmpty("QT_LOGGING_RULES")) qputenv("QT_LOGGING_RULES", "qt.qpa.*=false");
    QApplication app(argc, argv);
    std::uint64_t records = 1000000;
    unsigned threads = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--threads") == 0 && i + 1 < argc)
            threads = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
        else records = std::strtoull(argv[i], nullptr, 10);
    }

    orvik::bench::ChartWorkplace workplace(records);
    orvik::ui::AppState& state = workplace.state;

    // The file's own share of the reading: its bytes read alone.
    std::vector<double> fileRead, readPoints;
    for (int run = 0; run < 5; ++run) fileRead.push_back(ReadFileMs(state.files.RecordingFile));

    orvik::views::TGraphForm form(state);
    form.SetReadThreads(threads);
    form.resize(1200, 800);
    auto* timer = form.findChild<QTimer*>(QStringLiteral("Timer"));
    auto* chart = form.findChild<orvik::views::ChartView*>(QStringLiteral("Chart"));

    std::vector<double> firstPaint, loading, zoom, pan, hover, hoverEvent, figuresLine;
    StepStages firstStages, zoomStages, panStages;
    for (int run = 0; run < 5; ++run) {
        state.view.ViewMode = orvik::ui::kViewChart;
        form.show();
        Paint(*chart);  // the window with its waiting text
        if (!timer->isActive()) {
            std::fprintf(stderr, "the loading timer did not start\n");
            return 1;
        }
        // Fire the timer now rather than in a second.
        chart->ResetStageTimes();
        const auto t0 = Clock::now();
        QTimerEvent fire(timer->timerId());
        QCoreApplication::sendEvent(timer, &fire);
        loading.push_back(MsSince(t0));
        Paint(*chart);
        firstPaint.push_back(MsSince(t0));
        firstStages.Add(*chart, loading.back(), firstPaint.back());
        readPoints.push_back(form.Series().ReadMs());

        // The pointer across the plot at full scale: each move finds the
        // point under it (the reading cursor and the status line), and what
        // that leaves to paint is painted as the screen would.
        {
            QWidget* viewport = chart;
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
            chart->ResetStageTimes();
            const auto z = Clock::now();
            QKeyEvent plus(QEvent::KeyPress, Qt::Key_Plus, Qt::NoModifier, QStringLiteral("+"));
            QCoreApplication::sendEvent(chart, &plus);
            const double zoomEvent = MsSince(z);
            Paint(*chart);
            zoom.push_back(MsSince(z));
            zoomStages.Add(*chart, zoomEvent, zoom.back());
            chart->ResetStageTimes();
            const auto p = Clock::now();
            QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::ShiftModifier);
            QCoreApplication::sendEvent(chart, &right);
            const double panEvent = MsSince(p);
            Paint(*chart);
            pan.push_back(MsSince(p));
            panStages.Add(*chart, panEvent, pan.back());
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
            chart->ResetStageTimes();
            const auto z = Clock::now();
            QKeyEvent minus(QEvent::KeyPress, Qt::Key_Minus, Qt::NoModifier, QStringLiteral("-"));
            QCoreApplication::sendEvent(chart, &minus);
            const double zoomEvent = MsSince(z);
            Paint(*chart);
            zoom.push_back(MsSince(z));
            zoomStages.Add(*chart, zoomEvent, zoom.back());
        }
        if (run == 0) {
            std::printf("chart of %llu records, %lld points drawn at full scale\n",
                        static_cast<unsigned long long>(chart->Points().Size()),
                        static_cast<long long>(chart->DrawnIndices().size()));
        }
        form.close();
    }
    using orvik::bench::Median;
    std::printf("  timer to first painted chart: %7.1f ms (loading %.1f ms)   target < 12 ms\n", Median(firstPaint),
                Median(loading));
    // The first run reads into memory the process never had: what an
    // operator's first opening of a recording costs. Later runs may get
    // memory back from the allocator that is already mapped.
    std::printf("    the first run alone:        %7.1f ms (reading the points %.1f ms)\n", firstPaint.front(),
                readPoints.front());
    std::printf("  zoom step with repaint:       %7.1f ms                     target < 3 ms\n", Median(zoom));
    std::printf("  move step with repaint:       %7.1f ms                     target < 3 ms\n", Median(pan));
    std::printf("  line of figures, zoomed:      %7.3f ms (max %.3f ms)        target < 16 ms added\n",
                Median(figuresLine), *std::max_element(figuresLine.begin(), figuresLine.end()));
    std::printf("  pointer move, event alone:    %7.3f ms (max %.3f ms)\n", Median(hoverEvent),
                *std::max_element(hoverEvent.begin(), hoverEvent.end()));
    std::printf("  pointer move with repaint:    %7.3f ms (max %.3f ms)        target < 3 ms\n", Median(hover),
                *std::max_element(hover.begin(), hover.end()));
    std::printf("  peak memory:                  %7.1f MiB                    target < 150 MB\n",
                orvik::bench::PeakMiB());
    std::printf("  (medians of %zu, %zu and %zu runs)\n", firstPaint.size(), zoom.size(), pan.size());

    // The stage table. The file's share of ReadPoints is its bytes read
    // alone (above); the rest is turning the records into points, figures
    // and the structures over them. The handlers are the window's work in
    // the event (at first paint: reading the points, the line of figures,
    // the status line); the paint is the posted events and the painting into
    // a pixmap: the decimation, the line with its dots, the axes with their
    // labels and grid (with the background and the title), the copy of the
    // picture onto the screen, and the rest (the grab's own pixmap, the
    // posted events).
    const double file = Median(fileRead);
    const double points = Median(readPoints) - file;
    std::printf("\nstages, ms (medians)           first paint   zoom step   move step\n");
    const auto row = [](const char* stage, double a, double b, double c) {
        std::printf("  %-28s %9.3f   %9.3f   %9.3f\n", stage, a, b, c);
    };
    std::printf("  %-28s %9.3f   %9s   %9s\n", "reading the file", file, "-", "-");
    std::printf("  %-28s %9.3f   %9s   %9s\n", "records to points, figures", points, "-", "-");
    std::printf("    %-26s %9.2f ns a record\n", "the same, per record", points * 1e6 / static_cast<double>(records));
    std::printf("  %-28s %9.3f   %9.3f   %9.3f\n", "rest of the handlers", Median(firstStages.handlers) - file - points,
                Median(zoomStages.handlers), Median(panStages.handlers));
    row("decimation", Median(firstStages.decimation), Median(zoomStages.decimation), Median(panStages.decimation));
    row("line and dots", Median(firstStages.line), Median(zoomStages.line), Median(panStages.line));
    row("axes", Median(firstStages.axes), Median(zoomStages.axes), Median(panStages.axes));
    row("picture onto the screen", Median(firstStages.copy), Median(zoomStages.copy), Median(panStages.copy));
    row("rest of the paint", Median(firstStages.paint), Median(zoomStages.paint), Median(panStages.paint));
    row("whole step", Median(firstStages.total), Median(zoomStages.total), Median(panStages.total));
    return 0;
}

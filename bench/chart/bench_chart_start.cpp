// The first chart after the program starts, each in a process of its own:
// from show() of the chart window to its chart painted with the points,
// for a recording with Qmax 5 and one with Qmax 1000 (the flow axis from
// -1200 to 1200: its labels are the widest), and the first opening of a
// million records (page faults and all). Target: Qmax 1000 as fast as
// Qmax 5, and a million records under 16 ms from the timer to the chart.
// It asks the window only what any chart window answers (its timer and its
// chart as a widget), so that it measures an older build of the window as
// well.
//
//   bench-chart-start [RUNS]   (default 5 processes a row)

#include <QApplication>
#include <QProcess>
#include <QTimer>
#include <QTimerEvent>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "ChartBench.h"
#include "ui/AppState.h"
#include "views/GraphForm.h"

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

void Paint(QWidget& chart) {
    QCoreApplication::sendPostedEvents();
    (void)chart.grab();
}

// One fresh process: the window made, then shown, painted with its waiting
// text, loaded and painted with its points. Prints both times.
int One(float qmax, std::uint64_t records) {
    orvik::bench::ChartWorkplace workplace(records, qmax);
    orvik::ui::AppState& state = workplace.state;
    orvik::views::TGraphForm form(state);
    form.resize(1200, 800);
    auto* timer = form.findChild<QTimer*>(QStringLiteral("Timer"));
    auto* chart = form.findChild<QWidget*>(QStringLiteral("Chart"));
    state.view.ViewMode = orvik::ui::kViewChart;
    const auto t0 = Clock::now();
    form.show();
    Paint(*chart);
    if (!timer->isActive()) return 1;
    const auto t1 = Clock::now();
    QTimerEvent fire(timer->timerId());
    QCoreApplication::sendEvent(timer, &fire);
    Paint(*chart);
    std::printf("%.3f %.3f\n", MsSince(t0), MsSince(t1));
    form.close();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QT_LOGGING_RULES")) qputenv("QT_LOGGING_RULES", "qt.qpa.*=false");
    if (argc == 4 && std::strcmp(argv[1], "--one") == 0) {
        QApplication app(argc, argv);
        return One(std::strtof(argv[2], nullptr), std::strtoull(argv[3], nullptr, 10));
    }
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    struct Row {
        const char* what;
        const char* qmax;
        const char* records;
    };
    const Row rows[] = {{"first chart, Qmax 5, 500 records", "5", "500"},
                        {"first chart, Qmax 1000, 500 records", "1000", "500"},
                        {"first chart, Qmax 5, 1M records", "5", "1000000"},
                        {"first chart, Qmax 1000, 1M records", "1000", "1000000"}};
    std::printf("in a fresh process each (medians of %d, ms)   show to chart   timer to chart\n", runs);
    int failed = 0;
    for (const Row& row : rows) {
        std::vector<double> shown, loaded;
        for (int run = 0; run < runs; ++run) {
            QProcess child;
            child.start(QCoreApplication::applicationFilePath(),
                        {QStringLiteral("--one"), QString::fromLatin1(row.qmax), QString::fromLatin1(row.records)});
            double a = 0, b = 0;
            if (!child.waitForFinished(120000) || child.exitCode() != 0 ||
                std::sscanf(child.readAllStandardOutput().constData(), "%lf %lf", &a, &b) != 2) {
                std::fprintf(stderr, "%s: the run failed\n", row.what);
                ++failed;
                continue;
            }
            shown.push_back(a);
            loaded.push_back(b);
        }
        if (shown.empty()) continue;
        std::printf("  %-40s %9.1f   %14.1f\n", row.what, orvik::bench::Median(shown), orvik::bench::Median(loaded));
    }
    return failed == 0 ? 0 : 1;
}

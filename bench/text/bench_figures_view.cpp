// The figures of the text window ("итоги") on a large recording, offscreen
// at 1200 × 800, as an operator meets them: the value table filled, then
// "итоги" pressed (the figures read and the hourly table painted), a jump to
// the end (Ctrl+End) with its paint, "по суткам" and "по часам" again (the
// figures already read) with their paints and jumps; optionally (--whole)
// the operations on the whole table: select all and copy, save as text, and
// (--print) the printout into a PDF file. The peak memory of the process
// after each stage. Figures are medians of a few runs.
//
//   bench-figures-view [RECORDS] [--period P] [--runs N] [--whole] [--print]
//
// The default is the largest recording a meter holds, 5,592,346 values, at
// a period of 900 s: 1,398,087 hourly rows. Targets for it: the hourly
// table painted and the jump to its end under 50 ms each once the figures
// are read, and the peak memory under 100 MiB.

#include <unistd.h>

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMimeData>
#include <QPrinter>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "TextWindowBench.h"
#include "ui/AppState.h"
#include "ui/Dialogs.h"
#include "views/ReportView.h"
#include "views/TextForm.h"

using namespace orvik;
using Clock = std::chrono::steady_clock;
using bench::Key;
using bench::Ms;
using bench::WaitFor;

namespace {

// The time of `action` and the paint of the whole window after it.
double Timed(QWidget& window, const std::function<void()>& action) {
    const auto t0 = Clock::now();
    action();
    window.repaint();
    return Ms(t0, Clock::now());
}

struct Stage {
    const char* name;
    std::vector<double> ms;
};

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    std::uint64_t records = 5592346;
    unsigned period = 900;
    int runs = 5;
    bool whole = false;
    bool print = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--print") == 0) {
            print = true;
            whole = true;
        } else if (std::strcmp(argv[i], "--whole") == 0) {
            whole = true;
        } else if (std::strcmp(argv[i], "--period") == 0 && i + 1 < argc) {
            period = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
        } else if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else {
            records = std::strtoull(argv[i], nullptr, 10);
        }
    }
    QApplication app(argc, argv);

    const auto dir =
        std::filesystem::temp_directory_path() / ("orvik-bench-figures-view-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    bench::SaveAndPrintDialogs dialogs;
    ui::AppState state;
    state.files = files::WorkingFiles::In(dir.string());
    state.dialogs = &dialogs;
    orvik::bench::WriteLargeRecording(state.files.RecordingFile, records, static_cast<std::uint16_t>(period));
    // An archive beside it, so that closing the window keeps the recording.
    std::ofstream(state.files.ArchiveFile) << "archive";
    const double baseline = orvik::bench::PeakMiB();

    views::TTextForm form(state);
    form.resize(1200, 800);
    auto* view = form.findChild<views::ReportView*>(QStringLiteral("RichEdit"));
    auto* timer = form.findChild<QTimer*>(QStringLiteral("Timer"));
    auto* figures = form.findChild<QToolButton*>(QStringLiteral("btnFigures"));
    auto* byHour = form.findChild<QToolButton*>(QStringLiteral("btnByHour"));
    auto* byDay = form.findChild<QToolButton*>(QStringLiteral("btnByDay"));

    // The window with its value table, as "итоги" finds it.
    auto showTable = [&] {
        state.view.ViewMode = ui::kViewTable;
        state.view.HeadingLayout = 3;
        form.show();
        WaitFor([&] { return !timer->isActive(); });
        QApplication::processEvents();
        view->setFocus();
    };
    auto end = [&] {
        Key(view, Qt::Key_End, Qt::ControlModifier);
        if (view->verticalScrollBar()->value() != view->verticalScrollBar()->maximum())
            std::fprintf(stderr, "the jump did not reach the end\n");
    };

    Stage first{"figures pressed: read, hourly table painted", {}};
    Stage firstEnd{"Ctrl+End and its paint", {}};
    Stage toDay{"by day and its paint", {}};
    Stage dayEnd{"Ctrl+End and its paint (by day)", {}};
    Stage toHour{"by hour again and its paint", {}};
    Stage hourEnd{"Ctrl+End and its paint (by hour)", {}};
    std::uint64_t lines = 0;
    std::uint64_t dayLines = 0;
    for (int run = 0; run < runs; ++run) {
        showTable();
        first.ms.push_back(Timed(form, [&] { figures->click(); }));
        lines = view->Lines().LineCount();
        firstEnd.ms.push_back(Timed(*view->viewport(), end));
        toDay.ms.push_back(Timed(form, [&] { byDay->click(); }));
        dayLines = view->Lines().LineCount();
        dayEnd.ms.push_back(Timed(*view->viewport(), end));
        toHour.ms.push_back(Timed(form, [&] { byHour->click(); }));
        hourEnd.ms.push_back(Timed(*view->viewport(), end));
        form.close();
    }
    const double viewingPeak = orvik::bench::PeakMiB();

    double copyMs = 0;
    qsizetype copied = 0;
    double copyPeak = 0;
    double saveMs = 0;
    std::uintmax_t saved = 0;
    double savePeak = 0;
    double printMs = 0;
    std::uintmax_t printed = 0;
    double printPeak = 0;
    if (whole) {
        showTable();
        figures->click();
        view->setFocus();
        QGuiApplication::clipboard()->clear();
        const auto t0 = Clock::now();
        Key(view, Qt::Key_A, Qt::ControlModifier);
        Key(view, Qt::Key_C, Qt::ControlModifier);
        copyMs = Ms(t0, Clock::now());
        copied = QGuiApplication::clipboard()->mimeData()->data(QStringLiteral("text/plain")).size();
        QGuiApplication::clipboard()->clear();
        copyPeak = orvik::bench::PeakMiB();

        dialogs.saveAs = QString::fromStdString((dir / "figures.txt").string());
        const auto t1 = Clock::now();
        form.findChild<QToolButton*>(QStringLiteral("btnSave"))->click();
        saveMs = Ms(t1, Clock::now());
        saved = std::filesystem::file_size(dialogs.saveAs.toStdString());
        savePeak = orvik::bench::PeakMiB();

        if (print) {
            dialogs.pdfFile = QString::fromStdString((dir / "figures.pdf").string());
            const auto t2 = Clock::now();
            form.findChild<QToolButton*>(QStringLiteral("btnPrint"))->click();
            printMs = Ms(t2, Clock::now());
            printed = std::filesystem::file_size(dialogs.pdfFile.toStdString());
            printPeak = orvik::bench::PeakMiB();
        }
        form.close();
    }
    std::filesystem::remove_all(dir);

    std::printf("records:     %llu at a period of %u s\n", static_cast<unsigned long long>(records), period);
    std::printf("report lines: %llu by hour, %llu by day\n", static_cast<unsigned long long>(lines),
                static_cast<unsigned long long>(dayLines));
    for (const Stage* s : {&first, &firstEnd, &toDay, &dayEnd, &toHour, &hourEnd})
        std::printf("  %-46s median %9.1f ms of %zu (min %.1f, max %.1f)\n", s->name, orvik::bench::Median(s->ms),
                    s->ms.size(), *std::min_element(s->ms.begin(), s->ms.end()),
                    *std::max_element(s->ms.begin(), s->ms.end()));
    std::printf("peak memory (RSS): %.1f MiB before the window, %.1f MiB after the figures were shown\n", baseline,
                viewingPeak);
    if (whole) {
        std::printf("select all and copy:  %.2f s, %.1f MiB of text, peak memory %.1f MiB after it\n", copyMs / 1000.0,
                    static_cast<double>(copied) / (1024.0 * 1024.0), copyPeak);
        std::printf("save as text:         %.2f s, %.1f MiB file, peak memory %.1f MiB after it\n", saveMs / 1000.0,
                    static_cast<double>(saved) / (1024.0 * 1024.0), savePeak);
    }
    if (print)
        std::printf("print into a PDF:     %.1f s, %.1f MiB file, peak memory %.1f MiB after it\n", printMs / 1000.0,
                    static_cast<double>(printed) / (1024.0 * 1024.0), printPeak);
    // The targets are set for the largest recording at its period.
    const bool applies = records >= 5592346 && period == 900;
    const double paint = orvik::bench::Median(toHour.ms);
    const double jump = std::max(orvik::bench::Median(firstEnd.ms), orvik::bench::Median(hourEnd.ms));
    const bool met = paint < 50 && jump < 50 && viewingPeak < 100 && dialogs.errors == 0;
    std::printf("targets (hourly table painted with the figures read < 50 ms, jump < 50 ms, 100 MiB): %s\n",
                !applies ? "not applicable" : (met ? "met" : "MISSED"));
    return !applies || met ? 0 : 1;
}

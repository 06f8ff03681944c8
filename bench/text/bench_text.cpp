// The text window on a recording of many four-byte records (layout 3),
// offscreen at 1200 × 800: the time from the filling timer to the first
// painted table, a jump to the end (Ctrl+End) with its paint, the export,
// optionally the printout into a PDF file (--print), and select all and copy
// of the whole table; with the peak memory of the process after each stage.
// Figures are medians of a few runs.
//
// Targets for 1,000,000 records: first table under 100 ms, jump under
// 50 ms, peak memory under 150 MB, select all and copy under 2 s, the
// export about as fast as bench-export.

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
#include <cmath>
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

// Runs the timer's event itself, then paints the whole window at once, and
// notes how long both took.
class FillTimer final : public QObject {
public:
    // Holds references only, so the window and the vector must outlive the filter. The caller
    // installs it on the timer.
    FillTimer(QWidget& window, std::vector<double>& times) : window_(window), times_(times) {}
    // Set once the tick and its paint are over; the caller's wait polls it.
    bool done = false;

protected:
    // Lets every event but a timer tick through. The first tick is delivered by hand between two
    // clock readings, so the time covers the filling and the painting but not the wait for the
    // tick.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Timer) return false;
        const auto t0 = Clock::now();
        // Removed before the tick is handled, so one filter times one tick and later ticks reach
        // the timer directly.
        watched->removeEventFilter(this);
        // A direct call of event() passes no event filters, so the handler runs here and has
        // finished when the call returns.
        static_cast<QTimer*>(watched)->event(event);
        // repaint() paints before it returns; update() would only queue the paint, and it would
        // fall outside the measured time.
        window_.repaint();
        times_.push_back(Ms(t0, Clock::now()));
        done = true;
        // True stops the normal delivery; otherwise the timer would handle the same tick a second
        // time.
        return true;
    }

private:
    QWidget& window_;
    std::vector<double>& times_;
};

}  // namespace

// The stages share one form and run from the lightest reading of memory onwards: PeakMiB() is a
// high-water mark that never falls, so each figure includes all the stages before it, and moving a
// stage changes what the later figures mean.
int main(int argc, char** argv) {
    // Qt reads the variable when QApplication is constructed, so it is set first; a platform
    // chosen by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    std::uint64_t records = 1000000;
    bool print = false;
    for (int i = 1; i < argc; ++i) {
        // Any other argument is taken as the number of records; the last one wins, and text
        // without leading digits gives 0.
        if (std::strcmp(argv[i], "--print") == 0) print = true;
        else records = std::strtoull(argv[i], nullptr, 10);
    }
    QApplication app(argc, argv);
    const int runs = 5;

    // The process id keeps the files of benchmarks running at the same time apart.
    const auto dir = std::filesystem::temp_directory_path() / ("orvik-bench-text-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // Declared before the form, which reaches it through the state, so that it is destroyed after
    // the form.
    bench::SaveAndPrintDialogs dialogs;
    ui::AppState state;
    state.files = files::WorkingFiles::In(dir.string());
    state.dialogs = &dialogs;
    // The file holds a 27-byte header and four bytes a record: 4,000,027 bytes for 1,000,000
    // records. It is closed when the call returns, before the window is created.
    orvik::bench::WriteLargeRecording(state.files.RecordingFile, records);
    // An archive beside it, so that closing the window keeps the recording.
    std::ofstream(state.files.ArchiveFile) << "archive";
    const double baseline = orvik::bench::PeakMiB();

    views::TTextForm form(state);
    form.resize(1200, 800);
    // Found by object name, so these strings must match the names the form gives its children.
    auto* view = form.findChild<views::ReportView*>(QStringLiteral("RichEdit"));
    auto* timer = form.findChild<QTimer*>(QStringLiteral("Timer"));

    std::vector<double> firstTable;
    std::vector<double> jumpToEnd;
    std::vector<double> pageUp;
    std::uint64_t lines = 0;
    for (int run = 0; run < runs; ++run) {
        FillTimer fill(form, firstTable);
        // Installed before the window is shown, because the wait below ends only when this filter
        // has caught a tick.
        timer->installEventFilter(&fill);
        state.view.ViewMode = ui::kViewTable;
        state.view.HeadingLayout = 3;
        form.show();
        WaitFor([&] { return fill.done; });
        lines = view->Lines().LineCount();
        view->setFocus();

        auto t0 = Clock::now();
        // The key events are sent synchronously, so the jump has been handled before the repaint.
        Key(view, Qt::Key_End, Qt::ControlModifier);
        view->viewport()->repaint();
        jumpToEnd.push_back(Ms(t0, Clock::now()));
        // Checked after the time is noted, so the check costs the measurement nothing.
        if (view->verticalScrollBar()->value() != view->verticalScrollBar()->maximum())
            std::fprintf(stderr, "the jump did not reach the end\n");

        // Starts from the end of the table, where the jump has left the view.
        t0 = Clock::now();
        Key(view, Qt::Key_PageUp, Qt::NoModifier);
        view->viewport()->repaint();
        pageUp.push_back(Ms(t0, Clock::now()));
        form.close();
    }
    const double viewingPeak = orvik::bench::PeakMiB();

    // The export, through the window's button.
    const QString exportFile = QString::fromStdString((dir / "export.txt").string());
    // The save dialog is answered with this path at once, so the clicks below wait for nobody.
    dialogs.saveAs = exportFile;
    state.view.ViewMode = ui::kViewHeading;
    form.show();
    auto* save = form.findChild<QToolButton*>(QStringLiteral("btnSave"));
    std::vector<double> exportTimes;
    for (int run = 0; run < 3; ++run) {
        const auto t0 = Clock::now();
        save->click();
        exportTimes.push_back(Ms(t0, Clock::now()));
    }
    // Taken after the last of the three exports, which share one path; file_size throws if no file
    // was written.
    const auto exportSize = std::filesystem::file_size(exportFile.toStdString());
    form.close();
    const double exportPeak = orvik::bench::PeakMiB();

    double printMs = 0;
    double printPeak = 0;
    std::uintmax_t pdfSize = 0;
    double savePdfMs = 0;
    double savePdfPeak = 0;
    std::uintmax_t savedPdfSize = 0;
    if (print) {
        // Until this is set the dialogs offer no printer, so it has to come before the click.
        dialogs.pdfFile = QString::fromStdString((dir / "report.pdf").string());
        state.view.ViewMode = ui::kViewTable;
        // This fill is timed into the same vector as the viewing runs and counts in their median.
        FillTimer fill(form, firstTable);
        timer->installEventFilter(&fill);
        form.show();
        WaitFor([&] { return fill.done; });
        auto* printButton = form.findChild<QToolButton*>(QStringLiteral("btnPrint"));
        const auto t0 = Clock::now();
        printButton->click();
        printMs = Ms(t0, Clock::now());
        // Read before the second PDF is made, so that it does not include that stage.
        printPeak = orvik::bench::PeakMiB();
        pdfSize = std::filesystem::file_size(dialogs.pdfFile.toStdString());
        std::filesystem::remove(dialogs.pdfFile.toStdString());
        // The same pages through "сохранить в PDF".
        const QString keptSaveAs = dialogs.saveAs;
        dialogs.saveAs = QString::fromStdString((dir / "saved.pdf").string());
        const auto t1 = Clock::now();
        form.findChild<QToolButton*>(QStringLiteral("btnSavePdf"))->click();
        savePdfMs = Ms(t1, Clock::now());
        savePdfPeak = orvik::bench::PeakMiB();
        savedPdfSize = std::filesystem::file_size(dialogs.saveAs.toStdString());
        std::filesystem::remove(dialogs.saveAs.toStdString());
        // Put back only now, as the size and the removal above still need the path of the PDF.
        dialogs.saveAs = keptSaveAs;
        form.close();
    }

    // Select all and copy of the whole table, with the keyboard.
    state.view.ViewMode = ui::kViewTable;
    {
        // One more sample for the first-table median: 5 runs and this one make 6, or 7 with
        // --print. Of 6 sorted times Median() takes index 3, the fourth smallest.
        FillTimer fill(form, firstTable);
        timer->installEventFilter(&fill);
        form.show();
        WaitFor([&] { return fill.done; });
    }
    view->setFocus();
    std::vector<double> copyTimes;
    qsizetype copied = 0;
    for (int run = 0; run < 3; ++run) {
        // Drops the text of the run before, outside the measured time, so that the size read below
        // belongs to this run's copy.
        QGuiApplication::clipboard()->clear();
        const auto t0 = Clock::now();
        Key(view, Qt::Key_A, Qt::ControlModifier);
        Key(view, Qt::Key_C, Qt::ControlModifier);
        copyTimes.push_back(Ms(t0, Clock::now()));
        // The text is fetched after the clock has been read, so this cost is not in the copy time;
        // the size is in bytes.
        copied = QGuiApplication::clipboard()->mimeData()->data(QStringLiteral("text/plain")).size();
    }
    QGuiApplication::clipboard()->clear();
    // Clearing the clipboard first does not lower this figure, since it is the peak and not the
    // current use.
    const double copyPeak = orvik::bench::PeakMiB();

    form.close();
    std::filesystem::remove_all(dir);

    const double first = orvik::bench::Median(firstTable);
    const double jump = orvik::bench::Median(jumpToEnd);
    const double copy = orvik::bench::Median(copyTimes) / 1000.0;
    std::printf("records:                          %llu (%llu report lines)\n",
                static_cast<unsigned long long>(records), static_cast<unsigned long long>(lines));
    std::printf("timer to first painted table:     median %.1f ms of %zu runs (min %.1f, max %.1f)\n", first,
                firstTable.size(), *std::min_element(firstTable.begin(), firstTable.end()),
                *std::max_element(firstTable.begin(), firstTable.end()));
    std::printf("Ctrl+End and its paint:           median %.1f ms of %d runs\n", jump, runs);
    std::printf("Page Up and its paint:            median %.1f ms of %d runs\n", orvik::bench::Median(pageUp), runs);
    std::printf("select all and copy:              median %.3f s of 3 runs (%.1f MiB of text)\n", copy,
                static_cast<double>(copied) / (1024.0 * 1024.0));
    std::printf("export through the window:        median %.3f s of 3 runs (%.1f MiB file)\n",
                orvik::bench::Median(exportTimes) / 1000.0, static_cast<double>(exportSize) / (1024.0 * 1024.0));
    if (print)
        std::printf("print into a PDF:                 %.1f s, %.1f MiB file, peak memory %.1f MiB after it\n",
                    printMs / 1000.0, static_cast<double>(pdfSize) / (1024.0 * 1024.0), printPeak);
    if (print)
        std::printf("save as PDF (the button):         %.1f s, %.1f MiB file, peak memory %.1f MiB after it\n",
                    savePdfMs / 1000.0, static_cast<double>(savedPdfSize) / (1024.0 * 1024.0), savePdfPeak);
    std::printf(
        "peak memory (RSS):                %.1f MiB before the window, %.1f MiB after showing and jumping,\n"
        "                                  %.1f MiB after the export, %.1f MiB after the copy\n",
        baseline, viewingPeak, exportPeak, copyPeak);
    // Below 1,000,000 records the targets are not judged: 500,000 records print "not applicable"
    // and exit with 0 whatever the times.
    const bool big = records >= 1000000;
    // The last peak is enough for the memory target, as it covers every earlier stage, the
    // printout included. One error box misses the targets too; the Page Up and export times are
    // only reported.
    const bool met = !big || (first < 100 && jump < 50 && copyPeak < 150 && copy < 2.0 && dialogs.errors == 0);
    std::printf("targets (1,000,000 records: 100 ms, 50 ms, 150 MB, 2 s): %s\n",
                !big ? "not applicable" : (met ? "met" : "MISSED"));
    return met ? 0 : 1;
}

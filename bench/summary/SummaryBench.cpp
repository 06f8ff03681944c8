// Times the summary window on a wide archive of 50 recordings and about
// 4 MiB: showing it (reading the directory and every heading, extracting
// recording 1 and filling the grid) and selecting other rows (each
// extracting its recording of about 80 KiB, and once a recording of 1 MiB).
// Prints medians in milliseconds.

#include <QApplication>
#include <QTableWidget>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "BenchSupport.h"
#include "NoDialogs.h"
#include "sim/ArchiveGenerator.h"
#include "files/FilePath.h"
#include "ui/AppState.h"
#include "ui/Dialogs.h"
#include "views/ReceptForm.h"

using Clock = std::chrono::steady_clock;

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    QTemporaryDir dir;

    orvik::sim::ArchivePlan plan;
    plan.layout = 3;
    plan.wide = true;
    plan.speedIndex = 3;
    // 49 recordings of 20,000 four-byte values and one of 262,000 (1 MiB):
    // about 4.9 MiB in all.
    plan.valueCounts.assign(50, 20000);
    plan.valueCounts[24] = 262000;
    const std::vector<std::uint8_t> archive = orvik::sim::GenerateArchive(plan);

    orvik::bench::NoDialogs dialogs(orvik::ui::Answer::NoToAll);
    orvik::ui::AppState state;
    state.files = orvik::files::WorkingFiles::In(dir.path().toStdString());
    state.dialogs = &dialogs;
    state.link.SpeedIndex = 3;
    state.link.WideAddresses = true;
    orvik::views::TReceptForm form(state);
    form.resize(1200, 800);
    auto* grid = form.findChild<QTableWidget*>(QStringLiteral("HeadingTable"));

    std::vector<double> show, select, selectLarge;
    for (int r = 0; r < runs; ++r) {
        orvik::bench::WriteBytes(orvik::files::FsPath(state.files.ArchiveFile), archive);
        const auto t0 = Clock::now();
        form.show();  // runs the preparation of the grid
        QApplication::processEvents();
        show.push_back(orvik::bench::Ms(Clock::now() - t0));
        for (int row : {9, 30, 49}) {
            const auto t1 = Clock::now();
            grid->setCurrentCell(row, 0);
            select.push_back(orvik::bench::Ms(Clock::now() - t1));
        }
        const auto t2 = Clock::now();
        grid->setCurrentCell(24, 0);
        selectLarge.push_back(orvik::bench::Ms(Clock::now() - t2));
        form.close();  // deletes the working files; asks nothing (No to All)
    }
    std::printf("archive: %zu bytes, 50 recordings (wide, layout 3)\n", archive.size());
    std::printf("show and fill the grid: median %.2f ms (%d runs)\n", orvik::bench::Median(show), runs);
    std::printf("select a row (80 KiB recording): median %.2f ms\n", orvik::bench::Median(select));
    std::printf("select a row (1 MiB recording): median %.2f ms\n", orvik::bench::Median(selectLarge));
    return 0;
}

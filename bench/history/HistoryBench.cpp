// Times the download history on a history of 1,000 kept archives of about
// 200 KiB each (about 200 MB), made with the simulator's archive generator
// and kept as the program keeps a download:
//   - the history window from show() to its filled, painted table;
//   - one keystroke in the filter box, to the narrowed table (each of the
//     keystrokes of a date, then of a text found in no row);
//   - keeping a 4 MiB archive (new bytes, and the same bytes again) into
//     that history, which is what a download's end gains.
// Prints medians (and the slowest keystroke) in milliseconds.

#include <QApplication>
#include <QLineEdit>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "BenchSupport.h"
#include "NoDialogs.h"
#include "history/History.h"
#include "sim/ArchiveGenerator.h"
#include "ui/AppState.h"
#include "ui/Dialogs.h"
#include "ui/HistoryPlace.h"
#include "views/HistoryForm.h"

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;
namespace history = orvik::history;

namespace {

history::Origin OriginOf(int n) {
    history::Origin o;
    o.port = 1 + n % 16;
    o.speedIndex = 3;
    o.wide = true;
    o.time = history::Moment{2020 + n / 300, 1 + n / 25 % 12, 1 + n % 28, n % 24, n % 60, (n * 7) % 60};
    return o;
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const int entries = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
    QTemporaryDir dir;
    const fs::path root = orvik::ui::PathOf(dir.path());
    const fs::path folder = root / "history";
    const fs::path work = root / "bigtmp.dat";

    // About 200 KiB each: 20 recordings of 2,500 four-byte values.
    orvik::sim::ArchivePlan plan;
    plan.layout = 3;
    plan.wide = true;
    plan.speedIndex = 3;
    plan.recordings = 20;
    plan.valuesPerRecording = 2500;
    std::uint64_t total = 0;
    const auto t0 = Clock::now();
    for (int n = 0; n < entries; ++n) {
        plan.seed = static_cast<std::uint32_t>(n + 1);
        const auto archive = orvik::sim::GenerateArchive(plan);
        total += archive.size();
        orvik::bench::WriteBytes(work, archive);
        history::KeepMeterArchive(folder, work, OriginOf(n));
    }
    std::printf("history: %d archives, %.1f MB, made in %.1f s\n", entries, static_cast<double>(total) / 1e6,
                orvik::bench::Ms(Clock::now() - t0) / 1000.0);

    std::vector<double> list;
    for (int r = 0; r < runs; ++r) {
        const auto l0 = Clock::now();
        const auto listed = history::ListEntries(folder);
        list.push_back(orvik::bench::Ms(Clock::now() - l0));
    }
    std::printf("list the entries (core alone): median %.2f ms\n", orvik::bench::Median(list));

    orvik::bench::NoDialogs dialogs;
    orvik::ui::AppState state;
    state.files = orvik::files::WorkingFiles::In(root.string());
    state.dialogs = &dialogs;
    state.history.folder = folder;
    orvik::views::THistoryForm form(state);
    form.resize(1200, 800);
    auto* table = form.findChild<QTableView*>(QStringLiteral("HistoryTable"));
    auto* edit = form.findChild<QLineEdit*>(QStringLiteral("edFilter"));

    std::vector<double> show, keys;
    double slowestKey = 0;
    for (int r = 0; r < runs; ++r) {
        const auto s0 = Clock::now();
        form.show();  // reads the folder and fills the table
        table->viewport()->repaint();
        QApplication::processEvents();
        show.push_back(orvik::bench::Ms(Clock::now() - s0));
        if (table->model()->rowCount() != entries) std::fprintf(stderr, "rows: %d\n", table->model()->rowCount());
        for (const char c : std::string("2021-03-1") + std::string("zzqx")) {
            const auto k0 = Clock::now();
            QTest::keyClick(edit, c);
            table->viewport()->repaint();
            QApplication::processEvents();
            const double ms = orvik::bench::Ms(Clock::now() - k0);
            keys.push_back(ms);
            slowestKey = std::max(slowestKey, ms);
        }
        edit->clear();
        form.hide();
    }
    std::printf("show the window with every entry: median %.2f ms (%d runs)\n", orvik::bench::Median(show), runs);
    std::printf("filter keystroke: median %.2f ms, slowest %.2f ms (%zu keystrokes)\n", orvik::bench::Median(keys),
                slowestKey, keys.size());

    // Keeping a 4 MiB archive at the end of a download.
    plan.recordings = 50;
    plan.valuesPerRecording = 4 * 1024 * 1024 / 4 / 50;
    std::vector<double> keepNew, keepSame;
    for (int r = 0; r < runs; ++r) {
        plan.seed = static_cast<std::uint32_t>(100000 + r);
        const auto archive = orvik::sim::GenerateArchive(plan);
        orvik::bench::WriteBytes(work, archive);
        history::Origin o = OriginOf(r);
        o.time.year = 2030;
        const auto k0 = Clock::now();
        const history::KeepResult kept = history::KeepMeterArchive(folder, work, o);
        keepNew.push_back(orvik::bench::Ms(Clock::now() - k0));
        const auto k1 = Clock::now();
        history::KeepMeterArchive(folder, work, o);
        keepSame.push_back(orvik::bench::Ms(Clock::now() - k1));
        if (r == 0) std::printf("large archive: %zu bytes\n", archive.size());
        // Back to the history of `entries` archives.
        for (const history::Entry& e : history::ListEntries(folder))
            if (e.name == kept.name) history::DeleteEntry(e);
    }
    std::printf("keep a 4 MiB archive (new bytes): median %.2f ms\n", orvik::bench::Median(keepNew));
    std::printf("keep a 4 MiB archive (kept before): median %.2f ms\n", orvik::bench::Median(keepSame));
    return 0;
}

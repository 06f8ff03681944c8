// Feeds arbitrary bytes to the download history as the .info file of an
// entry beside a data file: the listing reads it as an entry, whole or with
// its problem told, and never takes a file from outside the folder. Broken
// invariants abort.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "FuzzSupport.h"
#include "history/History.h"

namespace {

using orvik::fuzz::Require;

namespace fs = std::filesystem;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const fs::path folder = [] {
        const fs::path f = fs::temp_directory_path() / ("orvik-fuzz-history-" + std::to_string(::getpid()));
        fs::remove_all(f);
        fs::create_directories(f);
        std::ofstream(f / "2026-03-05_10-20-30.dat", std::ios::binary) << std::string(300, '\x5A');
        std::ofstream(f / "2026-03-05_10-20-30.os.lvtk", std::ios::binary) << std::string(12, '\x01');
        std::ofstream(f / "2026-03-05_10-20-30.s.lvtk", std::ios::binary) << std::string(7, '\x02');
        return f;
    }();
    {
        std::ofstream info(folder / "2026-03-05_10-20-30.info", std::ios::binary | std::ios::trunc);
        info.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    const auto entries = orvik::history::ListEntries(folder);
    Require(entries.size() == 1);
    const auto& e = entries[0];
    for (const fs::path& file : e.files) Require(file.parent_path() == folder);
    Require(e.files.size() == e.sizes.size() || !e.problem.empty());
    if (e.problem.empty()) {
        Require(e.files.size() == (e.origin.instrument == orvik::history::Instrument::Meter ? 1u : 2u));
        Require(e.origin.port >= 0 && e.origin.port <= 16 && e.origin.speedIndex >= 1 && e.origin.speedIndex <= 3);
        try {
            const auto blocks = orvik::history::ReadEntry(e);
            Require(blocks.size() == e.files.size());
        } catch (const std::exception&) {
            // A hash or a size that does not match: told, not read.
        }
    }
    return 0;
}

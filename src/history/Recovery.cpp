#include "history/Recovery.h"

#include <cerrno>
#include <system_error>

#include "files/ExclusiveFile.h"
#include "files/FileError.h"
#include "history/FolderFiles.h"
#include "history/MeterArchive.h"

namespace orvik::history {

namespace fs = std::filesystem;

namespace {

// A meter archive whose .info is lost still tells how it was read: its first
// recording starts right after the directory, and each directory layout
// both spells and places that address its own way. When one layout fits,
// the entry can be opened again.
void RecoverMeterOrigin(Entry& e) {
    std::vector<std::uint8_t> bytes;
    try {
        bytes = files::ReadRegularFileNoFollow(e.files[0], DataLimit(Instrument::Meter, 0));
    } catch (const files::FileError& error) {
        if (error.sysError() == EFBIG) e.problem = "файл " + folder::Text(e.files[0].filename()) + " " + kTooLargeText;
        return;
    }
    const std::vector<DirectoryLayout> fitting = FittingLayouts(bytes);
    if (fitting.size() != 1) return;
    e.origin.speedIndex = fitting[0].speedIndex;
    e.origin.wide = fitting[0].wide;
    e.sizes = {bytes.size()};
    e.hash = Fnv1a(bytes.data(), bytes.size());
    DescribeMeterArchive(bytes, e.origin, e);
    e.readable = true;
}

}  // namespace

fs::file_time_type FolderNow(const fs::path& folder) {
    try {
        const fs::path probe = folder::WriteTemporary(folder, nullptr, 0);
        std::error_code ec;
        const fs::file_time_type written = fs::last_write_time(probe, ec);
        folder::RemoveQuietly(probe);
        if (!ec) return written;
    } catch (const files::FileError&) {
        // A folder that cannot be written: this computer's clock it is.
    }
    return fs::file_time_type::clock::now();
}

Entry EntryWithoutInfo(const fs::path& folder, const std::string& name, const std::vector<fs::path>& data,
                       fs::file_time_type folderNow) {
    Entry e;
    e.name = name;
    e.info = folder / (name + kInfoExtension);
    e.files = data;
    e.origin.time = MomentOfName(name);
    e.origin.port = 0;  // nothing tells it
    e.origin.instrument =
        folder::Text(data.front().filename()).find(".lvtk") != std::string::npos ? Instrument::Lvtk : Instrument::Meter;
    // Young data files: a keep under way, its .info still to come.
    bool young = true;
    for (const fs::path& file : data) {
        std::error_code ec;
        const fs::file_time_type written = fs::last_write_time(file, ec);
        if (ec || folderNow - written > kKeepUnderWay) young = false;
    }
    if (young) {
        e.writing = true;
        e.problem = "записывается";
        return e;
    }
    e.problem = "нет сведений о записи (" + name + kInfoExtension + ")";
    if (e.origin.instrument == Instrument::Meter && data.size() == 1) RecoverMeterOrigin(e);
    return e;
}

}  // namespace orvik::history

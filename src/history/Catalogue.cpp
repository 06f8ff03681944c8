#include "history/Catalogue.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <tuple>
#include <system_error>

#include "files/ExclusiveFile.h"
#include "files/FileError.h"
#include "history/FolderFiles.h"
#include "history/InfoFile.h"
#include "history/Recovery.h"

namespace orvik::history {

namespace fs = std::filesystem;
using folder::ErrorOf;
using folder::Text;

namespace {

// What a file of the history folder is, by its name.
enum class FileRole { None, Info, Data };

// Which file of the history a file name is, and the entry NAME it belongs
// to; every other file in the folder is none of the history's business.
FileRole RoleOf(const std::string& file, std::string& name) {
    static const std::pair<const char*, FileRole> kEndings[] = {
        {".info", FileRole::Info}, {".dat", FileRole::Data}, {".os.lvtk", FileRole::Data}, {".s.lvtk", FileRole::Data}};
    for (const auto& [ending, role] : kEndings) {
        const std::size_t n = std::strlen(ending);
        if (file.size() <= n || file.compare(file.size() - n, n, ending) != 0) continue;
        name = file.substr(0, file.size() - n);
        // ".os.lvtk" ends in ".s.lvtk" too; the name then ends in ".o".
        return IsEntryName(name) ? role : FileRole::None;
    }
    return FileRole::None;
}

// Checks that the data files are there, regular files of the sizes the
// .info gives and within what the instrument can send; a link counts as no
// file of ours.
void CheckFiles(Entry& e) {
    for (std::size_t k = 0; k < e.files.size(); ++k) {
        const std::string file = Text(e.files[k].filename());
        const std::uint64_t limit = DataLimit(e.origin.instrument, k);
        std::error_code ec;
        const fs::file_status st = fs::symlink_status(e.files[k], ec);
        if (ec && ec != std::errc::no_such_file_or_directory) {
            e.problem = "файл " + file + " не читается: " + files::SystemErrorText(ErrorOf(ec));
            return;
        }
        if (!fs::exists(st)) {
            e.problem = "нет файла " + file;
            return;
        }
        if (!fs::is_regular_file(st)) {
            e.problem = "файл " + file + " - не обычный файл";
            return;
        }
        const std::uintmax_t size = fs::file_size(e.files[k], ec);
        if (ec) {
            e.problem = "файл " + file + " не читается: " + files::SystemErrorText(ErrorOf(ec));
            return;
        }
        if (size > limit || e.sizes[k] > limit) {
            e.problem = "файл " + file + " " + kTooLargeText;
            return;
        }
        if (size != e.sizes[k]) {
            e.problem = "файл " + file + ": " + std::to_string(size) + " байт вместо " + std::to_string(e.sizes[k]);
            return;
        }
    }
}

}  // namespace

namespace catalogue {

std::map<std::string, NameGroup> ScanFolder(const fs::path& folder) {
    std::map<std::string, NameGroup> groups;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) throw files::FileError(files::FileAction::Open, Text(folder), ErrorOf(ec));
    while (it != fs::directory_iterator()) {
        std::string name;
        const FileRole role = RoleOf(Text(it->path().filename()), name);
        if (role == FileRole::Info) groups[name].info = true;
        else if (role == FileRole::Data) groups[name].data.push_back(it->path());
        // A failed step ends the loop as if the folder had ended; it is an
        // error, not the end.
        it.increment(ec);
        if (ec) throw files::FileError(files::FileAction::Read, Text(folder), ErrorOf(ec));
    }
    for (auto& [name, group] : groups) std::sort(group.data.begin(), group.data.end());
    return groups;
}

Entry ReadInfo(const fs::path& folder, const std::string& name) {
    Entry e;
    e.name = name;
    e.info = folder / (name + kInfoExtension);
    e.origin.time = MomentOfName(name);
    std::string text;
    try {
        const std::vector<std::uint8_t> bytes = files::ReadRegularFileNoFollow(e.info, kInfoLimit);
        text.assign(bytes.begin(), bytes.end());
    } catch (const files::FileError& error) {
        e.problem = error.sysError() == EFBIG ? "файл сведений о записи слишком велик"
                    : error.sysError() == files::kNotARegularFile
                        ? "сведения о записи - не обычный файл"
                        : "сведения о записи не читаются: " + files::SystemErrorText(error.sysError());
    }
    if (e.problem.empty()) {
        Entry parsed = e;
        if (ParseInfo(text, folder, parsed)) {
            CheckFiles(parsed);
            return parsed;
        }
        e.problem = "сведения о записи неверны";
    }
    // Its data files, whichever exist, go with it when it is deleted: those
    // of its own name, and no others.
    for (const Instrument kind : {Instrument::Meter, Instrument::Lvtk})
        for (const std::string& data : DataNames(e.name, kind)) {
            std::error_code ec;
            if (fs::exists(fs::symlink_status(folder / data, ec))) {
                e.files.push_back(folder / data);
                e.origin.instrument = kind;
            }
        }
    return e;
}

const Entry& KeepEarliestCopy(const std::vector<Entry>& copies) {
    std::size_t earliest = 0;
    for (std::size_t i = 1; i < copies.size(); ++i)
        if (LaterName(copies[earliest].name, copies[i].name)) earliest = i;
    for (std::size_t i = 0; i < copies.size(); ++i) {
        if (i == earliest) continue;
        try {
            DeleteEntry(copies[i]);
        } catch (const files::FileError&) {
            // Being removed by another keeper as well, or a folder that lets
            // nothing be removed: the copy stays, nothing is lost.
        }
    }
    return copies[earliest];
}

}  // namespace catalogue

namespace {

// The one-copy rule in a listing: whole entries that their .info files tell
// to be copies are read, and those whose bytes are the earliest's go.
void RemoveLaterCopies(std::vector<Entry>& entries) {
    std::map<std::tuple<Instrument, std::vector<std::uint64_t>, std::uint64_t>, std::vector<std::size_t>> groups;
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (entries[i].Whole()) groups[{entries[i].origin.instrument, entries[i].sizes, entries[i].hash}].push_back(i);
    std::vector<bool> removed(entries.size(), false);
    for (const auto& [key, members] : groups) {
        if (members.size() < 2) continue;
        // Copies by their bytes, each set of the same bytes on its own.
        std::vector<std::pair<std::vector<std::vector<std::uint8_t>>, std::vector<std::size_t>>> same;
        for (const std::size_t i : members) {
            std::vector<std::vector<std::uint8_t>> bytes;
            try {
                bytes = ReadEntry(entries[i]);
            } catch (const std::exception&) {
                continue;  // damaged since it was listed: it is no copy of anything
            }
            auto it = std::find_if(same.begin(), same.end(), [&](const auto& s) { return s.first == bytes; });
            if (it == same.end()) same.push_back({std::move(bytes), {i}});
            else it->second.push_back(i);
        }
        for (const auto& [bytes, indices] : same) {
            if (indices.size() < 2) continue;
            std::vector<Entry> copies;
            for (const std::size_t i : indices) copies.push_back(entries[i]);
            const std::string kept = catalogue::KeepEarliestCopy(copies).name;
            for (const std::size_t i : indices) {
                std::error_code ec;
                if (entries[i].name != kept && !fs::exists(fs::symlink_status(entries[i].info, ec))) removed[i] = true;
            }
        }
    }
    std::size_t to = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (removed[i]) continue;
        if (to != i) entries[to] = std::move(entries[i]);
        ++to;
    }
    entries.resize(to);
}

}  // namespace

std::vector<Entry> ListEntries(const fs::path& folder) {
    std::vector<Entry> entries;
    std::error_code ec;
    const fs::file_status st = fs::status(folder, ec);
    if (ec && ec != std::errc::no_such_file_or_directory)
        throw files::FileError(files::FileAction::Open, Text(folder), ErrorOf(ec));
    if (!fs::exists(st)) return entries;
    // The folder's clock is asked only when some data has no .info.
    std::optional<fs::file_time_type> now;
    for (const auto& [name, group] : catalogue::ScanFolder(folder)) {
        if (group.info) {
            entries.push_back(catalogue::ReadInfo(folder, name));
            continue;
        }
        if (!now) now = FolderNow(folder);
        entries.push_back(EntryWithoutInfo(folder, name, group.data, *now));
    }
    RemoveLaterCopies(entries);
    // Newest first; downloads of one second by their number.
    std::vector<std::pair<std::string, std::size_t>> order;
    order.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) order.push_back({BaseName(entries[i].origin.time), i});
    std::sort(order.begin(), order.end(), [&](const auto& a, const auto& b) {
        if (a.first != b.first) return a.first > b.first;
        return LaterName(entries[a.second].name, entries[b.second].name);
    });
    std::vector<Entry> sorted;
    sorted.reserve(entries.size());
    for (const auto& o : order) sorted.push_back(std::move(entries[o.second]));
    return sorted;
}

std::vector<std::vector<std::uint8_t>> ReadEntry(const Entry& entry) {
    if (entry.writing) throw DamagedEntry("Запись журнала " + entry.name + " ещё записывается");
    const std::string damaged = "Запись журнала " + entry.name + " повреждена";
    if (!entry.problem.empty() && !entry.readable) throw DamagedEntry(damaged + ": " + entry.problem);
    std::vector<std::vector<std::uint8_t>> data;
    std::uint64_t hash = kFnvStart;
    for (std::size_t k = 0; k < entry.files.size(); ++k) {
        const std::string file = Text(entry.files[k].filename());
        const std::uint64_t limit = DataLimit(entry.origin.instrument, k);
        if (entry.sizes.size() <= k || entry.sizes[k] > limit)
            throw DamagedEntry(damaged + ": файл " + file + " " + kTooLargeText);
        std::vector<std::uint8_t> bytes;
        try {
            bytes = files::ReadRegularFileNoFollow(entry.files[k], limit);
        } catch (const files::FileError& e) {
            if (e.action() == files::FileAction::Open && e.sysError() == ENOENT)
                throw DamagedEntry(damaged + ": нет файла " + file);
            if (e.sysError() == files::kNotARegularFile)
                throw DamagedEntry(damaged + ": файл " + file + " - не обычный файл");
            if (e.sysError() == EFBIG) throw DamagedEntry(damaged + ": файл " + file + " " + kTooLargeText);
            throw;
        }
        if (bytes.size() != entry.sizes[k])
            throw DamagedEntry(damaged + ": файл " + file + ": " + std::to_string(bytes.size()) + " байт вместо " +
                               std::to_string(entry.sizes[k]));
        hash = Fnv1a(bytes.data(), bytes.size(), hash);
        data.push_back(std::move(bytes));
    }
    if (hash != entry.hash) throw DamagedEntry(damaged + ": содержимое файлов изменилось");
    return data;
}

void DeleteEntry(const Entry& entry) {
    std::error_code ec;
    if (!fs::remove(entry.info, ec) && ec && ec != std::errc::no_such_file_or_directory)
        throw files::FileError(files::FileAction::Delete, Text(entry.info), ErrorOf(ec));
    for (const fs::path& f : entry.files) {
        if (!fs::remove(f, ec) && ec && ec != std::errc::no_such_file_or_directory)
            throw files::FileError(files::FileAction::Delete, Text(f), ErrorOf(ec));
    }
    // Its claim, when it is still there: the name may be taken again.
    folder::RemoveQuietly(folder::ClaimOf(entry.info.parent_path(), entry.name));
}

}  // namespace orvik::history

#include "history/Keeping.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <system_error>
#include <thread>
#include <vector>

#include "files/ExclusiveFile.h"
#include "files/FileError.h"
#include "files/FilePath.h"
#include "files/RegularFile.h"
#include "history/Catalogue.h"
#include "history/FolderFiles.h"
#include "history/InfoFile.h"
#include "history/MeterArchive.h"

namespace orvik::history {

namespace fs = std::filesystem;
using folder::ErrorOf;
using folder::HoldsExactly;
using folder::RemoveQuietly;
using folder::Text;

namespace {

using Bytes = std::vector<std::uint8_t>;

// The history's own temporary files, left by a keep that was cut short,
// are removed once they are this old by the folder's clock.
constexpr auto kStaleTemporary = std::chrono::hours(24);
// Names read back as another keeper's this many times in one keep: the
// folder does not let a name be taken at all.
constexpr int kMismatchLimit = 32;
// More downloads in one second than any instrument gives.
constexpr int kNameLimit = 100000;

std::function<void(const std::string&)>& DuplicateFoundHook() {
    static std::function<void(const std::string&)> hook;
    return hook;
}

// A source the program or the operator names, read whole: never more than
// the instrument can send, and a larger file is refused before it is read.
Bytes ReadSource(const fs::path& path, std::uint64_t limit) {
    const std::string name = Text(path);
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(files::OpenRegularFile(name), &std::fclose);
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(path, ec);
    if (!ec && size > limit) throw KeepRefused("файл " + name + " " + kTooLargeText);
    std::setvbuf(in.get(), nullptr, _IONBF, 0);  // read in large pieces of our own
    Bytes bytes;
    std::uint8_t buffer[64 * 1024];
    for (;;) {
        errno = 0;
        const std::size_t got = std::fread(buffer, 1, sizeof buffer, in.get());
        if (got < sizeof buffer && std::ferror(in.get())) throw files::FileError(files::FileAction::Read, name, errno);
        if (bytes.size() + got > limit) throw KeepRefused("файл " + name + " " + kTooLargeText);
        bytes.insert(bytes.end(), buffer, buffer + got);
        if (got < sizeof buffer) break;
    }
    return bytes;
}

// Whether anything of the entry NAME is there: its .info or any data file,
// whichever instrument's, a link too. The .info is asked last: a keeper
// whose .info is there has its data files in place already. A name that
// cannot be asked about is an error, not a taken name.
bool NameTaken(const fs::path& folder, const std::string& name) {
    std::vector<std::string> all = DataNames(name, Instrument::Meter);
    for (const std::string& data : DataNames(name, Instrument::Lvtk)) all.push_back(data);
    all.push_back(name + kInfoExtension);
    for (const std::string& file : all) {
        std::error_code ec;
        const fs::file_status st = fs::symlink_status(folder / file, ec);
        if (ec && ec != std::errc::no_such_file_or_directory)
            throw files::FileError(files::FileAction::Open, Text(folder / file), ErrorOf(ec));
        if (!ec && fs::exists(st)) return true;
    }
    return false;
}

// Removes the history's own temporary files that a keep cut short left
// behind a day ago or more by the folder's clock (`now`, the time stamp of
// a file just written there), and the claims of a day ago: never one a keep
// under way is writing, even when this computer's clock runs ahead of the
// others'.
void RemoveStaleTemporaries(const fs::path& folder, fs::file_time_type now) {
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string file = Text(it->path().filename());
        const bool temporary = folder::IsOwnTemporaryName(file), claim = !temporary && folder::IsClaimName(file);
        if (!temporary && !claim) continue;
        std::error_code stat;
        const fs::file_status st = fs::symlink_status(it->path(), stat);
        if (temporary ? !fs::is_regular_file(st) : !fs::is_directory(st)) continue;
        const auto written = fs::last_write_time(it->path(), stat);
        // A claim is an empty folder: removing it never removes anything in it.
        if (!stat && now - written > kStaleTemporary) RemoveQuietly(it->path());
    }
}

// The whole entries of `wanted`'s instrument that hold exactly `data`.
// Their sizes find the candidates without reading anything, their .info
// the hash, and the bytes decide.
std::vector<Entry> FindCopies(const fs::path& folder, const std::vector<Bytes>& data, const Entry& wanted) {
    std::vector<Entry> copies;
    for (const auto& [name, group] : catalogue::ScanFolder(folder)) {
        if (!group.info) continue;
        const std::vector<std::string> files = DataNames(name, wanted.origin.instrument);
        bool sameSizes = true;
        for (std::size_t k = 0; k < files.size() && sameSizes; ++k) {
            std::error_code ec;
            const fs::path file = folder / files[k];
            sameSizes =
                fs::is_regular_file(fs::symlink_status(file, ec)) && fs::file_size(file, ec) == wanted.sizes[k] && !ec;
        }
        if (!sameSizes) continue;
        Entry kept = catalogue::ReadInfo(folder, name);
        if (!kept.Whole() || kept.origin.instrument != wanted.origin.instrument || kept.hash != wanted.hash ||
            kept.sizes != wanted.sizes)
            continue;
        try {
            if (ReadEntry(kept) != data) continue;
        } catch (const std::exception&) {
            continue;  // a damaged copy keeps nothing
        }
        copies.push_back(std::move(kept));
    }
    std::sort(copies.begin(), copies.end(), [](const Entry& a, const Entry& b) { return LaterName(b.name, a.name); });
    return copies;
}

// The earliest entry holding the same bytes, if one is kept.
std::optional<std::string> FindSameBytes(const fs::path& folder, const std::vector<Bytes>& data, const Entry& wanted) {
    for (const Entry& kept : FindCopies(folder, data, wanted)) {
        if (DuplicateFoundHook()) DuplicateFoundHook()(kept.name);
        // Still there after the bytes matched: another program may have
        // deleted it meanwhile, and then this download is kept after all.
        std::error_code ec;
        if (fs::is_regular_file(fs::symlink_status(kept.info, ec)) && !ec) return kept.name;
    }
    return std::nullopt;
}

// The one-copy rule, applied by a keeper that has just kept `own`: of the
// whole entries holding the same bytes, all but the one with the earliest
// name go (its own too, when an earlier one is there). Any keeper may
// remove a later copy, however many do it at once: the earliest always stays.
KeepResult KeepOneCopy(const fs::path& folder, const std::vector<Bytes>& data, const Entry& own) {
    std::vector<Entry> copies;
    try {
        copies = FindCopies(folder, data, own);
    } catch (const std::exception&) {
        return KeepResult{true, own.name};  // kept all the same; the next keep or listing applies the rule
    }
    if (copies.empty()) return KeepResult{true, own.name};  // deleted by the operator meanwhile: it was kept
    const std::string earliest = catalogue::KeepEarliestCopy(copies).name;
    return KeepResult{earliest == own.name, earliest};
}

// One keep under way: its bytes, its temporary files and the entry it is
// taking a name for.
class Keeper {
public:
    Keeper(fs::path folder, std::vector<Bytes> data, Entry entry)
        : folder_(std::move(folder)), data_(std::move(data)), entry_(std::move(entry)) {}
    ~Keeper() {
        for (const fs::path& t : temporaries_)
            if (!t.empty()) RemoveQuietly(t);
    }

    KeepResult Run() {
        // The data files, each on the disk under a temporary name first.
        for (const Bytes& d : data_) temporaries_.push_back(folder::WriteTemporary(folder_, d.data(), d.size()));
        std::error_code ec;
        const fs::file_time_type now = fs::last_write_time(temporaries_.front(), ec);
        if (!ec) RemoveStaleTemporaries(folder_, now);

        const std::string base = BaseName(entry_.origin.time);
        int mismatches = 0;
        std::minstd_rand random(static_cast<unsigned>(std::hash<std::string>{}(temporaries_.front().string())));
        for (int n = 1;; ++n) {
            const std::string name = n == 1 ? base : base + "-" + std::to_string(n);
            if (n > kNameLimit)
                throw files::FileError(files::FileAction::Create, Text(folder_ / (name + kInfoExtension)), EEXIST);
            if (NameTaken(folder_, name)) continue;
            // The claim decides; an entry kept before claims is seen above.
            if (!Files().MakeFolder(folder::ClaimOf(folder_, name))) continue;
            entry_.name = name;
            entry_.files.clear();
            for (const std::string& file : DataNames(name, entry_.origin.instrument))
                entry_.files.push_back(folder_ / file);
            entry_.info = folder_ / (name + kInfoExtension);
            switch (TryName()) {
                case Outcome::Kept:
                    // The renames on the disk too: once the caller says
                    // "kept", a power cut cannot take the entry back.
                    files::SyncFolder(folder_);
                    return KeepOneCopy(folder_, data_, entry_);
                case Outcome::Taken: continue;
                case Outcome::NotOurs:
                    if (++mismatches >= kMismatchLimit)
                        throw KeepRefused(std::string(kNoExclusiveCreateText) + ": " + Text(folder_));
                    // The same bytes may have been kept meanwhile by the keeper
                    // that came between.
                    if (const std::optional<std::string> same = FindSameBytes(folder_, data_, entry_))
                        return KeepResult{false, *same};
                    // Keepers that keep meeting each other part for a moment.
                    std::this_thread::sleep_for(std::chrono::milliseconds(random() % (2 * mismatches + 1)));
                    continue;
            }
        }
    }

private:
    enum class Outcome { Kept, Taken, NotOurs };

    // Takes the entry's names for the temporary files, the .info last, and
    // reads them back.
    Outcome TryName() {
        std::size_t moved = 0;
        fs::path infoTemporary;
        bool infoPlaced = false;
        const std::string info = InfoText(entry_);
        const Bytes infoBytes(info.begin(), info.end());
        try {
            while (moved < temporaries_.size() && Files().MoveNoReplace(temporaries_[moved], entry_.files[moved])) {
                temporaries_[moved].clear();
                ++moved;
            }
            if (moved < temporaries_.size()) {
                GiveBack(moved);
                return Outcome::Taken;
            }
            infoTemporary = folder::WriteTemporary(folder_, infoBytes.data(), infoBytes.size());
            if (!Files().MoveNoReplace(infoTemporary, entry_.info)) {
                RemoveQuietly(infoTemporary);
                GiveBack(moved);
                return Outcome::Taken;
            }
            infoTemporary.clear();
            infoPlaced = true;
            // Kept only when every file reads back as what this keeper wrote:
            // a share may have let another keeper take the same name.
            bool ours = HoldsExactly(entry_.info, infoBytes);
            for (std::size_t k = 0; k < data_.size() && ours; ++k) ours = HoldsExactly(entry_.files[k], data_[k]);
            if (ours) return Outcome::Kept;
            // Withdrawn: the .info only while it is this keeper's own (read
            // first), the data files likewise, and the next name is tried.
            if (HoldsExactly(entry_.info, infoBytes)) RemoveQuietly(entry_.info);
            GiveBack(moved);
            return Outcome::NotOurs;
        } catch (...) {
            if (!infoTemporary.empty()) RemoveQuietly(infoTemporary);
            try {
                if (infoPlaced && HoldsExactly(entry_.info, infoBytes)) RemoveQuietly(entry_.info);
                GiveBack(moved);
                // Nothing of this keep is left under the name: its claim goes too.
                RemoveQuietly(folder::ClaimOf(folder_, entry_.name));
            } catch (...) {
                // The first failure is the one to tell.
            }
            throw;
        }
    }

    // Takes back the first `count` data files from the entry's names: each
    // is removed only after it has read as this keeper's own (another
    // keeper's file of that name stays), and is written anew under a
    // temporary name for the next try.
    void GiveBack(std::size_t count) {
        for (std::size_t k = 0; k < count; ++k) {
            if (HoldsExactly(entry_.files[k], data_[k])) RemoveQuietly(entry_.files[k]);
            temporaries_[k] = folder::WriteTemporary(folder_, data_[k].data(), data_[k].size());
        }
    }

    fs::path folder_;
    std::vector<Bytes> data_;
    Entry entry_;
    std::vector<fs::path> temporaries_;  // empty for a file that has an entry's name now
};

KeepResult Keep(const fs::path& folder, const std::vector<fs::path>& sources, const Origin& origin) {
    std::vector<Bytes> data;
    for (std::size_t k = 0; k < sources.size(); ++k)
        data.push_back(ReadSource(sources[k], DataLimit(origin.instrument, k)));

    Entry entry;
    entry.origin = origin;
    entry.hash = kFnvStart;
    for (const Bytes& d : data) {
        entry.sizes.push_back(d.size());
        entry.hash = Fnv1a(d.data(), d.size(), entry.hash);
    }
    folder::MakeFolder(folder);
    if (const std::optional<std::string> same = FindSameBytes(folder, data, entry)) return KeepResult{false, *same};
    if (origin.instrument == Instrument::Meter) DescribeMeterArchive(data[0], origin, entry);
    return Keeper(folder, std::move(data), std::move(entry)).Run();
}

}  // namespace

namespace testing {
void SetDuplicateFoundHook(std::function<void(const std::string& name)> hook) {
    DuplicateFoundHook() = std::move(hook);
}
}  // namespace testing

KeepResult KeepMeterArchive(const fs::path& folder, const fs::path& archiveFile, const Origin& origin) {
    Origin o = origin;
    o.instrument = Instrument::Meter;
    return Keep(folder, {archiveFile}, o);
}

KeepResult KeepLvtkBlocks(const fs::path& folder, const fs::path& osFile, const fs::path& sFile, const Origin& origin) {
    Origin o = origin;
    o.instrument = Instrument::Lvtk;
    return Keep(folder, {osFile, sFile}, o);
}

void CheckFolderCanKeep(const fs::path& folder) {
    // The folders made for the check go again after it, the innermost
    // first, and only while they are empty: a keep makes them when it keeps.
    struct Unmake {
        std::vector<fs::path> made;
        ~Unmake() {
            std::error_code ignored;
            for (auto it = made.rbegin(); it != made.rend(); ++it) fs::remove(*it, ignored);
        }
    } unmake;
    folder::MakeFolder(folder, &unmake.made);
    static constexpr char kProbe[] = "orvik-history probe\n";
    const Bytes bytes(kProbe, kProbe + sizeof kProbe - 1);
    const fs::path written = folder::WriteTemporary(folder, bytes.data(), bytes.size());
    const fs::path renamed = folder / (".keep-" + files::UniqueTag() + ".tmp");
    try {
        if (!Files().MoveNoReplace(written, renamed))
            throw KeepRefused(std::string(kNoExclusiveCreateText) + ": " + Text(folder));
        const bool ours = HoldsExactly(renamed, bytes);
        if (ours) {
            std::error_code ec;
            if (!fs::remove(renamed, ec) && ec)
                throw files::FileError(files::FileAction::Delete, Text(renamed), ErrorOf(ec));
        }
        if (!ours) throw KeepRefused(std::string(kNoExclusiveCreateText) + ": " + Text(folder));
    } catch (...) {
        RemoveQuietly(written);
        throw;
    }
}

}  // namespace orvik::history

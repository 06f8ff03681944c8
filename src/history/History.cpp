#include "history/History.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <system_error>

#include "archive/ArchiveReader.h"
#include "archive/Formats.h"
#include "archive/Heading.h"
#include "archive/Records.h"
#include "files/ExclusiveFile.h"
#include "files/FileError.h"
#include "files/FilePath.h"
#include "files/RegularFile.h"

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace orvik::history {

namespace fs = std::filesystem;

namespace {

constexpr const char* kInfoExtension = ".info";
constexpr const char* kFormatLine = "orvik-history 1";
// A .info holds a few lines; anything longer is not one of ours.
constexpr std::uint64_t kInfoLimit = 64 * 1024;
// An archive's addresses have at most three bytes.
constexpr std::uint64_t kDataLimit = 16 * 1024 * 1024;
// The history's own temporary files, left by a keep that was cut short,
// are removed once they are this old.
constexpr auto kStaleTemporary = std::chrono::hours(24);

std::function<void(const std::string&)>& DuplicateFoundHook() {
    static std::function<void(const std::string&)> hook;
    return hook;
}

std::string Text(const fs::path& p) { return files::Utf8Name(p); }

int ErrorOf(const std::error_code& ec) { return ec.default_error_condition().value(); }

// A source file the program itself made (a working file), read whole.
std::vector<std::uint8_t> ReadSource(const fs::path& path) {
    errno = 0;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(files::OpenRegularFile(Text(path)), &std::fclose);
    std::setvbuf(in.get(), nullptr, _IONBF, 0);  // read in large pieces of our own
    std::vector<std::uint8_t> bytes;
    std::uint8_t buffer[64 * 1024];
    for (;;) {
        const std::size_t got = std::fread(buffer, 1, sizeof buffer, in.get());
        if (got < sizeof buffer && std::ferror(in.get())) throw files::FileError(files::FileAction::Read, Text(path), errno);
        bytes.insert(bytes.end(), buffer, buffer + got);
        if (got < sizeof buffer) break;
    }
    return bytes;
}

// Writes `size` bytes into a new temporary file of `folder`, on the disk
// before it returns; the caller gives it its name or removes it.
fs::path WriteTemporary(const fs::path& folder, const std::uint8_t* data, std::size_t size) {
    for (int attempt = 0;; ++attempt) {
        const fs::path temporary = folder / (".keep-" + files::UniqueTag() + ".tmp");
        std::FILE* out = files::CreateNewFile(temporary);
        if (out == nullptr) {
            if (attempt < 100) continue;
            throw files::FileError(files::FileAction::Create, Text(temporary), EEXIST);
        }
        int err = 0;
        if (size > 0 && std::fwrite(data, 1, size, out) != size) err = errno ? errno : EIO;
        if (err == 0 && std::fflush(out) != 0) err = errno ? errno : EIO;
#ifdef _WIN32
        if (err == 0 && _commit(_fileno(out)) != 0) err = errno ? errno : EIO;
#else
        if (err == 0 && ::fsync(::fileno(out)) != 0) err = errno ? errno : EIO;
#endif
        if (std::fclose(out) != 0 && err == 0) err = errno ? errno : EIO;
        if (err != 0) {
            std::error_code ignored;
            fs::remove(temporary, ignored);
            throw files::FileError(files::FileAction::Write, Text(temporary), err);
        }
        return temporary;
    }
}

void RemoveQuietly(const fs::path& path) {
    std::error_code ec;
    fs::remove(path, ec);
}

bool Digits(std::string_view text, std::size_t from, std::size_t count) {
    if (from + count > text.size()) return false;
    for (std::size_t i = from; i < from + count; ++i)
        if (text[i] < '0' || text[i] > '9') return false;
    return true;
}

// What a file of the history folder is, by its name.
enum class FileRole { None, Info, MeterData, LvtkOs, LvtkS };

char Hex(unsigned v) { return "0123456789abcdef"[v & 15]; }

// A text on one line: bytes below 0x20, 0x7F and the backslash as \xNN.
std::string Escape(const std::string& text) {
    std::string out;
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F || b == '\\') {
            out += "\\x";
            out += Hex(b >> 4);
            out += Hex(b);
        } else {
            out += c;
        }
    }
    return out;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool Unescape(const std::string& text, std::string& out) {
    out.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        if (i + 3 >= text.size()) return false;
        if (text[i + 1] != 'x') return false;
        const int hi = HexValue(text[i + 2]);
        const int lo = HexValue(text[i + 3]);
        if (hi < 0 || lo < 0) return false;
        out += static_cast<char>(hi * 16 + lo);
        i += 3;
    }
    return true;
}

// A moment as text, in a printf format that takes its six numbers in order.
std::string FormatMoment(const Moment& m, const char* format) {
    char buf[64];
    std::snprintf(buf, sizeof buf, format, m.year, m.month, m.day, m.hour, m.minute, m.second);
    return buf;
}

std::string BaseName(const Moment& m) { return FormatMoment(m, "%04d-%02d-%02d_%02d-%02d-%02d"); }

std::vector<std::string> DataNames(const std::string& name, Instrument instrument) {
    if (instrument == Instrument::Meter) return {name + ".dat"};
    return {name + ".os.lvtk", name + ".s.lvtk"};
}

// Whether a name is taken by anything of the entry NAME: its .info or any
// data file, whichever instrument's, a link too.
bool NameTaken(const fs::path& folder, const std::string& name) {
    std::vector<std::string> all = DataNames(name, Instrument::Meter);
    for (const std::string& data : DataNames(name, Instrument::Lvtk)) all.push_back(data);
    all.push_back(name + kInfoExtension);
    for (const std::string& file : all) {
        std::error_code ec;
        const fs::file_status st = fs::symlink_status(folder / file, ec);
        if (ec ? ec != std::errc::no_such_file_or_directory : fs::exists(st)) return true;
    }
    return false;
}

// What the listing shows of a meter archive: its heading layout, its number
// of recordings and their distinct object or well numbers. An archive the
// summary window would refuse part of the way gives what could be read.
void DescribeMeterArchive(const std::vector<std::uint8_t>& bytes, const Origin& origin, Entry& entry) {
    const DirectoryFormat format = DirectoryFormatFor(origin.speedIndex, origin.wide);
    const DecodedDirectory decoded = DecodeDirectory(bytes.data(), bytes.size(), format);
    const RecordingDirectory& dir = decoded.directory;
    entry.recordings = dir.count;
    entry.layout = 0;
    for (int i = 1; i <= dir.count; ++i) {
        const std::int64_t offset = std::int64_t{dir.address(i)} - dir.DirectoryBase;
        if (offset < 0 || offset + static_cast<std::int64_t>(kHeadingSize) > static_cast<std::int64_t>(bytes.size()))
            continue;
        HeadingBytes heading{};
        std::memcpy(heading.data(), bytes.data() + offset, heading.size());
        if (entry.layout == 0) {
            if (i != 1) break;  // the layout comes from recording 1 alone
            entry.layout = DetectHeadingLayout(heading);
        }
        try {
            const std::string object = std::string(DecodeHeading(heading, entry.layout, u'.').Object);
            if (std::find(entry.objects.begin(), entry.objects.end(), object) == entry.objects.end())
                entry.objects.push_back(object);
        } catch (const std::exception&) {
            // A heading that does not decode shows no object.
        }
    }
}

std::string InfoText(const Entry& e) {
    std::ostringstream out;
    out << kFormatLine << "\n";
    out << "time " << MomentText(e.origin.time) << "\n";
    out << "instrument " << (e.origin.instrument == Instrument::Meter ? "meter" : "lvtk") << "\n";
    out << "port " << e.origin.port << "\n";
    out << "speed-index " << e.origin.speedIndex << "\n";
    out << "wide " << (e.origin.wide ? 1 : 0) << "\n";
    for (std::size_t k = 0; k < e.files.size(); ++k)
        out << "file " << Text(e.files[k].filename()) << " " << e.sizes[k] << "\n";
    char hash[24];
    std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(e.hash));
    out << "hash " << hash << "\n";
    if (e.origin.instrument == Instrument::Meter) {
        out << "layout " << e.layout << "\n";
        out << "recordings " << e.recordings << "\n";
        for (const std::string& o : e.objects) out << "object " << Escape(o) << "\n";
    }
    return out.str();
}

bool ParseInt(const std::string& text, long long min, long long max, long long& value) {
    if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    value = std::stoll(text);
    return value >= min && value <= max;
}

bool ParseMoment(const std::string& text, Moment& m) {
    int consumed = 0;
    if (std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%n", &m.year, &m.month, &m.day, &m.hour, &m.minute,
                    &m.second, &consumed) != 6)
        return false;
    return consumed == static_cast<int>(text.size()) && m.month >= 1 && m.month <= 12 && m.day >= 1 && m.day <= 31 &&
           m.hour <= 23 && m.minute <= 59 && m.second <= 60;
}

// Reads NAME.info into `e`; false when it is no valid description.
bool ParseInfo(const std::string& text, const fs::path& folder, Entry& e) {
    std::istringstream in(text);
    std::string line;
    if (!std::getline(in, line) || line != kFormatLine) return false;
    bool haveTime = false, haveInstrument = false, havePort = false, haveSpeed = false, haveHash = false;
    while (std::getline(in, line)) {
        const std::size_t space = line.find(' ');
        if (space == std::string::npos) return false;
        const std::string key = line.substr(0, space);
        const std::string value = line.substr(space + 1);
        long long n = 0;
        if (key == "time") {
            if (!ParseMoment(value, e.origin.time)) return false;
            haveTime = true;
        } else if (key == "instrument") {
            if (value == "meter") e.origin.instrument = Instrument::Meter;
            else if (value == "lvtk") e.origin.instrument = Instrument::Lvtk;
            else return false;
            haveInstrument = true;
        } else if (key == "port") {
            if (!ParseInt(value, 0, 16, n)) return false;
            e.origin.port = static_cast<int>(n);
            havePort = true;
        } else if (key == "speed-index") {
            if (!ParseInt(value, 1, 3, n)) return false;
            e.origin.speedIndex = static_cast<int>(n);
            haveSpeed = true;
        } else if (key == "wide") {
            if (value != "0" && value != "1") return false;
            e.origin.wide = value == "1";
        } else if (key == "file") {
            const std::size_t cut = value.rfind(' ');
            if (cut == std::string::npos || !ParseInt(value.substr(cut + 1), 0, 1ll << 40, n)) return false;
            const std::string file = value.substr(0, cut);
            // Only a plain name in the history folder itself.
            if (file.empty() || file.find_first_of("/\\:") != std::string::npos || file == "." || file == "..")
                return false;
            e.files.push_back(folder / file);
            e.sizes.push_back(static_cast<std::uint64_t>(n));
        } else if (key == "hash") {
            if (value.size() != 16 || value.find_first_not_of("0123456789abcdef") != std::string::npos) return false;
            e.hash = std::strtoull(value.c_str(), nullptr, 16);
            haveHash = true;
        } else if (key == "layout") {
            if (!ParseInt(value, 0, 3, n)) return false;
            e.layout = static_cast<int>(n);
        } else if (key == "recordings") {
            if (!ParseInt(value, 0, kDirectoryEntries, n)) return false;
            e.recordings = static_cast<int>(n);
        } else if (key == "object") {
            std::string object;
            if (!Unescape(value, object)) return false;
            e.objects.push_back(object);
        }
        // Keys of a later version are passed over.
    }
    const std::size_t expectedFiles = e.origin.instrument == Instrument::Meter ? 1 : 2;
    return haveTime && haveInstrument && havePort && haveSpeed && haveHash && e.files.size() == expectedFiles;
}

// Checks that the data files are there, regular files of the sizes the
// .info gives; a link counts as no file of ours.
void CheckFiles(Entry& e) {
    for (std::size_t k = 0; k < e.files.size(); ++k) {
        const std::string file = Text(e.files[k].filename());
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
        if (size != e.sizes[k]) {
            e.problem = "файл " + file + " поврежден: " + std::to_string(size) + " байт вместо " +
                        std::to_string(e.sizes[k]);
            return;
        }
    }
}

// The sequence number of a name ("-2" gives 2), for the order of entries
// that share a second.
int Sequence(const std::string& name) {
    return name.size() > 20 ? std::atoi(name.c_str() + 20) : 1;
}

// The time an entry's name holds.
Moment MomentOfName(const std::string& name) {
    Moment m;
    std::sscanf(name.c_str(), "%4d-%2d-%2d_%2d-%2d-%2d", &m.year, &m.month, &m.day, &m.hour, &m.minute, &m.second);
    return m;
}

// Which file of the history a file name is, and the entry NAME it belongs
// to; every other file in the folder is none of the history's business.
FileRole RoleOf(const std::string& file, std::string& name) {
    static const std::pair<const char*, FileRole> kEndings[] = {
        {".info", FileRole::Info}, {".dat", FileRole::MeterData}, {".os.lvtk", FileRole::LvtkOs}, {".s.lvtk", FileRole::LvtkS}};
    for (const auto& [ending, role] : kEndings) {
        const std::size_t n = std::strlen(ending);
        if (file.size() <= n || file.compare(file.size() - n, n, ending) != 0) continue;
        name = file.substr(0, file.size() - n);
        // ".os.lvtk" ends in ".s.lvtk" too; the name then ends in ".o".
        return IsEntryName(name) ? role : FileRole::None;
    }
    return FileRole::None;
}

// The entry that NAME.info describes, with the problem found, if any.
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
        e.problem = error.sysError() == EFBIG ? "сведения о записи повреждены: файл слишком велик"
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
        e.problem = "сведения о записи повреждены";
    }
    // Its data files, whichever exist, go with it when it is deleted.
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

// A meter archive whose .info is lost still tells how it was read: its first
// recording starts right after the directory, and each directory layout
// both spells and places that address its own way. When one layout fits,
// the entry can be opened again.
void RecoverMeterOrigin(Entry& e) {
    std::vector<std::uint8_t> bytes;
    try {
        bytes = files::ReadRegularFileNoFollow(e.files[0], kDataLimit);
    } catch (const files::FileError&) {
        return;
    }
    const std::pair<int, bool> layouts[] = {{1, false}, {2, false}, {2, true}};
    int fitting = 0;
    std::pair<int, bool> found;
    for (const auto& [speedIndex, wide] : layouts) {
        const DirectoryFormat format = DirectoryFormatFor(speedIndex, wide);
        if (bytes.size() < static_cast<std::size_t>(format.DirectorySize())) continue;
        const DecodedDirectory decoded = DecodeDirectory(bytes.data(), bytes.size(), format);
        const RecordingDirectory& dir = decoded.directory;
        if (dir.count < 1 || std::int64_t{dir.address(1)} - dir.DirectoryBase != format.DirectorySize()) continue;
        ++fitting;
        found = {speedIndex, wide};
    }
    if (fitting != 1) return;
    e.origin.speedIndex = found.first;
    e.origin.wide = found.second;
    e.sizes = {bytes.size()};
    e.hash = Fnv1a(bytes.data(), bytes.size());
    DescribeMeterArchive(bytes, e.origin, e);
    e.readable = true;
}

// Data files whose .info is missing: a keep cut short by a crash, or one
// under way in another program. They are listed so that nothing kept
// goes unseen; what read them is lost.
Entry Orphan(const fs::path& folder, const std::string& name, const std::vector<fs::path>& data) {
    Entry e;
    e.name = name;
    e.info = folder / (name + kInfoExtension);
    e.files = data;
    e.origin.time = MomentOfName(name);
    e.origin.instrument = Text(data.front().filename()).find(".lvtk") != std::string::npos ? Instrument::Lvtk
                                                                                           : Instrument::Meter;
    e.problem = "нет сведений о записи (" + name + kInfoExtension + ")";
    if (e.origin.instrument == Instrument::Meter && data.size() == 1) RecoverMeterOrigin(e);
    return e;
}

// The files of the history in `folder`, by entry name: whether its .info
// is there, and which data files. Every error reading the folder throws.
struct NameGroup {
    bool info = false;
    std::vector<fs::path> data;
};

std::map<std::string, NameGroup> ScanFolder(const fs::path& folder) {
    std::map<std::string, NameGroup> groups;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) throw files::FileError(files::FileAction::Open, Text(folder), ErrorOf(ec));
    while (it != fs::directory_iterator()) {
        std::string name;
        const FileRole role = RoleOf(Text(it->path().filename()), name);
        if (role == FileRole::Info) groups[name].info = true;
        else if (role != FileRole::None) groups[name].data.push_back(it->path());
        // A failed step ends the loop as if the folder had ended; it is an
        // error, not the end.
        it.increment(ec);
        if (ec) throw files::FileError(files::FileAction::Read, Text(folder), ErrorOf(ec));
    }
    for (auto& [name, group] : groups) std::sort(group.data.begin(), group.data.end());
    return groups;
}

// Removes the history's own temporary files that a keep cut short left
// behind a day ago or more (never one a keep under way is writing).
void RemoveStaleTemporaries(const fs::path& folder) {
    std::error_code ec;
    const auto now = fs::file_time_type::clock::now();
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string file = Text(it->path().filename());
        // ".keep-XXXXXXXX.tmp", and the "NAME.dat.XXXXXXXX.tmp" of earlier versions.
        const bool ours = (file.size() == 18 && file.compare(0, 6, ".keep-") == 0 && file.compare(14, 4, ".tmp") == 0) ||
                          (file.size() > 33 && IsEntryName(file.substr(0, 19)) && file.compare(file.size() - 4, 4, ".tmp") == 0);
        if (!ours) continue;
        std::error_code stat;
        if (!fs::is_regular_file(fs::symlink_status(it->path(), stat))) continue;
        const auto written = fs::last_write_time(it->path(), stat);
        if (!stat && now - written > kStaleTemporary) RemoveQuietly(it->path());
    }
}

// The entry of the same instrument holding the same bytes, if one is kept.
std::optional<std::string> FindSameBytes(const fs::path& folder, const std::vector<std::vector<std::uint8_t>>& data,
                                         const Entry& wanted) {
    for (const auto& [name, group] : ScanFolder(folder)) {
        if (!group.info) continue;
        // The sizes of the data files find the candidates without reading
        // anything, their .info the hash, and the bytes decide.
        const std::vector<std::string> files = DataNames(name, wanted.origin.instrument);
        bool sameSizes = true;
        for (std::size_t k = 0; k < files.size() && sameSizes; ++k) {
            std::error_code ec;
            const fs::path file = folder / files[k];
            sameSizes = fs::is_regular_file(fs::symlink_status(file, ec)) && fs::file_size(file, ec) == wanted.sizes[k] && !ec;
        }
        if (!sameSizes) continue;
        const Entry kept = ReadInfo(folder, name);
        if (!kept.problem.empty() || kept.origin.instrument != wanted.origin.instrument || kept.hash != wanted.hash ||
            kept.sizes != wanted.sizes)
            continue;
        try {
            if (ReadEntry(kept) != data) continue;
        } catch (const std::exception&) {
            continue;  // a damaged copy keeps nothing; this one is kept anew
        }
        if (DuplicateFoundHook()) DuplicateFoundHook()(name);
        // Still there after the bytes matched: another program may have
        // deleted it meanwhile, and then this download is kept after all.
        std::error_code ec;
        if (fs::is_regular_file(fs::symlink_status(kept.info, ec)) && !ec) return name;
    }
    return std::nullopt;
}

KeepResult Keep(const fs::path& folder, const std::vector<fs::path>& sources, const Origin& origin) {
    std::vector<std::vector<std::uint8_t>> data;
    for (const fs::path& source : sources) data.push_back(ReadSource(source));

    Entry entry;
    entry.origin = origin;
    entry.hash = 14695981039346656037ull;
    for (const auto& d : data) {
        entry.sizes.push_back(d.size());
        entry.hash = Fnv1a(d.data(), d.size(), entry.hash);
    }

    std::error_code ec;
    if (folder.empty()) throw files::FileError(files::FileAction::Create, Text(folder), ENOENT);
    fs::create_directories(folder, ec);
    if (ec || !fs::is_directory(folder)) throw files::FileError(files::FileAction::Create, Text(folder), ec ? ErrorOf(ec) : ENOTDIR);
    RemoveStaleTemporaries(folder);

    if (const std::optional<std::string> same = FindSameBytes(folder, data, entry)) return KeepResult{false, *same};
    if (origin.instrument == Instrument::Meter) DescribeMeterArchive(data[0], origin, entry);

    // The data files, each on the disk under a temporary name first.
    std::vector<fs::path> temporaries;
    auto removeTemporaries = [&] {
        for (const fs::path& t : temporaries) RemoveQuietly(t);
    };
    try {
        for (const auto& d : data) temporaries.push_back(WriteTemporary(folder, d.data(), d.size()));
    } catch (...) {
        removeTemporaries();
        throw;
    }

    // Names are taken as a mail server delivers into a shared folder: each
    // file is renamed to its name only if nobody has that name, the .info
    // last. A name another keeper won in the meantime gives its files back
    // their temporary names and tries the next number; no kept file is ever
    // replaced.
    const std::string base = BaseName(origin.time);
    for (int n = 1;; ++n) {
        const std::string name = n == 1 ? base : base + "-" + std::to_string(n);
        if (n > 100000) {
            removeTemporaries();
            throw files::FileError(files::FileAction::Create, Text(folder / (name + kInfoExtension)), EEXIST);
        }
        if (NameTaken(folder, name)) continue;
        entry.name = name;
        entry.files.clear();
        for (const std::string& file : DataNames(name, origin.instrument)) entry.files.push_back(folder / file);
        entry.info = folder / (name + kInfoExtension);
        std::size_t moved = 0;
        auto giveBack = [&] {
            for (std::size_t k = moved; k-- > 0;) {
                try {
                    if (files::MoveNoReplace(entry.files[k], temporaries[k])) continue;
                } catch (const files::FileError&) {
                }
                RemoveQuietly(entry.files[k]);  // ours, and no one else's: nothing replaces it
            }
            moved = 0;
        };
        fs::path infoTemporary;
        try {
            while (moved < temporaries.size() && files::MoveNoReplace(temporaries[moved], entry.files[moved])) ++moved;
            if (moved < temporaries.size()) {
                giveBack();
                continue;
            }
            const std::string info = InfoText(entry);
            infoTemporary = WriteTemporary(folder, reinterpret_cast<const std::uint8_t*>(info.data()), info.size());
            if (!files::MoveNoReplace(infoTemporary, entry.info)) {
                RemoveQuietly(infoTemporary);
                giveBack();
                continue;
            }
        } catch (...) {
            if (!infoTemporary.empty()) RemoveQuietly(infoTemporary);
            giveBack();
            removeTemporaries();
            throw;
        }
        // The renames on the disk too: once the caller says "kept", a power
        // cut cannot take the entry back.
        files::SyncFolder(folder);
        return KeepResult{true, entry.name};
    }
}

}  // namespace

bool IsEntryName(std::string_view name) {
    // YYYY-MM-DD_hh-mm-ss, then "-N" for the N-th download of one second.
    if (name.size() < 19 || !Digits(name, 0, 4) || name[4] != '-' || !Digits(name, 5, 2) || name[7] != '-' ||
        !Digits(name, 8, 2) || name[10] != '_' || !Digits(name, 11, 2) || name[13] != '-' || !Digits(name, 14, 2) ||
        name[16] != '-' || !Digits(name, 17, 2))
        return false;
    if (name.size() == 19) return true;
    return name.size() <= 26 && name[19] == '-' && name[20] >= '1' && name[20] <= '9' && Digits(name, 20, name.size() - 20);
}

Moment LocalMomentNow() {
    const std::tm local = LocalTimeNow();
    return Moment{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                  std::min(local.tm_sec, 59)};
}

namespace testing {
void SetDuplicateFoundHook(std::function<void(const std::string& name)> hook) { DuplicateFoundHook() = std::move(hook); }
}  // namespace testing

std::uint64_t Entry::TotalSize() const {
    std::uint64_t total = 0;
    for (const std::uint64_t s : sizes) total += s;
    return total;
}

std::uint64_t Fnv1a(const std::uint8_t* data, std::size_t size, std::uint64_t hash) {
    for (std::size_t i = 0; i < size; ++i) {
        hash ^= data[i];
        hash *= 1099511628211ull;
    }
    return hash;
}

std::string MomentText(const Moment& m) { return FormatMoment(m, "%04d-%02d-%02d %02d:%02d:%02d"); }

std::string InstrumentText(Instrument instrument) { return instrument == Instrument::Meter ? "ОРВИК-01" : "ЛВТК"; }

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

std::vector<Entry> ListEntries(const fs::path& folder) {
    std::vector<Entry> entries;
    std::error_code ec;
    const fs::file_status st = fs::status(folder, ec);
    if (ec && ec != std::errc::no_such_file_or_directory)
        throw files::FileError(files::FileAction::Open, Text(folder), ErrorOf(ec));
    if (!fs::exists(st)) return entries;
    for (const auto& [name, group] : ScanFolder(folder))
        entries.push_back(group.info ? ReadInfo(folder, name) : Orphan(folder, name, group.data));
    // Newest first; downloads of one second by their number.
    std::vector<std::pair<std::pair<std::string, int>, std::size_t>> order;
    order.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i)
        order.push_back({{BaseName(entries[i].origin.time), Sequence(entries[i].name)}, i});
    std::sort(order.begin(), order.end(), [&](const auto& a, const auto& b) {
        if (a.first != b.first) return a.first > b.first;
        return entries[a.second].name > entries[b.second].name;
    });
    std::vector<Entry> sorted;
    sorted.reserve(entries.size());
    for (const auto& o : order) sorted.push_back(std::move(entries[o.second]));
    return sorted;
}

std::vector<std::vector<std::uint8_t>> ReadEntry(const Entry& entry) {
    const std::string damaged = "Запись журнала " + entry.name + " повреждена";
    if (!entry.problem.empty() && !entry.readable) throw DamagedEntry(damaged + ": " + entry.problem);
    std::vector<std::vector<std::uint8_t>> data;
    std::uint64_t hash = 14695981039346656037ull;
    for (std::size_t k = 0; k < entry.files.size(); ++k) {
        std::vector<std::uint8_t> bytes;
        try {
            bytes = files::ReadRegularFileNoFollow(entry.files[k], std::max(entry.sizes[k], kDataLimit));
        } catch (const files::FileError& e) {
            const std::string file = Text(entry.files[k].filename());
            if (e.action() == files::FileAction::Open && e.sysError() == ENOENT)
                throw DamagedEntry(damaged + ": нет файла " + file);
            if (e.sysError() == files::kNotARegularFile) throw DamagedEntry(damaged + ": файл " + file + " - не обычный файл");
            if (e.sysError() == EFBIG) throw DamagedEntry(damaged + ": файл " + file + " поврежден: слишком велик");
            throw;
        }
        if (bytes.size() != entry.sizes[k])
            throw DamagedEntry(damaged + ": файл " + Text(entry.files[k].filename()) + " поврежден: " +
                               std::to_string(bytes.size()) + " байт вместо " + std::to_string(entry.sizes[k]));
        hash = Fnv1a(bytes.data(), bytes.size(), hash);
        data.push_back(std::move(bytes));
    }
    if (hash != entry.hash) throw DamagedEntry(damaged + ": содержимое файлов изменилось");
    return data;
}

void DeleteEntry(const Entry& entry) {
    std::error_code ec;
    if (!fs::remove(entry.info, ec) && ec) throw files::FileError(files::FileAction::Delete, Text(entry.info), ErrorOf(ec));
    for (const fs::path& f : entry.files) {
        if (!fs::remove(f, ec) && ec) throw files::FileError(files::FileAction::Delete, Text(f), ErrorOf(ec));
    }
}

bool SwitchedOffByEnvironment() {
    const char* value = std::getenv("ORVIK_HISTORY");
    return value != nullptr && std::string(value) == "off";
}

fs::path DefaultFolder() {
    const fs::path app = "OrvikPortativUSB";
#ifdef _WIN32
    // The wide environment: a folder named in any letters arrives whole.
    if (const wchar_t* dir = _wgetenv(L"ORVIK_HISTORY_DIR"); dir != nullptr && *dir != L'\0') return fs::path(dir);
    if (const wchar_t* appData = _wgetenv(L"APPDATA"); appData != nullptr && *appData != L'\0')
        return fs::path(appData) / app / "history";
    return {};
#else
    if (const char* dir = std::getenv("ORVIK_HISTORY_DIR"); dir != nullptr && *dir != '\0') return fs::path(dir);
#if defined(__APPLE__)
    const char* home = std::getenv("HOME");
    if (home == nullptr || *home == '\0') return {};
    return fs::path(home) / "Library" / "Application Support" / app / "history";
#else
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && xdg[0] == '/')
        return fs::path(xdg) / app / "history";
    const char* home = std::getenv("HOME");
    if (home == nullptr || *home == '\0') return {};
    return fs::path(home) / ".local" / "share" / app / "history";
#endif
#endif
}

}  // namespace orvik::history

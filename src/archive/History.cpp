#include "archive/History.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <system_error>

#include "archive/ArchiveReader.h"
#include "files/FileError.h"
#include "files/FilePath.h"
#include "archive/Formats.h"
#include "archive/Heading.h"
#include "files/ReplacingFileWriter.h"

namespace orvik::history {

namespace fs = std::filesystem;

namespace {

constexpr const char* kInfoExtension = ".info";
constexpr const char* kFormatLine = "orvik-history 1";

struct CloseFile {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, CloseFile>;

std::string Text(const fs::path& p) { return files::Utf8Name(p); }

int ErrorOf(const std::error_code& ec) { return ec.default_error_condition().value(); }

// The whole file; `sizeHint` (what it is expected to hold) saves the
// vector's growing.
std::vector<std::uint8_t> ReadWhole(const fs::path& path, std::uint64_t sizeHint = 0) {
    errno = 0;
    File in(files::OpenStdioFile(Text(path), "rb"));
    if (!in) throw files::FileError(files::FileAction::Open, Text(path), errno);
    std::setvbuf(in.get(), nullptr, _IONBF, 0);  // read in large pieces of our own
    std::vector<std::uint8_t> bytes;
    if (sizeHint > 0 && sizeHint < (1ull << 32)) bytes.reserve(static_cast<std::size_t>(sizeHint) + 1);
    std::uint8_t buffer[64 * 1024];
    for (;;) {
        const std::size_t got = std::fread(buffer, 1, sizeof buffer, in.get());
        if (got < sizeof buffer && std::ferror(in.get())) throw files::FileError(files::FileAction::Read, Text(path), errno);
        bytes.insert(bytes.end(), buffer, buffer + got);
        if (got < sizeof buffer) break;
    }
    return bytes;
}

void WriteWhole(const fs::path& target, const std::uint8_t* data, std::size_t size) {
    files::WriteFileReplacing(Text(target), [&](std::FILE* out) {
        if (size > 0 && std::fwrite(data, 1, size, out) != size) throw files::FileError(files::FileAction::Write, Text(target), errno);
    });
}

void RemoveQuietly(const fs::path& path) {
    std::error_code ec;
    fs::remove(path, ec);
}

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

std::string BaseName(const Moment& m) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d_%02d-%02d-%02d", m.year, m.month, m.day, m.hour, m.minute,
                  m.second);
    return buf;
}

std::vector<std::string> DataNames(const std::string& name, Instrument instrument) {
    if (instrument == Instrument::Meter) return {name + ".dat"};
    return {name + ".os.lvtk", name + ".s.lvtk"};
}

// A name no entry and no data file uses yet.
std::string FreeName(const fs::path& folder, const Moment& time) {
    const std::string base = BaseName(time);
    for (int n = 1;; ++n) {
        const std::string name = n == 1 ? base : base + "-" + std::to_string(n);
        std::error_code ec;
        bool taken = fs::exists(folder / (name + kInfoExtension), ec);
        for (const std::string& data : DataNames(name, Instrument::Meter)) taken = taken || fs::exists(folder / data, ec);
        for (const std::string& data : DataNames(name, Instrument::Lvtk)) taken = taken || fs::exists(folder / data, ec);
        if (!taken) return name;
    }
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
            if (!ParseInt(value, 1, 16, n)) return false;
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

// Checks that the data files are there at the sizes the .info gives.
void CheckFiles(Entry& e) {
    for (std::size_t k = 0; k < e.files.size(); ++k) {
        std::error_code ec;
        const std::uintmax_t size = fs::file_size(e.files[k], ec);
        if (ec) {
            e.problem = "нет файла " + Text(e.files[k].filename());
            return;
        }
        if (size != e.sizes[k]) {
            e.problem = "файл " + Text(e.files[k].filename()) + " поврежден: " + std::to_string(size) +
                        " байт вместо " + std::to_string(e.sizes[k]);
            return;
        }
    }
}

// The sequence number of a name ("-2" gives 2), for the order of entries
// that share a second.
int Sequence(const std::string& name) {
    const std::size_t dash = name.rfind('-');
    if (dash == std::string::npos || name.size() - dash > 4 || dash + 1 >= name.size() || name.size() <= 19)
        return 1;
    return std::atoi(name.c_str() + dash + 1);
}

// Whether `p` is an entry's .info (not a temporary file); its NAME.
bool IsInfo(const fs::path& p, std::string& name) {
    if (p.extension() != kInfoExtension) return false;
    const std::string file = Text(p.filename());
    if (file.front() == '.') return false;  // a temporary file
    name = file.substr(0, file.size() - std::strlen(kInfoExtension));
    return true;
}

// The entry that `info` describes, with the problem found, if any.
Entry ReadInfo(const fs::path& folder, const fs::path& info, const std::string& name) {
    Entry e;
    e.name = name;
    e.info = info;
    std::string text;
    try {
        const std::vector<std::uint8_t> bytes = ReadWhole(info);
        text.assign(bytes.begin(), bytes.end());
    } catch (const files::FileError&) {
        e.problem = "сведения о записи не читаются";
        return e;
    }
    Entry parsed = e;
    if (ParseInfo(text, folder, parsed)) {
        CheckFiles(parsed);
        return parsed;
    }
    e.problem = "сведения о записи повреждены";
    // Its data files, whichever exist, go with it when it is deleted.
    std::error_code ec;
    for (const Instrument kind : {Instrument::Meter, Instrument::Lvtk})
        for (const std::string& data : DataNames(e.name, kind))
            if (fs::exists(folder / data, ec)) e.files.push_back(folder / data);
    // The time of a damaged entry is read from its name when it can be.
    Moment m;
    if (std::sscanf(e.name.c_str(), "%4d-%2d-%2d_%2d-%2d-%2d", &m.year, &m.month, &m.day, &m.hour, &m.minute,
                    &m.second) == 6)
        e.origin.time = m;
    return e;
}

KeepResult Keep(const fs::path& folder, const std::vector<fs::path>& sources, const Origin& origin) {
    std::vector<std::vector<std::uint8_t>> data;
    for (const fs::path& source : sources) {
        std::error_code sizeError;
        const std::uintmax_t size = fs::file_size(source, sizeError);
        data.push_back(ReadWhole(source, sizeError ? 0 : size));
    }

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

    // The same bytes kept before: the sizes of the data files find the
    // candidates without reading anything, their .info the hash, and the
    // bytes decide.
    fs::directory_iterator it(folder, ec);
    if (ec) throw files::FileError(files::FileAction::Open, Text(folder), ErrorOf(ec));
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) throw files::FileError(files::FileAction::Read, Text(folder), ErrorOf(ec));
        std::string name;
        if (!IsInfo(it->path(), name)) continue;
        const std::vector<std::string> files = DataNames(name, origin.instrument);
        bool sameSizes = true;
        for (std::size_t k = 0; k < files.size() && sameSizes; ++k) {
            std::error_code sizeError;
            sameSizes = fs::file_size(folder / files[k], sizeError) == entry.sizes[k] && !sizeError;
        }
        if (!sameSizes) continue;
        const Entry kept = ReadInfo(folder, it->path(), name);
        if (!kept.problem.empty() || kept.origin.instrument != origin.instrument || kept.hash != entry.hash ||
            kept.sizes != entry.sizes)
            continue;
        try {
            if (ReadEntry(kept) == data) return KeepResult{false, kept.name};
        } catch (const std::exception&) {
            // A damaged copy keeps nothing; this one is kept anew.
        }
    }

    entry.name = FreeName(folder, origin.time);
    for (const std::string& file : DataNames(entry.name, origin.instrument)) entry.files.push_back(folder / file);
    entry.info = folder / (entry.name + kInfoExtension);
    if (origin.instrument == Instrument::Meter) DescribeMeterArchive(data[0], origin, entry);

    try {
        for (std::size_t k = 0; k < data.size(); ++k) WriteWhole(entry.files[k], data[k].data(), data[k].size());
        const std::string info = InfoText(entry);
        WriteWhole(entry.info, reinterpret_cast<const std::uint8_t*>(info.data()), info.size());
    } catch (...) {
        for (const fs::path& f : entry.files) RemoveQuietly(f);
        throw;
    }
    return KeepResult{true, entry.name};
}

}  // namespace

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

std::string MomentText(const Moment& m) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", m.year, m.month, m.day, m.hour, m.minute,
                  m.second);
    return buf;
}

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
    if (!fs::exists(folder, ec)) return entries;
    fs::directory_iterator it(folder, ec);
    if (ec) throw files::FileError(files::FileAction::Open, Text(folder), ErrorOf(ec));
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) throw files::FileError(files::FileAction::Read, Text(folder), ErrorOf(ec));
        const fs::path& p = it->path();
        std::string name;
        if (!IsInfo(p, name)) continue;
        Entry e = ReadInfo(folder, p, name);
        entries.push_back(std::move(e));
    }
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
    if (!entry.problem.empty()) throw DamagedEntry(damaged + ": " + entry.problem);
    std::vector<std::vector<std::uint8_t>> data;
    std::uint64_t hash = 14695981039346656037ull;
    for (std::size_t k = 0; k < entry.files.size(); ++k) {
        std::vector<std::uint8_t> bytes;
        try {
            bytes = ReadWhole(entry.files[k], entry.sizes[k]);
        } catch (const files::FileError& e) {
            if (e.action() == files::FileAction::Open && e.sysError() == ENOENT)
                throw DamagedEntry(damaged + ": нет файла " + Text(entry.files[k].filename()));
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

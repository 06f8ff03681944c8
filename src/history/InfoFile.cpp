/*
 * Turns an entry of the history into the text of its .info and reads such text back. InfoText
 * writes one "key value" line after another, and ParseInfo takes the lines apart again, so a
 * change to a key or a value's form has to be made on both sides. The small helpers check each
 * value strictly, and one bad value refuses the whole text. What ParseInfo accepts last depends on
 * the entry's name, which the caller has to set beforehand.
 */
#include "history/InfoFile.h"

#include <cstdio>
#include <cstdlib>

#include "archive/Formats.h"
#include "files/FilePath.h"

namespace orvik::history {

namespace fs = std::filesystem;

namespace {

// Compared as a whole with the first line read: changing it makes every .info already kept
// unreadable here.
constexpr const char* kFormatLine = "orvik-history 1";

char Hex(unsigned v) { return "0123456789abcdef"[v & 15]; }

// A text on one line: bytes below 0x20, 0x7F and the backslash as \xNN.
std::string Escape(const std::string& text) {
    std::string out;
    for (const char c : text) {
        // Without the cast, a signed char would make the bytes of Cyrillic UTF-8 negative, below
        // 0x20, and they would be escaped too.
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F || b == '\\') {
            // A line feed (0x0A) becomes \x0a. The backslash itself becomes \x5c, so a backslash
            // in the escaped text can only begin an escape.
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
        // All four characters of \xNN must be there: with the backslash at 0, a text of 4 passes
        // and one of 3 is refused.
        if (i + 3 >= text.size() || text[i + 1] != 'x') return false;
        const int hi = HexValue(text[i + 2]);
        const int lo = HexValue(text[i + 3]);
        if (hi < 0 || lo < 0) return false;
        out += static_cast<char>(hi * 16 + lo);
        i += 3;
    }
    return true;
}

bool ParseInt(const std::string& text, long long min, long long max, long long& value) {
    // Digits only, so the signs and leading spaces that stoll takes are refused. At most 18 digits
    // always fit a long long, so stoll cannot throw.
    if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    value = std::stoll(text);
    return value >= min && value <= max;
}

bool ParseMoment(const std::string& text, Moment& m) {
    int consumed = 0;
    if (std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%n", &m.year, &m.month, &m.day, &m.hour, &m.minute, &m.second,
                    &consumed) != 6)
        return false;
    // The six fields can match with more text behind them, so the count from %n must reach the
    // end: "2026-12-14 13:44:15 x" stops at 19 of 21 characters. Second 60 allows for a leap
    // second.
    return consumed == static_cast<int>(text.size()) && m.month >= 1 && m.month <= 12 && m.day >= 1 && m.day <= 31 &&
           m.hour <= 23 && m.minute <= 59 && m.second <= 60;
}

}  // namespace

// Numbers go through std::to_string, which no locale of the program changes.
std::string InfoText(const Entry& e) {
    std::string out;
    out += std::string(kFormatLine) + "\n";
    out += "time " + MomentText(e.origin.time) + "\n";
    out += std::string("instrument ") + (e.origin.instrument == Instrument::Meter ? "meter" : "lvtk") + "\n";
    out += "port " + std::to_string(e.origin.port) + "\n";
    out += "speed-index " + std::to_string(e.origin.speedIndex) + "\n";
    out += std::string("wide ") + (e.origin.wide ? "1" : "0") + "\n";
    // The order of the files matters, as ParseInfo compares it with DataNames. The sizes run
    // parallel to the files, so there must be at least as many.
    for (std::size_t k = 0; k < e.files.size(); ++k)
        out += "file " + files::Utf8Name(e.files[k].filename()) + " " + std::to_string(e.sizes[k]) + "\n";
    char hash[24];
    // Zeros in front keep the hash at 16 digits, the only length ParseInfo takes.
    std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(e.hash));
    out += std::string("hash ") + hash + "\n";
    if (e.origin.instrument == Instrument::Meter) {
        out += "layout " + std::to_string(e.layout) + "\n";
        out += "recordings " + std::to_string(e.recordings) + "\n";
        for (const std::string& o : e.objects) out += "object " + Escape(o) + "\n";
    }
    return out;
}

bool ParseInfo(const std::string& text, const fs::path& folder, Entry& e) {
    std::size_t at = 0;
    auto nextLine = [&](std::string& line) {
        if (at >= text.size()) return false;
        std::size_t end = text.find('\n', at);
        // The last line may lack its line feed.
        if (end == std::string::npos) end = text.size();
        line = text.substr(at, end - at);
        at = end + 1;
        return true;
    };
    std::string line;
    if (!nextLine(line) || line != kFormatLine) return false;
    bool haveTime = false, haveInstrument = false, havePort = false, haveSpeed = false, haveHash = false;
    std::vector<std::string> named;
    while (nextLine(line)) {
        const std::size_t space = line.find(' ');
        // An empty line has no space either, so it refuses the text.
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
            // The size follows the last space, so a name may hold spaces itself: "a b.dat 120"
            // gives "a b.dat" and 120.
            const std::size_t cut = value.rfind(' ');
            if (cut == std::string::npos || !ParseInt(value.substr(cut + 1), 0, 1ll << 40, n)) return false;
            named.push_back(value.substr(0, cut));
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
    // The other keys may be absent, and the entry then keeps the values it came with.
    if (!(haveTime && haveInstrument && havePort && haveSpeed && haveHash)) return false;
    // Exactly the entry's own data files, in their order: a .info that
    // names another file (a stranger's, or another entry's) would have the
    // history read it, and "удалить" delete it.
    if (named != DataNames(e.name, e.origin.instrument)) return false;
    // Names and sizes were added in pairs, so files[k] still belongs to sizes[k].
    e.files.clear();
    for (const std::string& file : named) e.files.push_back(folder / files::FsPath(file));
    return true;
}

}  // namespace orvik::history

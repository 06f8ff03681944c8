#include "history/Entry.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "archive/Records.h"

namespace orvik::history {

namespace {

bool Digits(std::string_view text, std::size_t from, std::size_t count) {
    if (from + count > text.size()) return false;
    for (std::size_t i = from; i < from + count; ++i)
        if (text[i] < '0' || text[i] > '9') return false;
    return true;
}

// A moment as text, in a printf format that takes its six numbers in order.
std::string FormatMoment(const Moment& m, const char* format) {
    char buf[64];
    std::snprintf(buf, sizeof buf, format, m.year, m.month, m.day, m.hour, m.minute, m.second);
    return buf;
}

// The number of a download within its second: "-2" gives 2, none 1.
long Sequence(const std::string& name) { return name.size() > 20 ? std::atol(name.c_str() + 20) : 1; }

}  // namespace

std::uint64_t Entry::TotalSize() const {
    std::uint64_t total = 0;
    for (const std::uint64_t s : sizes) total += s;
    return total;
}

std::uint64_t DataLimit(Instrument instrument, std::size_t) {
    return instrument == Instrument::Meter ? (std::uint64_t{1} << 24) - 1 : (std::uint64_t{1} << 16) - 1;
}

bool IsEntryName(std::string_view name) {
    // YYYY-MM-DD_hh-mm-ss, then "-N" for the N-th download of one second.
    if (name.size() < 19 || !Digits(name, 0, 4) || name[4] != '-' || !Digits(name, 5, 2) || name[7] != '-' ||
        !Digits(name, 8, 2) || name[10] != '_' || !Digits(name, 11, 2) || name[13] != '-' || !Digits(name, 14, 2) ||
        name[16] != '-' || !Digits(name, 17, 2))
        return false;
    if (name.size() == 19) return true;
    return name.size() <= 26 && name[19] == '-' && name[20] >= '1' && name[20] <= '9' &&
           Digits(name, 20, name.size() - 20);
}

std::string BaseName(const Moment& m) { return FormatMoment(m, "%04d-%02d-%02d_%02d-%02d-%02d"); }

Moment MomentOfName(const std::string& name) {
    Moment m;
    std::sscanf(name.c_str(), "%4d-%2d-%2d_%2d-%2d-%2d", &m.year, &m.month, &m.day, &m.hour, &m.minute, &m.second);
    return m;
}

bool LaterName(const std::string& a, const std::string& b) {
    const std::string_view secondA = std::string_view(a).substr(0, 19), secondB = std::string_view(b).substr(0, 19);
    if (secondA != secondB) return secondA > secondB;
    return Sequence(a) > Sequence(b);
}

std::vector<std::string> DataNames(const std::string& name, Instrument instrument) {
    if (instrument == Instrument::Meter) return {name + ".dat"};
    return {name + ".os.lvtk", name + ".s.lvtk"};
}

Moment LocalMomentNow() {
    const std::tm local = LocalTimeNow();
    return Moment{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                  local.tm_hour,        local.tm_min,     std::min(local.tm_sec, 59)};
}

std::string MomentText(const Moment& m) { return FormatMoment(m, "%04d-%02d-%02d %02d:%02d:%02d"); }

std::string InstrumentText(Instrument instrument) { return instrument == Instrument::Meter ? "ОРВИК-01" : "ЛВТК"; }

std::uint64_t Fnv1a(const std::uint8_t* data, std::size_t size, std::uint64_t hash) {
    for (std::size_t i = 0; i < size; ++i) {
        hash ^= data[i];
        hash *= 1099511628211ull;
    }
    return hash;
}

}  // namespace orvik::history

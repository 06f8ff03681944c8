/*
 * Merges the port names gathered from several Windows sources into one list without repeats, and
 * picks the listing that fits the platform of the build. ComNumber carries the merge: it decides
 * what counts as a COM port, when two spellings mean one port, and where the port is sorted.
 * NaturalLess stands apart from that path and orders names holding digits anywhere.
 */
#include "serial/SystemPorts.h"

#include <algorithm>
#include <cstddef>
#include <optional>

#include "serial/PortNames.h"

namespace orvik::link {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The number of "COM<n>" in any letter case; none for any other name.
std::optional<unsigned long> ComNumber(const std::string& name) {
    // Twelve characters leave at most nine digits, so n stays below 1000000000 and fits a 32-bit
    // unsigned long.
    if (name.size() < 4 || name.size() > 12) return std::nullopt;
    const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    // Refusing a leading zero leaves each number one spelling apart from letter case; COM0 and
    // COM07 are no ports here.
    if (lower(name[0]) != 'c' || lower(name[1]) != 'o' || lower(name[2]) != 'm' || name[3] == '0') return std::nullopt;
    unsigned long n = 0;
    for (std::size_t i = 3; i < name.size(); ++i) {
        if (!IsDigit(name[i])) return std::nullopt;
        n = n * 10 + static_cast<unsigned long>(name[i] - '0');
    }
    return n;
}

bool SameComName(const std::string& a, const std::string& b) {
    const auto na = ComNumber(a);
    // Two empty optionals compare equal, so without the first test any two names that are no COM
    // port would match.
    return na && na == ComNumber(b);
}

}  // namespace

bool NaturalLess(const std::string& a, const std::string& b) {
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (IsDigit(a[i]) && IsDigit(b[j])) {
            std::size_t ei = i, ej = j;
            while (ei < a.size() && IsDigit(a[ei])) ++ei;
            while (ej < b.size() && IsDigit(b[ej])) ++ej;
            // Leading zeros aside, a longer run of digits is the larger number.
            std::size_t si = i, sj = j;
            while (si + 1 < ei && a[si] == '0') ++si;
            while (sj + 1 < ej && b[sj] == '0') ++sj;
            // "COM9" against "COM10" compares run lengths 1 and 2, so 9 comes first without
            // converting digits, and runs of any length work.
            if (ei - si != ej - sj) return ei - si < ej - sj;
            if (const int c = a.compare(si, ei - si, b, sj, ej - sj); c != 0) return c < 0;
            // Equal numbers skip their whole runs, zeros included: "COM07" and "COM7" end up
            // equivalent, neither less than the other.
            i = ei;
            j = ej;
            continue;
        }
        if (a[i] != b[j]) return a[i] < b[j];
        ++i;
        ++j;
    }
    return a.size() - i < b.size() - j;
}

std::vector<SystemPort> MergeWindowsPorts(const WindowsPortSources& sources) {
    std::vector<SystemPort> ports;
    const auto add = [&ports](const std::string& name, const std::string& description) {
        if (!ComNumber(name)) return;
        const auto known = std::find_if(ports.begin(), ports.end(),
                                        [&name](const SystemPort& p) { return SameComName(p.name, name); });
        // The first source to report a port fixes its spelling; a later one can only fill an empty
        // description.
        if (known == ports.end()) ports.push_back({name, description});
        else if (known->description.empty()) known->description = description;
    };
    for (const SystemPort& p : sources.setupApi) add(p.name, p.description);
    for (const std::string& name : sources.dosDevices) add(name, {});
    for (const std::string& name : sources.serialComm) add(name, {});
    for (const std::string& name : sources.wineLinks) add(name, {});
    // Every entry passed ComNumber in add, so the dereferences always find a number.
    std::stable_sort(ports.begin(), ports.end(),
                     [](const SystemPort& a, const SystemPort& b) { return *ComNumber(a.name) < *ComNumber(b.name); });
    return ports;
}

std::vector<SystemPort> ListSystemPorts() {
#ifdef _WIN32
    return MergeWindowsPorts(ReadWindowsPortSources());
#else
    PosixPortPlaces places;
    places.portDir = PortDir();
    return ListPosixPorts(places);
#endif
}

}  // namespace orvik::link

#pragma once
// What an entry of the download history is: a download's date and time, the
// instrument and how its archive was read, its data files and their bounds.
//
// An entry is named by the download's date and time (NAME, for example
// "2026-12-14_13-44-15"; "-2", "-3", ... follow when several downloads share
// a second) and is made of exactly these files, and no others:
//   NAME.dat                      the meter archive, as received, or
//   NAME.os.lvtk, NAME.s.lvtk     the LVTK unit's two blocks, as received;
//   NAME.info                     what is needed to read them again (InfoFile.h).

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace orvik::history {

enum class Instrument { Meter, Lvtk };

// A local date and time, to the second.
struct Moment {
    int year = 2000;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// Where an archive came from: what is needed to read it again.
struct Origin {
    Instrument instrument = Instrument::Meter;
    int port = 1;        // 1..16; 0 when not known (the LVTK driver's read-out)
    int speedIndex = 2;  // 1..3
    bool wide = false;   // with speedIndex, the archive's directory layout
    Moment time;         // when it was downloaded
};

struct Entry {
    std::string name;                          // the common part of its file names
    std::filesystem::path info;                // NAME.info
    std::vector<std::filesystem::path> files;  // the data files: one for the meter, two for the LVTK unit
    std::vector<std::uint64_t> sizes;          // their sizes when kept
    std::uint64_t hash = 0;                    // FNV-1a of their bytes, file after file
    Origin origin;
    int layout = 0;                    // meter: heading layout of recording 1 (0: none)
    int recordings = 0;                // meter: number of recordings
    std::vector<std::string> objects;  // meter: distinct object or well numbers (UTF-8)
    // Empty when the entry is whole as far as its .info and the sizes of its
    // files tell; otherwise what is wrong, for the operator (Russian; the
    // window puts "повреждена: " before it).
    std::string problem;
    // Listed as damaged (its .info is missing) but its data can still be
    // read: a meter archive whose directory showed how it was read.
    bool readable = false;
    // Data files without a .info, young by the folder's own clock: a keep
    // still under way, most likely on another workstation. Not damaged,
    // but not whole yet either (`problem` says so).
    bool writing = false;

    std::uint64_t TotalSize() const;
    bool Whole() const { return problem.empty(); }
};

class DamagedEntry : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;  // the operator's text (Russian, UTF-8)
};

// The most bytes a data file of the instrument can hold: what the
// instrument's length header can announce. The meter's archive has a
// three-byte length (16 MiB - 1); each LVTK block a two-byte one.
// `file` is the data file's index (0, or 1 for the LVTK unit's second block).
std::uint64_t DataLimit(Instrument instrument, std::size_t file);
// What a data file that is larger than that is, for the operator.
inline constexpr const char* kTooLargeText = "больше, чем может передать прибор";

// Whether `name` is an entry's name: "YYYY-MM-DD_hh-mm-ss", or that and
// "-N" for the N-th download of one second.
bool IsEntryName(std::string_view name);
// The entry's name for the first download of a second, and the time a name holds.
std::string BaseName(const Moment& m);
Moment MomentOfName(const std::string& name);
// Whether entry `a` has a later name than `b`: a later second, or a later
// number within one second ("-2" after the first, "-10" after "-9").
bool LaterName(const std::string& a, const std::string& b);

// The data file names of the entry NAME of the instrument, in their order.
std::vector<std::string> DataNames(const std::string& name, Instrument instrument);
inline constexpr const char* kInfoExtension = ".info";

// The computer's local time now, to the second.
Moment LocalMomentNow();

// The texts of an entry as the history shows them.
std::string MomentText(const Moment& m);            // "2026-12-14 13:44:15"
std::string InstrumentText(Instrument instrument);  // "ОРВИК-01" or "ЛВТК"

// FNV-1a, 64 bits; `hash` continues an earlier part.
inline constexpr std::uint64_t kFnvStart = 14695981039346656037ull;
std::uint64_t Fnv1a(const std::uint8_t* data, std::size_t size, std::uint64_t hash = kFnvStart);

}  // namespace orvik::history

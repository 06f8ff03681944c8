#pragma once
// The download history: a copy of every archive that was downloaded whole,
// kept in a folder the caller names, so that no recording is lost when the
// summary window deletes its working files, the operator answers "Нет для
// всех", or the computer goes down.
//
// An entry is named by the download's date and time (NAME, for example
// "2026-12-14_13-44-15"; "-2", "-3", ... follow when several downloads share
// a second) and is made of:
//   NAME.dat                      the meter archive, as received, or
//   NAME.os.lvtk, NAME.s.lvtk     the LVTK unit's two blocks, as received;
//   NAME.info                     what is needed to read them again (below).
// Every file is written whole under a temporary name, put on the disk, and
// then renamed to its name only if that name is free (never replacing
// anything, a link included), the .info last; the folder is put on the disk
// after the last rename. So several programs, on one computer or on several
// sharing the folder over a network, may keep at the same moment: each
// takes a name of its own. An entry is whole once its .info exists; data
// files without one (a keep cut short) are listed as a damaged entry.
// Nothing else in the folder is read, listed or deleted: only files named
// NAME.info, NAME.dat, NAME.os.lvtk and NAME.s.lvtk, with NAME as above.
//
// NAME.info is UTF-8 text, one "key value" a line:
//   orvik-history 1
//   time 2026-12-14 13:44:15          local time of the download
//   instrument meter                  or lvtk
//   port 3                            1..16; 0: not known
//   speed-index 1                     1..3; with "wide" the directory layout
//   wide 0                            1 when the meter sent 3-byte addresses
//   file NAME.dat 123456              each data file with its size in bytes
//   hash 0123456789abcdef             FNV-1a (64 bits) of the data files' bytes
//   layout 1                          meter: heading layout of recording 1
//   recordings 4                      meter: number of recordings
//   object 12                         meter: each distinct object or well
//                                     number, bytes below 0x20, 0x7F and "\"
//                                     written as \xNN
// The listing reads only these files, so a long history lists quickly; the
// data itself is checked against size and hash when an entry is read.
//
// No Qt here: the program gives the folder (QStandardPaths), the command
// line tools use DefaultFolder().

#include <cstdint>
#include <filesystem>
#include <functional>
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
    int layout = 0;                            // meter: heading layout of recording 1 (0: none)
    int recordings = 0;                        // meter: number of recordings
    std::vector<std::string> objects;          // meter: distinct object or well numbers (UTF-8)
    // Empty when the entry is whole as far as its .info and the sizes of its
    // files tell; otherwise what is wrong, for the operator (Russian).
    std::string problem;
    // Listed as damaged (its .info is missing) but its data can still be
    // read: a meter archive whose directory showed how it was read.
    bool readable = false;

    std::uint64_t TotalSize() const;
};

// The outcome of keeping an archive.
struct KeepResult {
    bool added = false;  // false: the same bytes were kept before
    std::string name;    // the new entry, or the one that holds the same bytes
};

// Keeps a copy of the meter archive `archiveFile` (ArchiveFile) in `folder`,
// creating the folder when needed. An archive identical byte for byte to
// one already kept of the same instrument adds nothing. Every failure throws
// FileError and leaves no part of a new entry behind.
KeepResult KeepMeterArchive(const std::filesystem::path& folder, const std::filesystem::path& archiveFile,
                            const Origin& origin);
// The same for the LVTK unit's two blocks (LvtkOsFile, LvtkSFile).
KeepResult KeepLvtkBlocks(const std::filesystem::path& folder, const std::filesystem::path& osFile,
                          const std::filesystem::path& sFile, const Origin& origin);

// Every entry in `folder`, newest first; none when the folder does not
// exist. An entry whose .info cannot be read (or is no regular file, or is
// too long to be one), whose files are missing, no regular files or of the
// wrong size, or whose data files have no .info, is listed with its
// problem. Throws FileError when the folder itself cannot be read.
std::vector<Entry> ListEntries(const std::filesystem::path& folder);

// The entry's data files, read whole and checked against the sizes and the
// hash its .info records (or that the listing found, for a readable entry
// without one). Throws DamagedEntry when they do not match (or the entry had
// a problem already and is not readable), FileError when a file cannot be
// read.
std::vector<std::vector<std::uint8_t>> ReadEntry(const Entry& entry);

// Removes the entry's .info, then its data files. Throws FileError.
void DeleteEntry(const Entry& entry);

class DamagedEntry : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;  // the operator's text (Russian, UTF-8)
};

// The computer's local time now, to the second.
Moment LocalMomentNow();

// Whether `name` is an entry's name: "YYYY-MM-DD_hh-mm-ss", or that and
// "-N" for the N-th download of one second.
bool IsEntryName(std::string_view name);

namespace testing {
// Called by a keep when it has found the same bytes kept as `name`, before
// it makes sure that entry is still there; a test deletes it there, as
// another program might. An empty function removes the hook.
void SetDuplicateFoundHook(std::function<void(const std::string& name)> hook);
}  // namespace testing

// The texts of an entry as the history shows them.
std::string MomentText(const Moment& m);  // "2026-12-14 13:44:15"
std::string InstrumentText(Instrument instrument);  // "ОРВИК-01" or "ЛВТК"

// FNV-1a, 64 bits; `hash` continues an earlier part.
std::uint64_t Fnv1a(const std::uint8_t* data, std::size_t size, std::uint64_t hash = 14695981039346656037ull);

// Where the program keeps the history unless told otherwise: the folder
// "history" in its per-user data folder, the one Qt calls AppDataLocation
// for the application name "OrvikPortativUSB": $XDG_DATA_HOME (or
// ~/.local/share)/OrvikPortativUSB/history on Linux,
// %APPDATA%\OrvikPortativUSB\history on Windows. ORVIK_HISTORY_DIR, when
// set and not empty, names another folder. Empty when neither the home
// folder nor the variables are known.
std::filesystem::path DefaultFolder();

// Whether the environment switches the history off (ORVIK_HISTORY=off).
bool SwitchedOffByEnvironment();

}  // namespace orvik::history

#pragma once
// NAME.info, what reads an entry's data again: UTF-8 text, one "key value"
// a line:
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
// The files it names are exactly the entry's own (NAME.dat, or NAME.os.lvtk
// and NAME.s.lvtk, of its own NAME), each within what the instrument can
// send; a .info that names any other file describes no entry.

#include <cstdint>
#include <filesystem>
#include <string>

#include "history/Entry.h"

namespace orvik::history {

// A .info holds a few lines; anything longer is not one of ours.
inline constexpr std::uint64_t kInfoLimit = 64 * 1024;

// The text of the .info of `entry` (its name, origin, files, sizes, hash,
// layout, recordings and objects).
std::string InfoText(const Entry& entry);

// Reads the .info text of the entry `entry.name` in `folder` into `entry`;
// false when it is no valid description of that entry.
bool ParseInfo(const std::string& text, const std::filesystem::path& folder, Entry& entry);

}  // namespace orvik::history

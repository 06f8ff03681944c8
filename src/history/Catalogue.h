#pragma once
// The catalogue of a history folder: its entries, newest first, each whole
// or with what is wrong with it; reading an entry's data, checked; deleting
// an entry. Only the history's own files are read or deleted: NAME.info,
// NAME.dat, NAME.os.lvtk and NAME.s.lvtk with NAME an entry's name; every
// other file in the folder is none of its business.

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "history/Entry.h"

namespace orvik::history {

// Every entry in `folder`, newest first; none when the folder does not
// exist. An entry whose .info cannot be read (or is no regular file, too
// long to be one, or names files other than its own), whose files are
// missing, no regular files, of the wrong size or larger than the
// instrument can send, or whose data files have no .info, is listed with
// its problem; data files without a .info that are only minutes old by the
// folder's own clock are listed as being written. Reads only the .info
// files and the sizes of the data files, but for whole entries that the
// .info files tell to be copies of one another (the same instrument, sizes
// and hash): the listing applies the one-copy rule to them too (Keeping.h),
// removing those with the later names whose bytes are the same as the
// earliest's, so that copies kept at one moment by keepers that could not
// see each other (a share's client may cache for seconds that a name is
// missing) stay once. Throws FileError when the folder itself cannot be read.
std::vector<Entry> ListEntries(const std::filesystem::path& folder);

// The entry's data files, read whole and checked against the sizes and the
// hash its .info records (or that the listing found, for a readable entry
// without one); a file larger than the instrument can send is never read.
// Throws DamagedEntry when they do not match (or the entry had a problem
// already and is not readable), FileError when a file cannot be read.
std::vector<std::vector<std::uint8_t>> ReadEntry(const Entry& entry);

// Removes the entry's .info, then its data files (those of its own name
// alone), then its claim if it is still there. A file that is gone already
// is no failure. Throws FileError.
void DeleteEntry(const Entry& entry);

// The parts of the catalogue that keeping uses too.
namespace catalogue {

// The files of the history in a folder, by entry name: whether its .info is
// there, and which data files.
struct NameGroup {
    bool info = false;
    std::vector<std::filesystem::path> data;
};
// Every error reading the folder throws FileError.
std::map<std::string, NameGroup> ScanFolder(const std::filesystem::path& folder);

// The entry that NAME.info in `folder` describes, with the problem found, if any.
Entry ReadInfo(const std::filesystem::path& folder, const std::string& name);

// The one-copy rule on whole entries that hold the same bytes: every one
// but the earliest by name is removed (one that cannot be removed stays;
// nothing is lost either way). Returns the earliest.
const Entry& KeepEarliestCopy(const std::vector<Entry>& copies);

}  // namespace catalogue

}  // namespace orvik::history

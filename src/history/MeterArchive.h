#pragma once
// What the history reads in a meter archive: what its listing shows (the
// heading layout, the recordings and their object or well numbers), and
// under which directory layouts the archive reads consistently, as the
// summary window would read it.

#include <cstdint>
#include <vector>

#include "history/Entry.h"

namespace orvik::history {

// Fills entry.layout, entry.recordings and entry.objects from the archive
// read with origin's layout. An archive the summary window would refuse
// part of the way gives what could be read.
void DescribeMeterArchive(const std::vector<std::uint8_t>& bytes, const Origin& origin, Entry& entry);

// A directory layout: the speed index and whether the meter was wide.
struct DirectoryLayout {
    int speedIndex = 2;
    bool wide = false;
    bool operator==(const DirectoryLayout&) const = default;
};

// Whether the archive's directory reads consistently with `layout`, as the
// summary window reads it: whole, its first recording right after it, and
// every recording's heading after it and inside the archive. An archive
// without recordings reads under any layout whose directory it holds.
bool ReadsConsistently(const std::vector<std::uint8_t>& bytes, const DirectoryLayout& layout);

// The distinct directory layouts the archive reads consistently with, one
// speed index standing for each: {1, narrow}, {2, narrow} (also 3) and
// {2, wide} (also 3; speed index 1 has two-byte entries even when wide).
std::vector<DirectoryLayout> FittingLayouts(const std::vector<std::uint8_t>& bytes);

// Whether two layouts read the directory the same way.
bool SameDirectoryFormat(const DirectoryLayout& a, const DirectoryLayout& b);

}  // namespace orvik::history

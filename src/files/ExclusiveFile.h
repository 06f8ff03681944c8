#pragma once
// Files in a folder that several programs write at once, on this computer
// or over a network share (SMB, NFS): a name is taken by an exclusive create
// or by a rename that never replaces, the only two steps such folders make
// atomic. Nothing here follows a symbolic link at the name it works on: a
// link in the way counts as a name that is taken, and a link is never
// written through.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace orvik::files {

// Eight hexadecimal digits that differ between calls and processes, for the
// name of a temporary file; a name that is taken all the same is simply
// tried again.
std::string UniqueTag();

// Creates `path` as a new empty file and opens it for writing (binary).
// Returns nullptr when the name is taken by anything at all (a file, a
// folder, a link, even one that points nowhere; also EPERM for a name that
// is there, as an SFTP share answers); throws FileError(Create) on any
// other failure. A share may create or truncate instead (a FUSE SMB
// client): whoever depends on the name being new reads back what it wrote.
std::FILE* CreateNewFile(const std::filesystem::path& path);

// Gives the file `from` the name `to` unless that name is taken, in one
// step that no other program can come between. Returns false, with `from`
// left as it was, when `to` is taken (by a link too); throws
// FileError(Replace, to) on any other failure.
bool MoveNoReplace(const std::filesystem::path& from, const std::filesystem::path& to);

// The same, through the steps every network share has: the name is first
// taken by an exclusive create, then `from` is renamed over that empty
// placeholder. MoveNoReplace falls back to it where the folder's file
// system has neither hard links nor a rename that refuses to replace.
bool MoveNoReplaceByPlaceholder(const std::filesystem::path& from, const std::filesystem::path& to);

// Puts the names in `folder` (files created, renamed or removed there) on
// the disk, so that a power cut cannot undo them. Throws FileError(Write).
// Windows journals its folders by itself: nothing to do there.
void SyncFolder(const std::filesystem::path& folder);

// Reads the regular file `path`, at most `limit` bytes of it, without
// following a link and without blocking on a FIFO or a device. A link, a
// FIFO, a device or a folder is refused with FileError(Open, kNotARegularFile);
// a longer file with FileError(Read, EFBIG); a failed call with its reason.
std::vector<std::uint8_t> ReadRegularFileNoFollow(const std::filesystem::path& path, std::uint64_t limit);

}  // namespace orvik::files

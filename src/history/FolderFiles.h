#pragma once
// The steps the history takes on its folder's files, which may be a share
// that several workstations write at once. The history never trusts a step
// that should have taken a name exclusively: a share may not honour an
// exclusive create (a FUSE SMB client creates or truncates; some NAS
// firmware does the same), and wine's rename that never replaces is a
// check, then a rename. So it reads back what it wrote before it says
// "kept", and reads that a file is its own before it moves or removes it.
//
// Tests put a stand-in in place of the system's steps (one whose exclusive
// create truncates, as such a share does).

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace orvik::history {

class FolderFiles {
public:
    virtual ~FolderFiles() = default;
    // Creates `path` as a new empty file and opens it for writing (binary);
    // nullptr when the name is taken. Throws FileError on any other failure.
    virtual std::FILE* CreateNew(const std::filesystem::path& path) = 0;
    // Gives `from` the name `to` unless that name is taken; false, with
    // `from` left as it was, when it is. Throws FileError on any other failure.
    virtual bool MoveNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
    // Creates the folder `path`; false when the name is taken. A share's
    // server decides a new folder itself (no client answers it from a
    // cache), so this is the one step that takes a name for sure. Throws
    // FileError on any other failure.
    virtual bool MakeFolder(const std::filesystem::path& path) = 0;
};

// The steps in use: the system's, or the one a test set.
FolderFiles& Files();

namespace testing {
// Puts `files` in place of the system's steps; nullptr puts them back.
void SetFolderFiles(FolderFiles* files);
}  // namespace testing

// Helpers on the folder's files that every part of the history shares.
namespace folder {

// The UTF-8 text of a path, for messages.
std::string Text(const std::filesystem::path& p);
// The errno value of an error code.
int ErrorOf(const std::error_code& ec);

// Whether `path` is a regular file (never following a link) that holds
// exactly `bytes`. False when it is anything else, missing or unreadable:
// what cannot be read is not known to be ours.
bool HoldsExactly(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);

// Writes `size` bytes into a new temporary file of `folder`
// (".keep-XXXXXXXX.tmp"), on the disk before it returns; the caller gives
// it its name or removes it. Throws FileError.
std::filesystem::path WriteTemporary(const std::filesystem::path& folder, const std::uint8_t* data, std::size_t size);

// Whether a file name is one of the history's own temporary files: exactly
// ".keep-XXXXXXXX.tmp" (eight lowercase hexadecimal digits), or the
// "NAME.dat.XXXXXXXX.tmp" (any of an entry's endings) that earlier versions
// wrote.
bool IsOwnTemporaryName(const std::string& file);

// The claim of the entry NAME: the folder ".keep-NAME", which the keeper
// that takes NAME makes first. A share's client may answer for seconds from
// a cache that a name is missing (smbnetfs, sshfs), and its exclusive create
// may truncate: only the keeper holding the claim writes NAME's files. A
// claim stays a day (by the folder's clock), longer than any such cache, so
// that a keeper that still sees NAME missing cannot take it.
std::filesystem::path ClaimOf(const std::filesystem::path& folder, const std::string& name);
// Whether a file name is a claim's (".keep-" and an entry's name).
bool IsClaimName(const std::string& file);

// Removes `path` quietly (a failure leaves it).
void RemoveQuietly(const std::filesystem::path& path);

// Creates `folder` and every folder above it that is missing; a folder that
// is there, a drive or a share's root (\\server\share) is never created:
// a missing share is FileError(Create, ENOENT). Throws FileError(Create).
// `made`, when given, gets each folder this call made, the outermost first,
// as it makes them (also when a later one fails).
void MakeFolder(const std::filesystem::path& folder, std::vector<std::filesystem::path>* made = nullptr);

}  // namespace folder

}  // namespace orvik::history

#pragma once
// Keeping an archive in the history: a copy of every archive that was
// downloaded whole, kept in a folder that several workstations may share,
// so that no recording is lost when the summary window deletes its working
// files, the operator answers "Нет для всех", or the computer goes down.
//
// Every file is written whole under a temporary name (".keep-XXXXXXXX.tmp")
// and put on the disk, then given its name only if that name is free (a
// hard link, a rename that never replaces, or an exclusive create and a
// rename over it), the .info last. Then every file is read back: only when
// each holds exactly what was written is the archive "kept" (and the folder
// put on the disk). A share that does not honour exclusive creates lets two
// keepers take one name; the one whose files no longer read back as its
// own withdraws what is still its own (read first, then removed) and takes
// the next name. A keeper then applies the one-copy rule: of two whole
// entries whose bytes are the same, the one with the later name goes, so
// the earliest copy always stays.

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>

#include "history/Entry.h"

namespace orvik::history {

// The outcome of keeping an archive.
struct KeepResult {
    bool added = false;  // false: the same bytes were kept before (or at the same moment, under an earlier name)
    std::string name;    // the new entry, or the one that holds the same bytes
};

// A keep refused for what was to be kept or for the folder, not for a
// failed file call (Russian, UTF-8).
class KeepRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
// The reason of a folder whose names cannot be taken: the files read back
// as another keeper's again and again.
inline constexpr const char* kNoExclusiveCreateText = "папка журнала не даёт исключительного создания файлов";

// Keeps a copy of the meter archive `archiveFile` (ArchiveFile) in `folder`,
// creating the folder when needed. An archive identical byte for byte to
// one already kept of the same instrument adds nothing. A file larger than
// the instrument can send is refused (KeepRefused) before it is read.
// Every failure throws (FileError for a failed file call) and leaves no
// part of a new entry behind.
KeepResult KeepMeterArchive(const std::filesystem::path& folder, const std::filesystem::path& archiveFile,
                            const Origin& origin);
// The same for the LVTK unit's two blocks (LvtkOsFile, LvtkSFile).
KeepResult KeepLvtkBlocks(const std::filesystem::path& folder, const std::filesystem::path& osFile,
                          const std::filesystem::path& sFile, const Origin& origin);

// Whether archives can be kept in `folder`, by a keep of nothing: the
// folder made when missing, a temporary file written there, given another
// name, read back and removed, and the folders made for it removed again.
// Throws FileError (or KeepRefused) saying what failed; leaves nothing
// behind.
void CheckFolderCanKeep(const std::filesystem::path& folder);

namespace testing {
// Called by a keep when it has found the same bytes kept as `name`, before
// it makes sure that entry is still there; a test deletes it there, as
// another program might. An empty function removes the hook.
void SetDuplicateFoundHook(std::function<void(const std::string& name)> hook);
}  // namespace testing

}  // namespace orvik::history

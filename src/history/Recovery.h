#pragma once
// Data files whose .info is missing: a keep cut short by a crash, or one
// still under way (most likely on another workstation). They are listed so
// that nothing kept goes unseen; a meter archive among them can still be
// opened when its directory shows how it was read.

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "history/Entry.h"

namespace orvik::history {

// Data files younger than this by the folder's clock belong to a keep
// under way.
inline constexpr auto kKeepUnderWay = std::chrono::minutes(5);

// The time now by the clock of the folder's file system (a share's
// server, whose clock may differ from this computer's): the time stamp of
// a file just made there (one of the history's own temporary names,
// removed at once). This computer's clock when nothing can be written there.
std::filesystem::file_time_type FolderNow(const std::filesystem::path& folder);

// The entry of the data files `data` (of the entry NAME in `folder`) whose
// .info is missing. `folderNow` is FolderNow(folder).
Entry EntryWithoutInfo(const std::filesystem::path& folder, const std::string& name,
                       const std::vector<std::filesystem::path>& data, std::filesystem::file_time_type folderNow);

}  // namespace orvik::history

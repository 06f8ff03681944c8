#pragma once
// Process-wide state of the program, owned by the application object and
// handed to the windows that use it.

#include <cstdint>
#include <string>

#include "operation/Probe.h"
#include "files/WorkingFiles.h"
#include "ui/HistoryPlace.h"

namespace orvik::ui {

class Dialogs;

// What the view windows share.
struct ViewState {
    // 0 = value table, 1 = heading, 2 = chart, 3 = leave the views.
    std::uint8_t ViewMode = 0;
    // 0 = not yet decided, else the heading layout 1..3.
    int HeadingLayout = 0;
    // 1 for layout 3 (4-byte records), 2 otherwise.
    std::uint8_t ValueFirstByte = 2;
    // The recording chosen in the summary grid.
    int CurrentRecording = 0;
    // The file the operator opened with "открыть файл" while its views run
    // (UTF-8); empty for a recording of a download. Errors name it rather
    // than the working copy the views read.
    std::string OpenedFile;
};

inline constexpr std::uint8_t kViewTable = 0;
inline constexpr std::uint8_t kViewHeading = 1;
inline constexpr std::uint8_t kViewChart = 2;
inline constexpr std::uint8_t kViewLeave = 3;

struct AppState {
    link::LinkState link;
    files::WorkingFiles files;
    ViewState view;
    // The download history (FindHistoryPlace at start-up; tests set their own).
    HistoryPlace history;
    // Why the meter archive in ArchiveFile is not in the history (UTF-8):
    // empty when it is kept, when keeping is off, or when it came from the
    // history. The summary window tells it and offers to save the archive.
    std::string ArchiveNotKept;
    Dialogs* dialogs = nullptr;
};

}  // namespace orvik::ui

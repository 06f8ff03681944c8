#pragma once
// Keeping a download in the history, between the end of the transfer and the
// summary window. Nothing here can fail the download.

#include <string>

#include "history/History.h"
#include "ui/AppState.h"

namespace orvik::app {

// The status line texts of a download that could not be kept.
inline constexpr const char* kNotKeptText = "архив не записан в журнал считываний";
inline constexpr const char* kLvtkNotKeptText = "созданы файлы архивов ЛВТК, в журнал считываний не записаны";
// The driver's "5" (read) while the two block files are not in the working
// folder: nothing there to keep.
inline constexpr const char* kLvtkNoFilesText = "архивы ЛВТК считаны, но файлов архивов ЛВТК нет в рабочей папке";

// Keeps the working file(s) of the download that just ended whole (the
// meter's ArchiveFile, or the LVTK unit's two files) in the history, with
// the port and speed the probe found and the time now. `portKnown` is false
// for the driver's read-out: the driver finds the unit itself and does not
// say where. Returns false when they could not be kept; the reason goes to
// the program's log and, for the meter, into state.ArchiveNotKept for the
// summary window (which is cleared when the archive is kept).
bool KeepDownload(ui::AppState& state, history::Instrument instrument, bool portKnown = true);

}  // namespace orvik::app

/*
 * Turns the link state and one reading of the clock into an origin record, hands it with the
 * working files to the history functions, and turns any standard exception they throw into a false
 * return.
 */
#include "app/HistoryKeeping.h"

#include <QDateTime>
#include <QtGlobal>

#include <exception>
#include <stdexcept>

#include "files/FilePath.h"

namespace orvik::app {

bool KeepDownload(ui::AppState& state, history::Instrument instrument, bool portKnown) {
    const bool meter = instrument == history::Instrument::Meter;
    // Cleared even with keeping switched off, or the reason from an earlier download would still
    // stand beside this one.
    if (meter) state.ArchiveNotKept.clear();
    // Keeping switched off counts as success, so callers show no "not kept" text.
    if (!state.history.keeping) return true;
    // Read once: separate readings around midnight could pair the old date with the new time.
    const QDateTime now = QDateTime::currentDateTime();
    history::Origin origin;
    origin.instrument = instrument;
    // A port known by its name alone has no number the entry could hold.
    origin.port = portKnown && state.link.PortName.empty() ? state.link.PortNumber : 0;
    origin.speedIndex = state.link.SpeedIndex;
    origin.wide = state.link.WideAddresses;
    origin.time = history::Moment{now.date().year(), now.date().month(),  now.date().day(),
                                  now.time().hour(), now.time().minute(), now.time().second()};
    try {
        // Thrown inside the try so that a missing folder is logged and reported the same way as a
        // failed write.
        if (state.history.folder.empty()) throw std::runtime_error("папка журнала считываний не найдена");
        if (meter) history::KeepMeterArchive(state.history.folder, files::FsPath(state.files.ArchiveFile), origin);
        else
            history::KeepLvtkBlocks(state.history.folder, files::FsPath(state.files.LvtkOsFile),
                                    files::FsPath(state.files.LvtkSFile), origin);
        return true;
    } catch (const std::exception& e) {
        qWarning("orvik: the download was not kept in the history: %s", e.what());
        if (meter) state.ArchiveNotKept = e.what();
        return false;
    }
}

}  // namespace orvik::app

#pragma once
// The LVTK unit's archive download over the port that a successful scan
// left open, and the download of whichever instrument answered the scan.

#include <cstdint>

#include "files/WorkingFiles.h"
#include "operation/Operator.h"
#include "operation/Probe.h"
#include "serial/SerialLink.h"
#include "operation/Transfer.h"

namespace orvik::lvtk {

using link::DownloadResult;

// Gauge points are advanced every `step` bytes, at least every byte.
inline std::uint32_t LvtkGaugeStep(std::uint32_t n1, std::uint32_t n2) {
    const std::uint32_t step = (n1 + n2) / 100;
    return step == 0 ? 1 : step;
}

// Requests and receives the unit's two archive blocks into LvtkOsFile and
// LvtkSFile. The ways out are those of the meter's download.
DownloadResult DownloadLvtkArchive(link::SerialLink& port, link::LinkState& state, const files::WorkingFiles& files,
                                   link::Operator& op);

// Requests and receives the archive of the instrument that answered the
// scan: the meter's into ArchiveFile, the LVTK unit's into its two files.
DownloadResult DownloadArchive(link::SerialLink& port, link::LinkState& state, const files::WorkingFiles& files,
                               link::Operator& op);

}  // namespace orvik::lvtk

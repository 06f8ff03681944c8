#pragma once
// The meter's archive download over the port that a successful scan left
// open.

#include <cstdint>

#include "link/Operator.h"
#include "link/Probe.h"
#include "link/SerialLink.h"
#include "link/Transfer.h"
#include "files/WorkingFiles.h"

namespace orvik::link {

// Gauge points are advanced every `step` bytes.
inline std::uint32_t MeterGaugeStep(std::uint32_t length) { return length / 100; }

// Requests and receives the meter's archive into ArchiveFile and shows the
// archive summary. Every way out closes the port and clears Connected; a
// failing file operation also hides the gauge, restores the cursor and
// removes the file being written before its FileError goes on to the
// caller.
DownloadResult DownloadMeterArchive(SerialLink& port, LinkState& state, const files::WorkingFiles& files, Operator& op);

}  // namespace orvik::link

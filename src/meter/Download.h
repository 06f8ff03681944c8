#pragma once
// The meter's archive download over the port that a successful scan left
// open.

#include <cstdint>

#include "files/WorkingFiles.h"
#include "operation/Operator.h"
#include "operation/Probe.h"
#include "serial/SerialLink.h"
#include "operation/Transfer.h"

namespace orvik::meter {

using link::DownloadResult;

// Gauge points are advanced every `step` bytes.
inline std::uint32_t MeterGaugeStep(std::uint32_t length) { return length / 100; }

// Requests and receives the meter's archive into ArchiveFile. Every way
// out closes the port and clears Connected; a stop or a failure leaves no
// ArchiveFile behind. A failing file operation also hides the gauge,
// restores the cursor and removes the file being written before its
// FileError goes on to the caller.
DownloadResult DownloadMeterArchive(link::SerialLink& port, link::LinkState& state, const files::WorkingFiles& files,
                                    link::Operator& op);

}  // namespace orvik::meter

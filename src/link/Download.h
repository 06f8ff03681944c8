#pragma once
// The archive download over the port that a successful scan left open.

#include <cstdint>

#include "link/Operator.h"
#include "link/Probe.h"
#include "link/SerialLink.h"
#include "link/WorkingFiles.h"

namespace orvik::link {

inline constexpr std::uint8_t kArchiveRequest = 0x1A;

// Gauge points are advanced every `step` bytes.
inline std::uint32_t MeterGaugeStep(std::uint32_t length) { return length / 100; }
inline std::uint32_t LvtkGaugeStep(std::uint32_t n1, std::uint32_t n2) {
    const std::uint32_t step = (n1 + n2) / 100;
    return step == 0 ? 1 : step;
}

// How a download ended, for callers and tests; the operator has already been
// told through `op`.
enum class DownloadResult {
    MeterArchive,   // ArchiveFile complete; the summary window was shown
    LvtkArchive,    // both LVTK files complete
    LinkBroken,     // "Обрыв связи"
    EmptyArchive,   // "Архив пуст"
    BadFormat,      // "Неверный формат данных"
    Corrupted,      // "Считанные данные искажены"
};

// Requests and receives the archive of the instrument that answered the
// scan: the meter's into ArchiveFile, the LVTK unit's into its two files.
// Every way out closes the port and clears Connected; a failing file
// operation also hides the gauge, restores the cursor and removes the files
// being written before its FileError goes on to the caller.
DownloadResult DownloadArchive(SerialLink& port, LinkState& state, const WorkingFiles& files, Operator& op);

}  // namespace orvik::link

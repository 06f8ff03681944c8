#pragma once
// The driver program's reports and what each one does to the main window.
// A report is a code, a 32-bit number and a few bytes: for code 1 a status
// number as Windows-1251 text, for code 6 the number itself is the progress.
// On Windows the three arrive as a WM_COPYDATA record (dwData, cbData,
// lpData); elsewhere over a local socket (ReportChannel.h).

#include <cstddef>
#include <cstdint>
#include <string>

namespace orvik::lvtk {

inline constexpr std::uint32_t kReportStatus = 1;
inline constexpr std::uint32_t kReportProgress = 6;
inline constexpr std::uint32_t kReportNumber = 7;

// The status numbers a driver reports, and their texts.
enum DriverStatus : int {
    kDriverConnected = 0,
    kDriverNotConnected = 1,
    kDriverLinkBroken = 2,
    kDriverNoData = 3,
    kDriverDataCorrupted = 4,
    kDriverDone = 5,
};
// The number our stand-in driver sends in a code 7 report when the blocks
// arrived whole but could not be written into its folder. The window takes
// no notice of a code 7 report, nor of a status outside 0 to 5: a driver is
// a program of its own and may mean anything by them.
inline constexpr int kStandInFilesNotWritten = 6;
// The status line text of a status number (0 to 5); null for any other.
const char* DriverStatusText(long long status);

struct ReportEffect {
    enum Kind {
        None,          // nothing changes (the window is still repainted)
        Status,        // the status line shows `text`
        Progress,      // the gauge's value becomes `progress` (its visibility stays)
        NotAnInteger,  // the error box shows `text`; nothing else changes
    } kind = None;
    std::string text;       // UTF-8
    int progress = 0;       // 0..100
    long long status = -1;  // Status: the driver's status number
};

// What one report does. `data` holds `dataSize` bytes (it may be null when
// dataSize is 0); the text is the bytes up to the first zero byte, at most
// min(cbData, dataSize) of them, read as Windows-1251. For code 6, cbData is
// the progress as a signed 32-bit number, held within 0..100.
ReportEffect DecodeReport(std::uint32_t code, std::uint32_t cbData, const std::uint8_t* data, std::size_t dataSize);

// The error text for a status text that is no decimal integer.
std::string NotAnIntegerText(const std::string& text);

}  // namespace orvik::lvtk

#pragma once
// Why a window test is skipped in its Windows build (under wine): the parts
// that need Linux alone. Each says what covers the same ground there.

namespace orvik::test {

// The simulator speaks through Linux pseudo-terminals. Under wine the
// windows-gui leg downloads through a COM port linked to one instead.
inline constexpr const char* kNeedsSimulator =
    "the simulator runs on Linux pseudo-terminals; the windows-gui leg downloads under wine through a COM port";
// Off Windows the driver reports come over a local socket; on Windows they
// are WM_COPYDATA messages, which tests of their own cover.
inline constexpr const char* kNeedsReportSocket = "driver reports come as WM_COPYDATA on Windows, not over a socket";
// pdfinfo and pdftotext (poppler-utils) are Linux programs.
inline constexpr const char* kNeedsPdfTools = "pdfinfo and pdftotext are Linux programs; the Linux run reads the PDF";
// TZ set by a test does not move a Windows clock: the summer-time test needs
// the system's zone to have the change it is about.
inline constexpr const char* kNeedsTimeZone =
    "the system's zone has no change to summer time in the night of 26.03.2023 (under wine: start with "
    "TZ=Europe/Berlin)";

}  // namespace orvik::test

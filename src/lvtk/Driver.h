#pragma once
// Starting the driver program that reads the LVTK unit's archives by
// itself: the file lvtkdriver.exe (Windows) or lvtkdriver (elsewhere) in the
// working directory, with the main window's handle in decimal and the
// digit 1 as its two arguments. The driver reports back to that window
// (DriverReport.h, ReportChannel.h).

#include <cstdint>
#include <string>
#include <vector>

namespace orvik::lvtk {

enum class DriverStart {
    Started,
    NotFound,     // "программа-драйвер не найдена"
    OutOfMemory,  // "недостаточно памяти"
    BadCall,      // "некорректный вызов программы-драйвера": any other failure
};

// The operator's text of a failed start; null for Started.
const char* DriverStartText(DriverStart result);

// "lvtkdriver.exe" on Windows, "lvtkdriver" elsewhere.
const char* DriverFileName();
// workDir + "/" + the file name.
std::string DriverPath(const std::string& workDir);
// The driver's arguments after its own name: the handle and "1".
std::vector<std::string> DriverArguments(std::uint64_t handle);

// Starts the driver and returns at once; nothing waits for it. No shell
// takes part: the path is the program, whatever blanks or quotes it holds.
// On Windows the driver's window starts minimized.
DriverStart StartDriver(const std::string& workDir, std::uint64_t handle);

}  // namespace orvik::lvtk

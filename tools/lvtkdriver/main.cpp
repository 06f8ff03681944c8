// lvtkdriver HANDLE 1: a stand-in for the driver program the main window
// starts to read the LVTK unit's archives. It finds the unit (the probe 0x55
// answered by 0xA5, on ports 1 to 16 at 115200 baud), requests the archive
// (0x1A: N1 and N2, two bytes each, low byte first, the two blocks and an
// 8-bit sum of their bytes), writes the blocks into os_tmp.lvtk and
// s_tmp.lvtk in its own folder, and reports to the window HANDLE:
//   status 0  connected            status 3  no archive data (N1 + N2 = 0)
//   status 1  not connected        status 4  data corrupted (sum differs)
//   status 2  link broken          status 5  done
// and the progress 0..100 while the blocks arrive (one report per point).
// When the blocks arrived whole but could not be written it sends no
// status 5 but a number report (code 7) of 6, which the window, as the
// driver's reports are fixed, takes no notice of; its standard error and
// exit status 1 tell the failure.
// On Windows the reports are WM_COPYDATA messages to the window HANDLE; on
// other systems records on the window's local socket (lvtk/ReportChannel.h).
// The files are written only when the archive is whole, each through a
// temporary file that takes its place once both are on the disk, so a full
// disk leaves the previous read-out as it was; a failed read-out leaves
// none behind. It also prints each report, one a line.
// Exit status: 0 archives read, 1 any failure, 2 wrong arguments.

#include <algorithm>
#include <cerrno>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include "files/FileError.h"
#include "files/ReplacingFileWriter.h"
#include "serial/SystemLink.h"
#include "operation/Probe.h"
#include "lvtk/DriverReport.h"
#include "lvtk/ReportChannel.h"
#include "files/FilePath.h"
#include "files/StandardStreams.h"
#include "common/CommandLine.h"

namespace {

using namespace orvik;

constexpr std::uint8_t kArchiveRequest = 0x1A;
constexpr std::uint8_t kUnitSpeedIndex = 3;

// The folder the driver's own file is in.
std::filesystem::path OwnFolder(const char* argv0) {
#ifdef _WIN32
    wchar_t buffer[32768];
    const DWORD n = ::GetModuleFileNameW(nullptr, buffer, static_cast<DWORD>(std::size(buffer)));
    if (n > 0 && n < std::size(buffer)) return std::filesystem::path(std::wstring(buffer, n)).parent_path();
#else
    std::error_code ec;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) return self.parent_path();
#endif
    return std::filesystem::absolute(argv0).parent_path();
}

class Reporter {
public:
    explicit Reporter(std::uint64_t handle) : sender_(handle) {}
    void Status(int status) {
        std::printf("status\t%d\t%s\n", status, lvtk::DriverStatusText(status));
        std::fflush(stdout);
        sender_.Status(status);
    }
    void Number(int number) {
        std::printf("number\t%d\n", number);
        std::fflush(stdout);
        sender_.Number(number);
    }
    void Progress(int value) {
        if (value == last_) return;
        last_ = value;
        sender_.Progress(value);
    }

private:
    lvtk::ReportSender sender_;
    int last_ = -1;
};

bool ReadBytes(link::SerialLink& port, std::uint8_t* out, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        port.ReadByte();
        if (port.LinkStatus != link::status::Ok) return false;
        out[i] = port.RxByte;
    }
    return true;
}

int Run(std::uint64_t handle, const std::filesystem::path& folder) {
    Reporter report(handle);
    link::SystemLink port("lvtkdriver");
    link::LinkState state;
    state.SpeedIndex = kUnitSpeedIndex;
    static constexpr std::array<std::uint8_t, 1> kAccepted{link::kAnswerLvtk};
    for (std::uint8_t p = 1; p <= link::kPortCount && !state.Connected; ++p) {
        state.PortNumber = p;
        link::ProbePort(port, state, link::SpeedOf(state.SpeedIndex), kAccepted);
        if (!state.Connected) port.ClosePort();
    }
    if (!state.Connected) {
        report.Status(lvtk::kDriverNotConnected);
        return 1;
    }
    report.Status(lvtk::kDriverConnected);

    port.WriteByte(kArchiveRequest);  // the reads that follow decide
    std::uint8_t header[4];
    if (!ReadBytes(port, header, sizeof header)) {
        port.ClosePort();
        report.Status(lvtk::kDriverLinkBroken);
        return 1;
    }
    const std::uint32_t n1 = header[0] | (header[1] << 8);
    const std::uint32_t n2 = header[2] | (header[3] << 8);
    if (n1 + n2 == 0) {
        port.ClosePort();
        report.Status(lvtk::kDriverNoData);
        return 1;
    }

    std::string data(n1 + n2, '\0');
    const std::uint32_t step = std::max<std::uint32_t>(1, (n1 + n2) / 100);
    report.Progress(0);
    std::uint8_t sum = 0;
    bool whole = true;
    for (std::uint32_t i = 0; i < n1 + n2; ++i) {
        port.ReadByte();
        if (port.LinkStatus != link::status::Ok) {
            whole = false;
            break;
        }
        data[i] = static_cast<char>(port.RxByte);
        sum = static_cast<std::uint8_t>(sum + port.RxByte);
        if ((i + 1) % step == 0) report.Progress(static_cast<int>(std::min<std::uint32_t>(100, (i + 1) / step)));
    }
    if (whole) {
        port.ReadByte();
        whole = port.LinkStatus == link::status::Ok;
    }
    const std::uint8_t checksum = port.RxByte;
    port.ClosePort();
    if (!whole) {
        report.Status(lvtk::kDriverLinkBroken);
        return 1;
    }
    if (checksum != sum) {
        report.Status(lvtk::kDriverDataCorrupted);
        return 1;
    }
    try {
        // Both blocks are written before either takes its place.
        files::ReplacingFileWriter os(files::Utf8Name(folder / "os_tmp.lvtk"));
        files::ReplacingFileWriter s(files::Utf8Name(folder / "s_tmp.lvtk"));
        const auto write = [](files::ReplacingFileWriter& out, const char* bytes, std::size_t size) {
            if (size > 0 && std::fwrite(bytes, 1, size, out.file()) != size)
                throw files::FileError(files::FileAction::Write, out.target(), errno);
        };
        write(os, data.data(), n1);
        write(s, data.data() + n1, n2);
        os.Commit();
        s.Commit();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "lvtkdriver: %s\n", e.what());
        report.Number(lvtk::kStandInFilesNotWritten);
        return 1;
    }
    report.Progress(100);
    report.Status(lvtk::kDriverDone);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    orvik::files::OpenClosedStandardStreams();
    const char* usage = "usage: lvtkdriver HANDLE 1\n";
    std::uint64_t handle = 0;
    try {
        if (argc != 3 || std::strcmp(argv[2], "1") != 0) throw orvik::tools::UsageError("HANDLE and 1 expected");
        handle = orvik::tools::ParseWholeNumber(argv[1], "HANDLE", 0, UINT64_MAX);
    } catch (const orvik::tools::UsageError& e) {
        std::fprintf(stderr, "lvtkdriver: %s\n%s", e.what(), usage);
        return 2;
    }
    try {
        return Run(handle, OwnFolder(argv[0]));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "lvtkdriver: %s\n", e.what());
        return 1;
    }
}

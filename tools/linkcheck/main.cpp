// orvik-linkcheck: the scan, the archive download and single port
// operations through the program's real serial code, with the operator's
// side printed as text. It runs in the current directory as the program
// does: PortFile, ArchiveFile and the LVTK files are read and written there.
//
//   orvik-linkcheck scan [--no-idle] [--port NAME [--only]]
//   orvik-linkcheck download [--no-idle] [--stop-after BYTES] [--port NAME [--only]]
//   orvik-linkcheck open PORT [BAUD]
//   orvik-linkcheck wait PORT MS [--no-idle]
//   orvik-linkcheck exchange PORT BAUD BYTE [--no-idle]
//   orvik-linkcheck ports [--sources]
//   orvik-linkcheck upload TABLE.tbl [--yes | --no] [--choose N] [--port NAME [--only]]  (Upload.cpp)
//   orvik-linkcheck --version
//
// Output: one fact a line, "key<TAB>value", UTF-8. scan and download print
// the operator's side as it happens (status, box, gauge, ... lines: see
// TextOperator.h), then
//   result      connected | no-connection (scan, or a download whose scan
//               found nothing) | busy (nothing answered, and a line that was
//               busy with the rest of an answer did not fall silent in time),
//               meter-archive | lvtk-archive | link-broken |
//               empty-archive | bad-format | corrupted | stopped (download)
//   PortNumber, SpeedIndex, Connected, WideAddresses, LvtkAnswered, port-open
//   PortName    the port the link is on when it is one known by its name
//               (a chosen port beyond 1 to 16); not printed otherwise
//   idle-calls  how often the idle hook ran (not with --no-idle)
// PORT is a port number (1 to 255; 1 to 16 are the scan's), or a port's
// name ("COM23", "/dev/ttyUSB8"); --port NAME is the port chosen in the
// settings window: scanned first, and with --only alone.
// open prints LinkStatus, port-open and elapsed-ms; wait prints open (the
// LinkStatus of the open), timeout-set, LinkStatus, RxByte (0x5A before the
// read), elapsed-ms, idle-calls; exchange prints open, write, bytes-read,
// sum (of the bytes read, modulo 256), LinkStatus and elapsed-ms of the
// failed read, idle-calls.
// ports prints one line for each port the system has, as the settings
// window lists them,
//   port<TAB>NAME<TAB>DESCRIPTION<TAB>DEVICE<TAB>STATE[<TAB>DETAIL...]
// where STATE is absent, free, not-serial, busy, denied or error and the
// details say why a port cannot be opened (the list is in PortList.h): for
// the technician whose instrument is plugged in and still not found.
// Exit status (the README's table): 0 the operation ran and, for scan and
// download, succeeded (connected; meter-archive or lvtk-archive); 1 a file
// operation failed ("error" line) or standard output could not be written;
// 2 wrong arguments; scan and download that did not succeed: 3
// no-connection, 4 link-broken, 5 empty-archive, 6 bad-format, 7 corrupted,
// 8 stopped, 9 busy.
// open, wait and exchange print the port's outcome and exit 0.

#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "PortList.h"
#include "TextOperator.h"
#include "Upload.h"
#include "link/SystemLink.h"
#include "lvtk/Download.h"
#include "link/Probe.h"
#include "files/WorkingFiles.h"
#include "files/FilePath.h"
#include "files/StandardStreams.h"
#include "common/CommandLine.h"
#include "orvik/Version.h"

using orvik::tools::ParseWholeNumber;
using orvik::tools::UsageError;

namespace {

using namespace orvik;
using linkcheck::PrintLine;
using Clock = std::chrono::steady_clock;

constexpr const char* kUsage =
    "usage:\n"
    "  orvik-linkcheck scan [--no-idle] [--port NAME [--only]]\n"
    "      the connection scan, with PortFile in the current directory;\n"
    "      the port is closed afterwards\n"
    "  orvik-linkcheck download [--no-idle] [--stop-after BYTES] [--port NAME [--only]]\n"
    "      the scan and, when it connects, the archive download into the\n"
    "      current directory, as \"read archive\" in the program; with\n"
    "      --stop-after, stopped as the operator stops it once BYTES came\n"
    "      --port NAME: the port chosen in the settings, scanned first (COM23,\n"
    "      /dev/ttyUSB8); --only: that port alone\n"
    "  orvik-linkcheck open PORT [BAUD]\n"
    "      open PORT (19200 baud unless given): the LinkStatus code and the time taken\n"
    "  orvik-linkcheck wait PORT MS [--no-idle]\n"
    "      open PORT, set a read time-out of MS milliseconds and read once\n"
    "  orvik-linkcheck exchange PORT BAUD BYTE [--no-idle]\n"
    "      open PORT at BAUD, send BYTE (0 to 255) and read with a 1000 ms time-out\n"
    "      until a read fails: the bytes read, that read's LinkStatus and its wait\n"
    "      PORT: a number (1 to 255; the scan's are 1 to 16) or a port's name\n"
    "  orvik-linkcheck ports [--sources]\n"
    "      every serial port of this system, as the settings window lists them,\n"
    "      and whether this user can open it, one line a port:\n"
    "      port<TAB>NAME<TAB>DESCRIPTION<TAB>DEVICE<TAB>STATE[<TAB>DETAIL...]\n"
    "        absent                              no such device\n"
    "        free                                can be opened, a serial port\n"
    "        not-serial                          can be opened, but no serial port\n"
    "        busy exclusive|locked               another program holds it\n"
    "        denied not-in-group GROUP USER      the device belongs to GROUP; USER is\n"
    "                                            not in it (usermod -aG GROUP USER)\n"
    "        denied not-in-this-login GROUP USER USER was added to GROUP after this\n"
    "                                            login began: log in again\n"
    "        denied no-group-permission GROUP MODE  the group may not use it either\n"
    "        denied owner-permission USER MODE   the owner's own bits forbid it\n"
    "        denied unreachable MESSAGE          a folder on the way is closed\n"
    "        denied unexplained MODE             the bits allow it; an access list or\n"
    "                                            a security module refuses\n"
    "        error CODE MESSAGE                  the open failed otherwise (a /dev/ttyS\n"
    "                                            node without hardware: I/O error)\n"
    "      the ports are opened and closed at once, their settings left as they are;\n"
    "      --sources (Windows): first what SetupAPI (setupapi<TAB>NAME<TAB>FRIENDLY),\n"
    "      the DOS devices (dosdevice<TAB>NAME<TAB>TARGET) and the SERIALCOMM key\n"
    "      (serialcomm<TAB>NAME) each reported, and under wine the COM links of the\n"
    "      prefix's dosdevices folder (winelink<TAB>NAME)\n"
    "  orvik-linkcheck upload TABLE.tbl [--yes | --no] [--choose N] [--port NAME [--only]]\n"
    "      the propeller table upload of \"характеристика винта\", with PortFile in\n"
    "      the current directory: --yes or --no answers whether to replace the\n"
    "      table of the same propeller (none given: no); --choose N (1 to 20) is\n"
    "      the slot to replace when none is free and answers \"are you sure\" with\n"
    "      yes. Prints the operator's side, file, question, slots and result lines;\n"
    "      exit status 0 when the table was stored, 1 when not, 2 wrong arguments\n"
    "--no-idle: no idle hook on the port (by default one is set, counting the\n"
    "times a waiting read lets other work run, and the count is printed)\n"
    "ORVIK_PORT_DIR: port N is $ORVIK_PORT_DIR/COM<N> instead of the fixed table,\n"
    "and a port's name without a slash is a link in that folder\n"
    "ORVIK_TRACE: a file that receives a trace of every serial event (see the README)\n"
    "--help prints this text, --version the program's version.\n";

long long MillisecondsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// The exit status of each outcome of scan and download.
constexpr int kExitNoConnection = 3;
constexpr int kExitBusy = 9;

int ExitStatus(link::DownloadResult r) {
    switch (r) {
        case link::DownloadResult::MeterArchive:
        case link::DownloadResult::LvtkArchive: return 0;
        case link::DownloadResult::LinkBroken: return 4;
        case link::DownloadResult::EmptyArchive: return 5;
        case link::DownloadResult::BadFormat: return 6;
        case link::DownloadResult::Corrupted: return 7;
        case link::DownloadResult::Stopped: return 8;
    }
    return 1;
}

const char* ResultName(link::DownloadResult r) {
    switch (r) {
        case link::DownloadResult::MeterArchive: return "meter-archive";
        case link::DownloadResult::LvtkArchive: return "lvtk-archive";
        case link::DownloadResult::LinkBroken: return "link-broken";
        case link::DownloadResult::EmptyArchive: return "empty-archive";
        case link::DownloadResult::BadFormat: return "bad-format";
        case link::DownloadResult::Corrupted: return "corrupted";
        case link::DownloadResult::Stopped: return "stopped";
    }
    return "unknown";
}

void PrintState(const link::LinkState& state, const link::SerialLink& port, long long idleCalls, bool idle) {
    PrintLine("PortNumber", state.PortNumber);
    if (!state.PortName.empty()) PrintLine("PortName", state.PortName);
    PrintLine("SpeedIndex", state.SpeedIndex);
    PrintLine("Connected", state.Connected ? 1 : 0);
    PrintLine("WideAddresses", state.WideAddresses ? 1 : 0);
    PrintLine("LvtkAnswered", state.LvtkAnswered ? 1 : 0);
    PrintLine("port-open", port.IsOpen() ? 1 : 0);
    if (idle) PrintLine("idle-calls", idleCalls);
}

// "scan" and "download": what "считать архив" runs, in the current directory.
int RunLinkOperation(bool download, bool idle, std::optional<std::uint64_t> stopAfter, const link::ChosenPort& chosen) {
    const files::WorkingFiles files = files::WorkingFiles::InCurrentDirectory();
    link::SystemLink port("orvik-linkcheck");
    long long idleCalls = 0;
    if (idle) port.SetIdleHook([&idleCalls] { ++idleCalls; });
    link::LinkState state;
    state.Chosen = chosen;
    linkcheck::TextOperator op(files.ArchiveFile);
    op.stopAfter = stopAfter;

    const link::ScanResult scan = link::ScanPorts(port, state, files, op);
    const bool connected = scan == link::ScanResult::Connected;
    if (!download || !connected) {
        const bool busy = scan == link::ScanResult::Busy;
        PrintLine("result", connected ? "connected" : busy ? "busy" : "no-connection");
        PrintState(state, port, idleCalls, idle);
        return connected ? 0 : busy ? kExitBusy : kExitNoConnection;
    }
    const link::DownloadResult result = lvtk::DownloadArchive(port, state, files, op);
    op.Conclude(result);
    PrintLine("result", ResultName(result));
    PrintState(state, port, idleCalls, idle);
    return ExitStatus(result);
}

// A port of the command line: a number, or a port's name.
struct PortArgument {
    std::uint8_t number = 0;  // 0: by its name
    std::string name;
};

PortArgument ParsePort(const std::string& text) {
    if (!text.empty() && text.find_first_not_of("0123456789") == std::string::npos)
        return {static_cast<std::uint8_t>(ParseWholeNumber(text, "PORT", 1, 255)), {}};
    if (text.empty()) throw UsageError("PORT is empty");
    return {0, text};
}

void Open(link::SerialLink& port, const PortArgument& which, std::uint32_t baud) {
    if (which.number != 0) port.OpenPort(which.number, baud, link::kDataBits8, link::kOneStopBit, link::kNoParity);
    else port.OpenNamedPort(which.name, baud, link::kDataBits8, link::kOneStopBit, link::kNoParity);
}

int RunOpen(const PortArgument& which, std::uint32_t baud) {
    link::SystemLink port("orvik-linkcheck");
    const auto start = Clock::now();
    Open(port, which, baud);
    const long long elapsed = MillisecondsSince(start);
    PrintLine("LinkStatus", port.LinkStatus);
    PrintLine("port-open", port.IsOpen() ? 1 : 0);
    PrintLine("elapsed-ms", elapsed);
    return 0;
}

int RunWait(const PortArgument& which, std::uint32_t ms, bool idle) {
    link::SystemLink port("orvik-linkcheck");
    long long idleCalls = 0;
    if (idle) port.SetIdleHook([&idleCalls] { ++idleCalls; });
    Open(port, which, 19200);
    PrintLine("open", port.LinkStatus);
    if (port.LinkStatus != link::status::Ok) return 0;
    port.PurgeInput();
    PrintLine("timeout-set", port.SetReadTimeout(ms) ? 1 : 0);
    constexpr std::uint8_t kMarker = 0x5A;  // shows whether a failed read touched RxByte
    port.RxByte = kMarker;
    const auto start = Clock::now();
    port.ReadByte();
    const long long elapsed = MillisecondsSince(start);
    PrintLine("LinkStatus", port.LinkStatus);
    PrintLine("RxByte", port.RxByte);
    PrintLine("elapsed-ms", elapsed);
    if (idle) PrintLine("idle-calls", idleCalls);
    return 0;
}

// One request byte and everything that comes back, as the download reads
// it: one ReadByte per byte with the probe's time-out, up to the first
// failed read.
int RunExchange(const PortArgument& which, std::uint32_t baud, std::uint8_t request, bool idle) {
    link::SystemLink port("orvik-linkcheck");
    long long idleCalls = 0;
    if (idle) port.SetIdleHook([&idleCalls] { ++idleCalls; });
    Open(port, which, baud);
    PrintLine("open", port.LinkStatus);
    if (port.LinkStatus != link::status::Ok) return 0;
    port.PurgeInput();
    port.SetReadTimeout(link::kProbeReadTimeoutMs);
    port.WriteByte(request);
    PrintLine("write", port.LinkStatus);
    long long count = 0;
    unsigned sum = 0;
    long long lastWait = 0;
    for (;;) {
        const auto start = Clock::now();
        port.ReadByte();
        lastWait = MillisecondsSince(start);
        if (port.LinkStatus != link::status::Ok) break;
        ++count;
        sum = (sum + port.RxByte) & 0xFF;
    }
    PrintLine("bytes-read", count);
    PrintLine("sum", sum);
    PrintLine("LinkStatus", port.LinkStatus);
    PrintLine("elapsed-ms", lastWait);
    if (idle) PrintLine("idle-calls", idleCalls);
    return 0;
}

int Run(const std::vector<std::string>& args) {
    if (args.empty()) throw UsageError("no command given");
    if (args[0] == "upload") return linkcheck::RunUpload(args);
    std::vector<std::string> positional;
    bool idle = true;
    bool sources = false;
    std::optional<std::uint64_t> stopAfter;
    link::ChosenPort chosen;
    const bool linkOperation = args[0] == "scan" || args[0] == "download";
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--no-idle") idle = false;
        else if (args[i] == "--stop-after" && args[0] == "download" && i + 1 < args.size())
            stopAfter = static_cast<std::uint64_t>(ParseWholeNumber(args[++i], "--stop-after", 0, 1 << 30));
        else if (args[i] == "--port" && linkOperation && i + 1 < args.size() && !args[i + 1].empty())
            chosen.name = args[++i];
        else if (args[i] == "--only" && linkOperation) chosen.only = true;
        else if (args[i] == "--sources" && args[0] == "ports") sources = true;
        else if (args[i].size() > 1 && args[i][0] == '-') throw UsageError("unknown option " + args[i]);
        else positional.push_back(args[i]);
    }
    const std::string& command = args[0];
    if (linkOperation) {
        if (!positional.empty()) throw UsageError(command + " takes no arguments");
        if (chosen.only && chosen.name.empty()) throw UsageError("--only needs --port NAME");
        return RunLinkOperation(command == "download", idle, stopAfter, chosen);
    }
    if (command == "open") {
        if (positional.empty() || positional.size() > 2 || !idle) throw UsageError("open needs PORT [BAUD]");
        const auto baud = positional.size() == 2 ? ParseWholeNumber(positional[1], "BAUD", 1, 4000000) : 19200;
        return RunOpen(ParsePort(positional[0]), static_cast<std::uint32_t>(baud));
    }
    if (command == "wait") {
        if (positional.size() != 2) throw UsageError("wait needs PORT and MS");
        return RunWait(ParsePort(positional[0]), static_cast<std::uint32_t>(ParseWholeNumber(positional[1], "MS", 0, 600000)),
                       idle);
    }
    if (command == "exchange") {
        if (positional.size() != 3) throw UsageError("exchange needs PORT, BAUD and BYTE");
        return RunExchange(ParsePort(positional[0]),
                           static_cast<std::uint32_t>(ParseWholeNumber(positional[1], "BAUD", 1, 4000000)),
                           static_cast<std::uint8_t>(ParseWholeNumber(positional[2], "BYTE", 0, 255)), idle);
    }
    if (command == "ports") {
        if (!positional.empty() || !idle) throw UsageError("ports takes no arguments");
#ifndef _WIN32
        if (sources) throw UsageError("--sources: the sources of the list are Windows'");
#endif
        return linkcheck::RunPorts(sources);
    }
    throw UsageError("unknown command " + command);
}

}  // namespace

// What a command ran into, unless its output was lost: a script that reads
// the lines must not take missing ones for an answer.
int Finish(int status) {
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        std::fputs("orvik-linkcheck: standard output could not be written\n", stderr);
        return 1;
    }
    return status;
}

int main(int argc, char** argv) {
    orvik::files::OpenClosedStandardStreams();
    linkcheck::SetUpOutput();
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kUsage, stdout);
        return Finish(0);
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("orvik-linkcheck %s\n", orvik::kVersion);
        return Finish(0);
    }
    try {
        std::vector<std::string> args = orvik::files::CommandLineArguments(argc, argv);
        args.erase(args.begin());
        return Finish(Run(args));
    } catch (const UsageError& e) {
        std::fprintf(stderr, "orvik-linkcheck: %s\n%s", e.what(), kUsage);
        return 2;
    } catch (const std::exception& e) {
        PrintLine("error", e.what());
        return Finish(1);
    }
}

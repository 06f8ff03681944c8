// orvik-linkcheck: the scan, the archive download and single port
// operations through the program's real serial code, with the operator's
// side printed as text. It runs in the current directory as the program
// does: PortFile, ArchiveFile and the LVTK files are read and written there.
//
//   orvik-linkcheck scan [--port NAME [--only]]
//   orvik-linkcheck download [--stop-after BYTES] [--port NAME [--only]]
//   orvik-linkcheck open PORT [BAUD]
//   orvik-linkcheck wait PORT MS
//   orvik-linkcheck exchange PORT BAUD BYTE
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
// PORT is a port number (1 to 255; 1 to 16 are the scan's), or a port's
// name ("COM23", "/dev/ttyUSB8"); --port NAME is the port chosen in the
// settings window: scanned first, and with --only alone.
// open prints LinkStatus, port-open and elapsed-ms; wait prints open (the
// LinkStatus of the open), timeout-set, LinkStatus, RxByte (0x5A before the
// read), elapsed-ms; exchange prints open, write, bytes-read,
// sum (of the bytes read, modulo 256), LinkStatus and elapsed-ms of the
// failed read.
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
#include <cerrno>
#include <cstring>
#include <string_view>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "PortList.h"
#include "TextOperator.h"
#include "Upload.h"
#include "serial/SystemLink.h"
#include "lvtk/Download.h"
#include "operation/Probe.h"
#include "files/WorkingFiles.h"
#include "files/FilePath.h"
#include "files/StandardStreams.h"
#include "common/CommandLine.h"
#include "common/StandardOutput.h"
#include "orvik/Version.h"

using orvik::tools::ParseWholeNumber;
using orvik::tools::UsageError;

namespace {

using namespace orvik;
using linkcheck::PrintLine;
using linkcheck::UploadOptions;
using Clock = std::chrono::steady_clock;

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

void PrintState(const link::LinkState& state, const link::SerialLink& port) {
    PrintLine("PortNumber", state.PortNumber);
    if (!state.PortName.empty()) PrintLine("PortName", state.PortName);
    PrintLine("SpeedIndex", state.SpeedIndex);
    PrintLine("Connected", state.Connected ? 1 : 0);
    PrintLine("WideAddresses", state.WideAddresses ? 1 : 0);
    PrintLine("LvtkAnswered", state.LvtkAnswered ? 1 : 0);
    PrintLine("port-open", port.IsOpen() ? 1 : 0);
}

// "scan" and "download": what "считать архив" runs, in the current directory.
int RunLinkOperation(bool download, std::optional<std::uint64_t> stopAfter, const link::ChosenPort& chosen) {
    const files::WorkingFiles files = files::WorkingFiles::InCurrentDirectory();
    link::SystemLink port("orvik-linkcheck");
    link::LinkState state;
    state.Chosen = chosen;
    linkcheck::TextOperator op(files.ArchiveFile);
    op.stopAfter = stopAfter;

    const link::ScanResult scan = link::ScanPorts(port, state, files, op);
    const bool connected = scan == link::ScanResult::Connected;
    if (!download || !connected) {
        const bool busy = scan == link::ScanResult::Busy;
        PrintLine("result", connected ? "connected" : busy ? "busy" : "no-connection");
        PrintState(state, port);
        return connected ? 0 : busy ? kExitBusy : kExitNoConnection;
    }
    const link::DownloadResult result = lvtk::DownloadArchive(port, state, files, op);
    op.Conclude(result);
    PrintLine("result", ResultName(result));
    PrintState(state, port);
    return ExitStatus(result);
}

// A port of the command line: a number, or a port's name.
struct PortArgument {
    std::uint8_t number = 0;  // 0: by its name
    std::string name;
};

PortArgument ParsePort(const std::string& text) {
    if (!text.empty() && text.find_first_not_of("0123456789") == std::string::npos)
        return {static_cast<std::uint8_t>(ParseWholeNumber(text, "ПОРТ", 1, 255)), {}};
    if (text.empty()) throw UsageError("ПОРТ: пустое имя");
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

int RunWait(const PortArgument& which, std::uint32_t ms) {
    link::SystemLink port("orvik-linkcheck");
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
    return 0;
}

// One request byte and everything that comes back, as the download reads
// it: one ReadByte per byte with the probe's time-out, up to the first
// failed read.
int RunExchange(const PortArgument& which, std::uint32_t baud, std::uint8_t request) {
    link::SystemLink port("orvik-linkcheck");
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
    return 0;
}

// The command line as read.
struct Arguments {
    std::string command;
    bool help = false;
    bool sources = false;
    std::optional<std::uint64_t> stopAfter;
    UploadOptions upload;  // its port is the chosen port of scan and download too
};

using V = std::string_view;
using Option = tools::Option<Arguments>;
using tools::Use;

// upload takes each of its answers once, as it always has; scan and download
// take the last --port given.
constexpr Option kOptions[] = {
    {"--stop-after",
     {},
     "БАЙТЫ",
     "прервать считывание, как его прерывает оператор,\nкогда придёт столько байтов",
     [](Arguments& a, V v, V n) { a.stopAfter = ParseWholeNumber(v, n, 0, 1 << 30); }},
    {"--port",
     {},
     "ИМЯ",
     "порт, выбранный в настройках: опрашивается первым\n(COM23, /dev/ttyUSB8)",
     [](Arguments& a, V v, V) {
         if (v.empty() || (a.command == "upload" && !a.upload.port.name.empty()))
             throw UsageError("--port: нужно одно имя порта");
         a.upload.port.name = std::string(v);
     }},
    {"--only", {}, {}, "с --port: только этот порт", [](Arguments& a, V, V) { a.upload.port.only = true; }},
    {"--sources",
     {},
     {},
     "(Windows) сначала то, что сообщил каждый источник:\n"
     "SetupAPI (setupapi<TAB>ИМЯ<TAB>ОПИСАНИЕ), устройства\n"
     "DOS (dosdevice<TAB>ИМЯ<TAB>ЦЕЛЬ) и раздел SERIALCOMM\n"
     "(serialcomm<TAB>ИМЯ), а под wine — ссылки COM папки\n"
     "dosdevices префикса (winelink<TAB>ИМЯ)",
     [](Arguments& a, V, V) { a.sources = true; }},
    {"--yes",
     {},
     {},
     "заменить таблицу того же винта",
     [](Arguments& a, V, V) {
         if (a.upload.replace) throw UsageError("--yes или --no указывается один раз");
         a.upload.replace = true;
     }},
    {"--no",
     {},
     {},
     "не заменять её (так и без --yes и --no)",
     [](Arguments& a, V, V) {
         if (a.upload.replace) throw UsageError("--yes или --no указывается один раз");
         a.upload.replace = false;
     }},
    {"--choose",
     {},
     "N",
     "ячейка (от 1 до 20), которую заменить, когда\n"
     "свободной нет; на вопрос «вы уверены» — да",
     [](Arguments& a, V v, V n) {
         if (a.upload.choose) throw UsageError("--choose: нужен один номер ячейки");
         a.upload.choose = static_cast<int>(ParseWholeNumber(v, n, 1, 20));
     }},
    {"--help", "-h", {}, "этот текст", [](Arguments& a, V, V) { a.help = true; }},
};

const tools::Grammar<Arguments>& LinkcheckGrammar() {
    static const tools::Grammar<Arguments> grammar{
        "orvik-linkcheck",
        kOptions,
        {
            {"scan",
             "",
             {{"--port"}, {"--only"}},
             "поиск соединения с PortFile в текущей папке; порт затем закрывается"},
            {"download",
             "",
             {{"--stop-after"}, {"--port"}, {"--only"}},
             "поиск соединения и, когда оно установлено, считывание архива в текущую\n"
             "папку, как «считать архив» в программе"},
            {"open",
             "ПОРТ [СКОРОСТЬ]",
             {},
             "открыть ПОРТ (на 19200 бод, если СКОРОСТЬ не указана): код LinkStatus\n"
             "и сколько это заняло"},
            {"wait",
             "ПОРТ МС",
             {},
             "открыть ПОРТ, задать время ожидания чтения МС миллисекунд и прочитать\n"
             "один раз"},
            {"exchange",
             "ПОРТ СКОРОСТЬ БАЙТ",
             {},
             "открыть ПОРТ на СКОРОСТИ, послать БАЙТ (от 0 до 255) и читать с\n"
             "ожиданием 1000 мс, пока чтение не сорвётся: прочитанные байты,\n"
             "LinkStatus этого чтения и его ожидание\n"
             "ПОРТ: номер (от 1 до 255; поиск опрашивает 1–16) или имя порта"},
            {"ports",
             "",
             {{"--sources"}},
             "все последовательные порты системы, как их показывает окно настроек,\n"
             "и может ли этот пользователь открыть каждый, по строке на порт:\n"
             "port<TAB>ИМЯ<TAB>ОПИСАНИЕ<TAB>УСТРОЙСТВО<TAB>СОСТОЯНИЕ[<TAB>ДЕТАЛИ...]\n"
             "  absent                              такого устройства нет\n"
             "  free                                открывается, последовательный порт\n"
             "  not-serial                          открывается, но не последовательный\n"
             "  busy exclusive|locked               его держит другая программа\n"
             "  denied not-in-group ГРУППА ПОЛЬЗ    устройство принадлежит ГРУППЕ,\n"
             "                                      ПОЛЬЗ в неё не входит\n"
             "                                      (usermod -aG ГРУППА ПОЛЬЗ)\n"
             "  denied not-in-this-login ГРУППА ПОЛЬЗ  ПОЛЬЗ добавлен в ГРУППУ после\n"
             "                                      входа в систему: войдите заново\n"
             "  denied no-group-permission ГРУППА ПРАВА  группе тоже нельзя\n"
             "  denied owner-permission ПОЛЬЗ ПРАВА  запрещают права самого владельца\n"
             "  denied unreachable СООБЩЕНИЕ        закрыта папка на пути к нему\n"
             "  denied unexplained ПРАВА            права разрешают; отказывает список\n"
             "                                      доступа или модуль безопасности\n"
             "  error КОД СООБЩЕНИЕ                 открыть не удалось иначе (узел\n"
             "                                      /dev/ttyS без устройства: ошибка\n"
             "                                      ввода-вывода)\n"
             "порты открываются и сразу закрываются, их настройки не меняются"},
            {"upload",
             "ТАБЛИЦА.tbl",
             {{"--yes"}, {"--no"}, {"--choose"}, {"--port"}, {"--only"}},
             "запись характеристики винта в блок ЛВТК, как «характеристика винта»\n"
             "в программе, с PortFile в текущей папке; выводит сторону оператора,\n"
             "строки file, question, slots и result; код выхода 0, когда таблица\n"
             "записана, 1 — когда нет"},
        },
        {"--help"},
        tools::Repeats::LastCounts,
        "--help",
    };
    return grammar;
}

std::string Usage() {
    return tools::Usage(LinkcheckGrammar(), {},
                        "ORVIK_PORT_DIR: порт N — это $ORVIK_PORT_DIR/COM<N>, а не постоянная таблица,\n"
                        "а имя порта без косой черты — ссылка в этой папке\n"
                        "ORVIK_TRACE: файл, в который пишется каждое событие порта (см. README)\n"
                        "--help выводит этот текст, --version — версию программы.\n"
                        "Код выхода: 0 — операция выполнена (scan и download — успешно); 1 — ошибка\n"
                        "файла (строка error) или стандартный вывод не записан; 2 — неверные\n"
                        "аргументы; scan и download без успеха: 3 no-connection, 4 link-broken,\n"
                        "5 empty-archive, 6 bad-format, 7 corrupted, 8 stopped, 9 busy.\n");
}

int Run(const std::vector<std::string>& args) {
    const tools::CommandLine<Arguments> line = tools::ReadCommandLine(args, LinkcheckGrammar());
    Arguments a;
    a.command = args[0];
    line.Apply(a);
    if (a.help) {
        std::fputs(Usage().c_str(), stdout);
        return 0;
    }
    const std::string& command = a.command;
    const std::vector<std::string>& operands = line.operands;
    const bool linkOperation = command == "scan" || command == "download" || command == "upload";
    if (linkOperation && a.upload.port.only && a.upload.port.name.empty()) throw UsageError("--only: нужен --port ИМЯ");
    if (command == "scan" || command == "download") {
        if (!operands.empty()) throw UsageError(command + " не принимает аргументов");
        return RunLinkOperation(command == "download", a.stopAfter, a.upload.port);
    }
    if (command == "upload") {
        if (operands.size() != 1) throw UsageError("upload: нужен один файл таблицы");
        a.upload.table = operands[0];
        return linkcheck::RunUpload(a.upload);
    }
    if (command == "open") {
        if (operands.empty() || operands.size() > 2) throw UsageError("open: нужны ПОРТ [СКОРОСТЬ]");
        const auto baud = operands.size() == 2 ? ParseWholeNumber(operands[1], "СКОРОСТЬ", 1, 4000000) : 19200;
        return RunOpen(ParsePort(operands[0]), static_cast<std::uint32_t>(baud));
    }
    if (command == "wait") {
        if (operands.size() != 2) throw UsageError("wait: нужны ПОРТ и МС");
        return RunWait(ParsePort(operands[0]),
                       static_cast<std::uint32_t>(ParseWholeNumber(operands[1], "МС", 0, 600000)));
    }
    if (command == "exchange") {
        if (operands.size() != 3) throw UsageError("exchange: нужны ПОРТ, СКОРОСТЬ и БАЙТ");
        return RunExchange(ParsePort(operands[0]),
                           static_cast<std::uint32_t>(ParseWholeNumber(operands[1], "СКОРОСТЬ", 1, 4000000)),
                           static_cast<std::uint8_t>(ParseWholeNumber(operands[2], "БАЙТ", 0, 255)));
    }
    // ports
    if (!operands.empty()) throw UsageError("ports не принимает аргументов");
#ifndef _WIN32
    if (a.sources) throw UsageError("--sources: источники списка — у Windows");
#endif
    return linkcheck::RunPorts(a.sources);
}

}  // namespace

// What a command ran into, unless its output was lost: a script that reads
// the lines must not take missing ones for an answer.
int Finish(int status) {
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0 || linkcheck::OutputError() != 0) {
        const int error = linkcheck::OutputError() != 0 ? linkcheck::OutputError() : errno;
        std::fprintf(stderr, "orvik-linkcheck: %s\n", tools::StandardOutputFailure(error).c_str());
        return 1;
    }
    return status;
}

int main(int argc, char** argv) {
    orvik::tools::OpenStandardStreams();
    linkcheck::SetUpOutput();
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(Usage().c_str(), stdout);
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
        std::fprintf(stderr, "orvik-linkcheck: %s\n%s", e.what(), Usage().c_str());
        return 2;
    } catch (const std::exception& e) {
        PrintLine("error", e.what());
        return Finish(1);
    }
}

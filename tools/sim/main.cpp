// orvik-sim: the meter or the LVTK unit behind a pseudo-terminal published as
// <port-dir>/COM<N> (or another name), until SIGINT or SIGTERM.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <iostream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "common/CommandLine.h"
#include "files/StandardStreams.h"
#include "sim/Simulator.h"

namespace {

using orvik::sim::Config;
using orvik::sim::Device;
using orvik::sim::Event;
using orvik::sim::FrameFault;
using orvik::sim::ProbeFault;
using orvik::sim::WriteFault;

using orvik::tools::ParseWholeNumber;
using orvik::tools::UsageError;

// Numbers separated by ':', exactly `count` of them.
std::vector<unsigned long> ParseList(std::string_view text, std::string_view option, std::size_t count,
                                     unsigned long max) {
    // Splits on each ':' and checks the count only after the loop, so too few and too many numbers
    // end in the same usage error. For "2:3:100" with count 3, pos goes 0, 2, 4 and out becomes
    // {2, 3, 100}.
    std::vector<unsigned long> out;
    std::size_t pos = 0;
    for (;;) {
        const std::size_t colon = text.find(':', pos);
        // When no colon is left, the npos length makes substr take the rest of the text. A
        // trailing colon, as in "100:", therefore passes an empty last item to ParseWholeNumber
        // instead of being dropped.
        const std::string_view item = text.substr(pos, colon == std::string_view::npos ? colon : colon - pos);
        out.push_back(static_cast<unsigned long>(ParseWholeNumber(item, option, 0, max)));
        if (colon == std::string_view::npos) break;
        pos = colon + 1;
    }
    // Callers index the result without checking its size (generate 0 to 2, sizes 0 and 1 in main),
    // so this check is what makes those accesses valid.
    if (out.size() != count)
        throw UsageError(std::string(option) + ": нужно " + std::to_string(count) + " числа через «:»");
    return out;
}

// An archive's length travels in at most three bytes: no archive is longer
// than they can say, and a file that is (a device such as /dev/zero, a
// mistake) is refused after reading one byte more, not read to its end.
constexpr std::size_t kLargestArchive = 0xFFFFFF;

// Reads at most kLargestArchive + 1 bytes in one call and then judges the size by what arrived. An
// empty file gives an empty vector, not an error.
std::vector<std::uint8_t> ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::system_error(errno, std::generic_category(), "не удалось открыть " + path);
    // One byte of room beyond the limit tells a file of exactly 16777215 bytes, which is accepted,
    // from a longer one, which fills all 16777216 and is refused below.
    std::vector<std::uint8_t> bytes(kLargestArchive + 1);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A file shorter than the buffer ends the read with eofbit and failbit set, which is the
    // normal case here. Only badbit means a real read error, so testing the stream with !in would
    // refuse ordinary archives.
    if (in.bad()) throw std::system_error(errno, std::generic_category(), "не удалось прочитать " + path);
    // The buffer was allocated at full size and zero-filled; cutting it to gcount keeps the unused
    // zeros out of the archive.
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    if (bytes.size() > kLargestArchive)
        throw std::runtime_error("в " + path + " больше " + std::to_string(kLargestArchive) +
                                 " байт — больше, чем вмещает архив");
    return bytes;
}

// The ready file is the simulator's own: it is made new (never over an
// existing file, link, folder or device) and removed on exit only when it
// was made here. Its text appears at once and whole: it is written to a
// new temporary file that is then linked under its name.
class ReadyFile {
public:
    // Refuses an occupied name early, before main publishes any port. lstat does not follow links,
    // so even a symbolic link that leads nowhere counts as existing. A name taken after this check
    // is still caught by link in Write.
    explicit ReadyFile(std::string path) : path_(std::move(path)) {
        struct stat st {};
        if (::lstat(path_.c_str(), &st) == 0)
            throw std::system_error(EEXIST, std::generic_category(), "файл готовности " + path_ + " уже существует");
    }
    ~ReadyFile() {
        // When the simulator's constructor or Write throws, made_ is still false, and whatever
        // then stands at the path is left alone.
        if (made_) ::unlink(path_.c_str());
    }
    ReadyFile(const ReadyFile&) = delete;
    ReadyFile& operator=(const ReadyFile&) = delete;

    // Goes through four steps: create the temporary file, write it, close it, link it under the
    // final name. The temporary name is removed whether or not the link succeeded, and any failed
    // step ends in an exception with made_ still false.
    void Write(const std::string& text) {
        const std::string tmp = path_ + ".tmp";
        // O_EXCL refuses a temporary file that already exists instead of writing into it, and
        // O_NOFOLLOW refuses a symbolic link in its place.
        const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0) throw std::system_error(errno, std::generic_category(), "не удалось создать " + tmp);
        const std::string line = text + '\n';
        // Fewer bytes written than asked counts as failure, so a truncated path is never linked
        // under the final name.
        const bool written = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
        // Saved at once because the close that follows may overwrite errno.
        const int writeError = errno;
        const bool closed = ::close(fd) == 0;
        // link fails with EEXIST when the target name is taken, while rename would silently
        // replace it. The && chain stops at the first failure, so errno still belongs to the step
        // that failed.
        const bool linked = written && closed && ::link(tmp.c_str(), path_.c_str()) == 0;
        // Picked before the unlink below, which can change errno in its turn.
        const int err = !written ? writeError : errno;
        ::unlink(tmp.c_str());
        if (!linked)
            throw std::system_error(err, std::generic_category(), "не удалось записать файл готовности " + path_);
        // From here on the destructor owns the file and removes it.
        made_ = true;
    }

private:
    std::string path_;
    bool made_ = false;
};

// Gives two upper-case digits, so 0x0A becomes "0x0A" and not "0xA". The mask bounds the text to
// four characters and the terminating zero, which fit in the eight of the buffer.
std::string Hex(unsigned byte) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", byte & 0xFFu);
    return text;
}

// Builds the whole line first and writes it in one piece. The meaning of byte and reply depends on
// the kind of event, so each case reads only the fields that its kind fills.
void LogEvent(const std::string& port, const Event& e) {
    std::string line = port + " #" + std::to_string(e.seq) + " ";
    switch (e.kind) {
        case Event::Probe:
            line += "опрос на " + std::to_string(e.baud) +
                    " бод: " + (e.answered ? "ответ " + Hex(e.reply) : std::string("молчание"));
            break;
        case Event::Request:
            line += "запрос архива на " + std::to_string(e.baud) + " бод" +
                    (e.answered ? std::string(": ответ идёт") : std::string(": без ответа"));
            break;
        case Event::Ignored: line += "пропущен байт " + Hex(e.byte) + " на " + std::to_string(e.baud) + " бод"; break;
        case Event::SlotList:
            // For a slot list, reply is a count of bytes and not an answer byte, so it is printed
            // in decimal: a full list shows 40.
            line += "запрос списка ячеек на " + std::to_string(e.baud) +
                    " бод: " + (e.answered ? "послано байт: " + std::to_string(e.reply) : std::string("без ответа"));
            break;
        case Event::Write:
            line += "запрос записи на " + std::to_string(e.baud) +
                    " бод: " + (e.answered ? "ответ " + Hex(e.reply) : std::string("без ответа"));
            break;
        case Event::Frame:
            // byte is the position from the frame, counted from 0, while --slots counts from 1: a
            // frame for the first slot is logged as 0. to_string prints the number, not a
            // character, because the 8-bit value is promoted to int.
            line += "кадр таблицы для ячейки " + std::to_string(e.byte) + ": " +
                    (e.answered ? "ответ " + Hex(e.reply) : std::string("без ответа"));
            break;
    }
    std::cerr << line << std::endl;
}

// The link's name of --port: COM<N> for a number, else the name itself.
std::string PortLinkName(std::string_view value, std::string_view option) {
    // Only a value made wholly of decimal digits is a port number: "7" gives COM7, while "0x10"
    // and "ttyUSB8" stay names. An empty value passes through as an empty name, which
    // ParseArguments later reports as a missing --port.
    if (!value.empty() && value.find_first_not_of("0123456789") == std::string_view::npos)
        return "COM" + std::to_string(ParseWholeNumber(value, option, 1, 255));
    // A slash would put the link outside the port folder, and "." and ".." name folders that
    // already exist, so none of them can serve as a link name.
    if (value.find('/') != std::string_view::npos || value == "." || value == "..")
        throw UsageError(std::string(option) + ": номер порта или имя без косой черты");
    return std::string(value);
}

// Settings the simulator takes directly go into config. The archive file, the generator numbers
// and the seed are kept apart because the bytes made from them also depend on the device, speed
// and width, which are final only after all options are read.
struct Options {
    std::string portDir;
    std::string portName;  // the link's name in portDir
    Config config;
    std::optional<std::string> archiveFile;
    // Holds exactly three numbers when set (layout, recordings, values per recording); ParseList
    // guarantees the count that main relies on.
    std::optional<std::vector<unsigned long>> generate;
    std::optional<std::vector<unsigned long>> lvtkBlocks;
    std::uint32_t seed = 1;
    std::optional<std::string> readyFile;
    bool verbose = false;
    bool help = false;
};

// What an option's reading may change besides the options: whether the
// pause length and the table upload's options were given.
struct Reading {
    Options o;
    // Needed because pauseMs has a default of 1500: its value alone cannot show whether --pause-ms
    // was given.
    bool pauseMsGiven = false;
    // Set by the handlers themselves, since a given value may equal the default: "--slots 0"
    // leaves the table as it was, yet must still bring the warning for a meter.
    bool lvtkOptions = false;  // options of the table upload were given
};

// The word given for an option that takes one of a few words; `refusal` is
// the error's text for any other word.
template <class Value>
Value Pick(std::string_view word, const char* refusal,
           std::initializer_list<std::pair<std::string_view, Value>> choices) {
    // Compares whole words, case included, with no abbreviations. Callers must name Value
    // explicitly, because it cannot be deduced from the nested braces of the choices.
    for (const auto& [name, value] : choices)
        if (word == name) return value;
    throw UsageError(refusal);
}

using V = std::string_view;
using Option = orvik::tools::Option<Reading>;

// One row per option: long name, short name, value placeholder (empty for a plain switch), help
// text and handler. The handler receives the Reading to change, the value's text and the option's
// name for error messages. Handlers see one option at a time, so rules that join several options
// belong in ParseArguments.
constexpr Option kOptions[] = {
    {"--port-dir",
     {},
     "ПАПКА",
     "папка ссылок портов (по умолчанию $ORVIK_PORT_DIR)",
     [](Reading& r, V v, V) { r.o.portDir = v; }},
    {"--port",
     {},
     "N|ИМЯ",
     "номер порта N (от 1 до 255: ссылка COM<N>; 1–16 —\n"
     "нумерованные порты программы) или собственное ИМЯ\n"
     "ссылки (без косой черты), например COM23 или ttyUSB8",
     [](Reading& r, V v, V n) { r.o.portName = PortLinkName(v, n); }},
    {"--device",
     {},
     "meter|lvtk",
     "какой прибор играть (по умолчанию meter)",
     [](Reading& r, V v, V) {
         r.o.config.device =
             Pick<Device>(v, "--device: meter или lvtk", {{"meter", Device::Meter}, {"lvtk", Device::Lvtk}});
     }},
    {"--speed-index",
     {},
     "S",
     "1 = 9600, 2 = 19200, 3 = 115200 бод (по умолчанию\n"
     "2); опрос и запрос архива получают ответ только на\n"
     "этой скорости, с 8 битами данных, без чётности и с\n"
     "одним стоповым битом",
     [](Reading& r, V v, V n) { r.o.config.speedIndex = static_cast<int>(ParseWholeNumber(v, n, 1, 3)); }},
    {"--wide",
     {},
     {},
     "расходомер с трёхбайтовыми длинами и адресами\n(отвечает 0xAA)",
     [](Reading& r, V, V) { r.o.config.wide = true; }},
    {"--archive",
     {},
     "ФАЙЛ",
     "архив расходомера: байты ФАЙЛА (не больше\n16 МиБ - 1)",
     [](Reading& r, V v, V) {
         r.o.archiveFile = std::string(v);
         // This handler and the one of --generate each clear the other's choice, so the one
         // applied later decides and main never finds both set.
         r.o.generate.reset();
     }},
    {"--generate",
     {},
     "L:R:V",
     "архив расходомера, созданный с заголовками вида L\n"
     "(1–3), R записей (0–50) по V значений (по умолчанию\n"
     "2:3:100); его оглавление следует --speed-index и\n"
     "--wide (считается последний из --archive и\n"
     "--generate)",
     [](Reading& r, V v, V n) {
         // One upper bound serves all three numbers, so the ranges named in the help text are not
         // applied here. 100000000 still fits the int that main casts each number to.
         r.o.generate = ParseList(v, n, 3, 100000000);
         r.o.archiveFile.reset();
     }},
    {"--lvtk-blocks",
     {},
     "N1:N2",
     "блоки ЛВТК из N1 и N2 созданных байтов\n(по умолчанию 100:50)",
     [](Reading& r, V v, V n) { r.o.lvtkBlocks = ParseList(v, n, 2, 0xFFFF); }},
    {"--seed",
     {},
     "N",
     "начальное число созданного архива (по умолчанию 1);\nблоки ЛВТК берут N и N + 1",
     [](Reading& r, V v, V n) { r.o.seed = static_cast<std::uint32_t>(ParseWholeNumber(v, n, 0, 0xFFFFFFFFu)); }},
    {"--fault",
     {},
     "silent|wrong|echo",
     "сбой опроса: нет ответа, неверный ответ или 0x55",
     [](Reading& r, V v, V) {
         r.o.config.probeFault = Pick<ProbeFault>(
             v, "--fault: silent, wrong или echo",
             {{"silent", ProbeFault::Silent}, {"wrong", ProbeFault::WrongAnswer}, {"echo", ProbeFault::Echo}});
     }},
    {"--wrong-answer",
     {},
     "B",
     "байт, которым отвечает --fault wrong\n(по умолчанию 0x42)",
     [](Reading& r, V v, V n) { r.o.config.wrongAnswer = static_cast<std::uint8_t>(ParseWholeNumber(v, n, 0, 0xFF)); }},
    {"--break-after",
     {},
     "K",
     "послать только K байтов ответа (считая с первого\n"
     "байта заголовка), затем на этот запрос больше ничего",
     [](Reading& r, V v, V n) {
         // The optional keeps 0 apart from "not given": K = 0 sends no answer byte at all, while
         // an unset value sends the whole answer.
         r.o.config.breakAfter = static_cast<std::size_t>(ParseWholeNumber(v, n, 0, 0xFFFFFFFFu));
     }},
    {"--hang-up",
     {},
     {},
     "с --break-after: закрыть линию, а не замолчать,\n"
     "затем открыть новую под тем же именем",
     [](Reading& r, V, V) { r.o.config.hangUp = true; }},
    {"--pause-before",
     {},
     "K",
     "пауза перед байтом ответа K",
     [](Reading& r, V v, V n) {
         // K counts from 0 at the first header byte, so 0 pauses before the answer begins and 2
         // pauses after two bytes.
         r.o.config.pauseBefore = static_cast<std::size_t>(ParseWholeNumber(v, n, 0, 0xFFFFFFFFu));
     }},
    {"--pause-ms",
     {},
     "P",
     "длина этой паузы (по умолчанию 1500)",
     [](Reading& r, V v, V n) {
         r.o.config.pauseMs = static_cast<unsigned>(ParseWholeNumber(v, n, 0, 3600000));
         r.pauseMsGiven = true;
     }},
    {"--wrong-checksum",
     {},
     {},
     "послать контрольную сумму плюс 1",
     [](Reading& r, V, V) { r.o.config.wrongChecksum = true; }},
    {"--paced",
     {},
     {},
     "слать ответы в темпе линии (десятая часть скорости в\n"
     "бодах — байтов в секунду), как прибор: ответ длится\n"
     "своё время линии до конца, даже когда программа\n"
     "перестала читать или закрыла порт",
     [](Reading& r, V, V) { r.o.config.paced = true; }},
    {"--stop-on-close",
     {},
     {},
     "прервать ответ, когда программа закрывает порт\n"
     "(прибор, который можно остановить; расходомер\n"
     "нельзя)",
     [](Reading& r, V, V) { r.o.config.stopsWhenPortCloses = true; }},
    {"--length",
     {},
     "L",
     "заголовок расходомера сообщает L; затем идут\n"
     "min(L, размер архива) байтов архива и сумма по ним",
     [](Reading& r, V v, V n) {
         // The limit is what three bytes can hold, whatever the width. A narrow meter sends only
         // the low two: 70000 is 0x11170, so its header says 0x1170, which is 4464.
         r.o.config.lengthOverride = static_cast<std::uint32_t>(ParseWholeNumber(v, n, 0, 0xFFFFFF));
     }},
    {"--n1",
     {},
     "N",
     "значение N1 заголовка ЛВТК, так же",
     [](Reading& r, V v, V n) {
         r.o.config.n1Override = static_cast<std::uint16_t>(ParseWholeNumber(v, n, 0, 0xFFFF));
     }},
    {"--n2",
     {},
     "N",
     "значение N2 заголовка ЛВТК, так же",
     [](Reading& r, V v, V n) {
         r.o.config.n2Override = static_cast<std::uint16_t>(ParseWholeNumber(v, n, 0, 0xFFFF));
     }},
    {"--slots",
     {},
     "N,N,...",
     "номера винтов ЛВТК в ячейках таблицы 1, 2, ... (до\n"
     "20, остальные 0 = свободна; по умолчанию все\n"
     "свободны); 0x1B посылает их, 0x1C и кадр с верной\n"
     "CRC записывают таблицу кадра в названную им ячейку",
     [](Reading& r, V v, V n) {
         // Fills the slots from the first on: "5,0,7" puts 5 in slot 1, leaves slot 2 free and
         // puts 7 in slot 3; the slots after that are not touched.
         std::size_t pos = 0;
         std::size_t slot = 0;
         for (;;) {
             // Tested before the item is stored, so a twenty-first number is refused instead of
             // being written past the end of the array.
             if (slot == orvik::sim::kSlotCount) throw UsageError("--slots: не больше 20 чисел");
             const std::size_t comma = v.find(',', pos);
             const V item = v.substr(pos, comma == V::npos ? comma : comma - pos);
             r.o.config.tableSlots[slot++] = static_cast<std::uint16_t>(ParseWholeNumber(item, n, 0, 0xFFFF));
             if (comma == V::npos) break;
             pos = comma + 1;
         }
         r.lvtkOptions = true;
     }},
    {"--slot-list-bytes",
     {},
     "K",
     "послать только первые K байтов 40-байтового списка\nячеек (0: без ответа)",
     [](Reading& r, V v, V n) {
         // 40 is the full list, twenty slots of two bytes. An odd K cuts a number in half: 3 sends
         // slot 1 and the low byte of slot 2.
         r.o.config.slotListBytes = static_cast<std::size_t>(ParseWholeNumber(v, n, 0, 40));
         r.lvtkOptions = true;
     }},
    {"--write-fault",
     {},
     "refuse|silent|stall",
     "ответить на запрос записи 0x31 или не ответить вовсе",
     [](Reading& r, V v, V) {
         r.o.config.writeFault = Pick<WriteFault>(
             v, "--write-fault: refuse, silent или stall",
             {{"refuse", WriteFault::Refuse}, {"silent", WriteFault::Silent}, {"stall", WriteFault::Stall}});
         r.lvtkOptions = true;
     }},
    {"--frame-fault",
     {},
     "damaged|silent",
     "отвечать на каждый кадр 0x31 («искажён») и ничего не\n"
     "записывать, или принять кадр и не ответить никогда",
     [](Reading& r, V v, V) {
         r.o.config.frameFault = Pick<FrameFault>(v, "--frame-fault: damaged или silent",
                                                  {{"damaged", FrameFault::Damaged}, {"silent", FrameFault::Silent}});
         r.lvtkOptions = true;
     }},
    {"--ready-file",
     {},
     "F",
     "записать путь ссылки в F, как только ссылка есть (F\n"
     "ещё не должен существовать; при выходе удаляется)",
     [](Reading& r, V v, V) { r.o.readyFile = std::string(v); }},
    {"--verbose",
     "-v",
     {},
     "записывать каждый принятый байт и каждый ответ\nна стандартный вывод ошибок",
     [](Reading& r, V, V) { r.o.verbose = true; }},
    {"--help", "-h", {}, "этот текст", [](Reading& r, V, V) { r.o.help = true; }},
};

// Both the parser and the help text are built from this one object, so an option added to kOptions
// is accepted and documented together.
const orvik::tools::Grammar<Reading> kGrammar{
    "orvik-sim", kOptions, {}, {}, orvik::tools::Repeats::LastCounts, "--help", {},
};

// Printed to standard output for --help, and to standard error after an error message when the
// arguments are wrong.
std::string Usage() {
    return orvik::tools::Usage(kGrammar,
                               "вызов: orvik-sim --port-dir ПАПКА --port N|ИМЯ [параметры]\n"
                               "\n"
                               "Играет расходомер или блок ЛВТК за псевдотерминалом, выложенным как\n"
                               "ПАПКА/COM<N> (или ПАПКА/ИМЯ), выводит этот путь и работает до SIGINT или\n"
                               "SIGTERM, которые снова удаляют ссылку. Линия начинает как только что\n"
                               "подключённый порт: с настройками терминала ядра по умолчанию (эхо,\n"
                               "редактирование строки, преобразование CR/NL, XON/XOFF). Симулятор их\n"
                               "никогда не меняет; программа, открывающая порт, сама переводит его в\n"
                               "сырой режим, и то, что она задала, остаётся до следующего открытия.\n"
                               "\n",
                               "\n"
                               "Числа — десятичные или шестнадцатеричные с 0x. Параметры другого\n"
                               "прибора пропускаются с предупреждением.\n");
}

// Works in stages: the environment's default, then the options, then the checks that need the
// final state of several options. Throws UsageError for a wrong combination; main turns that into
// exit code 2.
Options ParseArguments(int argc, char** argv) {
    Reading r;
    Options& o = r.o;
    // Read before the options are applied, so that --port-dir overrides the environment.
    if (const char* dir = std::getenv("ORVIK_PORT_DIR"); dir != nullptr) o.portDir = dir;
    const std::vector<std::string> args(argv + 1, argv + argc);
    const orvik::tools::CommandLine<Reading> line = orvik::tools::ReadCommandLine(args, kGrammar);
    if (!line.operands.empty()) throw UsageError("неизвестный аргумент: " + line.operands[0]);
    line.Apply(r);
    // Returns before the required options are checked, so --help works without a folder or a port.
    if (o.help) return o;
    if (o.portDir.empty()) throw UsageError("нет --port-dir, и ORVIK_PORT_DIR не задана");
    if (o.portName.empty()) throw UsageError("нет --port");
    // Options of the other instrument are ignored with a warning rather than
    // refused, so that a wrapper script's defaults (a generated meter archive)
    // do not stand in the way of --device lvtk.
    if (o.config.device == Device::Lvtk) {
        // --seed is not in this list because both devices generate their data from it.
        if (o.archiveFile || o.generate || o.config.lengthOverride || o.config.wide)
            std::cerr << "orvik-sim: --archive, --generate, --length и --wide — для расходомера; пропущены\n";
        // The values are cleared as well as reported, so main and the simulator get a
        // configuration without traces of the other device. The checks after this block then see
        // only what remains.
        o.archiveFile.reset();
        o.generate.reset();
        o.config.lengthOverride.reset();
        o.config.wide = false;
    } else {
        // Block sizes and N1/N2 are optionals and show by themselves whether they were given;
        // lvtkOptions stands in for the four upload options.
        if (o.lvtkBlocks || o.config.n1Override || o.config.n2Override || r.lvtkOptions)
            std::cerr << "orvik-sim: --lvtk-blocks, --n1, --n2, --slots, --slot-list-bytes, --write-fault и "
                         "--frame-fault — для блока ЛВТК; пропущены\n";
        o.lvtkBlocks.reset();
        o.config.n1Override.reset();
        o.config.n2Override.reset();
        o.config.tableSlots = {};
        o.config.slotListBytes.reset();
        o.config.writeFault = WriteFault::None;
        o.config.frameFault = FrameFault::None;
    }
    // hangUp only changes how an answer cut by breakAfter ends. Alone it would do nothing, so it
    // is refused rather than ignored.
    if (o.config.hangUp && !o.config.breakAfter) throw UsageError("--hang-up: нужен --break-after");
    if (r.pauseMsGiven && !o.config.pauseBefore) throw UsageError("--pause-ms: нужен --pause-before");
    return o;
}

}  // namespace

// Prepares all data before anything is published, then blocks the stop signals, starts the
// simulator and waits. Returns 0 after --help or a stop signal, 2 for wrong arguments, and 1 for
// other failures.
int main(int argc, char** argv) {
    // Stands first because the system gives a newly opened file the lowest free descriptor: with 1
    // or 2 closed, a file or the pseudo-terminal could take that number and receive the program's
    // output.
    orvik::files::OpenClosedStandardStreams();
    Options options;
    try {
        options = ParseArguments(argc, argv);
        if (options.help) {
            std::cout << Usage();
            return 0;
        }
        Config& cfg = options.config;
        if (cfg.device == Device::Meter) {
            if (options.archiveFile) {
                // The file's bytes are used as they are; --speed-index and --wide do not alter
                // them.
                cfg.archive = ReadFileBytes(*options.archiveFile);
            } else {
                // Without --generate the plan keeps its own default layout, recordings and values.
                orvik::sim::ArchivePlan plan;
                if (options.generate) {
                    plan.layout = static_cast<int>((*options.generate)[0]);
                    plan.recordings = static_cast<int>((*options.generate)[1]);
                    plan.valuesPerRecording = static_cast<int>((*options.generate)[2]);
                }
                // Width and speed come from the same configuration that the simulator answers
                // with, so the generated archive agrees with the instrument being played.
                plan.wide = cfg.wide;
                plan.speedIndex = cfg.speedIndex;
                plan.seed = options.seed;
                cfg.archive = orvik::sim::GenerateArchive(plan);
            }
        } else {
            const std::vector<unsigned long> sizes = options.lvtkBlocks.value_or(std::vector<unsigned long>{100, 50});
            cfg.block1 = orvik::sim::GenerateLvtkBlock(sizes[0], options.seed);
            // A seed of its own for the second block. The seed is an unsigned 32-bit number, so
            // 0xFFFFFFFF + 1 wraps to 0.
            cfg.block2 = orvik::sim::GenerateLvtkBlock(sizes[1], options.seed + 1);
        }
    } catch (const UsageError& e) {
        std::cerr << "orvik-sim: " << e.what() << "\n\n" << Usage();
        return 2;
    } catch (const std::invalid_argument& e) {
        std::cerr << "orvik-sim: " << e.what() << "\n\n" << Usage();
        return 2;
    } catch (const std::exception& e) {
        // Handlers are tried in order, so this general one must stay last. It receives, for
        // example, an archive file that cannot be opened or is too long, where printing the usage
        // text would not help.
        std::cerr << "orvik-sim: " << e.what() << '\n';
        return 1;
    }

    // The signals are taken by sigtimedwait below; blocked before the
    // simulator's thread starts, so that thread inherits the mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // A closed terminal session thus ends the program like SIGINT does, with the link and the
    // ready file removed.
    sigaddset(&stopSignals, SIGHUP);
    // Unblocked, these signals would end the process by their default action, without running
    // destructors. Blocked, one that arrives during startup stays pending until the loop below
    // takes it.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    try {
        // Declared before sim and therefore destroyed after it: on exit the port's link goes
        // first, then the ready file. Swapping the two declarations would reverse that.
        std::optional<ReadyFile> ready;
        if (options.readyFile) ready.emplace(*options.readyFile);
        // The link exists once this constructor returns. A configuration refused here is caught
        // below and ends with exit code 1, without the usage text.
        orvik::sim::Simulator sim(options.portDir, options.portName, options.config);
        // std::endl flushes, so a script reading through a pipe gets the path at once and not when
        // the program ends.
        std::cout << sim.linkPath().string() << std::endl;
        // Written only after the link is published, so whoever waits for the ready file can open
        // the port as soon as the file appears.
        if (ready) ready->Write(sim.linkPath().string());

        const std::string& name = options.portName;
        // Both counters say how much has already been logged. events() returns the whole list
        // every time, and logged marks where the new entries begin.
        std::size_t logged = 0;
        std::size_t answers = 0;
        for (;;) {
            const timespec tick{0, 100 * 1000 * 1000};
            // Waits up to 100 ms for a stop signal. The timeout is also the beat of the verbose
            // log, so entries can appear up to that much after the event.
            const int sig = sigtimedwait(&stopSignals, nullptr, &tick);
            // Runs before the signal is examined, so what was recorded up to the stop is still
            // logged in the last round.
            if (options.verbose) {
                const std::vector<Event> events = sim.events();
                for (; logged < events.size(); ++logged) LogEvent(name, events[logged]);
                // answersSent gives a total, so several answers may have ended within one tick:
                // with answers at 2 and done at 4, lines for 3 and 4 are printed. They follow all
                // event lines of the same tick, so the log does not show the exact order between
                // the two.
                for (const std::size_t done = sim.answersSent(); answers < done; ++answers)
                    std::cerr << name << " ответ " << answers + 1 << " послан" << std::endl;
            }
            // Leaves the loop instead of calling exit, so that the destructors of sim and ready
            // run and remove what they published.
            if (sig > 0) break;
            if (sig < 0 && errno != EAGAIN && errno != EINTR) break;
        }
    } catch (const std::exception& e) {
        std::cerr << "orvik-sim: " << e.what() << '\n';
        return 1;
    }
    return 0;
}

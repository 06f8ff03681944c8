// orvik-export: command-line access to recordings and downloaded archives.
//
//   orvik-export text FILE.orv [OUT.txt]
//   orvik-export csv FILE.orv [OUT.csv] [--separator C] [--excel]
//   orvik-export stats FILE.orv [OUT.csv] [--by all|hour|day] [--excel]
//   orvik-export xlsx FILE.orv OUT.xlsx [--year YYYY]
//   orvik-export summary ARCHIVE --speed-index S [--wide]
//   orvik-export extract ARCHIVE --speed-index S [--wide] --recording I OUT.orv
//   orvik-export history [--folder DIR]
//   orvik-export history add ARCHIVE --speed-index S [--wide] [--port N] [--folder DIR]
//   orvik-export history add --lvtk OS.lvtk S.lvtk [--port N] [--folder DIR]
//   orvik-export --version
//
// Exit status: 0 success, 1 a file or data error (message on standard
// error), 2 wrong arguments (usage on standard error). A file the command
// writes is written whole or not at all: an existing one stays as it was
// when the command fails, and an output that is the input is refused.

#include <cerrno>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "export/FiguresCsv.h"
#include "archive/ArchiveReader.h"
#include "archive/Cp1251.h"
#include "export/CsvExport.h"
#include "export/Export.h"
#include "files/FileError.h"
#include "archive/Heading.h"
#include "history/History.h"
#include "history/MeterArchive.h"
#include "archive/Records.h"
#include "files/RegularFile.h"
#include "files/ReplacingFileWriter.h"
#include "files/SameFile.h"
#include "files/StandardStreams.h"
#include "files/FilePath.h"
#include "Arguments.h"
#include "common/CommandLine.h"
#include "common/StandardOutput.h"
#include "orvik/Version.h"
#ifdef ORVIK_XLSX
#include "export/XlsxExport.h"
#endif

using orvik::export_tool::Arguments;
using orvik::export_tool::Parse;
using orvik::export_tool::Usage;
using orvik::tools::UsageError;

namespace {

// The decimal separator of the system locale.
char16_t LocaleSeparator() {
    std::setlocale(LC_ALL, "");
    const std::lconv* conv = std::localeconv();
    char16_t result = u'.';
    if (conv != nullptr && conv->decimal_point != nullptr && conv->decimal_point[0] != '\0') {
        std::mbstate_t state{};
        wchar_t wc = 0;
        const std::size_t len = std::strlen(conv->decimal_point);
        const std::size_t used = std::mbrtowc(&wc, conv->decimal_point, len, &state);
        const auto code = static_cast<std::uint32_t>(wc);  // wchar_t is 16 bits on Windows, 32 elsewhere
        // A separator Windows-1251 lacks cannot be written; the full stop
        // stands in for it.
        if (used != static_cast<std::size_t>(-1) && used != static_cast<std::size_t>(-2) && code >= 0x20 &&
            code <= 0xFFFF && orvik::Cp1251Holds(code))
            result = static_cast<char16_t>(code);
    }
    // The command keeps the locale the window runs in: none of its writers
    // depends on the locale's number formats (the tests run them under a
    // Russian one).
    return result;
}

constexpr const char* kStandardOutput = orvik::tools::kStandardOutputName;

struct CloseFile {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, CloseFile>;

File OpenForReading(const std::string& path) {
    File file(orvik::files::OpenRegularFile(path));
    // The records are read in large pieces of their own; a buffer of the C
    // library would only split them into more system calls.
    std::setvbuf(file.get(), nullptr, _IONBF, 0);
    return file;
}

// An output that is the input itself is refused before anything is opened:
// writing it would destroy what was to be read.
struct SameFileRefused {
    std::string path;
};

void RefuseSameFile(const std::string& in, const std::string& out) {
    if (orvik::files::SameFile(in, out)) throw SameFileRefused{out};
}

// The file text and csv write, or nothing for standard output: no OUT, "-",
// or a name of standard output itself (/dev/stdout, whatever it leads to).
// Standard output onto the input is refused as an OUT onto it is.
std::optional<std::string> OutputFile(const Arguments& args) {
    const std::string& in = args.positional[0];
    if (args.positional.size() == 2 && args.positional[1] != "-" &&
        !orvik::files::IsStandardOutput(args.positional[1])) {
        RefuseSameFile(in, args.positional[1]);
        return args.positional[1];
    }
    if (orvik::files::IsStandardOutput(in)) throw SameFileRefused{kStandardOutput};
    return std::nullopt;
}

void WriteStandardOutput(const std::string& bytes) {
    if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size())
        throw orvik::files::FileError(orvik::files::FileAction::Write, kStandardOutput, errno);
}

// A summary field as one cell of a tab-separated line: control characters
// and the backslash are written as escapes, so that a stored byte such as a
// tab or a line feed can neither split the cell nor the row.
std::string Cell(const std::string& field) {
    std::string out;
    out.reserve(field.size());
    for (const char c : field) {
        const auto b = static_cast<unsigned char>(c);
        switch (b) {
            case '\\': out += "\\\\"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            case '\n': out += "\\n"; break;
            case 0: out += "\\0"; break;
            default:
                if (b < 0x20 || b == 0x7F) {
                    static constexpr char kHex[] = "0123456789ABCDEF";
                    out += "\\x";
                    out += kHex[b >> 4];
                    out += kHex[b & 15];
                } else {
                    out += c;
                }
        }
    }
    return out;
}

// Calls `write(file, name)` with the output file (OutputFile), which is
// then written whole or not at all (a failure leaves an existing file as it
// was), or with standard output.
template <class Write>
int WriteOutput(const std::optional<std::string>& outFile, const Write& write) {
    if (outFile) {
        const std::string& out = *outFile;
        orvik::files::WriteFileReplacing(out, [&](std::FILE* file) { write(file, out); });
        return 0;
    }
#ifdef _WIN32
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    write(stdout, std::string(kStandardOutput));
    return 0;
}

int RunText(const Arguments& args, const orvik::ExportOptions& base) {
    const std::string& in = args.positional[0];
    const std::optional<std::string> outFile = OutputFile(args);
    const File recording = OpenForReading(in);
    orvik::ExportOptions options = base;
    options.HeadingLayout = orvik::DetectHeadingLayout(orvik::ReadRecordingHeading(recording.get(), in));
    return WriteOutput(outFile, [&](std::FILE* file, const std::string& out) {
        orvik::WriteExport(file, recording.get(), options, in, out);
    });
}

int RunCsv(const Arguments& args, int year) {
    const std::string& in = args.positional[0];
    const std::optional<std::string> outFile = OutputFile(args);
    const File recording = OpenForReading(in);
    const int layout = orvik::DetectHeadingLayout(orvik::ReadRecordingHeading(recording.get(), in));
    orvik::CsvOptions options;
    if (args.excel) {
        options = orvik::ExcelCsvOptions(layout, year);
        options.Separator = args.separator.value_or(';');
    } else {
        options.HeadingLayout = layout;
        options.Year = year;
        options.Separator = args.separator.value_or(',');
    }
    return WriteOutput(outFile, [&](std::FILE* file, const std::string& out) {
        orvik::WriteCsv(file, recording.get(), options, in, out);
    });
}

int RunStats(const Arguments& args, int year) {
    const std::string& in = args.positional[0];
    const std::optional<std::string> outFile = OutputFile(args);
    const File recording = OpenForReading(in);
    orvik::FiguresCsvOptions options;
    options.HeadingLayout = orvik::DetectHeadingLayout(orvik::ReadRecordingHeading(recording.get(), in));
    options.Year = year;
    options.Grouping = args.by.value_or(orvik::FigureGrouping::Whole);
    options.Excel = args.excel;
    return WriteOutput(outFile, [&](std::FILE* file, const std::string& out) {
        orvik::WriteFiguresCsv(file, recording.get(), options, in, out);
    });
}

// The workbook goes to a file only: standard output is refused as an
// output, as the input is.
int RunXlsx(const Arguments& args, const orvik::ExportOptions& base) {
    const std::string& in = args.positional[0];
    const std::string& out = args.positional[1];
    if (out == "-" || orvik::files::IsStandardOutput(out)) throw UsageError("xlsx пишет файл, а не стандартный вывод");
    RefuseSameFile(in, out);
#ifdef ORVIK_XLSX
    const File recording = OpenForReading(in);
    orvik::XlsxOptions options;
    options.HeadingLayout = orvik::DetectHeadingLayout(orvik::ReadRecordingHeading(recording.get(), in));
    options.DecimalSeparator = base.DecimalSeparator;
    options.Year = base.Year;
    orvik::WriteXlsxFile(out, recording.get(), options, in);
    return 0;
#else
    (void)base;
    std::cerr << "orvik-export: эта сборка не пишет книг Excel (собрана без libxlsxwriter)\n";
    return 1;
#endif
}

int RunSummary(const Arguments& args, const orvik::ExportOptions& options) {
    if (orvik::files::IsStandardOutput(args.positional[0])) throw SameFileRefused{kStandardOutput};
    orvik::ArchiveReader archive;
    archive.ReadDirectory(args.positional[0], *args.speedIndex, args.wide);
    auto row = [](const auto& cells) {
        std::string line;
        for (const std::string& cell : cells) {
            if (!line.empty()) line += '\t';
            line += Cell(cell);
        }
        line += '\n';
        WriteStandardOutput(line);
    };
    // The layout of recording 1 holds for the whole archive.
    int layout = 1;
    if (archive.count() > 0) layout = orvik::DetectHeadingLayout(archive.ReadHeading(1));
    row(orvik::SummaryHeaderRow(layout));
    for (int i = 1; i <= archive.count(); ++i) {
        const orvik::RecordingHeading h =
            orvik::DecodeHeading(archive.ReadHeading(i), layout, options.DecimalSeparator);
        std::vector<std::string> cells{std::to_string(i)};
        for (const std::string& field : h.Fields()) cells.push_back(field);
        row(cells);
    }
    if (std::fflush(stdout) != 0)
        throw orvik::files::FileError(orvik::files::FileAction::Write, kStandardOutput, errno);
    return 0;
}

int RunExtract(const Arguments& args) {
    const std::optional<std::string> outFile = OutputFile(args);
    orvik::ArchiveReader archive;
    archive.ReadDirectory(args.positional[0], *args.speedIndex, args.wide);
    const int i = *args.recording;
    if (i > archive.count()) {
        std::cerr << "orvik-export: записей в архиве: " << archive.count() << ", записи " << i << " в нём нет\n";
        return 1;
    }
    // A recording the archive holds only in part is not copied: the short
    // file would pass for the whole recording.
    archive.RequireWholeRecording(i);
    const orvik::RecordingSpan span = archive.RecordingRange(i);
    // A recording the next directory entry does not lie above (an archive
    // read at options other than the meter's) has no bytes of its own: an
    // empty file in its place would pass for it, and would replace the old.
    if (span.length < static_cast<std::int64_t>(orvik::kHeadingSize)) {
        std::cerr << "orvik-export: запись " << i << " архива " << args.positional[0] << " длиной " << span.length
                  << " байт, короче своего заголовка: оглавление архива читается не так, как его записал"
                     " расходомер (другой --speed-index или --wide?); ничего не записано\n";
        return 1;
    }
    if (!outFile) {
#ifdef _WIN32
        _setmode(_fileno(stdout), _O_BINARY);
#endif
        archive.ExtractRecording(span, stdout, kStandardOutput);
        if (std::fflush(stdout) != 0)
            throw orvik::files::FileError(orvik::files::FileAction::Write, kStandardOutput, errno);
        return 0;
    }
    // An extraction that fails leaves an existing file as it was.
    const std::string& out = *outFile;
    orvik::files::WriteFileReplacing(out, [&](std::FILE* file) { archive.ExtractRecording(span, file, out); });
    return 0;
}

// Where the history folder came from, as the message names it.
const char* FolderSourceWords(orvik::history::FolderSource source) {
    switch (source) {
        case orvik::history::FolderSource::Option: return "--folder";
        case orvik::history::FolderSource::Environment: return "ORVIK_HISTORY_DIR";
        case orvik::history::FolderSource::Setting: return "настройка history/folder";
        case orvik::history::FolderSource::Default: return "папка по умолчанию";
        case orvik::history::FolderSource::None: break;
    }
    return "нет";
}

// The history folder the command works on, by the one rule the program's
// window follows too, named on standard error; empty when none can be found.
std::filesystem::path HistoryFolder(const Arguments& args) {
    namespace history = orvik::history;
    const history::FolderChoice choice =
        history::ChooseFolder(args.folder ? std::optional(history::FolderPath(*args.folder)) : std::nullopt);
    if (choice.folder.empty()) {
        std::cerr << "orvik-export: нет папки журнала считываний: укажите --folder, задайте ORVIK_HISTORY_DIR, "
                     "настройку history/folder или HOME\n";
        return {};
    }
    std::cerr << "orvik-export: папка журнала считываний " << orvik::files::Utf8Name(choice.folder) << " ("
              << FolderSourceWords(choice.source) << ")\n";
    return choice.folder;
}

// A file name as one cell of a history line: as it is, but for the escapes
// of Cell; on Windows a backslash is the separator (and control characters
// cannot be in a name), so the path is written as it stands.
std::string PathCell(const std::filesystem::path& path) {
    const std::string name = orvik::files::Utf8Name(path);
#ifdef _WIN32
    return name;
#else
    return Cell(name);
#endif
}

// How a layout is given on the command line.
std::string LayoutOptions(const orvik::history::DirectoryLayout& layout) {
    if (layout.speedIndex == 1) return "--speed-index 1";
    return std::string("--speed-index 2 или 3") + (layout.wide ? " с --wide" : " без --wide");
}

// The meter archive that history add keeps, read whole: no more than a
// meter can send.
std::vector<std::uint8_t> ReadArchiveToKeep(const std::string& path) {
    const std::uint64_t limit = orvik::history::DataLimit(orvik::history::Instrument::Meter, 0);
    const File in = OpenForReading(path);
    std::vector<std::uint8_t> bytes;
    std::uint8_t buffer[64 * 1024];
    for (;;) {
        errno = 0;
        const std::size_t got = std::fread(buffer, 1, sizeof buffer, in.get());
        if (got < sizeof buffer && std::ferror(in.get()))
            throw orvik::files::FileError(orvik::files::FileAction::Read, path, errno);
        if (bytes.size() + got > limit)
            throw orvik::history::KeepRefused("файл " + path + " " + orvik::history::kTooLargeText);
        bytes.insert(bytes.end(), buffer, buffer + got);
        if (got < sizeof buffer) return bytes;
    }
}

// Why the options given do not read the archive, naming the one that does
// not fit; empty when they read it.
std::string LayoutMismatch(const std::vector<std::uint8_t>& archive, int speedIndex, bool wide) {
    namespace history = orvik::history;
    const history::DirectoryLayout given{speedIndex, wide};
    if (history::ReadsConsistently(archive, given)) return {};
    const std::vector<history::DirectoryLayout> fitting = history::FittingLayouts(archive);
    const std::string options = "--speed-index " + std::to_string(speedIndex) + (wide ? " --wide" : "");
    if (fitting.empty())
        return "оглавление архива не читается ни при одном индексе скорости (" + options +
               " тоже): это не целый архив расходомера";
    for (const history::DirectoryLayout& f : fitting)
        if (history::SameDirectoryFormat(f, history::DirectoryLayout{speedIndex, !wide}))
            return wide ? "--wide не подходит к этому архиву: он читается при --speed-index " +
                              std::to_string(speedIndex) + " без --wide"
                        : "этому архиву нужен --wide: он читается при --speed-index " + std::to_string(speedIndex) +
                              " --wide";
    std::string reads;
    for (const history::DirectoryLayout& f : fitting) reads += (reads.empty() ? "" : " или ") + LayoutOptions(f);
    return "--speed-index " + std::to_string(speedIndex) + " не подходит к этому архиву: он читается при " + reads;
}

// Keeps an archive brought from elsewhere as the program keeps a download:
// a meter archive is kept only when its directory reads consistently at the
// options given, as the summary would read it.
int RunHistoryAdd(const Arguments& args) {
    namespace history = orvik::history;
    const std::filesystem::path folder = HistoryFolder(args);
    if (folder.empty()) return 1;
    history::Origin origin;
    origin.port = args.port.value_or(1);
    origin.speedIndex = args.speedIndex.value_or(1);
    origin.wide = args.wide;
    origin.time = history::LocalMomentNow();
    const std::vector<std::string> files(args.positional.begin() + 1, args.positional.end());
    history::KeepResult kept;
    std::vector<std::string> endings;
    if (args.lvtk) {
        origin.instrument = history::Instrument::Lvtk;
        kept = history::KeepLvtkBlocks(folder, orvik::files::FsPath(files[0]), orvik::files::FsPath(files[1]), origin);
        endings = {".os.lvtk", ".s.lvtk"};
    } else {
        origin.instrument = history::Instrument::Meter;
        // Kept only when it reads at the options given, as the summary would
        // read it: an entry kept with the wrong ones opens as garbage.
        const std::string mismatch = LayoutMismatch(ReadArchiveToKeep(files[0]), origin.speedIndex, origin.wide);
        if (!mismatch.empty()) {
            std::cerr << "orvik-export: " << files[0] << ": " << mismatch << "\n";
            return 1;
        }
        kept = history::KeepMeterArchive(folder, orvik::files::FsPath(files[0]), origin);
        endings = {".dat"};
    }
    for (const std::string& ending : endings)
        WriteStandardOutput(PathCell(folder / orvik::files::FsPath(kept.name + ending)) + "\n");
    if (std::fflush(stdout) != 0)
        throw orvik::files::FileError(orvik::files::FileAction::Write, kStandardOutput, errno);
    return 0;
}

// One line per kept download, newest first; a damaged entry is listed as
// such and its problem told on standard error. Every line has its fields:
// "-" stands for what a damaged entry does not tell, and for a data file
// that is missing.
int RunHistory(const Arguments& args) {
    namespace history = orvik::history;
    if (!args.positional.empty()) return RunHistoryAdd(args);
    const std::filesystem::path folder = HistoryFolder(args);
    if (folder.empty()) return 1;
    for (const history::Entry& e : history::ListEntries(folder)) {
        const bool meter = e.origin.instrument == history::Instrument::Meter;
        const bool known = !e.sizes.empty();
        std::string objects;
        for (const std::string& o : e.objects) objects += (objects.empty() ? "" : ", ") + o;
        std::string options = "-";
        if (known && meter)
            options = "--speed-index " + std::to_string(e.origin.speedIndex) + (e.origin.wide ? " --wide" : "");
        std::string line = history::MomentText(e.origin.time);
        line += '\t';
        line += known ? (meter ? "meter" : "lvtk") : "-";
        line += '\t' + (known && e.origin.port > 0 ? std::to_string(e.origin.port) : std::string("-"));
        line += '\t' + options;
        line += '\t' + (known ? std::to_string(e.TotalSize()) : std::string("-"));
        line += '\t' + (known && meter ? std::to_string(e.recordings) : std::string("-"));
        line += '\t' + Cell(objects);
        line += '\t' + std::string(e.writing ? "writing" : e.problem.empty() ? "ok" : "damaged");
        const std::size_t fileFields = meter ? 1 : 2;
        for (std::size_t k = 0; k < fileFields; ++k)
            line += '\t' + (k < e.files.size() ? PathCell(e.files[k]) : std::string("-"));
        line += '\n';
        WriteStandardOutput(line);
        if (!e.problem.empty() && !e.writing) std::cerr << "orvik-export: " << e.name << ": " << e.problem << "\n";
    }
    if (std::fflush(stdout) != 0)
        throw orvik::files::FileError(orvik::files::FileAction::Write, kStandardOutput, errno);
    return 0;
}

}  // namespace

// Prints `text` on standard output: 0, or 1 with a message when it could
// not be written.
int PrintToStandardOutput(const std::string& text) {
    const int error = orvik::tools::WriteAllToStandardOutput(text);
    if (error == 0) return 0;
    std::cerr << "orvik-export: " << orvik::tools::StandardOutputFailure(error) << "\n";
    return 1;
}

int main(int argc, char** argv) {
    orvik::tools::OpenStandardStreams();
    // File names as typed, whatever letters they have (the wide command
    // line on Windows).
    const std::vector<std::string> argList = orvik::files::CommandLineArguments(argc, argv);
    if (argList.size() == 2 && argList[1] == "--version")
        return PrintToStandardOutput("orvik-export " + std::string(orvik::kVersion) + "\n");
    Arguments args;
    try {
        args = Parse(argList);
    } catch (const UsageError& e) {
        std::cerr << "orvik-export: " << e.what() << "\n" << Usage();
        return 2;
    }
    if (args.help) return PrintToStandardOutput(Usage());
    try {
        orvik::ExportOptions options;
        options.DecimalSeparator = args.decimalSeparator ? *args.decimalSeparator : LocaleSeparator();
        options.Year = args.year.value_or(0);  // 0: the recording's own year (RecordYear)
        if (args.command == "text") return RunText(args, options);
        if (args.command == "csv") return RunCsv(args, options.Year);
        if (args.command == "stats") return RunStats(args, options.Year);
        if (args.command == "xlsx") return RunXlsx(args, options);
        if (args.command == "summary") return RunSummary(args, options);
        if (args.command == "history") return RunHistory(args);
        return RunExtract(args);
    } catch (const UsageError& e) {
        std::cerr << "orvik-export: " << e.what() << "\n" << Usage();
        return 2;
    } catch (const SameFileRefused& refused) {
        std::cerr << "orvik-export: " << orvik::files::kSameFileRefusal << ": " << refused.path << "\n";
        return 1;
    } catch (const orvik::files::FileError& e) {
        std::fflush(stdout);
        // Standard output's reason in the words of the tool: "closed" rather
        // than the system's "bad file descriptor".
        if (e.path() == kStandardOutput && e.action() == orvik::files::FileAction::Write)
            std::cerr << "orvik-export: " << orvik::tools::StandardOutputFailure(e.sysError()) << "\n";
        else std::cerr << "orvik-export: " << e.what() << "\n";
        return 1;
    } catch (const std::exception& e) {
        std::fflush(stdout);
        std::cerr << "orvik-export: " << e.what() << "\n";
        return 1;
    }
}

// orvik-export: command-line access to recordings and downloaded archives.
//
//   orvik-export text FILE.orv [OUT.txt]
//   orvik-export summary ARCHIVE --speed-index S [--wide]
//   orvik-export extract ARCHIVE --speed-index S [--wide] --recording I OUT.orv
//
// Exit status: 0 success, 1 a file or data error (message on standard
// error), 2 wrong arguments (usage on standard error).

#include <cerrno>
#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "archive/ArchiveReader.h"
#include "archive/Cp1251.h"
#include "archive/Export.h"
#include "archive/FileError.h"
#include "archive/Heading.h"
#include "archive/Records.h"

namespace {

constexpr const char* kUsage =
    "usage:\n"
    "  orvik-export text FILE.orv [OUT.txt]\n"
    "      write the text export of a recording file to OUT.txt or standard output\n"
    "  orvik-export summary ARCHIVE --speed-index S [--wide]\n"
    "      print the summary grid of a downloaded archive (tab-separated, UTF-8)\n"
    "  orvik-export extract ARCHIVE --speed-index S [--wide] --recording I OUT.orv\n"
    "      copy recording I of a downloaded archive into a recording file\n"
    "options for every command:\n"
    "  --decimal-separator C   decimal separator of the heading numbers\n"
    "                          (default: the one of the system locale)\n"
    "  --year YYYY             year of the record dates (default: the clock's year)\n"
    "  --speed-index S         line speed index the archive was read at: 1, 2 or 3\n"
    "  --wide                  the meter announced three-byte addresses\n";

struct UsageError {
    std::string message;
};

struct Arguments {
    std::string command;
    std::vector<std::string> positional;
    std::optional<char16_t> decimalSeparator;
    std::optional<int> year;
    std::optional<int> speedIndex;
    bool wide = false;
    std::optional<int> recording;
};

int ParseInt(const std::string& option, const std::string& text, int min, int max) {
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
        throw UsageError{option + " needs a whole number, not '" + text + "'"};
    const int value = std::stoi(text);
    if (value < min || value > max)
        throw UsageError{option + " must be from " + std::to_string(min) + " to " + std::to_string(max)};
    return value;
}

// The one character of a UTF-8 argument.
char16_t ParseSeparator(const std::string& text) {
    if (text.empty() || orvik::Utf8Length(text) != 1)
        throw UsageError{"--decimal-separator needs exactly one character"};
    const auto b0 = static_cast<unsigned char>(text[0]);
    char32_t cp = 0;
    if (b0 < 0x80) {
        cp = b0;
    } else if ((b0 & 0xE0) == 0xC0 && text.size() == 2) {
        cp = ((b0 & 0x1F) << 6) | (static_cast<unsigned char>(text[1]) & 0x3F);
    } else if ((b0 & 0xF0) == 0xE0 && text.size() == 3) {
        cp = ((b0 & 0x0F) << 12) | ((static_cast<unsigned char>(text[1]) & 0x3F) << 6) |
             (static_cast<unsigned char>(text[2]) & 0x3F);
    } else {
        throw UsageError{"--decimal-separator needs one valid character"};
    }
    if (cp < 0x20 || cp == 0xFFFD) throw UsageError{"--decimal-separator needs one printable character"};
    return static_cast<char16_t>(cp);
}

Arguments Parse(int argc, char** argv) {
    if (argc < 2) throw UsageError{"no command given"};
    Arguments args;
    args.command = argv[1];
    if (args.command != "text" && args.command != "summary" && args.command != "extract")
        throw UsageError{"unknown command '" + args.command + "'"};
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) throw UsageError{a + " needs a value"};
            return argv[++i];
        };
        if (a == "--decimal-separator") {
            args.decimalSeparator = ParseSeparator(value());
        } else if (a == "--year") {
            args.year = ParseInt(a, value(), 1, 9999);
        } else if (a == "--speed-index") {
            args.speedIndex = ParseInt(a, value(), 1, 3);
        } else if (a == "--wide") {
            args.wide = true;
        } else if (a == "--recording") {
            args.recording = ParseInt(a, value(), 1, 50);
        } else if (a.size() > 1 && a[0] == '-') {
            throw UsageError{"unknown option '" + a + "'"};
        } else {
            args.positional.push_back(a);
        }
    }
    const bool archiveCommand = args.command != "text";
    if (!archiveCommand && (args.speedIndex || args.wide || args.recording))
        throw UsageError{"--speed-index, --wide and --recording belong to the archive commands"};
    if (archiveCommand && !args.speedIndex) throw UsageError{args.command + " needs --speed-index"};
    if (args.command == "summary" && args.recording) throw UsageError{"summary takes no --recording"};
    if (args.command == "extract" && !args.recording) throw UsageError{"extract needs --recording"};

    const std::size_t n = args.positional.size();
    if (args.command == "text" && (n < 1 || n > 2)) throw UsageError{"text needs FILE.orv and at most OUT.txt"};
    if (args.command == "summary" && n != 1) throw UsageError{"summary needs one ARCHIVE"};
    if (args.command == "extract" && n != 2) throw UsageError{"extract needs ARCHIVE and OUT.orv"};
    return args;
}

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
        if (used != static_cast<std::size_t>(-1) && used != static_cast<std::size_t>(-2) && code > 0 && code <= 0xFFFF)
            result = static_cast<char16_t>(code);
    }
    // Nothing below may depend on the locale's number formats.
    std::setlocale(LC_NUMERIC, "C");
    return result;
}

int RunText(const Arguments& args, const orvik::ExportOptions& base) {
    const std::string& in = args.positional[0];
    orvik::ExportOptions options = base;
    {
        errno = 0;
        std::ifstream file(in, std::ios::binary);
        if (!file) throw orvik::FileError("Не удалось открыть файл", in, errno);
        options.HeadingLayout = orvik::DetectHeadingLayout(orvik::ReadRecordingHeading(file, in));
    }
    if (args.positional.size() == 2) {
        orvik::WriteExportFile(args.positional[1], in, options);
        return 0;
    }
#ifdef _WIN32
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    errno = 0;
    std::ifstream file(in, std::ios::binary);
    if (!file) throw orvik::FileError("Не удалось открыть файл", in, errno);
    orvik::WriteExport(std::cout, file, options, in, "standard output");
    return 0;
}

int RunSummary(const Arguments& args, const orvik::ExportOptions& options) {
    orvik::ArchiveReader archive;
    archive.ReadDirectory(args.positional[0], *args.speedIndex, args.wide);
    auto row = [](const auto& cells) {
        std::string line;
        for (const std::string& cell : cells) {
            if (!line.empty()) line += '\t';
            line += cell;
        }
        std::cout << line << '\n';
    };
    // The layout of recording 1 holds for the whole archive.
    int layout = 1;
    if (archive.count() > 0) layout = orvik::DetectHeadingLayout(archive.ReadHeading(1));
    row(orvik::SummaryHeaderRow(layout));
    for (int i = 1; i <= archive.count(); ++i) {
        const orvik::RecordingHeading h = orvik::DecodeHeading(archive.ReadHeading(i), layout, options.DecimalSeparator);
        std::vector<std::string> cells{std::to_string(i)};
        for (const std::string& field : h.Fields()) cells.push_back(field);
        row(cells);
    }
    std::cout.flush();
    if (!std::cout) throw orvik::FileError("Ошибка записи файла", "standard output", errno);
    return 0;
}

int RunExtract(const Arguments& args) {
    orvik::ArchiveReader archive;
    archive.ReadDirectory(args.positional[0], *args.speedIndex, args.wide);
    const int i = *args.recording;
    if (i > archive.count()) {
        std::cerr << "orvik-export: the archive holds " << archive.count() << " recording(s), there is no recording "
                  << i << "\n";
        return 1;
    }
    archive.ExtractRecording(archive.RecordingRange(i), args.positional[1]);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::cout << kUsage;
        return 0;
    }
    Arguments args;
    try {
        args = Parse(argc, argv);
    } catch (const UsageError& e) {
        std::cerr << "orvik-export: " << e.message << "\n" << kUsage;
        return 2;
    }
    try {
        orvik::ExportOptions options;
        options.DecimalSeparator = args.decimalSeparator ? *args.decimalSeparator : LocaleSeparator();
        options.Year = args.year ? *args.year : orvik::ClockYear();
        if (args.command == "text") return RunText(args, options);
        if (args.command == "summary") return RunSummary(args, options);
        return RunExtract(args);
    } catch (const std::exception& e) {
        std::cout.flush();
        std::cerr << "orvik-export: " << e.what() << "\n";
        return 1;
    }
}

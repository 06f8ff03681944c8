// Feeds arbitrary bytes, read as a recording, to the writers: the CSV of
// the records in each of its forms, the figures' CSV by each grouping, and
// (for inputs of a few kilobytes) the Excel workbook. A CSV has its header
// and one line per record written before any failure, each of four fields
// (fourteen for the figures); a failure is one of the writers' own errors;
// a workbook is written whole or not at all. Broken invariants abort.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "FuzzSupport.h"
#include "archive/Formats.h"
#include "archive/Heading.h"
#include "archive/Records.h"
#include "export/CsvExport.h"
#include "export/FiguresCsv.h"
#include "files/FileError.h"
#ifdef ORVIK_XLSX
#include "export/XlsxExport.h"
#endif

namespace {

using orvik::fuzz::Require;

// The lines of `text` (CR LF each), after a byte-order mark.
std::size_t CheckLines(const std::string& text, char separator, std::size_t fields) {
    std::size_t at = text.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0;
    std::size_t lines = 0;
    while (at < text.size()) {
        const std::size_t end = text.find("\r\n", at);
        Require(end != std::string::npos);
        std::size_t separators = 0;
        for (std::size_t i = at; i < end; ++i) separators += text[i] == separator;
        Require(separators + 1 == fields);
        Require(text.find('\n', at) == end + 1);
        ++lines;
        at = end + 2;
    }
    return lines;
}

std::string Written(const std::uint8_t* data, std::size_t size, auto write) {
    char* buffer = nullptr;
    std::size_t length = 0;
    std::FILE* out = ::open_memstream(&buffer, &length);
    std::FILE* in = ::fmemopen(const_cast<std::uint8_t*>(data), size, "rb");
    Require(out != nullptr && in != nullptr);
    try {
        write(out, in);
    } catch (const orvik::ConversionError&) {
    }
    std::fclose(in);
    std::fclose(out);
    std::string text(buffer, length);
    std::free(buffer);
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::optional<orvik::RecordSettings> read = orvik::fuzz::SettingsOf(data, size);
    if (!read) return 0;
    const orvik::RecordSettings& settings = *read;
    const int layout = settings.HeadingLayout;
    const std::size_t records = (size - orvik::kHeadingSize) / static_cast<std::size_t>(settings.RecordWidth);
    const int year = 1 + data[size - 1] * 40;

    for (int form = 0; form < 4; ++form) {
        orvik::CsvOptions options = form == 3 ? orvik::ExcelCsvOptions(layout, year) : orvik::CsvOptions{};
        options.HeadingLayout = layout;
        options.Year = year;
        if (form < 3) options.Separator = ",;\t"[form];
        const std::string text = Written(data, size, [&](std::FILE* out, std::FILE* in) {
            std::fseek(in, orvik::kHeadingSize, SEEK_SET);
            orvik::WriteCsv(out, in, options);
        });
        const std::size_t lines = CheckLines(text, options.Separator, 4);
        Require(lines >= 1 && lines <= records + 1);
    }
    for (const orvik::FigureGrouping g :
         {orvik::FigureGrouping::Whole, orvik::FigureGrouping::Hour, orvik::FigureGrouping::Day}) {
        for (const bool excel : {false, true}) {
            orvik::FiguresCsvOptions options;
            options.HeadingLayout = layout;
            options.Year = year;
            options.Grouping = g;
            options.Excel = excel;
            const std::string text =
                Written(data, size, [&](std::FILE* out, std::FILE* in) { orvik::WriteFiguresCsv(out, in, options); });
            // Written whole or not at all.
            if (!text.empty()) Require(CheckLines(text, excel ? ';' : ',', 14) >= 1);
        }
    }

#ifdef ORVIK_XLSX
    if (size <= 4096) {
        static const std::filesystem::path folder = [] {
            const auto f = std::filesystem::temp_directory_path() / ("orvik-fuzz-" + std::to_string(::getpid()));
            std::filesystem::create_directories(f);
            return f;
        }();
        const std::filesystem::path book = folder / "book.xlsx";
        std::filesystem::remove(book);
        std::FILE* in = ::fmemopen(const_cast<std::uint8_t*>(data), size, "rb");
        orvik::XlsxOptions options;
        options.HeadingLayout = layout;
        options.Year = year;
        bool written = true;
        try {
            orvik::WriteXlsxFile(book.string(), in, options, "fuzz.orv");
        } catch (const orvik::ConversionError&) {
            written = false;
        }
        std::fclose(in);
        Require(std::filesystem::exists(book) == written);
        // Nothing but the book is left in the folder.
        std::size_t left = 0;
        for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder)) ++left;
        Require(left == (written ? 1u : 0u));
    }
#endif
    return 0;
}

// Feeds arbitrary bytes to everything that reads the meter's data: the
// directory, layout detection, both heading decoders, the record settings,
// the record reader and time stamps, and the text export. Besides the
// sanitizers' findings, broken invariants abort.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "archive/ArchiveReader.h"
#include "archive/Cp1251.h"
#include "archive/Formats.h"
#include "archive/Heading.h"
#include "archive/Records.h"
#include "export/Export.h"
#include "files/FileError.h"

namespace {

void Require(bool condition) {
    if (!condition) __builtin_trap();
}

// Heading texts are kept whole, as long as the bytes make them: each one
// survives the trip to the file encoding and back (but for characters the
// code page lacks: the separator may be one), and none is empty.
void CheckHeading(const orvik::RecordingHeading& h) {
    for (const std::string& field : h.Fields()) {
        const std::string back = orvik::Cp1251ToUtf8(orvik::Utf8ToCp1251(field));
        Require(orvik::Utf8Length(back) == orvik::Utf8Length(field));
    }
}

// The export of the bytes, written to memory as to a file; whatever it
// wrote before a ConversionError is in `text`, and the error goes on.
void ExportToMemory(const std::uint8_t* data, std::size_t size, const orvik::ExportOptions& options,
                    std::string& text) {
    std::FILE* in = ::fmemopen(const_cast<std::uint8_t*>(data), size, "rb");
    Require(in != nullptr);
    char* buffer = nullptr;
    std::size_t length = 0;
    std::FILE* out = ::open_memstream(&buffer, &length);
    Require(out != nullptr);
    const auto collect = [&] {
        std::fclose(in);
        std::fclose(out);  // buffer and length hold what was written
        text.assign(buffer, length);
        std::free(buffer);
    };
    try {
        orvik::WriteExport(out, in, options);
    } catch (...) {
        collect();
        throw;
    }
    collect();
}

std::size_t CountLines(const std::string& text) {
    std::size_t n = 0;
    for (std::size_t i = 0; i + 1 < text.size(); ++i) n += text[i] == '\r' && text[i + 1] == '\n';
    return n;
}

// Lines after the underline. Texts stored in the heading (period, diameter)
// are written as they stand and may hold line breaks of their own, so the
// record lines are counted from the underline on; no heading field is long
// enough to hold the underline.
std::size_t RecordLines(const std::string& text) {
    const std::string underline = std::string(72, '_') + "\r\n";
    const std::size_t at = text.find(underline);
    Require(at != std::string::npos);
    Require(CountLines(text.substr(0, at)) >= 8);
    return CountLines(text.substr(at + underline.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);

    // The code page: every byte survives a round trip.
    Require(orvik::Utf8ToCp1251(orvik::Cp1251ToUtf8(bytes)) == bytes);
    // Any bytes taken as UTF-8 encode to one byte per character.
    Require(orvik::Utf8ToCp1251(bytes).size() == orvik::Utf8Length(bytes));

    // Directories of every format.
    for (int speed = 1; speed <= 3; ++speed) {
        for (const bool wide : {false, true}) {
            const orvik::DirectoryFormat f = orvik::DirectoryFormatFor(speed, wide);
            const orvik::DecodedDirectory d = orvik::DecodeDirectory(data, size, f);
            Require(d.directory.count <= orvik::kDirectoryEntries);
            Require(d.complete || size < static_cast<std::size_t>(f.DirectorySize()));
        }
    }

    // Record values written both ways agree.
    for (std::size_t at = 0; at + 4 <= size && at < 64; at += 4) {
        float v;
        std::memcpy(&v, data + at, 4);
        for (int decimals = 0; decimals < 4; ++decimals) {
            char buffer[128];
            const std::string text = orvik::FormatRecordValue(v, 20, decimals);
            Require(text == std::string(buffer, orvik::FormatRecordValueTo(buffer, v, 20, decimals)));
            Require(text.size() >= 20);
        }
    }

    if (size < orvik::kHeadingSize) return 0;
    orvik::HeadingBytes heading;
    std::memcpy(heading.data(), data, heading.size());
    const int detected = orvik::DetectHeadingLayout(heading);
    Require(detected >= 1 && detected <= 3);

    const char16_t separators[] = {u',', u'.', u'\u066B', u'\u00B7'};
    const char16_t separator = separators[data[size - 1] % 4];
    const int year = 1 + (data[size - 1] * 37 + (size > 28 ? data[size - 2] : 0)) % 9999;

    for (int layout = 1; layout <= 3; ++layout) {
        const orvik::RecordingHeading decoded = layout == 3 ? orvik::DecodeHeadingV3(heading, separator)
                                                            : orvik::DecodeHeadingV12(heading, layout, separator);
        CheckHeading(decoded);
        Require(orvik::DecodeHeading(heading, layout, separator).Fields() == decoded.Fields());

        const orvik::RecordSettings settings = orvik::ReadRecordSettings(heading, layout);
        Require(settings.RecordWidth == orvik::RecordWidth(layout));
        Require(settings.ValueDecimals >= 0 && settings.ValueDecimals <= 3);
        const std::size_t records = (size - orvik::kHeadingSize) / static_cast<std::size_t>(settings.RecordWidth);

        std::FILE* in = ::fmemopen(const_cast<std::uint8_t*>(data), size, "rb");
        Require(in != nullptr);
        std::size_t n = 0;
        {
            orvik::RecordReader reader(in, settings);
            orvik::Record record;
            while (reader.Next(record)) {
                Require(record.TimeIndex == settings.FirstTimeIndex + n);
                ++n;
            }
        }
        std::fclose(in);
        Require(n == records);

        bool validStart = true;
        try {
            const orvik::RecordClock clock(settings.Start, settings.SamplePeriod, year);
            const orvik::RecordMoment m = clock.At(records + 1);
            Require(m.month >= 1 && m.month <= 12 && m.day >= 1 && m.day <= 31 && m.hour < 24 && m.minute < 60 &&
                    m.second < 60);
            char text[15];
            text[14] = '\1';
            clock.TextAt(records + 1, text);
            Require(text[14] == '\1');  // 14 characters, nothing past them
            Require(text[2] == '.' && text[5] == ' ' && text[8] == ':' && text[11] == ':');
        } catch (const orvik::ConversionError& e) {
            validStart = false;
            Require(e.startText() == orvik::StartText(settings.Start));
        }

        std::string out;
        try {
            ExportToMemory(data, size, orvik::ExportOptions{layout, separator, year}, out);
            Require(RecordLines(out) == records);
            // Every heading text stands whole in the export's heading lines.
            const std::string head = out.substr(0, out.find(std::string(72, '_')));
            for (const std::string& field : decoded.Fields())
                Require(head.find(orvik::Utf8ToCp1251(field)) != std::string::npos);
            Require(validStart || records == 0);
        } catch (const orvik::ConversionError&) {
            Require(!validStart && records > 0);
            Require(RecordLines(out) == 0);
        }
        Require(out.size() >= 2 && out.substr(out.size() - 2) == "\r\n");
    }
    return 0;
}

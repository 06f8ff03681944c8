/*
 * Writes a recording as a Windows-1251 text: heading lines first, then one line per record with
 * its time, its value or an out-of-range mark, and the flow unit. WriteExportFile opens both files
 * and calls WriteExport, which decodes the heading, takes the record settings from it and loops
 * over RecordReader. All output gathers in a LineSink and reaches the stream in large blocks. If a
 * record fails, the lines finished before it are still written and the exception goes on to the
 * caller.
 */
#include "archive/Export.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>

#include "archive/Cp1251.h"
#include "archive/FileError.h"
#include "archive/Heading.h"
#include "archive/Records.h"

namespace orvik {

namespace {

// Labels of the heading lines; the field texts begin in column 56.
constexpr const char* kObjectLabel = "     объект:                                        ";
constexpr const char* kWellLabel = "     № скважины:                                    ";
constexpr const char* kStartLabel = "     Начало регистрации (день/месяц/час:минута):    ";
// The longer label below puts four more characters, "год/", where this one has four blanks, so the
// field text starts in the same column with either.
constexpr const char* kStartWithYearLabel = "     Начало регистрации (день/месяц/год/час:минута):";
// Completes the object, well and start labels, which stop three characters short of the field
// column; the labels below already contain the full gap.
constexpr const char* kLabelGap = "   ";
constexpr const char* kDurationLabel = "     Длительность регистрации, ч:м:с :                 ";
constexpr const char* kPeriodLabel = "     Период регистрации:                               ";
constexpr const char* kQmaxLabel = "     Максимальный расход:                              ";
constexpr const char* kLiquidLabel = "     Тип жидкости:                                     ";
constexpr const char* kDiameterLabel = "     Диаметр трубопровода:                             ";
constexpr const char* kVolumeLabel = "     Объем:                                            ";
constexpr const char* kUnderline = "________________________________________________________________________";

constexpr const char* kAboveRange = " Q>Qmax";
constexpr const char* kBelowRange = " Q<-Qmax";
constexpr int kValueWidth = 20;
constexpr std::size_t kFlushSize = 64 * 1024;

// Collects output bytes and writes them in blocks. It has no flushing destructor, so the user must
// call Flush at the end, and the stream must outlive it.
class LineSink {
public:
    LineSink(std::ostream& out, std::string name) : out_(out), name_(std::move(name)) { buffer_.reserve(kFlushSize + 256); }

    void Line(const std::string& utf8) {
        buffer_ += Utf8ToCp1251(utf8);
        buffer_ += "\r\n";
    }
    // For bytes already in Windows-1251 with their own line ends; Line would convert them again as
    // UTF-8.
    std::string& raw() { return buffer_; }
    void MaybeFlush() {
        if (buffer_.size() >= kFlushSize) Flush();
    }
    void Flush() {
        if (!buffer_.empty()) {
            errno = 0;
            out_.write(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
            // Emptied before the check, so a Flush after a failed one does not offer the same
            // bytes again.
            buffer_.clear();
        }
        out_.flush();
        if (!out_) throw FileError("Ошибка записи файла", name_, errno);
    }

private:
    std::ostream& out_;
    std::string name_;
    std::string buffer_;
};

}  // namespace

HeadingBytes ReadRecordingHeading(std::istream& recording, const std::string& name) {
    HeadingBytes heading{};
    // A stream that was read to its end refuses to seek until its error flags are cleared.
    recording.clear();
    recording.seekg(0, std::ios::beg);
    recording.read(reinterpret_cast<char*>(heading.data()), kHeadingSize);
    if (recording.bad()) throw FileError("Ошибка чтения файла", name, 0);
    // A short read without a device error means that the recording is smaller than one heading.
    if (recording.gcount() != kHeadingSize) throw FileError("Чтение за концом файла", name, 0);
    return heading;
}

void WriteExport(std::ostream& out, std::istream& recording, const ExportOptions& options,
                 const std::string& recordingName, const std::string& outName) {
    const int layout = options.HeadingLayout;
    // Comes before any output, so a recording without a full heading throws while nothing has been
    // written to the stream.
    const HeadingBytes bytes = ReadRecordingHeading(recording, recordingName);
    const RecordSettings settings = ReadRecordSettings(bytes, layout);
    const RecordingHeading heading = DecodeHeading(bytes, layout, options.DecimalSeparator);
    // A Year of 0 means that none was given, and ClockYear supplies it.
    const int year = options.Year != 0 ? options.Year : ClockYear();

    LineSink sink(out, outName);
    sink.Line(std::string(layout == 2 ? kWellLabel : kObjectLabel) + kLabelGap + heading.Object.str());
    sink.Line(std::string(layout == 3 ? kStartWithYearLabel : kStartLabel) + kLabelGap + heading.Start.str());
    sink.Line(kDurationLabel + heading.Duration.str());
    sink.Line(kPeriodLabel + heading.Period.str());
    sink.Line(kQmaxLabel + heading.Qmax.str());
    sink.Line(kLiquidLabel + heading.Liquid.str());
    sink.Line(kDiameterLabel + heading.Diameter.str());
    sink.Line(kVolumeLabel + heading.Volume.str());
    sink.Line(kUnderline);

    // Tail of every record line: a space, the flow unit and CR LF.
    const std::string tail = " " + Utf8ToCp1251(FlowUnitText(settings.FlowUnitCode, layout)) + "\r\n";
    std::optional<RecordClock> clock;
    RecordReader reader(recording, settings, recordingName);
    Record record;
    try {
        while (reader.Next(record)) {
            // Built with the first record, so a recording without records never needs a clock.
            if (!clock) clock.emplace(settings.Start, settings.SamplePeriod, year);
            char line[128];
            clock->TextAt(record.TimeIndex, line);
            // Whatever follows the time text starts at index 14 in each case. The mark for values
            // above the range has 7 characters and ends the text at 21; the one for values below
            // has 8 and ends it at 22.
            std::size_t n = 14;
            switch (ClassifyRecordValue(record.Buffer)) {
                case RecordClass::AboveRange:
                    std::memcpy(line + n, kAboveRange, std::strlen(kAboveRange));
                    n += std::strlen(kAboveRange);
                    break;
                case RecordClass::BelowRange:
                    std::memcpy(line + n, kBelowRange, std::strlen(kBelowRange));
                    n += std::strlen(kBelowRange);
                    break;
                case RecordClass::InRange:
                    n += FormatRecordValueTo(line + n, RecordValue(record.Buffer), kValueWidth, settings.ValueDecimals);
                    break;
            }
            std::string& raw = sink.raw();
            // The line is appended by length, since n and not a terminator marks its end. The tail
            // was converted once before the loop, which saves a conversion per record.
            raw.append(line, n);
            raw += tail;
            sink.MaybeFlush();
        }
    } catch (...) {
        // Keep what was produced before the failure.
        try {
            sink.Flush();
        } catch (const FileError&) {
        }
        throw;
    }
    // Writes the last, partly filled block, and the heading lines too if few or no records
    // followed.
    sink.Flush();
}

void WriteExportFile(const std::string& outPath, const std::string& recordingPath, const ExportOptions& options) {
    errno = 0;
    // Opened before the output is created, so a missing recording does not empty an existing file
    // at outPath. Binary mode on both streams keeps the bytes, including CR LF, as they are.
    std::ifstream recording(recordingPath, std::ios::binary);
    if (!recording) throw FileError("Не удалось открыть файл", recordingPath, errno);
    errno = 0;
    std::ofstream out(outPath, std::ios::binary | std::ios::trunc);
    if (!out) throw FileError("Не удалось создать файл", outPath, errno);
    try {
        WriteExport(out, recording, options, recordingPath, outPath);
    } catch (...) {
        // The result of this close is not examined, as the exception already under way is the one
        // to report. The partial file stays in place.
        out.close();
        throw;
    }
    errno = 0;
    out.close();
    // Closing can be what pushes the last bytes out, so the stream is tested once more afterwards.
    if (!out) throw FileError("Ошибка записи файла", outPath, errno);
}

}  // namespace orvik

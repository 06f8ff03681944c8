#include "export/Export.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>

#include "archive/Cp1251.h"
#include "files/FileError.h"
#include "archive/Heading.h"
#include "archive/Records.h"
#include "files/RegularFile.h"

namespace orvik {

namespace {

// The field texts of the heading lines begin in column 56: each label is
// padded with spaces to 55 characters.
constexpr std::size_t kLabelWidth = 55;
constexpr const char* kUnderline = "________________________________________________________________________";

constexpr int kValueWidth = 20;
constexpr std::size_t kFlushSize = 64 * 1024;

// Where the bytes of an export go: a C file. Write and Flush throw
// FileError naming the output, with the system's reason, on failure.
class StdioSink {
public:
    StdioSink(std::FILE* out, std::string name) : out_(out), name_(std::move(name)) {}
    void Write(const char* data, std::size_t size) {
        if (std::fwrite(data, 1, size, out_) != size) throw files::FileError(files::FileAction::Write, name_, errno);
    }
    void Flush() {
        if (std::fflush(out_) != 0) throw files::FileError(files::FileAction::Write, name_, errno);
    }

private:
    std::FILE* out_;
    std::string name_;
};

// Collects lines and hands them to the sink in large pieces.
class LineSink {
public:
    explicit LineSink(StdioSink& out) : out_(out) { buffer_.reserve(kFlushSize + 256); }

    void Line(const std::string& utf8) {
        buffer_ += Utf8ToCp1251(utf8);
        buffer_ += "\r\n";
    }
    std::string& raw() { return buffer_; }
    void MaybeFlush() {
        if (buffer_.size() >= kFlushSize) HandOver();
    }
    // Everything collected goes to the sink, and the sink writes it out.
    void Flush() {
        HandOver();
        out_.Flush();
    }

private:
    void HandOver() {
        if (buffer_.empty()) return;
        // The lines are handed over once, whether or not the write works.
        struct Emptied {
            std::string& buffer;
            ~Emptied() { buffer.clear(); }
        } emptied{buffer_};
        out_.Write(buffer_.data(), buffer_.size());
    }

    StdioSink& out_;
    std::string buffer_;
};

void Export(StdioSink& out, std::FILE* recording, const ExportOptions& options, const std::string& recordingName) {
    const int layout = options.HeadingLayout;
    const HeadingBytes bytes = ReadRecordingHeading(recording, recordingName);
    const RecordSettings settings = ReadRecordSettings(bytes, layout);
    const RecordingHeading heading = DecodeHeading(bytes, layout, options.DecimalSeparator);
    const int year = RecordYear(settings, options.Year);

    LineSink sink(out);
    for (const auto& [label, field] : HeadingItems(heading, layout)) {
        std::string line = label;
        line.append(kLabelWidth - std::min(kLabelWidth, Utf8Length(line)), ' ');
        sink.Line(line + *field);
    }
    sink.Line(kUnderline);

    // Tail of every record line: a space, the flow unit and CR LF.
    const std::string tail = " " + Utf8ToCp1251(FlowUnitText(settings.FlowUnitCode, layout)) + "\r\n";
    std::optional<RecordClock> clock;
    Record record;
    try {
        RecordReader reader(recording, settings, recordingName);
        while (reader.Next(record)) {
            if (!clock) clock.emplace(settings.Start, settings.SamplePeriod, year);
            char line[128];
            clock->TextAt(record.TimeIndex, line);
            std::size_t n = 14;
            switch (ClassifyRecordValue(record.Buffer)) {
                case RecordClass::AboveRange:
                    std::memcpy(line + n, kAboveRangeText, std::strlen(kAboveRangeText));
                    n += std::strlen(kAboveRangeText);
                    break;
                case RecordClass::BelowRange:
                    std::memcpy(line + n, kBelowRangeText, std::strlen(kBelowRangeText));
                    n += std::strlen(kBelowRangeText);
                    break;
                case RecordClass::InRange:
                    n += FormatRecordValueTo(line + n, RecordValue(record.Buffer), kValueWidth, settings.ValueDecimals);
                    break;
            }
            std::string& raw = sink.raw();
            raw.append(line, n);
            raw += tail;
            sink.MaybeFlush();
        }
    } catch (...) {
        // Keep what was produced before the failure.
        try {
            sink.Flush();
        } catch (const files::FileError&) {
        }
        throw;
    }
    sink.Flush();
}

struct CloseFile {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

void WriteExport(std::FILE* out, std::FILE* recording, const ExportOptions& options, const std::string& recordingName,
                 const std::string& outName) {
    StdioSink sink(out, outName);
    Export(sink, recording, options, recordingName);
}

void WriteExportFile(const std::string& outPath, const std::string& recordingPath, const ExportOptions& options) {
    const std::unique_ptr<std::FILE, CloseFile> recording(files::OpenRegularFile(recordingPath));
    // Records are read and lines written in large pieces of their own, so
    // the C library's buffers would only split them into more system calls.
    std::setvbuf(recording.get(), nullptr, _IONBF, 0);
    std::unique_ptr<std::FILE, CloseFile> out(files::CreateOutputFile(outPath));
    std::setvbuf(out.get(), nullptr, _IONBF, 0);
    // On failure the file keeps the lines written so far and is closed.
    WriteExport(out.get(), recording.get(), options, recordingPath, outPath);
    if (std::fclose(out.release()) != 0) throw files::FileError(files::FileAction::Write, outPath, errno);
}

}  // namespace orvik

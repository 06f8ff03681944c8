#pragma once
// The recording directory of a downloaded archive and the extraction of one
// recording out of it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "archive/Formats.h"

namespace orvik {

struct RecordingDirectory {
    std::uint16_t DirectoryBase = 0;
    // Meter address of the first byte of recording i, stored at index i - 1.
    // Entries at and above `count` are not used.
    std::array<std::int32_t, kDirectoryEntries> addresses{};
    std::uint8_t count = 0;

    std::int32_t address(int recording) const { return addresses.at(static_cast<std::size_t>(recording - 1)); }
};

// Decodes the directory from the first bytes of an archive. `complete` is
// false when the bytes ran out before the directory ended (an end entry or
// the 50th entry); the entries read up to that point are kept.
struct DecodedDirectory {
    RecordingDirectory directory;
    bool complete = true;
};
DecodedDirectory DecodeDirectory(const std::uint8_t* data, std::size_t size, const DirectoryFormat& format);

// File offset and length of one recording inside the archive. Either can be
// negative when the directory addresses do not rise as the meter writes them.
struct RecordingSpan {
    std::int64_t offset = 0;
    std::int64_t length = 0;
};

// Reads an archive file (`ArchiveFile`): its directory, headings and
// recordings. Every failed file operation throws FileError.
class ArchiveReader {
public:
    ArchiveReader() = default;
    ~ArchiveReader();
    ArchiveReader(const ArchiveReader&) = delete;
    ArchiveReader& operator=(const ArchiveReader&) = delete;

    // Opens the archive (closing one still open) and reads its directory.
    void ReadDirectory(const std::string& archivePath, int speedIndex, bool wideAddresses);

    const RecordingDirectory& directory() const { return directory_; }
    int count() const { return directory_.count; }

    // The 27 heading bytes of recording i (1 <= i <= count).
    HeadingBytes ReadHeading(int i);

    // Offset and length of recording i (1 <= i <= count); the last recording
    // runs to the end of the archive.
    RecordingSpan RecordingRange(int i);

    // Makes sure the directory keeps recording i (1 <= i <= count) inside
    // the archive. A recording that starts or ends past the end of the
    // archive means a damaged (cut short) archive: FileError(Damaged)
    // naming the recording and how many of its bytes are missing. A copy
    // of it would be a short recording that looks whole.
    void RequireWholeRecording(int i);

    // Creates (or empties) the working file at `recordingPath` (CreateWorkingFile) and copies `length`
    // bytes of the archive from `offset` into it, stopping quietly at the end
    // of the archive. A length of 0 or less copies nothing.
    void ExtractRecording(std::int64_t offset, std::int64_t length, const std::string& recordingPath);
    void ExtractRecording(const RecordingSpan& span, const std::string& recordingPath) {
        ExtractRecording(span.offset, span.length, recordingPath);
    }
    // The same into a file already open for writing (the caller closes it);
    // a failed write names `outName`.
    void ExtractRecording(std::int64_t offset, std::int64_t length, std::FILE* out, const std::string& outName);
    void ExtractRecording(const RecordingSpan& span, std::FILE* out, const std::string& outName) {
        ExtractRecording(span.offset, span.length, out, outName);
    }

    // Current size of the archive file in bytes.
    std::int64_t ArchiveSize();

    void Close();
    const std::string& path() const { return path_; }

private:
    void RequireOpen() const;
    void CheckRecording(int i) const;
    void SeekTo(std::int64_t offset);

    std::FILE* file_ = nullptr;
    std::string path_;
    RecordingDirectory directory_;
};

}  // namespace orvik

/*
 * Decodes the table of recording addresses at the head of an archive and uses it to find, check
 * and copy single recordings. ReadDirectory must come first: it opens the file and fills the
 * directory that the other methods share. Addresses become file offsets by subtracting
 * DirectoryBase, and reads after that go through SeekTo, which checks the offset against the
 * current file size. Extraction stops quietly at the end of the archive, so a caller that needs a
 * complete copy calls RequireWholeRecording beforehand.
 */
#include "archive/ArchiveReader.h"

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <string>
#include <vector>

#include "files/FileError.h"
#include "files/RegularFile.h"

namespace orvik {

DecodedDirectory DecodeDirectory(const std::uint8_t* data, std::size_t size, const DirectoryFormat& format) {
    DecodedDirectory result;
    RecordingDirectory& dir = result.directory;
    dir.DirectoryBase = format.DirectoryBase;
    const auto width = static_cast<std::size_t>(format.entryWidth);
    for (std::size_t entry = 0; entry < kDirectoryEntries; ++entry) {
        const std::size_t at = entry * width;
        // With two-byte entries and 5 bytes of data, entries 0 and 1 fit, but entry 2 would end at
        // byte 6. The result is then incomplete and keeps the two entries.
        if (at + width > size) {
            result.complete = false;
            return result;
        }
        std::uint32_t value = 0;
        // Stays 0xFF only if each byte of the entry is 0xFF, which makes the end test independent
        // of the entry width and the byte order.
        std::uint8_t all = 0xFF;
        for (std::size_t k = 0; k < width; ++k) {
            const std::uint8_t b = data[at + k];
            all &= b;
            // Bytes 12 34 (hex) give 0x1234 with the high byte first and 0x3412 otherwise.
            if (format.highByteFirst) value = (value << 8) | b;
            else value |= std::uint32_t{b} << (8 * k);
        }
        if (all == 0xFF) return result;  // the end entry
        dir.addresses[entry] = static_cast<std::int32_t>(value);
        ++dir.count;
    }
    // A table with all its slots used has no end entry and still counts as complete.
    return result;
}

ArchiveReader::~ArchiveReader() { Close(); }

void ArchiveReader::Close() {
    if (file_ != nullptr) {
        std::fclose(file_);
        file_ = nullptr;
    }
}

void ArchiveReader::RequireOpen() const {
    if (file_ == nullptr) throw std::logic_error("the archive is not open: read its directory first");
}

void ArchiveReader::CheckRecording(int i) const {
    RequireOpen();
    if (i < 1 || i > directory_.count)
        throw std::out_of_range("no recording " + std::to_string(i) + " in the archive (" +
                                std::to_string(directory_.count) + " recordings)");
}

void ArchiveReader::ReadDirectory(const std::string& archivePath, int speedIndex, bool wideAddresses) {
    const DirectoryFormat format = DirectoryFormatFor(speedIndex, wideAddresses);
    // The old file and directory are dropped before the open, so if opening throws, the reader is
    // left closed with a count of 0 and cannot serve entries of the previous archive.
    Close();
    directory_ = RecordingDirectory{};
    directory_.DirectoryBase = format.DirectoryBase;
    path_ = archivePath;
    file_ = files::OpenRegularFile(archivePath);

    std::vector<std::uint8_t> head(static_cast<std::size_t>(format.DirectorySize()));
    const std::size_t got = std::fread(head.data(), 1, head.size(), file_);
    // A short read alone is no error: a small archive can be shorter than a full table and still
    // contain the end entry. DecodeDirectory decides that from the bytes received.
    if (got < head.size() && std::ferror(file_)) throw files::FileError(files::FileAction::Read, path_, errno);
    const DecodedDirectory decoded = DecodeDirectory(head.data(), got, format);
    // Stored before the completeness check, so the entries of a cut-off directory can still be
    // queried after the exception; the file stays open too.
    directory_ = decoded.directory;
    if (!decoded.complete) throw files::FileError(files::FileAction::ReadPastEnd, path_);
}

// Measures by moving to the end of the file and leaves the position there, so a read must seek
// again afterwards.
std::int64_t ArchiveReader::ArchiveSize() {
    RequireOpen();
    errno = 0;
    if (std::fseek(file_, 0, SEEK_END) != 0) throw files::FileError(files::FileAction::Seek, path_, errno);
    const long size = std::ftell(file_);
    if (size < 0) throw files::FileError(files::FileAction::Seek, path_, errno);
    return size;
}

void ArchiveReader::SeekTo(std::int64_t offset) {
    // A position before the start or past the end of the archive is an
    // error, as it is for a file read one byte at a time; the end itself is
    // a valid position.
    if (offset < 0) throw files::FileError(files::FileAction::SeekBeforeStart, path_);
    if (offset > ArchiveSize()) throw files::FileError(files::FileAction::SeekPastEnd, path_);
    errno = 0;
    // The cast loses nothing: the offset is at most the size, and that size was itself obtained as
    // a long.
    if (std::fseek(file_, static_cast<long>(offset), SEEK_SET) != 0)
        throw files::FileError(files::FileAction::Seek, path_, errno);
}

HeadingBytes ArchiveReader::ReadHeading(int i) {
    CheckRecording(i);
    SeekTo(std::int64_t{directory_.address(i)} - directory_.DirectoryBase);
    HeadingBytes heading{};
    errno = 0;
    const std::size_t got = std::fread(heading.data(), 1, heading.size(), file_);
    if (got < heading.size()) {
        if (std::ferror(file_)) throw files::FileError(files::FileAction::Read, path_, errno);
        throw files::FileError(files::FileAction::ReadPastEnd, path_);
    }
    return heading;
}

RecordingSpan ArchiveReader::RecordingRange(int i) {
    CheckRecording(i);
    RecordingSpan span;
    // Widened to 64 bits before subtracting, so extreme addresses cannot overflow. With base 1000
    // and addresses 1150 and 1650, recording 1 has offset 150 and length 500.
    span.offset = std::int64_t{directory_.address(i)} - directory_.DirectoryBase;
    if (i < directory_.count) span.length = std::int64_t{directory_.address(i + 1)} - directory_.address(i);
    else span.length = ArchiveSize() - span.offset;
    return span;
}

void ArchiveReader::RequireWholeRecording(int i) {
    const RecordingSpan span = RecordingRange(i);
    const std::int64_t size = ArchiveSize();
    // A negative length counts as 0, leaving just the start to be checked. Offset 900 with length
    // 200 in an archive of 1000 bytes ends at 1100, so 100 bytes are missing.
    const std::int64_t end = span.offset + std::max<std::int64_t>(span.length, 0);
    const std::int64_t missing = std::max(end, span.offset) - size;
    if (missing > 0)
        throw files::FileError(files::FileAction::Damaged, path_,
                               "запись " + std::to_string(i) + " обрывается: не хватает " + std::to_string(missing) +
                                   " байт");
}

void ArchiveReader::ExtractRecording(std::int64_t offset, std::int64_t length, const std::string& recordingPath) {
    RequireOpen();
    std::FILE* out = files::CreateWorkingFile(recordingPath);
    try {
        ExtractRecording(offset, length, out, recordingPath);
    } catch (...) {
        std::fclose(out);
        throw;
    }
    // Buffered bytes may reach the disk only on closing, so a failure here is a failed write and
    // must be reported.
    if (std::fclose(out) != 0) throw files::FileError(files::FileAction::Write, recordingPath, errno);
}

void ArchiveReader::ExtractRecording(std::int64_t offset, std::int64_t length, std::FILE* out,
                                     const std::string& outName) {
    // The offset is checked even when the length is 0 or less and nothing is copied.
    SeekTo(offset);
    std::vector<char> buffer(64 * 1024);
    std::int64_t left = length;
    while (left > 0) {
        // A length of 100000 is copied as 65536 and then 34464 bytes.
        const auto want = static_cast<std::size_t>(std::min<std::int64_t>(left, std::int64_t(buffer.size())));
        const std::size_t got = std::fread(buffer.data(), 1, want, file_);
        if (got < want && std::ferror(file_)) throw files::FileError(files::FileAction::Read, path_, errno);
        if (got > 0 && std::fwrite(buffer.data(), 1, got, out) != got)
            throw files::FileError(files::FileAction::Write, outName, errno);
        if (got < want) break;  // the end of the archive: stop quietly
        left -= static_cast<std::int64_t>(got);
    }
}

}  // namespace orvik

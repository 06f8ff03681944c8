#include "archive/ArchiveReader.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <optional>
#include <random>
#include <stdexcept>

#include "support/Bytes.h"
#include "support/TempDir.h"
#include "files/FileError.h"

namespace orvik {
namespace {

using test::Bytes;

// ---------------------------------------------------------------------------
// Decoding the directory bytes

struct DirectoryCase {
    const char* what;
    int speedIndex;
    bool wide;
    Bytes entries;  // the rest of the directory is filled with 0x00
    std::vector<std::int32_t> addresses;
    int base;
};

TEST(DecodeDirectory, ReadsEntriesUpToTheEndEntry) {
    const DirectoryCase cases[] = {
        {"low byte first", 2, false, {0x40, 0x01, 0x90, 0x01, 0xFF, 0xFF}, {320, 400}, 202},
        {"same bytes at speed index 1", 1, false, {0x40, 0x01, 0x90, 0x01, 0xFF, 0xFF}, {0x4001, 0x9001}, 181},
        {"speed index 1, high byte first", 1, false, {0x01, 0x40, 0xFF, 0xFF}, {320}, 181},
        {"speed index 1 reads two bytes even when wide",
         1,
         true,
         {0x01, 0x40, 0x01, 0x90, 0xFF, 0xFF},
         {320, 400},
         181},
        {"three-byte entries", 3, true, {0x40, 0x01, 0x00, 0xFF, 0xFF, 0xFF}, {320}, 203},
        {"0xFF 0x00 is an address", 2, false, {0xFF, 0x00, 0xFF, 0xFF}, {255}, 202},
        {"0xFF 0x7F is an address", 2, false, {0xFF, 0x7F, 0xFF, 0xFF}, {0x7FFF}, 202},
        {"0xFF 0x7F high byte first", 1, false, {0xFF, 0x7F, 0xFF, 0xFF}, {0xFF7F}, 181},
        {"wide 0xFF 0xFF 0x00 is an address", 2, true, {0xFF, 0xFF, 0x00, 0xFF, 0xFF, 0xFF}, {0xFFFF}, 203},
        {"end entry first: no recordings", 2, false, {0xFF, 0xFF, 0x40, 0x01}, {}, 202},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const DirectoryFormat f = DirectoryFormatFor(c.speedIndex, c.wide);
        Bytes data = c.entries;
        data.resize(static_cast<std::size_t>(f.DirectorySize()), 0x00);
        const DecodedDirectory d = DecodeDirectory(data.data(), data.size(), f);
        EXPECT_TRUE(d.complete);
        EXPECT_EQ(d.directory.DirectoryBase, c.base);
        ASSERT_EQ(d.directory.count, c.addresses.size());
        for (std::size_t i = 0; i < c.addresses.size(); ++i) EXPECT_EQ(d.directory.addresses[i], c.addresses[i]);
    }
}

TEST(DecodeDirectory, FiftyEntriesInUseReadNoFiftyFirst) {
    for (const int width : {2, 3}) {
        const DirectoryFormat f = DirectoryFormatFor(2, width == 3);
        Bytes data;
        for (int i = 0; i < 50; ++i) {
            data.push_back(static_cast<std::uint8_t>(i + 1));
            data.push_back(0x01);
            if (width == 3) data.push_back(0x00);
        }
        // What follows the directory is recording data, never a 51st entry.
        for (int k = 0; k < width; ++k) data.push_back(0x07);
        const DecodedDirectory d = DecodeDirectory(data.data(), data.size(), f);
        EXPECT_TRUE(d.complete);
        EXPECT_EQ(d.directory.count, 50);
        EXPECT_EQ(d.directory.addresses[49], 0x0132);
        // The 50 entries alone are enough.
        EXPECT_TRUE(DecodeDirectory(data.data(), data.size() - width, f).complete);
    }
}

TEST(DecodeDirectory, BytesEndingBeforeTheDirectoryEndsAreIncomplete) {
    const DirectoryFormat f = DirectoryFormatFor(2, false);
    const Bytes data = {0x40, 0x01, 0x90};
    const DecodedDirectory d = DecodeDirectory(data.data(), data.size(), f);
    EXPECT_FALSE(d.complete);
    EXPECT_EQ(d.directory.count, 1);
    // An end entry within the bytes is enough, whatever follows.
    const Bytes ended = {0x40, 0x01, 0xFF, 0xFF};
    EXPECT_TRUE(DecodeDirectory(ended.data(), ended.size(), f).complete);
}

// ---------------------------------------------------------------------------
// Reading archive files

// A directory of `entries` padded with 0x00 to `directorySize`, followed by
// data bytes whose value is their offset modulo 251.
Bytes MakeArchive(const Bytes& entries, std::size_t directorySize, std::size_t totalSize) {
    Bytes a = entries;
    a.resize(directorySize, 0x00);
    while (a.size() < totalSize) a.push_back(static_cast<std::uint8_t>(a.size() % 251));
    return a;
}

Bytes Slice(const Bytes& b, std::size_t from, std::size_t count) {
    return Bytes(b.begin() + static_cast<std::ptrdiff_t>(from), b.begin() + static_cast<std::ptrdiff_t>(from + count));
}

void ExpectFileError(const std::function<void()>& action, const std::string& path) {
    try {
        action();
        ADD_FAILURE() << "no FileError";
    } catch (const files::FileError& e) {
        EXPECT_EQ(e.path(), path);
    }
}

class ArchiveFileTest : public testing::Test {
protected:
    test::TempDir dir;
    std::string archivePath = dir.File("bigtmp.dat");
    std::string recordingPath = dir.File("smalltmp.dat");
};

TEST_F(ArchiveFileTest, TwoRecordingsLowByteFirst) {
    // Entries 320 and 400 with DirectoryBase 202: recording 1 is offsets 118
    // to 197, recording 2 runs from 198 to the end.
    const Bytes archive = MakeArchive({0x40, 0x01, 0x90, 0x01, 0xFF, 0xFF}, 100, 260);
    test::WriteBytes(archivePath, archive);
    ArchiveReader reader;
    reader.ReadDirectory(archivePath, 2, false);
    ASSERT_EQ(reader.count(), 2);
    EXPECT_EQ(reader.directory().DirectoryBase, 202);

    const RecordingSpan first = reader.RecordingRange(1);
    EXPECT_EQ(first.offset, 118);
    EXPECT_EQ(first.length, 80);
    const RecordingSpan last = reader.RecordingRange(2);
    EXPECT_EQ(last.offset, 198);
    EXPECT_EQ(last.length, 62);

    const HeadingBytes h = reader.ReadHeading(2);
    EXPECT_EQ(Bytes(h.begin(), h.end()), Slice(archive, 198, 27));

    reader.ExtractRecording(first, recordingPath);
    EXPECT_EQ(test::ReadBytes(recordingPath), Slice(archive, 118, 80));
    reader.ExtractRecording(last, recordingPath);
    EXPECT_EQ(test::ReadBytes(recordingPath), Slice(archive, 198, 62));
}

TEST_F(ArchiveFileTest, SpeedIndexOneReadsOtherAddressesOfTheSameBytes) {
    test::WriteBytes(archivePath, MakeArchive({0x40, 0x01, 0x90, 0x01, 0xFF, 0xFF}, 100, 260));
    ArchiveReader reader;
    reader.ReadDirectory(archivePath, 1, false);
    EXPECT_EQ(reader.count(), 2);
    EXPECT_EQ(reader.directory().DirectoryBase, 181);
    EXPECT_EQ(reader.directory().address(1), 0x4001);
    // Such an address lies far past this archive.
    ExpectFileError([&] { reader.ReadHeading(1); }, archivePath);
}

TEST_F(ArchiveFileTest, WideAndSpeedIndexOneArchives) {
    struct Case {
        int speedIndex;
        bool wide;
        Bytes entries;
        std::size_t directorySize;
        std::int64_t offset;
    };
    const Case cases[] = {
        {2, true, {0x40, 0x01, 0x00, 0xFF, 0xFF, 0xFF}, 150, 117},
        {1, false, {0x01, 0x40, 0xFF, 0xFF}, 100, 139},
        {1, true, {0x01, 0x40, 0xFF, 0xFF}, 100, 139},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "speed " << c.speedIndex << " wide " << c.wide);
        const Bytes archive = MakeArchive(c.entries, c.directorySize, 200);
        test::WriteBytes(archivePath, archive);
        ArchiveReader reader;
        reader.ReadDirectory(archivePath, c.speedIndex, c.wide);
        ASSERT_EQ(reader.count(), 1);
        EXPECT_EQ(reader.directory().address(1), 320);
        const RecordingSpan span = reader.RecordingRange(1);
        EXPECT_EQ(span.offset, c.offset);
        EXPECT_EQ(span.length, 200 - c.offset);
        const HeadingBytes h = reader.ReadHeading(1);
        EXPECT_EQ(Bytes(h.begin(), h.end()), Slice(archive, static_cast<std::size_t>(c.offset), 27));
    }
}

TEST_F(ArchiveFileTest, FiftyRecordings) {
    Bytes entries;
    for (int i = 0; i < 50; ++i) {
        const int address = 202 + 100 + 27 * i;
        entries.push_back(static_cast<std::uint8_t>(address & 0xFF));
        entries.push_back(static_cast<std::uint8_t>(address >> 8));
    }
    const Bytes archive = MakeArchive(entries, 100, 100 + 27 * 50);
    test::WriteBytes(archivePath, archive);
    ArchiveReader reader;
    reader.ReadDirectory(archivePath, 3, false);
    ASSERT_EQ(reader.count(), 50);
    for (int i = 1; i <= 50; ++i) {
        const RecordingSpan s = reader.RecordingRange(i);
        EXPECT_EQ(s.offset, 100 + 27 * (i - 1));
        EXPECT_EQ(s.length, 27);  // a heading and no records
    }
}

TEST_F(ArchiveFileTest, EndEntryFirstMeansNoRecordings) {
    test::WriteBytes(archivePath, MakeArchive({0xFF, 0xFF, 0x40, 0x01}, 100, 150));
    ArchiveReader reader;
    reader.ReadDirectory(archivePath, 2, false);
    EXPECT_EQ(reader.count(), 0);
    EXPECT_THROW(reader.ReadHeading(1), std::out_of_range);
    EXPECT_THROW(reader.RecordingRange(1), std::out_of_range);
}

TEST_F(ArchiveFileTest, ReReadingReplacesTheDirectory) {
    test::WriteBytes(archivePath, MakeArchive({0x40, 0x01, 0x90, 0x01, 0xFF, 0xFF}, 100, 260));
    ArchiveReader reader;
    reader.ReadDirectory(archivePath, 2, false);
    test::WriteBytes(archivePath, MakeArchive({0x30, 0x01, 0xFF, 0xFF}, 100, 160));
    reader.ReadDirectory(archivePath, 2, false);
    EXPECT_EQ(reader.count(), 1);
    EXPECT_EQ(reader.directory().address(1), 0x130);
    EXPECT_EQ(reader.RecordingRange(1).length, 160 - (0x130 - 202));
}

TEST_F(ArchiveFileTest, ExtractionStopsQuietlyAtTheEndOfTheArchive) {
    const Bytes archive = MakeArchive({0x40, 0x01, 0xFF, 0xFF}, 100, 150);
    test::WriteBytes(archivePath, archive);
    ArchiveReader reader;
    reader.ReadDirectory(archivePath, 2, false);
    reader.ExtractRecording(118, 1000, recordingPath);
    EXPECT_EQ(test::ReadBytes(recordingPath), Slice(archive, 118, 32));
    // At the very end: nothing to copy, no error.
    reader.ExtractRecording(150, 10, recordingPath);
    EXPECT_TRUE(test::ReadBytes(recordingPath).empty());
}

TEST_F(ArchiveFileTest, ExtractionEmptiesTheRecordingFileAlsoWhenNothingIsCopied) {
    // Addresses that do not rise give recording 1 a negative length.
    test::WriteBytes(archivePath, MakeArchive({0x90, 0x01, 0x40, 0x01, 0xFF, 0xFF}, 100, 260));
    ArchiveReader reader;
    reader.ReadDirectory(archivePath, 2, false);
    const RecordingSpan span = reader.RecordingRange(1);
    EXPECT_EQ(span.length, -80);
    for (const std::int64_t length : {span.length, std::int64_t{0}}) {
        test::WriteBytes(recordingPath, Bytes(40, 0x11));
        reader.ExtractRecording(span.offset, length, recordingPath);
        EXPECT_TRUE(test::ReadBytes(recordingPath).empty());
    }
}

TEST_F(ArchiveFileTest, AddressesOutsideTheArchiveAreFileErrors) {
    // Recording 1 starts before the archive (address 100 < 202), recording 2
    // past its end (offset 120 of 110 bytes), recording 3 too close to the
    // end for a whole heading (offset 100).
    const Bytes archive = MakeArchive({0x64, 0x00, 0x42, 0x01, 0x2E, 0x01, 0xFF, 0xFF}, 100, 110);
    test::WriteBytes(archivePath, archive);
    ArchiveReader reader;
    reader.ReadDirectory(archivePath, 2, false);
    ASSERT_EQ(reader.count(), 3);

    EXPECT_EQ(reader.RecordingRange(1).offset, -102);
    ExpectFileError([&] { reader.ReadHeading(1); }, archivePath);
    test::WriteBytes(recordingPath, Bytes(5, 0x11));
    ExpectFileError([&] { reader.ExtractRecording(reader.RecordingRange(1), recordingPath); }, archivePath);
    EXPECT_TRUE(test::ReadBytes(recordingPath).empty()) << "the recording file is emptied before positioning";

    EXPECT_EQ(reader.RecordingRange(2).offset, 120);
    ExpectFileError([&] { reader.ReadHeading(2); }, archivePath);
    ExpectFileError([&] { reader.ExtractRecording(120, 5, recordingPath); }, archivePath);

    ExpectFileError([&] { reader.ReadHeading(3); }, archivePath);
    const RecordingSpan last = reader.RecordingRange(3);
    EXPECT_EQ(last.offset, 100);
    EXPECT_EQ(last.length, 10);
    reader.ExtractRecording(last, recordingPath);
    EXPECT_EQ(test::ReadBytes(recordingPath), Slice(archive, 100, 10));
}

TEST_F(ArchiveFileTest, MissingOrShortArchivesAreFileErrors) {
    ArchiveReader reader;
    ExpectFileError([&] { reader.ReadDirectory(archivePath, 2, false); }, archivePath);
    // Fifty bytes hold 25 entries and no end entry: the directory runs out.
    test::WriteBytes(archivePath, Bytes(50, 0x01));
    ExpectFileError([&] { reader.ReadDirectory(archivePath, 2, false); }, archivePath);
    // A short file whose directory ends early is fine.
    test::WriteBytes(archivePath, Bytes{0xFF, 0xFF});
    reader.ReadDirectory(archivePath, 2, false);
    EXPECT_EQ(reader.count(), 0);
}

TEST_F(ArchiveFileTest, ExtractionIntoAnUnwritablePathIsAFileError) {
    test::WriteBytes(archivePath, MakeArchive({0x40, 0x01, 0xFF, 0xFF}, 100, 150));
    ArchiveReader reader;
    reader.ReadDirectory(archivePath, 2, false);
    const std::string nowhere = dir.File("no-such-folder/smalltmp.dat");
    ExpectFileError([&] { reader.ExtractRecording(reader.RecordingRange(1), nowhere); }, nowhere);
}

TEST_F(ArchiveFileTest, ExtractionIntoAnOpenFile) {
    const Bytes archive = MakeArchive({0x40, 0x01, 0x90, 0x01, 0xFF, 0xFF}, 100, 300);
    test::WriteBytes(archivePath, archive);
    ArchiveReader reader;
    reader.ReadDirectory(archivePath, 2, false);
    for (int i = 1; i <= 2; ++i) {
        SCOPED_TRACE(i);
        std::FILE* out = std::fopen(recordingPath.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        reader.ExtractRecording(reader.RecordingRange(i), out, "copy.orv");
        ASSERT_EQ(std::fclose(out), 0);
        const RecordingSpan span = reader.RecordingRange(i);
        EXPECT_EQ(test::ReadBytes(recordingPath),
                  Slice(archive, static_cast<std::size_t>(span.offset), static_cast<std::size_t>(span.length)));
    }
#ifndef _WIN32
    // A failed write names the output given and says why.
    if (std::FILE* full = std::fopen("/dev/full", "wb")) {
        std::setvbuf(full, nullptr, _IONBF, 0);
        try {
            reader.ExtractRecording(reader.RecordingRange(2), full, "copy.orv");
            ADD_FAILURE() << "no FileError";
        } catch (const files::FileError& e) {
            EXPECT_EQ(e.path(), "copy.orv");
            EXPECT_EQ(e.action(), files::FileAction::Write);
            EXPECT_EQ(e.sysError(), ENOSPC);
        }
        std::fclose(full);
    }
#endif
}

// ---------------------------------------------------------------------------
// The buffered reader against a reader that takes one byte at a time.

struct ByteAtATime {
    std::FILE* f;
    explicit ByteAtATime(const std::string& path) : f(std::fopen(path.c_str(), "rb")) {}
    ~ByteAtATime() { std::fclose(f); }
    std::int64_t Size() {
        std::fseek(f, 0, SEEK_END);
        return std::ftell(f);
    }
    // Positions like a byte file: before the start or past the end fails.
    bool Seek(std::int64_t offset) {
        return offset >= 0 && offset <= Size() && std::fseek(f, static_cast<long>(offset), SEEK_SET) == 0;
    }
    std::optional<std::uint8_t> Read() {
        const int c = std::fgetc(f);
        if (c == EOF) return std::nullopt;
        return static_cast<std::uint8_t>(c);
    }
};

struct Outcome {
    std::vector<std::int32_t> addresses;
    bool directoryFailed = false;
    std::vector<std::optional<Bytes>> headings;    // nullopt: failed
    std::vector<std::optional<Bytes>> recordings;  // nullopt: failed
    bool operator==(const Outcome&) const = default;
};

Outcome Reference(const std::string& archivePath, int speedIndex, bool wide) {
    Outcome o;
    ByteAtATime in(archivePath);
    const DirectoryFormat f = DirectoryFormatFor(speedIndex, wide);
    for (int i = 0; i < 50; ++i) {
        std::uint32_t value = 0;
        std::uint8_t all = 0xFF;
        for (int k = 0; k < f.entryWidth; ++k) {
            const auto b = in.Read();
            if (!b) {
                o.directoryFailed = true;
                return o;
            }
            all &= *b;
            value = speedIndex == 1 ? (value << 8) | *b : value | (std::uint32_t{*b} << (8 * k));
        }
        if (all == 0xFF) break;
        o.addresses.push_back(static_cast<std::int32_t>(value));
    }
    const auto n = static_cast<int>(o.addresses.size());
    for (int i = 0; i < n; ++i) {
        const std::int64_t offset = std::int64_t{o.addresses[i]} - f.DirectoryBase;
        std::optional<Bytes> heading;
        if (in.Seek(offset)) {
            Bytes h;
            for (int k = 0; k < 27; ++k) {
                const auto b = in.Read();
                if (!b) break;
                h.push_back(*b);
            }
            if (h.size() == 27) heading = h;
        }
        o.headings.push_back(heading);
        const std::int64_t length = i + 1 < n ? std::int64_t{o.addresses[i + 1]} - o.addresses[i] : in.Size() - offset;
        std::optional<Bytes> copy;
        if (in.Seek(offset)) {
            Bytes r;
            for (std::int64_t k = 0; k < length; ++k) {
                const auto b = in.Read();
                if (!b) break;
                r.push_back(*b);
            }
            copy = r;
        }
        o.recordings.push_back(copy);
    }
    return o;
}

Outcome Buffered(const std::string& archivePath, const std::string& recordingPath, int speedIndex, bool wide) {
    Outcome o;
    ArchiveReader reader;
    try {
        reader.ReadDirectory(archivePath, speedIndex, wide);
    } catch (const files::FileError&) {
        o.directoryFailed = true;
    }
    // The entries read before a failure are kept.
    for (int i = 1; i <= reader.count(); ++i) o.addresses.push_back(reader.directory().address(i));
    if (o.directoryFailed) return o;
    for (int i = 1; i <= reader.count(); ++i) {
        try {
            const HeadingBytes h = reader.ReadHeading(i);
            o.headings.emplace_back(Bytes(h.begin(), h.end()));
        } catch (const files::FileError&) {
            o.headings.emplace_back(std::nullopt);
        }
        try {
            reader.ExtractRecording(reader.RecordingRange(i), recordingPath);
            o.recordings.emplace_back(test::ReadBytes(recordingPath));
        } catch (const files::FileError&) {
            o.recordings.emplace_back(std::nullopt);
        }
    }
    return o;
}

TEST_F(ArchiveFileTest, BufferedReadingEqualsByteAtATimeReading) {
    std::mt19937 rng(20240501);
    for (int round = 0; round < 300; ++round) {
        const int speedIndex = 1 + static_cast<int>(rng() % 3);
        const bool wide = rng() % 2 == 0;
        const DirectoryFormat f = DirectoryFormatFor(speedIndex, wide);
        const std::size_t size = rng() % 3 == 0 ? rng() % 160 : f.DirectorySize() + rng() % 400;
        Bytes archive(size);
        for (auto& b : archive) b = static_cast<std::uint8_t>(rng());
        // Mostly plausible addresses, some wild ones, an end entry somewhere.
        const int entries = static_cast<int>(rng() % 52);
        for (int e = 0; e < entries && (e + 1) * f.entryWidth <= static_cast<int>(size); ++e) {
            std::uint32_t address = f.DirectoryBase + static_cast<std::uint32_t>(rng() % (size + 60)) - 30;
            if (rng() % 10 == 0) address = rng() % 0x10000;
            for (int k = 0; k < f.entryWidth; ++k) {
                const int shift = f.highByteFirst ? 8 * (f.entryWidth - 1 - k) : 8 * k;
                archive[static_cast<std::size_t>(e * f.entryWidth + k)] = static_cast<std::uint8_t>(address >> shift);
            }
        }
        if (entries < 50 && static_cast<std::size_t>((entries + 1) * f.entryWidth) <= size && rng() % 4 != 0)
            for (int k = 0; k < f.entryWidth; ++k) archive[static_cast<std::size_t>(entries * f.entryWidth + k)] = 0xFF;
        test::WriteBytes(archivePath, archive);
        SCOPED_TRACE(testing::Message() << "round " << round);
        EXPECT_EQ(Buffered(archivePath, recordingPath, speedIndex, wide), Reference(archivePath, speedIndex, wide));
    }
}

}  // namespace
}  // namespace orvik

/*
 * Turns a speed index and width into a directory format, decodes the recording addresses with it,
 * and takes each address less the directory base as an offset into the archive's bytes. The
 * listing tolerates damage: it skips headings it cannot reach or decode and keeps the rest. The
 * consistency check instead fails at the first bad recording, and running it over the candidate
 * layouts shows which of them fit.
 */
#include "history/MeterArchive.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <string>

#include "archive/ArchiveReader.h"
#include "archive/Formats.h"
#include "archive/Heading.h"

namespace orvik::history {

void DescribeMeterArchive(const std::vector<std::uint8_t>& bytes, const Origin& origin, Entry& entry) {
    const DirectoryFormat format = DirectoryFormatFor(origin.speedIndex, origin.wide);
    const DecodedDirectory decoded = DecodeDirectory(bytes.data(), bytes.size(), format);
    const RecordingDirectory& dir = decoded.directory;
    entry.recordings = dir.count;
    entry.layout = 0;
    entry.objects.clear();
    for (int i = 1; i <= dir.count; ++i) {
        // Signed 64-bit arithmetic lets an address below the base come out negative: address 100
        // under a base of 256 gives -156, which the next test skips before the copy could read
        // outside the bytes.
        const std::int64_t offset = std::int64_t{dir.address(i)} - dir.DirectoryBase;
        if (offset < 0 || offset + static_cast<std::int64_t>(kHeadingSize) > static_cast<std::int64_t>(bytes.size()))
            continue;
        HeadingBytes heading{};
        std::memcpy(heading.data(), bytes.data() + offset, heading.size());
        if (entry.layout == 0) {
            // When heading 1 lies outside the bytes, the layout is still 0 at the next reachable
            // heading, so the loop stops here: the recording count stays set, but no objects are
            // listed.
            if (i != 1) break;  // the layout comes from recording 1 alone
            entry.layout = DetectHeadingLayout(heading);
        }
        try {
            const std::string object = std::string(DecodeHeading(heading, entry.layout, u'.').Object);
            if (std::find(entry.objects.begin(), entry.objects.end(), object) == entry.objects.end())
                entry.objects.push_back(object);
        } catch (const std::exception&) {
            // A heading that does not decode shows no object.
        }
    }
}

bool ReadsConsistently(const std::vector<std::uint8_t>& bytes, const DirectoryLayout& layout) {
    const DirectoryFormat format = DirectoryFormatFor(layout.speedIndex, layout.wide);
    if (bytes.size() < static_cast<std::size_t>(format.DirectorySize())) return false;
    const DecodedDirectory decoded = DecodeDirectory(bytes.data(), bytes.size(), format);
    if (!decoded.complete) return false;
    const RecordingDirectory& dir = decoded.directory;
    for (int i = 1; i <= dir.count; ++i) {
        const std::int64_t offset = std::int64_t{dir.address(i)} - dir.DirectoryBase;
        if (i == 1 && offset != format.DirectorySize()) return false;
        if (offset < format.DirectorySize() ||
            offset + static_cast<std::int64_t>(kHeadingSize) > static_cast<std::int64_t>(bytes.size()))
            return false;
    }
    return true;
}

std::vector<DirectoryLayout> FittingLayouts(const std::vector<std::uint8_t>& bytes) {
    std::vector<DirectoryLayout> fitting;
    for (const DirectoryLayout layout :
         {DirectoryLayout{1, false}, DirectoryLayout{2, false}, DirectoryLayout{2, true}})
        if (ReadsConsistently(bytes, layout)) fitting.push_back(layout);
    return fitting;
}

bool SameDirectoryFormat(const DirectoryLayout& a, const DirectoryLayout& b) {
    // Compares the derived formats, not the speed indices, so narrow layouts of speed 2 and 3
    // match here although operator== tells them apart.
    const DirectoryFormat fa = DirectoryFormatFor(a.speedIndex, a.wide), fb = DirectoryFormatFor(b.speedIndex, b.wide);
    return fa.entryWidth == fb.entryWidth && fa.highByteFirst == fb.highByteFirst &&
           fa.DirectoryBase == fb.DirectoryBase;
}

}  // namespace orvik::history

#pragma once
// Byte layouts of the meter's archive: the directory at the head of the
// archive, the 27-byte recording heading in its three layouts, and the
// measurement records that follow a heading.

#include <array>
#include <cstdint>

namespace orvik {

constexpr int kHeadingSize = 27;
constexpr int kDirectoryEntries = 50;

// The 27 raw bytes of one recording heading.
using HeadingBytes = std::array<std::uint8_t, kHeadingSize>;

// How the directory entries are stored; it depends on the line speed the
// meter answered at (`SpeedIndex`, 1..3) and on `WideAddresses`.
struct DirectoryFormat {
    int entryWidth = 2;                 // bytes per entry: 2 or 3
    bool highByteFirst = false;         // most significant byte first
    std::uint16_t DirectoryBase = 202;  // meter address of the archive's first byte

    int DirectorySize() const { return entryWidth * kDirectoryEntries; }
};

// The directory's size as the download checks it, before any speed is
// known to the reader: 50 entries of three bytes from a wide meter, of two
// from a narrow one.
constexpr int DownloadDirectorySize(bool wideAddresses) { return kDirectoryEntries * (wideAddresses ? 3 : 2); }

// Throws std::invalid_argument for a speed index outside 1..3.
DirectoryFormat DirectoryFormatFor(int speedIndex, bool wideAddresses);

// Decides the heading layout (1, 2 or 3) from the heading bytes alone.
int DetectHeadingLayout(const HeadingBytes& heading);

// Where a measurement record starts in the four-byte value buffer (counting
// from 1): 1 for layout 3 (4-byte records), 2 for layouts 1 and 2.
constexpr int ValueFirstByte(int headingLayout) { return headingLayout == 3 ? 1 : 2; }

// Bytes per measurement record: 5 minus ValueFirstByte.
constexpr int RecordWidth(int headingLayout) { return 5 - ValueFirstByte(headingLayout); }

}  // namespace orvik

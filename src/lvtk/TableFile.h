#pragma once
// Propeller table files (.tbl): 40 bytes, the propeller number (low byte
// first), 36 characteristic bytes carried unchanged, and a CRC-16/MODBUS of
// the first 38 bytes, low byte first. The file is read straight into the
// upload frame, right behind its slot-position byte.

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "files/ByteOrder.h"
#include "lvtk/UploadOperator.h"

namespace orvik::lvtk {

inline constexpr std::size_t kTableFileSize = 40;
inline constexpr std::size_t kFrameSize = kTableFileSize + 1;
inline constexpr std::uint16_t kCrcStart = 0xFFFF;

// One byte of CRC-16/MODBUS (the reflected polynomial 0x8005): `crc` is the
// running value, 0xFFFF before the first byte, updated in place.
void ComputeCRC(std::uint8_t data, std::uint16_t& crc);
// The CRC of a run of bytes, from the start value.
std::uint16_t CrcOf(std::span<const std::uint8_t> bytes);

// The upload frame: byte 0 the slot position, bytes 1..40 the table file
// (TableImage), whose last two bytes the frame's own CRC replaces.
using Frame = std::array<std::uint8_t, kFrameSize>;
inline std::span<std::uint8_t, kTableFileSize> TableImage(Frame& frame) {
    return std::span<std::uint8_t, kTableFileSize>(frame.data() + 1, kTableFileSize);
}
inline std::span<const std::uint8_t, kTableFileSize> TableImage(const Frame& frame) {
    return std::span<const std::uint8_t, kTableFileSize>(frame.data() + 1, kTableFileSize);
}
// The propeller number of the table in the frame (file bytes 0 and 1).
inline std::uint16_t PropellerNumber(const Frame& frame) { return files::LittleEndian16(frame.data() + 1); }

enum class TableLoad {
    Loaded,
    Cancelled,         // the operator closed the file dialog
    WrongLength,       // the file is not 40 bytes long
    ChecksumMismatch,  // its CRC does not match its bytes
    IoFailure,         // the file could not be opened or read
};

// The file step of the upload: the operator picks a file, which is read
// into TableImage(frame) and checked. The caller tells the operator why a
// file was refused; for an I/O failure `ioError` holds the text a failed
// file operation gives. A failed load may leave the frame changed.
TableLoad LoadTableFile(UploadOperator& op, Frame& frame, std::string& ioError);

}  // namespace orvik::lvtk

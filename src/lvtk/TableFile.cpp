/*
 * Fetches a propeller table chosen by the operator into the upload frame and checks it. The length
 * is tested before the copy and the checksum after it, so a mismatch leaves the rejected bytes in
 * the frame.
 */
#include "lvtk/TableFile.h"

#include <algorithm>
#include <cerrno>

#include "files/FileError.h"
#include "files/ByteFile.h"

namespace orvik::lvtk {

void ComputeCRC(std::uint8_t data, std::uint16_t& crc) {
    crc ^= data;
    for (int bit = 0; bit < 8; ++bit) {
        // The low bit is tested before the shift discards it. From 0xFFFF, byte 0x01 gives 0xFFFE,
        // then 0x7FFF, then 0x3FFF ^ 0xA001 = 0x9FFE.
        const bool low = (crc & 1u) != 0;
        crc = static_cast<std::uint16_t>(crc >> 1);
        if (low) crc ^= 0xA001;
    }
}

std::uint16_t CrcOf(std::span<const std::uint8_t> bytes) {
    std::uint16_t crc = kCrcStart;
    for (const std::uint8_t b : bytes) ComputeCRC(b, crc);
    return crc;
}

TableLoad LoadTableFile(UploadOperator& op, Frame& frame, std::string& ioError) {
    const std::optional<std::string> chosen = op.ChooseTableFile();
    if (!chosen) return TableLoad::Cancelled;
    std::optional<files::SmallFile> file;
    try {
        file = files::ReadSmallFile(*chosen, kTableFileSize);
        // An empty result takes the same path as a thrown file error, so ioError gets its text
        // here too.
        if (!file) throw files::FileError(files::FileAction::Open, *chosen, ENOENT);
    } catch (const files::FileError& e) {
        ioError = e.what();
        return TableLoad::IoFailure;
    }
    if (file->size != kTableFileSize) return TableLoad::WrongLength;
    const auto image = TableImage(frame);
    std::copy(file->bytes.begin(), file->bytes.end(), image.begin());
    const std::uint16_t crc = CrcOf(image.first(kTableFileSize - 2));
    // The low byte comes first: a CRC of 0x1234 must appear as 0x34 in image[38] and 0x12 in
    // image[39].
    if (image[39] != (crc >> 8) || image[38] != (crc & 0xFFu)) return TableLoad::ChecksumMismatch;
    return TableLoad::Loaded;
}

}  // namespace orvik::lvtk

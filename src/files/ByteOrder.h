#pragma once
// Numbers read from bytes least significant first, as the meter, its
// recordings and the unit's driver store them. The readers of a million
// records call these in their loops, so they stay inline.

#include <cstdint>

namespace orvik::files {

// The unsigned numbers of two, three and four bytes starting at `bytes`.
inline constexpr std::uint16_t LittleEndian16(const std::uint8_t* bytes) {
    return static_cast<std::uint16_t>(std::uint32_t{bytes[0]} | (std::uint32_t{bytes[1]} << 8));
}
inline constexpr std::uint32_t LittleEndian24(const std::uint8_t* bytes) {
    return std::uint32_t{bytes[0]} | (std::uint32_t{bytes[1]} << 8) | (std::uint32_t{bytes[2]} << 16);
}
inline constexpr std::uint32_t LittleEndian32(const std::uint8_t* bytes) {
    return std::uint32_t{bytes[0]} | (std::uint32_t{bytes[1]} << 8) | (std::uint32_t{bytes[2]} << 16) |
           (std::uint32_t{bytes[3]} << 24);
}
// Three bytes as the upper three of a 32-bit number (bits 8-15, 16-23 and
// 24-31 in that order); bits 0-7 are 0.
inline constexpr std::uint32_t UpperLittleEndian24(const std::uint8_t* bytes) {
    return (std::uint32_t{bytes[0]} << 8) | (std::uint32_t{bytes[1]} << 16) | (std::uint32_t{bytes[2]} << 24);
}

}  // namespace orvik::files

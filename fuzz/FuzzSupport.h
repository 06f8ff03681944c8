#pragma once
// What the fuzz targets share: a check that aborts, and the record settings
// of bytes read as a recording.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>

#include "archive/Formats.h"
#include "archive/Heading.h"
#include "archive/Records.h"

namespace orvik::fuzz {

inline void Require(bool condition) {
    if (!condition) __builtin_trap();
}

// The settings of the heading the bytes begin with, in the layout it
// shows; none for bytes shorter than a heading.
inline std::optional<RecordSettings> SettingsOf(const std::uint8_t* data, std::size_t size) {
    if (size < kHeadingSize) return std::nullopt;
    HeadingBytes heading;
    std::memcpy(heading.data(), data, heading.size());
    return ReadRecordSettings(heading, DetectHeadingLayout(heading));
}

}  // namespace orvik::fuzz

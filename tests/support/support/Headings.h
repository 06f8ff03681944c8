#pragma once
// Recording headings for tests, built byte by byte.

#include <cstdint>
#include <initializer_list>
#include <utility>

#include "archive/Formats.h"

namespace orvik::test {

// A heading of zero bytes with the given bytes set: {{offset, value}, ...}.
inline HeadingBytes Heading(std::initializer_list<std::pair<int, std::uint8_t>> bytes) {
    HeadingBytes h{};
    for (const auto& [at, value] : bytes) h[static_cast<std::size_t>(at)] = value;
    return h;
}

}  // namespace orvik::test

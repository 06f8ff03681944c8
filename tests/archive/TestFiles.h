#pragma once
// The heading builder of the archive tests, with the shared file helpers.

#include <gtest/gtest.h>

#include "archive/Formats.h"
#include "support/Bytes.h"
#include "support/TempDir.h"

#include <cstdint>
#include <initializer_list>
#include <utility>

namespace orvik::test {

// A heading of zero bytes with the given bytes set: {{offset, value}, ...}.
inline HeadingBytes Heading(std::initializer_list<std::pair<int, std::uint8_t>> bytes) {
    HeadingBytes h{};
    for (const auto& [at, value] : bytes) h[static_cast<std::size_t>(at)] = value;
    return h;
}

}  // namespace orvik::test

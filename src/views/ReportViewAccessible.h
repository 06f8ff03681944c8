#pragma once
// The report area as a screen reader sees it: a read-only multi-line text
// whose characters, lines, caret and selection it reads and moves through
// Qt's accessible text interface, for a report of any length.

#include <algorithm>
#include <cstdint>
#include <limits>

namespace orvik::views {

// Installs, once for the process, what gives every report area its
// accessible text interface.
void InstallReportViewAccessibility();

// A character offset of the report as the accessible interfaces count it
// (an int); a report beyond that range ends at the largest int.
inline int AccessibleOffset(std::uint64_t value) {
    return static_cast<int>(
        std::min<std::uint64_t>(value, static_cast<std::uint64_t>(std::numeric_limits<int>::max())));
}

}  // namespace orvik::views

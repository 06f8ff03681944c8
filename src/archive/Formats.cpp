#include "archive/Formats.h"

#include <stdexcept>
#include <string>

namespace orvik {

DirectoryFormat DirectoryFormatFor(int speedIndex, bool wideAddresses) {
    if (speedIndex < 1 || speedIndex > 3)
        throw std::invalid_argument("speed index must be 1, 2 or 3, not " + std::to_string(speedIndex));
    if (speedIndex == 1) return DirectoryFormat{2, true, 181};  // two bytes even when wide
    if (wideAddresses) return DirectoryFormat{3, false, 203};
    return DirectoryFormat{2, false, 202};
}

namespace {
bool IsDigit(std::uint8_t b) { return b >= 0x30 && b <= 0x39; }
bool IsSpace(std::uint8_t b) { return b == 0x20; }
}  // namespace

int DetectHeadingLayout(const HeadingBytes& h) {
    if (h[26] == 0x55 || h[26] == 0xA5 || h[26] == 0xFF) return 3;
    // Layout 1 keeps its period as left-aligned decimal text in bytes 12-15.
    const bool leadingDigit = h[12] >= 0x31 && h[12] <= 0x39;
    const bool rest = (IsDigit(h[13]) && IsDigit(h[14]) && (IsDigit(h[15]) || IsSpace(h[15]))) ||
                      (IsDigit(h[13]) && IsSpace(h[14]) && IsSpace(h[15])) ||
                      (IsSpace(h[13]) && IsSpace(h[14]) && IsSpace(h[15]));
    return leadingDigit && rest ? 1 : 2;
}

}  // namespace orvik

#include "lvtk/DriverReport.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>

#include "archive/Cp1251.h"

namespace orvik::lvtk {

namespace {

// A decimal integer with an optional sign and nothing else, within the
// range of a 32-bit signed number.
std::optional<long long> ParseInteger(const std::string& text) {
    std::size_t pos = 0;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) negative = text[pos++] == '-';
    if (pos == text.size()) return std::nullopt;
    long long value = 0;
    for (; pos < text.size(); ++pos) {
        const char c = text[pos];
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
        if (value > static_cast<long long>(std::numeric_limits<std::int32_t>::max()) + 1) return std::nullopt;
    }
    if (negative) value = -value;
    if (value > std::numeric_limits<std::int32_t>::max() || value < std::numeric_limits<std::int32_t>::min())
        return std::nullopt;
    return value;
}

}  // namespace

const char* DriverStatusText(long long status) {
    switch (status) {
        case kDriverConnected: return "установлено соединение с ЛВТК";
        case kDriverNotConnected: return "соединение с ЛВТК не установлено";
        case kDriverLinkBroken: return "соединение с ЛВТК разорвалось";
        case kDriverNoData: return "нет архивных данных";
        case kDriverDataCorrupted: return "принятые данные искажены";
        case kDriverDone: return "архивы ЛВТК считаны";
        default: return nullptr;
    }
}

std::string NotAnIntegerText(const std::string& text) { return "«" + text + "» не является целым числом"; }

ReportEffect DecodeReport(std::uint32_t code, std::uint32_t cbData, const std::uint8_t* data, std::size_t dataSize) {
    ReportEffect effect;
    if (code == kReportProgress) {
        const auto value = static_cast<std::int32_t>(cbData);
        effect.kind = ReportEffect::Progress;
        effect.progress = std::clamp<std::int32_t>(value, 0, 100);
        return effect;
    }
    if (code != kReportStatus) return effect;
    const std::size_t limit = data == nullptr ? 0 : std::min<std::size_t>(cbData, dataSize);
    const void* zero = limit == 0 ? nullptr : std::memchr(data, 0, limit);
    const std::size_t length =
        zero == nullptr ? limit : static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - data);
    const std::string text = Cp1251ToUtf8(std::string_view(reinterpret_cast<const char*>(data), length));
    const std::optional<long long> number = ParseInteger(text);
    if (!number) {
        effect.kind = ReportEffect::NotAnInteger;
        effect.text = NotAnIntegerText(text);
        return effect;
    }
    if (const char* status = DriverStatusText(*number); status != nullptr) {
        effect.kind = ReportEffect::Status;
        effect.text = status;
        effect.status = *number;
    }
    return effect;
}

}  // namespace orvik::lvtk

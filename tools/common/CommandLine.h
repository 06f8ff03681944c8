#pragma once
// What the command-line tools share: the error for a command line they
// cannot run, and the reading of a whole number from an argument.

#include <charconv>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

namespace orvik::tools {

// A command line the tool cannot run. Its text says what is wrong; the tool
// prints it with its usage and ends with its usage exit status.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A whole number from `min` to `max`, written in decimal or, after "0x", in
// hexadecimal. No sign, blank or other character is taken. `what` names the
// argument in the error's text.
inline std::uint64_t ParseWholeNumber(std::string_view text, std::string_view what, std::uint64_t min,
                                      std::uint64_t max) {
    int base = 10;
    std::string_view digits = text;
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        base = 16;
        digits.remove_prefix(2);
    }
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
    const bool whole = !digits.empty() && end == digits.data() + digits.size() &&
                       (error == std::errc() || error == std::errc::result_out_of_range);
    if (!whole) throw UsageError(std::string(what) + ": not a whole number: '" + std::string(text) + "'");
    if (error == std::errc::result_out_of_range || value < min || value > max)
        throw UsageError(std::string(what) + ": " + std::string(text) + " is not from " + std::to_string(min) +
                         " to " + std::to_string(max));
    return value;
}

}  // namespace orvik::tools

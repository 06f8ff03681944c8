#include "common/CommandLine.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace orvik::tools {
namespace {

TEST(WholeNumber, TakesDecimalAndHexadecimalWithinItsRange) {
    struct Case {
        const char* text;
        std::uint64_t min, max, value;
    };
    const Case cases[] = {
        {"0", 0, 10, 0},
        {"16", 1, 16, 16},
        {"0x1B", 0, 255, 27},
        {"0Xff", 0, 255, 255},
        {"007", 0, 10, 7},
        {"4294967295", 0, 0xFFFFFFFFu, 0xFFFFFFFFu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseWholeNumber(c.text, "--n", c.min, c.max), c.value);
    }
}

TEST(WholeNumber, RefusesWhatIsNoWholeNumberOrOutOfRange) {
    struct Case {
        const char* text;
        std::uint64_t min, max;
        const char* message;
    };
    const Case cases[] = {
        {"", 0, 10, "--n: not a whole number: ''"},
        {"x", 0, 10, "--n: not a whole number: 'x'"},
        {"-1", 0, 10, "--n: not a whole number: '-1'"},
        {"+1", 0, 10, "--n: not a whole number: '+1'"},
        {" 1", 0, 10, "--n: not a whole number: ' 1'"},
        {"1 ", 0, 10, "--n: not a whole number: '1 '"},
        {"1.5", 0, 10, "--n: not a whole number: '1.5'"},
        {"0x", 0, 10, "--n: not a whole number: '0x'"},
        {"0xG", 0, 10, "--n: not a whole number: '0xG'"},
        {"12", 0, 10, "--n: 12 is not from 0 to 10"},
        {"0", 1, 16, "--n: 0 is not from 1 to 16"},
        {"99999999999999999999999", 0, 10, "--n: 99999999999999999999999 is not from 0 to 10"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            ParseWholeNumber(c.text, "--n", c.min, c.max);
            ADD_FAILURE() << "taken";
        } catch (const UsageError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

}  // namespace
}  // namespace orvik::tools

// What each driver report does to the main window.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "lvtk/DriverReport.h"

namespace orvik::lvtk {
namespace {

// A status report whose text is exactly these bytes, in a buffer of exactly
// that size: reading past it is an error the address sanitizer reports.
ReportEffect Status(const std::string& bytes, std::uint32_t cbData) {
    auto buffer = std::make_unique<std::uint8_t[]>(bytes.size() + 1);
    std::memcpy(buffer.get(), bytes.data(), bytes.size());
    return DecodeReport(kReportStatus, cbData, bytes.empty() ? nullptr : buffer.get(), bytes.size());
}
ReportEffect Status(const std::string& bytes) { return Status(bytes, static_cast<std::uint32_t>(bytes.size())); }

TEST(DriverReport, StatusNumbersAndTheirTexts) {
    const struct {
        std::string text;
        const char* shown;  // null: nothing changes
    } cases[] = {
        {"0", "установлено соединение с ЛВТК"},
        {"1", "соединение с ЛВТК не установлено"},
        {"2", "соединение с ЛВТК разорвалось"},
        {"3", "нет архивных данных"},
        {"4", "принятые данные искажены"},
        {"5", "архивы ЛВТК считаны"},
        {"+5", "архивы ЛВТК считаны"},
        {"005", "архивы ЛВТК считаны"},
        {"-0", "установлено соединение с ЛВТК"},
        // Any other number changes nothing, 6 too: a driver is a program of
        // its own and may mean anything by it.
        {"6", nullptr},
        {"7", nullptr},
        {"-1", nullptr},
        {"2147483647", nullptr},
        {"-2147483648", nullptr},
        {std::string("3\0"
                     "9",
                     3),
         "нет архивных данных"},  // the text ends at its first zero byte
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const ReportEffect e = Status(c.text);
        if (c.shown == nullptr) {
            EXPECT_EQ(e.kind, ReportEffect::None);
        } else {
            EXPECT_EQ(e.kind, ReportEffect::Status);
            EXPECT_EQ(e.text, c.shown);
            EXPECT_EQ(e.status, std::stoll(c.text));
        }
    }
}

TEST(DriverReport, TextThatIsNoIntegerIsAnError) {
    const struct {
        std::string bytes;
        std::string shownText;  // as quoted in the error (UTF-8)
    } cases[] = {
        {"abc", "abc"},
        {"", ""},
        {"-", "-"},
        {"5a", "5a"},
        {" 5", " 5"},
        {"1.0", "1.0"},
        {"2147483648", "2147483648"},
        {"-2147483649", "-2147483649"},
        {"99999999999999999999999", "99999999999999999999999"},
        {"\xEF\xE0\xEC", "пам"},  // Windows-1251
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shownText);
        const ReportEffect e = Status(c.bytes);
        EXPECT_EQ(e.kind, ReportEffect::NotAnInteger);
        EXPECT_EQ(e.text, "«" + c.shownText + "» не является целым числом");
    }
}

// The text is never read beyond cbData, nor beyond the bytes there are.
TEST(DriverReport, TextStaysWithinItsSize) {
    EXPECT_EQ(Status("35", 1).text, "нет архивных данных");
    EXPECT_EQ(Status("5", 100000).text, "архивы ЛВТК считаны");
    EXPECT_EQ(Status("3", 0).kind, ReportEffect::NotAnInteger) << "an empty text";
    EXPECT_EQ(DecodeReport(kReportStatus, 10, nullptr, 0).kind, ReportEffect::NotAnInteger);
}

TEST(DriverReport, ProgressIsHeldWithinTheGauge) {
    const struct {
        std::uint32_t cbData;
        int progress;
    } cases[] = {
        {0, 0},
        {42, 42},
        {100, 100},
        {101, 100},
        {250, 100},
        {static_cast<std::uint32_t>(-5), 0},
        {0x7FFFFFFF, 100},
        {0x80000000u, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cbData);
        // The number alone counts; whatever bytes come with it are not read.
        const ReportEffect e = DecodeReport(kReportProgress, c.cbData, nullptr, 0);
        EXPECT_EQ(e.kind, ReportEffect::Progress);
        EXPECT_EQ(e.progress, c.progress);
    }
}

TEST(DriverReport, OtherCodesChangeNothing) {
    const std::string text = "5";
    for (const std::uint32_t code : {0u, 2u, 3u, kReportNumber, 0xFFFFFFFFu}) {
        SCOPED_TRACE(code);
        const ReportEffect e = DecodeReport(code, 1, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
        EXPECT_EQ(e.kind, ReportEffect::None);
        EXPECT_TRUE(e.text.empty());
    }
}

}  // namespace
}  // namespace orvik::lvtk

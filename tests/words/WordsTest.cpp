// What the operator reads of an operation's progress and end: the time left
// as words, its estimate from the bytes received, and the words of each
// result that the window and orvik-linkcheck share.

#include <gtest/gtest.h>

#include <cmath>

#include "operation/TimeLeft.h"
#include "words/OperationWords.h"

namespace orvik::words {
namespace {

TEST(TimeLeftText, SecondsMinutesAndHours) {
    const struct {
        std::uint64_t seconds;
        const char* text;
    } cases[] = {
        {0, "осталось 0 с"},          {59, "осталось 59 с"},          {60, "осталось 1 мин"},
        {130, "осталось 2 мин 10 с"}, {3599, "осталось 59 мин 59 с"}, {3600, "осталось 1 ч"},
        {3725, "осталось 1 ч 2 мин"}, {90000, "осталось 25 ч"},
    };
    for (const auto& c : cases) EXPECT_EQ(TimeLeftText(c.seconds), c.text) << c.seconds;
}

// The time a busy instrument still needs: to the second below a minute,
// rounded up to ten seconds below ten minutes, to the minute from there; a
// rounding that reaches the next unit says so.
TEST(AboutTimeLeftText, RoundedUpTheCoarserTheLonger) {
    const struct {
        std::uint64_t seconds;
        const char* text;
    } cases[] = {
        {1, "осталось около 1 с"},         {59, "осталось около 59 с"},        {60, "осталось около 1 мин"},
        {61, "осталось около 1 мин 10 с"}, {100, "осталось около 1 мин 40 с"}, {595, "осталось около 10 мин"},
        {601, "осталось около 11 мин"},    {3599, "осталось около 1 ч"},       {7201, "осталось около 2 ч 1 мин"},
    };
    for (const auto& c : cases) EXPECT_EQ(AboutTimeLeftText(c.seconds), c.text) << c.seconds;
}

// A busy line while the scan waits for it, with and without the time it
// still needs, and when the scan gave it up; the status after a download
// whose instrument goes on sending.
TEST(BusyLineText, WaitingGivenUpAndAfterTheDownload) {
    using link::BusyLine;
    EXPECT_EQ(BusyLineText({BusyLine::Waiting, 3, 100, {}}),
              "прибор на порту 3 заканчивает передачу: осталось около 1 мин 40 с");
    EXPECT_EQ(BusyLineText({BusyLine::Waiting, 12, std::nullopt, {}}), "прибор на порту 12 заканчивает передачу");
    EXPECT_EQ(BusyLineText({BusyLine::GaveUp, 2, std::nullopt, {}}), "ПРИБОР НА ПОРТУ 2 НЕ ЗАКОНЧИЛ ПЕРЕДАЧУ");
    // A port known by its name alone is told by that name.
    EXPECT_EQ(BusyLineText({BusyLine::Waiting, 1, 5, "COM23"}),
              "прибор на порту COM23 заканчивает передачу: осталось около 5 с");
    EXPECT_EQ(BusyLineText({BusyLine::GaveUp, 1, std::nullopt, "/dev/ttyUSB8"}),
              "ПРИБОР НА ПОРТУ /dev/ttyUSB8 НЕ ЗАКОНЧИЛ ПЕРЕДАЧУ");
    EXPECT_EQ(UnfinishedText("Считывание прервано", 42),
              "Считывание прервано; прибор ещё передаёт архив: осталось около 42 с");
    EXPECT_EQ(UnfinishedText("Обрыв связи", 4000), "Обрыв связи; прибор ещё передаёт архив: осталось около 1 ч 7 мин");
}

// Nothing before a second has passed or before bytes have come since the
// first report; then the rest at the mean rate since that report.
TEST(TimeLeftEstimate, FromTheMeanRateAfterASecond) {
    link::TimeLeftEstimate e;
    EXPECT_FALSE(e.Update(10.0, 0, 9600));
    EXPECT_FALSE(e.Update(10.9, 900, 9600)) << "under a second";
    EXPECT_FALSE(e.Update(12.0, 0, 9600)) << "no bytes yet";
    const auto left = e.Update(12.0, 1920, 9600);  // 960 bytes a second
    ASSERT_TRUE(left);
    EXPECT_DOUBLE_EQ(*left, 8.0);
    const auto end = e.Update(20.0, 9600, 9600);
    ASSERT_TRUE(end);
    EXPECT_DOUBLE_EQ(*end, 0.0);
    e.Reset();
    EXPECT_FALSE(e.Update(30.0, 0, 100)) << "a new transfer starts its own clock";
}

// Every result that tells the operator something: a box first, then the
// status line; a stop says so in the status line alone.
TEST(DownloadTelling, EachResultHasItsWords) {
    using R = link::DownloadResult;
    const struct {
        R result;
        Telling::Box box;
        const char* boxText;
        std::optional<std::string> status;
    } cases[] = {
        {R::MeterArchive, Telling::None, "", std::nullopt},
        {R::LvtkArchive, Telling::None, "", "созданы файлы архивов ЛВТК"},
        {R::LinkBroken, Telling::Error, "Обрыв связи", "Обрыв связи"},
        {R::EmptyArchive, Telling::Confirmation, "Архив пуст", ""},
        {R::BadFormat, Telling::Error, "Неверный формат данных", ""},
        {R::Corrupted, Telling::Error, "Считанные данные искажены", "Считанные данные искажены"},
        {R::Stopped, Telling::None, "", "Считывание прервано"},
    };
    for (const auto& c : cases) {
        const Telling t = DownloadTelling(c.result);
        EXPECT_EQ(t.box, c.box) << c.boxText;
        EXPECT_EQ(t.boxText, c.boxText);
        EXPECT_EQ(t.status, c.status) << c.boxText;
    }
}

TEST(UploadTelling, TheStopAndTheStoredTableNameTheirOwn) {
    lvtk::UploadState upload;
    upload.TableFrame[1] = 0x34;
    upload.TableFrame[2] = 0x12;
    EXPECT_EQ(UploadTelling(lvtk::UploadResult::Stored, upload).status, "ТАБЛИЦА ДЛЯ ВИНТА №4660 ЗАГРУЖЕНА");
    EXPECT_EQ(UploadTelling(lvtk::UploadResult::Stopped, upload).status, "Запись прервана");
    EXPECT_EQ(QuestionText(lvtk::Question::ReplaceTable, 4660), "Таблица для винта №4660 уже есть. Заменить?");
    EXPECT_EQ(QuestionText(lvtk::Question::Sure, 4660), "Вы уверены?");
    upload.FileLoad = lvtk::TableLoad::IoFailure;
    upload.FileError = "Не удалось открыть файл x.tbl";
    const Telling refused = UploadTelling(lvtk::UploadResult::FileRefused, upload);
    EXPECT_EQ(refused.box, Telling::Error);
    EXPECT_EQ(refused.boxText, upload.FileError);
    EXPECT_EQ(refused.status, "");
}

}  // namespace
}  // namespace orvik::words

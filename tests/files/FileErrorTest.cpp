/*
 * Pins the wording that file errors show to the operator. One test covers the text of each action,
 * another the text of a system error number, and a third the full message, in which FileError
 * joins the two around the path. The expected strings are exact, so a change of wording or
 * punctuation in the code has to be made here as well.
 */
#include "files/FileError.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <string>

namespace orvik::files {
namespace {

// Kept by hand: an action missing from this list escapes the checks for empty and repeated texts.
constexpr FileAction kActions[] = {
    FileAction::Open,
    FileAction::Create,
    FileAction::Read,
    FileAction::ReadPastEnd,
    FileAction::SeekBeforeStart,
    FileAction::SeekPastEnd,
    FileAction::Seek,
    FileAction::Write,
    FileAction::Close,
    FileAction::Delete,
    FileAction::Copy,
    FileAction::Replace,
    FileAction::Damaged,
};

TEST(FileError, OneTextForEachAction) {
    std::set<std::string> texts;
    for (const FileAction action : kActions) {
        const std::string text = FileActionText(action);
        SCOPED_TRACE(text);
        EXPECT_FALSE(text.empty());
        // insert() reports false for a text already in the set, so the later of two actions with
        // the same wording fails.
        EXPECT_TRUE(texts.insert(text).second) << "two actions share a text";
    }
    // The wordings the operator knows.
    EXPECT_STREQ(FileActionText(FileAction::Open), "Не удалось открыть файл");
    EXPECT_STREQ(FileActionText(FileAction::Write), "Ошибка записи файла");
    EXPECT_STREQ(FileActionText(FileAction::ReadPastEnd), "Чтение за концом файла");
    EXPECT_STREQ(FileActionText(FileAction::Copy), "Не удалось скопировать файл");
}

TEST(FileError, MessageNamesTheActionThePathAndTheReason) {
    const FileError withReason(FileAction::Write, "export.txt", ENOSPC);
    EXPECT_EQ(std::string(withReason.what()), "Ошибка записи файла: export.txt (на диске нет места)");
    EXPECT_EQ(withReason.action(), FileAction::Write);
    EXPECT_EQ(withReason.path(), "export.txt");
    EXPECT_EQ(withReason.sysError(), ENOSPC);

    // Without an error number sysError() is 0, and the message ends at the path with no
    // parentheses.
    const FileError withoutReason(FileAction::ReadPastEnd, "smalltmp.dat");
    EXPECT_STREQ(withoutReason.what(), "Чтение за концом файла: smalltmp.dat");
    EXPECT_EQ(withoutReason.sysError(), 0);
}

TEST(FileError, TheSystemsReasonInTheOperatorsWords) {
    // The reasons a file operation commonly meets are Russian.
    const struct {
        int sysError;
        const char* text;
    } cases[] = {
        {ENOENT, "нет такого файла или папки"}, {EACCES, "доступ запрещён"}, {ENOSPC, "на диске нет места"},
        {EROFS, "диск только для чтения"},      {EISDIR, "это папка"},       {EIO, "ошибка ввода-вывода"},
    };
    // The number is printed on failure to show which case broke.
    for (const auto& c : cases) EXPECT_EQ(SystemErrorText(c.sysError), c.text) << c.sysError;
    // Any other is the C library's own text rather than nothing.
    EXPECT_EQ(SystemErrorText(ECHILD), std::strerror(ECHILD));
}

}  // namespace
}  // namespace orvik::files

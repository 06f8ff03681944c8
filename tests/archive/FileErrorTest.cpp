#include "archive/FileError.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <string>

namespace orvik {
namespace {

constexpr FileAction kActions[] = {
    FileAction::Open,  FileAction::Create, FileAction::Read,   FileAction::ReadPastEnd,
    FileAction::SeekBeforeStart, FileAction::SeekPastEnd, FileAction::Seek, FileAction::Write,
    FileAction::Close, FileAction::Delete, FileAction::Copy,  FileAction::Replace,
};

TEST(FileError, OneTextForEachAction) {
    std::set<std::string> texts;
    for (const FileAction action : kActions) {
        const std::string text = FileActionText(action);
        SCOPED_TRACE(text);
        EXPECT_FALSE(text.empty());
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
    EXPECT_EQ(std::string(withReason.what()),
              std::string("Ошибка записи файла: export.txt (") + std::strerror(ENOSPC) + ")");
    EXPECT_EQ(withReason.action(), FileAction::Write);
    EXPECT_EQ(withReason.path(), "export.txt");
    EXPECT_EQ(withReason.sysError(), ENOSPC);

    const FileError withoutReason(FileAction::ReadPastEnd, "smalltmp.dat");
    EXPECT_STREQ(withoutReason.what(), "Чтение за концом файла: smalltmp.dat");
    EXPECT_EQ(withoutReason.sysError(), 0);
}

TEST(FileError, AnActionGivenAsTextFindsItsEntry) {
    for (const FileAction action : kActions) {
        const FileError e(FileActionText(action), "x", 0);
        EXPECT_EQ(e.action(), action) << FileActionText(action);
        EXPECT_EQ(std::string(e.what()), std::string(FileActionText(action)) + ": x");
    }
    // A wording of no entry stays as given, with no action.
    const FileError other("Ошибка записи в файл", "x", 0);
    EXPECT_FALSE(other.action().has_value());
    EXPECT_STREQ(other.what(), "Ошибка записи в файл: x");
}

}  // namespace
}  // namespace orvik

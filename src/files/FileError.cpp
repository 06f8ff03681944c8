/*
 * Turns a failed file operation into an exception whose message is built once, when it is
 * constructed. The action picks a text by its position in one table, and the error number is
 * looked up by value in a second. Both parts are then joined with the path. The tables are
 * constant, so building an error shares no changing state except what the C library's strerror
 * uses.
 */
#include "files/FileError.h"

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <iterator>

namespace orvik::files {

namespace {

struct ActionText {
    FileAction action;
    const char* text;
};

// Every text a failed file operation shows, one per action.
constexpr ActionText kTexts[] = {
    {FileAction::Open, "Не удалось открыть файл"},
    {FileAction::Create, "Не удалось создать файл"},
    {FileAction::Read, "Ошибка чтения файла"},
    {FileAction::ReadPastEnd, "Чтение за концом файла"},
    {FileAction::SeekBeforeStart, "Позиция перед началом файла"},
    {FileAction::SeekPastEnd, "Позиция за концом файла"},
    {FileAction::Seek, "Ошибка позиционирования в файле"},
    {FileAction::Write, "Ошибка записи файла"},
    {FileAction::Close, "Не удалось закрыть файл"},
    {FileAction::Delete, "Не удалось удалить файл"},
    {FileAction::Copy, "Не удалось скопировать файл"},
    {FileAction::Replace, "Не удалось заменить файл"},
    {FileAction::Damaged, "Файл повреждён"},
};

// The table is indexed by the action.
constexpr bool InActionOrder() {
    for (std::size_t i = 0; i < std::size(kTexts); ++i)
        if (static_cast<std::size_t>(kTexts[i].action) != i) return false;
    return true;
}
// Together with the size check below, this makes the lookup by index hold for each enumerator: 13
// rows, with Damaged = 12 as the last. A new action needs its row at the same position, and
// Damaged has to stay the last enumerator for the count to cover it.
static_assert(InActionOrder(), "one text per action, in the order of FileAction");
static_assert(std::size(kTexts) == static_cast<std::size_t>(FileAction::Damaged) + 1, "an action without a text");

// Searched by value, so the order of rows is free. The program's own codes are negative and cannot
// meet an errno value, which is positive.
struct Reason {
    int sysError;
    const char* text;
};

// The reasons a file operation commonly meets.
constexpr Reason kReasons[] = {
    {ENOENT, "нет такого файла или папки"},
    {EACCES, "доступ запрещён"},
    {EPERM, "операция не разрешена"},
    {ENOSPC, "на диске нет места"},
    {EROFS, "диск только для чтения"},
    {EISDIR, "это папка"},
    {ENOTDIR, "часть пути не является папкой"},
    {EEXIST, "файл уже существует"},
    {EIO, "ошибка ввода-вывода"},
    {EBUSY, "файл занят"},
    {EMFILE, "открыто слишком много файлов"},
    {ENFILE, "открыто слишком много файлов"},
    {ENAMETOOLONG, "слишком длинное имя файла"},
    {EFBIG, "файл слишком велик"},
    {ELOOP, "слишком много символических ссылок"},
    {EINVAL, "недопустимое значение"},
    {ENXIO, "нет такого устройства или адреса"},
    {kNotARegularFile, "это не обычный файл, а канал или устройство"},
    {kSymbolicLink, "это символическая ссылка"},
};

std::string Compose(std::string_view action, const std::string& path, const std::string& reason) {
    std::string text(action);
    text += ": ";
    text += path;
    // An empty reason leaves out the parentheses: "Файл повреждён: a.bin" without one, "Не удалось
    // открыть файл: a.bin (это папка)" with EISDIR.
    if (!reason.empty()) {
        text += " (";
        text += reason;
        text += ")";
    }
    return text;
}

}  // namespace

const char* FileActionText(FileAction action) { return kTexts[static_cast<std::size_t>(action)].text; }

std::string SystemErrorText(int sysError) {
    for (const Reason& r : kReasons)
        if (r.sysError == sysError) return r.text;
    return std::strerror(sysError);
}

// The base class is initialized before the members, so the message reads `path` before it is moved
// into path_. A zero sysError gives an empty reason instead of strerror's text for "no error".
FileError::FileError(FileAction action, std::string path, int sysError)
    : std::runtime_error(
          Compose(FileActionText(action), path, sysError != 0 ? SystemErrorText(sysError) : std::string())),
      action_(action),
      path_(std::move(path)),
      sysError_(sysError) {}

// Here sysError does not affect the message; it is only kept for sysError().
FileError::FileError(FileAction action, std::string path, const std::string& reason, int sysError)
    : std::runtime_error(Compose(FileActionText(action), path, reason)),
      action_(action),
      path_(std::move(path)),
      sysError_(sysError) {}


}  // namespace orvik::files

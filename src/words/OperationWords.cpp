#include "words/OperationWords.h"

namespace orvik::words {

namespace {

// `before`, the number and `after`, joined by appending: GCC 12 at -O3 warns
// falsely (its bug 105651) on a literal put in front of a std::string.
std::string WithNumber(const char* before, std::uint64_t number, const char* after) {
    std::string text(before);
    text.append(std::to_string(number)).append(after);
    return text;
}

}  // namespace

const char* StepText(link::Step step) {
    switch (step) {
        case link::Step::Checking: return "проверка связи";
        case link::Step::Connected: return "СОЕДИНЕНИЕ УСТАНОВЛЕНО";
        case link::Step::NoConnection: return "НЕТ СОЕДИНЕНИЯ";
        case link::Step::Receiving: return "выполняется считывание";
        case link::Step::Cleared: break;
    }
    return "";
}

Telling DownloadTelling(link::DownloadResult result) {
    using R = link::DownloadResult;
    switch (result) {
        case R::MeterArchive: return {};
        case R::LvtkArchive: return {Telling::None, {}, "созданы файлы архивов ЛВТК"};
        // The transfer's failures stay in the status line after the box.
        case R::LinkBroken: return {Telling::Error, "Обрыв связи", "Обрыв связи"};
        case R::EmptyArchive: return {Telling::Confirmation, "Архив пуст", ""};
        case R::BadFormat: return {Telling::Error, "Неверный формат данных", ""};
        case R::Corrupted: return {Telling::Error, "Считанные данные искажены", "Считанные данные искажены"};
        case R::Stopped: return {Telling::None, {}, "Считывание прервано"};
    }
    return {};
}

Telling UploadTelling(lvtk::UploadResult result, const lvtk::UploadState& upload) {
    using R = lvtk::UploadResult;
    switch (result) {
        case R::FileRefused:
            switch (upload.FileLoad) {
                case lvtk::TableLoad::WrongLength: return {Telling::Error, "Неверный формат файла", ""};
                case lvtk::TableLoad::ChecksumMismatch: return {Telling::Error, "Содержимое файла искажено", ""};
                case lvtk::TableLoad::IoFailure: return {Telling::Error, upload.FileError, ""};
                case lvtk::TableLoad::Cancelled:
                case lvtk::TableLoad::Loaded: break;
            }
            return {Telling::None, {}, ""};
        case R::LinkBroken: return {Telling::Error, "Связь прервалась", "Связь прервалась"};
        case R::Declined: return {Telling::None, {}, ""};
        case R::AwaitingChoice: return {Telling::Confirmation, "Выберите номер заменяемого винта", std::nullopt};
        case R::Stored:
            return {Telling::None,
                    {},
                    WithNumber("ТАБЛИЦА ДЛЯ ВИНТА №", lvtk::PropellerNumber(upload.TableFrame), " ЗАГРУЖЕНА")};
        case R::Damaged: return {Telling::None, {}, "ЛВТК ИЗВЕЩАЕТ ОБ ИСКАЖЕНИИ ПРИНЯТЫХ ДАННЫХ"};
        case R::NotConfirmed: return {Telling::None, {}, "НЕТ ПОДТВЕРЖДЕНИЯ ОТ ЛВТК"};
        case R::Stopped: return {Telling::None, {}, "Запись прервана"};
        // The scan's own stage said it; the others leave everything as it is.
        case R::NoConnection:
        case R::ChoiceKept:
        case R::Ignored: break;
    }
    return {};
}

std::string QuestionText(lvtk::Question question, std::uint16_t propeller) {
    switch (question) {
        case lvtk::Question::ReplaceTable: return WithNumber("Таблица для винта №", propeller, " уже есть. Заменить?");
        case lvtk::Question::Sure: break;
    }
    return "Вы уверены?";
}

std::string CloseQuestion(bool upload) {
    return upload ? "Идёт запись таблицы в ЛВТК. Прервать её и закрыть программу?"
                  : "Идёт считывание архива. Прервать его и закрыть программу?";
}

namespace {

// "2 ч 5 мин", "2 мин 10 с", "40 с": hours with minutes, minutes with
// seconds, seconds alone; a part that is zero is left out.
std::string DurationText(std::uint64_t seconds) {
    if (seconds >= 3600) {
        const std::uint64_t minutes = seconds % 3600 / 60;
        std::string text = WithNumber("", seconds / 3600, " ч");
        return minutes == 0 ? text : text.append(WithNumber(" ", minutes, " мин"));
    }
    if (seconds >= 60) {
        const std::uint64_t rest = seconds % 60;
        std::string text = WithNumber("", seconds / 60, " мин");
        return rest == 0 ? text : text.append(WithNumber(" ", rest, " с"));
    }
    return WithNumber("", seconds, " с");
}

std::uint64_t RoundedUp(std::uint64_t value, std::uint64_t unit) { return (value + unit - 1) / unit * unit; }

}  // namespace

std::string TimeLeftText(std::uint64_t seconds) { return std::string("осталось ").append(DurationText(seconds)); }

std::string AboutTimeLeftText(std::uint64_t seconds) {
    if (seconds >= 600) seconds = RoundedUp(seconds, 60);
    else if (seconds >= 60) seconds = RoundedUp(seconds, 10);
    return std::string("осталось около ").append(DurationText(seconds));
}

std::string BusyLineText(const link::BusyLine& busy) {
    // A port known by its name is told by it ("COM23", "/dev/ttyUSB8").
    const std::string port = busy.portName.empty() ? std::to_string(busy.port) : busy.portName;
    if (busy.state == link::BusyLine::GaveUp) return "ПРИБОР НА ПОРТУ " + port + " НЕ ЗАКОНЧИЛ ПЕРЕДАЧУ";
    std::string text = "прибор на порту " + port + " заканчивает передачу";
    return busy.secondsLeft ? text.append(": ").append(AboutTimeLeftText(*busy.secondsLeft)) : text;
}

std::string UnfinishedText(const std::string& result, std::uint64_t secondsLeft) {
    return std::string(result).append("; прибор ещё передаёт архив: ").append(AboutTimeLeftText(secondsLeft));
}

}  // namespace orvik::words

#include "words/OperationWords.h"

namespace orvik::words {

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
            return {Telling::None, {},
                    "ТАБЛИЦА ДЛЯ ВИНТА №" + std::to_string(lvtk::PropellerNumber(upload.TableFrame)) + " ЗАГРУЖЕНА"};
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
        case lvtk::Question::ReplaceTable:
            return "Таблица для винта №" + std::to_string(propeller) + " уже есть. Заменить?";
        case lvtk::Question::Sure: break;
    }
    return "Вы уверены?";
}

std::string CloseQuestion(bool upload) {
    return upload ? "Идёт запись таблицы в ЛВТК. Прервать её и закрыть программу?"
                  : "Идёт считывание архива. Прервать его и закрыть программу?";
}

std::string TimeLeftText(std::uint64_t seconds) {
    std::string text = "осталось ";
    if (seconds >= 3600) {
        text += std::to_string(seconds / 3600) + " ч";
        if (const std::uint64_t minutes = seconds % 3600 / 60; minutes != 0)
            text += " " + std::to_string(minutes) + " мин";
        return text;
    }
    if (seconds >= 60) {
        text += std::to_string(seconds / 60) + " мин";
        if (const std::uint64_t rest = seconds % 60; rest != 0) text += " " + std::to_string(rest) + " с";
        return text;
    }
    return text + std::to_string(seconds) + " с";
}

}  // namespace orvik::words

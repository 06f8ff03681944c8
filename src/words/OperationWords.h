#pragma once
// The operator's words for what the scan, the downloads and the table
// upload report: one place for every text they lead to, so that the main
// window and orvik-linkcheck say the same.

#include <cstdint>
#include <optional>
#include <string>

#include "operation/Operator.h"
#include "operation/Transfer.h"
#include "lvtk/Upload.h"
#include "lvtk/UploadOperator.h"

namespace orvik::words {

// The status line's text of a stage (UTF-8; Cleared is empty).
const char* StepText(link::Step step);

// What the operator is told when an operation ends: a message box first,
// when there is one, then the status line, when it changes.
struct Telling {
    enum Box { None, Error, Confirmation } box = None;
    std::string boxText;
    std::optional<std::string> status;
};

// After a download. A meter archive is told nothing here: the window keeps
// it and shows the summary.
Telling DownloadTelling(link::DownloadResult result);

// After an upload step; `upload` gives the propeller number of the table
// and why a file was refused.
Telling UploadTelling(lvtk::UploadResult result, const lvtk::UploadState& upload);

// A question of the upload about the table of propeller `propeller`.
std::string QuestionText(lvtk::Question question, std::uint16_t propeller);

// The question when the main window is closed during an operation: the
// archive download (or its scan) or the table upload.
std::string CloseQuestion(bool upload);

// "осталось 2 мин 10 с": whole seconds, rounded up; hours from an hour on,
// with minutes; seconds alone below a minute.
std::string TimeLeftText(std::uint64_t seconds);

// "осталось около 1 мин 40 с": the time an instrument still needs, as far
// as the program can tell: to the second below a minute, rounded up to ten
// seconds below ten minutes, to the minute above (so the text changes every
// few seconds, not every second, for a screen reader too).
std::string AboutTimeLeftText(std::uint64_t seconds);

// A busy line the scan meets: "прибор на порту 3 заканчивает передачу",
// with ": осталось около ..." where the time is known; "ПРИБОР НА ПОРТУ 3 НЕ
// ЗАКОНЧИЛ ПЕРЕДАЧУ" when the scan gave it up.
std::string BusyLineText(const link::BusyLine& busy);

// The status line after a download that was stopped or broke off while
// the instrument goes on sending: the download's own status `result`
// ("Считывание прервано", "Обрыв связи") and how long the instrument is
// still busy.
std::string UnfinishedText(const std::string& result, std::uint64_t secondsLeft);

}  // namespace orvik::words

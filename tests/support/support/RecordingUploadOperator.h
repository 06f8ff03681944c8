#pragma once
// The recording operator of the table upload: it also answers the file
// dialog and the questions from queues, and Conclude tells an upload step's
// result as the main window does (the slot list offered included).

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "lvtk/Upload.h"
#include "lvtk/UploadOperator.h"
#include "support/RecordingOperator.h"

namespace orvik::test {

class RecordingUploadOperator : public BasicRecordingOperator<lvtk::UploadOperator> {
public:
    // Answers of the file dialog, in order; an empty queue cancels.
    std::deque<std::string> files;
    // Answers of the question boxes, in order; an empty queue answers No.
    std::deque<lvtk::Reply> replies;
    std::vector<std::string> questions;  // every question, in order, as worded
    std::vector<std::string> offered;    // the entries of the slot list last offered
    int fileDialogs = 0;                 // how often the file dialog was shown
    int offers = 0;                      // how often the slot list was offered
    int hides = 0;                       // how often it was hidden
    bool slotsShown = false;

    std::optional<std::string> ChooseTableFile() override {
        ++fileDialogs;
        if (files.empty()) return std::nullopt;
        std::string f = files.front();
        files.pop_front();
        return f;
    }
    lvtk::Reply Ask(lvtk::Question question, std::uint16_t propeller) override {
        questions.push_back(words::QuestionText(question, propeller));
        if (replies.empty()) return lvtk::Reply::No;
        const lvtk::Reply r = replies.front();
        replies.pop_front();
        return r;
    }
    void HideSlots() override {
        ++hides;
        slotsShown = false;
    }

    lvtk::UploadResult Conclude(lvtk::UploadResult result, const lvtk::UploadState& upload) {
        Tell(words::UploadTelling(result, upload));
        if (result == lvtk::UploadResult::AwaitingChoice) {
            offered.clear();
            for (const std::uint16_t n : upload.SlotList) offered.push_back(std::to_string(n));
            ++offers;
            slotsShown = true;
        }
        return result;
    }
};

}  // namespace orvik::test

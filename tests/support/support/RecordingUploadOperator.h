#pragma once
// The recording operator of the table upload: it also answers the file
// dialog and the questions from queues and records the slot list offered.

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "lvtk/UploadOperator.h"
#include "support/RecordingOperator.h"

namespace orvik::test {

class RecordingUploadOperator : public BasicRecordingOperator<lvtk::UploadOperator> {
public:
    // Answers of the file dialog, in order; an empty queue cancels.
    std::deque<std::string> files;
    // Answers of the question boxes, in order; an empty queue answers No.
    std::deque<lvtk::Reply> replies;
    std::vector<std::string> questions;   // every question, in order
    std::vector<std::string> offered;     // the entries of the slot list last offered
    int fileDialogs = 0;                  // how often the file dialog was shown
    int offers = 0;                       // how often the slot list was offered
    int hides = 0;                        // how often it was hidden
    bool slotsShown = false;

    std::optional<std::string> ChooseTableFile() override {
        ++fileDialogs;
        if (files.empty()) return std::nullopt;
        std::string f = files.front();
        files.pop_front();
        return f;
    }
    lvtk::Reply Ask(const std::string& question) override {
        questions.push_back(question);
        if (replies.empty()) return lvtk::Reply::No;
        const lvtk::Reply r = replies.front();
        replies.pop_front();
        return r;
    }
    void OfferSlots(const std::vector<std::string>& entries) override {
        offered = entries;
        ++offers;
        slotsShown = true;
    }
    void HideSlots() override {
        ++hides;
        slotsShown = false;
    }
};

}  // namespace orvik::test

#pragma once
// The upload's side of the queued operator: besides the reports, its file
// choice and questions run on the owner's thread, the worker waiting for
// the answer; hiding the slot list is a report like the others.

#include <cstdint>
#include <optional>
#include <string>

#include "operation/QueuedOperator.h"
#include "lvtk/UploadOperator.h"

namespace orvik::lvtk {

class QueuedUploadOperator final : public link::QueuedOperator<UploadOperator> {
public:
    QueuedUploadOperator(link::Worker& worker, UploadOperator& owner) : QueuedOperator(worker, owner), owner_(owner) {}

    std::optional<std::string> ChooseTableFile() override {
        std::optional<std::string> chosen;
        Call([&] { chosen = owner_.ChooseTableFile(); });
        return chosen;
    }
    Reply Ask(Question question, std::uint16_t propeller) override {
        Reply reply = Reply::Closed;
        Call([&] { reply = owner_.Ask(question, propeller); });
        return reply;
    }
    void HideSlots() override {
        Post([o = &owner_] { o->HideSlots(); });
    }

private:
    UploadOperator& owner_;
};

}  // namespace orvik::lvtk

#include "lvtk/Upload.h"


namespace orvik::lvtk {

namespace {

// Which handler runs the upload: the result texts differ.
enum class Caller { Button, Choice };

// Closes the link when it goes out of scope, unless it was handed over to
// an awaited choice.
class LinkCloser {
public:
    LinkCloser(link::SerialLink& port, link::LinkState& link) : port_(port), link_(link) {}
    ~LinkCloser() {
        // Only Hold suppresses this. After Close the destructor still runs ClosePort again, so the
        // port has to accept being closed twice in a row.
        if (held_) return;
        port_.ClosePort();
        link_.Connected = false;
    }
    LinkCloser(const LinkCloser&) = delete;
    LinkCloser& operator=(const LinkCloser&) = delete;
    void Close() {
        port_.ClosePort();
        link_.Connected = false;
    }
    void Hold() { held_ = true; }

private:
    link::SerialLink& port_;
    link::LinkState& link_;
    bool held_ = false;
};

UploadResult UploadTable(link::SerialLink& port, UploadState& upload, const UploadOperator& op, LinkCloser& closer,
                         std::uint8_t position, Caller caller) {
    if (op.StopRequested()) return UploadResult::Stopped;
    SealFrame(upload.TableFrame, position);
    UploadResult result;
    switch (SendFrame(port, upload.TableFrame)) {
        case WriteOutcome::NotReady:
        case WriteOutcome::WriteFailed:  // the line is as good as gone
            result = UploadResult::LinkBroken;
            break;
        case WriteOutcome::Stored: result = UploadResult::Stored; break;
        case WriteOutcome::Damaged:
            result = caller == Caller::Button ? UploadResult::Damaged : UploadResult::NotConfirmed;
            break;
        case WriteOutcome::NoAnswer:
        default: result = UploadResult::NotConfirmed; break;
    }
    closer.Close();
    return result;
}

}  // namespace

// Two full passes, so a match further down wins over an earlier free slot: with slots 0, 7, 0 and
// number 7 the answer is Replace in slot 2, not Free in slot 1. Slots count from 1; 0 goes with
// Choose.
SlotDecision DecideSlot(const Slots& slots, std::uint16_t number) {
    for (std::size_t i = 0; i < slots.size(); ++i)
        if (slots[i] == number) return {SlotDecision::Replace, static_cast<int>(i) + 1};
    for (std::size_t i = 0; i < slots.size(); ++i)
        if (slots[i] == 0) return {SlotDecision::Free, static_cast<int>(i) + 1};
    return {SlotDecision::Choose, 0};
}

UploadResult StartUpload(link::SerialLink& port, link::LinkState& link, const files::WorkingFiles& files,
                         UploadState& upload, UploadOperator& op) {
    // The held port would stand in the way of the scan.
    if (EndAwaitedChoice(port, link, upload)) op.HideSlots();
    LinkCloser closer(port, link);

    op.ShowStep(link::Step::Checking);
    switch (ScanForUnit(port, link, files, op)) {
        case link::ScanResult::Connected: break;
        case link::ScanResult::Busy:  // the unit's scan waits for no busy line; it never ends so
        case link::ScanResult::NoConnection: op.ShowStep(link::Step::NoConnection); return UploadResult::NoConnection;
        case link::ScanResult::Stopped: return UploadResult::Stopped;
    }
    op.ShowStep(link::Step::Connected);

    upload.FileError.clear();
    upload.FileLoad = LoadTableFile(op, upload.TableFrame, upload.FileError);
    if (upload.FileLoad != TableLoad::Loaded) return UploadResult::FileRefused;

    if (op.StopRequested()) return UploadResult::Stopped;
    if (!ReadSlotList(port, upload.SlotList)) return UploadResult::LinkBroken;

    const std::uint16_t number = PropellerNumber(upload.TableFrame);
    const SlotDecision decision = DecideSlot(upload.SlotList, number);
    switch (decision.kind) {
        case SlotDecision::Replace:
            if (op.Ask(Question::ReplaceTable, number) == Reply::No) return UploadResult::Declined;
            break;
        case SlotDecision::Free: break;
        case SlotDecision::Choose:
            // The caller offers the list; the port stays open for the pick.
            upload.AwaitingChoice = true;
            closer.Hold();
            return UploadResult::AwaitingChoice;
    }
    return UploadTable(port, upload, op, closer, static_cast<std::uint8_t>(decision.slot - 1), Caller::Button);
}

UploadResult ChooseSlot(link::SerialLink& port, link::LinkState& link, UploadState& upload, UploadOperator& op,
                        int position) {
    if (!upload.AwaitingChoice || position < 0 || position >= static_cast<int>(kSlotCount))
        return UploadResult::Ignored;
    // Asked before any state changes, so after a refusal the operator can pick again from the same
    // list over the same link.
    if (op.Ask(Question::Sure, PropellerNumber(upload.TableFrame)) != Reply::Yes) return UploadResult::ChoiceKept;
    // From here the choice is used up: whatever the upload returns, the closer below shuts the
    // link, and another try has to begin with StartUpload.
    upload.AwaitingChoice = false;
    LinkCloser closer(port, link);
    op.HideSlots();
    return UploadTable(port, upload, op, closer, static_cast<std::uint8_t>(position), Caller::Choice);
}

bool EndAwaitedChoice(link::SerialLink& port, link::LinkState& link, UploadState& upload) {
    if (!upload.AwaitingChoice) return false;
    upload.AwaitingChoice = false;
    port.ClosePort();
    link.Connected = false;
    return true;
}

}  // namespace orvik::lvtk

#include "lvtk/Upload.h"

#include <string>
#include <vector>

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

std::string Number(std::uint16_t n) { return std::to_string(n); }

UploadResult UploadTable(link::SerialLink& port, UploadState& upload, UploadOperator& op, LinkCloser& closer,
                         std::uint8_t position, Caller caller) {
    const std::uint16_t number = PropellerNumber(upload.TableFrame);
    SealFrame(upload.TableFrame, position);
    UploadResult result;
    switch (SendFrame(port, upload.TableFrame)) {
        case WriteOutcome::NotReady:
        case WriteOutcome::WriteFailed:  // the line is as good as gone
            closer.Close();
            op.ErrorBox("Связь прервалась");
            return UploadResult::LinkBroken;
        case WriteOutcome::Stored:
            op.SetStatus("ТАБЛИЦА ДЛЯ ВИНТА №" + Number(number) + " ЗАГРУЖЕНА");
            result = UploadResult::Stored;
            break;
        case WriteOutcome::Damaged:
            if (caller == Caller::Button) {
                op.SetStatus("ЛВТК ИЗВЕЩАЕТ ОБ ИСКАЖЕНИИ ПРИНЯТЫХ ДАННЫХ");
                result = UploadResult::Damaged;
            } else {
                op.SetStatus("НЕТ ПОДТВЕРЖДЕНИЯ ОТ ЛВТК");
                result = UploadResult::NotConfirmed;
            }
            break;
        case WriteOutcome::NoAnswer:
        default:
            op.SetStatus("НЕТ ПОДТВЕРЖДЕНИЯ ОТ ЛВТК");
            result = UploadResult::NotConfirmed;
            break;
    }
    closer.Close();
    return result;
}

}  // namespace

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
    EndAwaitedChoice(port, link, upload, op);
    LinkCloser closer(port, link);

    op.SetStatus("проверка связи");
    op.Repaint();
    if (!ScanForUnit(port, link, files)) {
        op.SetStatus("НЕТ СОЕДИНЕНИЯ");
        return UploadResult::NoConnection;
    }
    op.SetStatus("СОЕДИНЕНИЕ УСТАНОВЛЕНО");

    if (LoadTableFile(op, upload.TableFrame) != TableLoad::Loaded) return UploadResult::FileRefused;

    if (!ReadSlotList(port, upload.SlotList)) {
        op.ErrorBox("Связь прервалась");
        return UploadResult::LinkBroken;
    }

    const std::uint16_t number = PropellerNumber(upload.TableFrame);
    const SlotDecision decision = DecideSlot(upload.SlotList, number);
    switch (decision.kind) {
        case SlotDecision::Replace:
            if (op.Ask("Таблица для винта №" + Number(number) + " уже есть. Заменить?") == Reply::No)
                return UploadResult::Declined;
            break;
        case SlotDecision::Free:
            break;
        case SlotDecision::Choose: {
            op.ConfirmBox("Выберите номер заменяемого винта");
            std::vector<std::string> entries;
            for (const std::uint16_t n : upload.SlotList) entries.push_back(Number(n));
            op.OfferSlots(entries);
            upload.AwaitingChoice = true;
            closer.Hold();
            return UploadResult::AwaitingChoice;
        }
    }
    return UploadTable(port, upload, op, closer, static_cast<std::uint8_t>(decision.slot - 1), Caller::Button);
}

UploadResult ChooseSlot(link::SerialLink& port, link::LinkState& link, UploadState& upload, UploadOperator& op,
                        int position) {
    if (!upload.AwaitingChoice || position < 0 || position >= static_cast<int>(kSlotCount))
        return UploadResult::Ignored;
    if (op.Ask("Вы уверены?") != Reply::Yes) return UploadResult::ChoiceKept;
    upload.AwaitingChoice = false;
    LinkCloser closer(port, link);
    op.HideSlots();
    return UploadTable(port, upload, op, closer, static_cast<std::uint8_t>(position), Caller::Choice);
}

void EndAwaitedChoice(link::SerialLink& port, link::LinkState& link, UploadState& upload, UploadOperator& op) {
    if (!upload.AwaitingChoice) return;
    upload.AwaitingChoice = false;
    port.ClosePort();
    link.Connected = false;
    op.HideSlots();
}

}  // namespace orvik::lvtk

#pragma once
// The propeller table upload: what the operator sees of it. It finds the
// unit, takes a table file, reads the slot list and stores the table in the
// slot of the same propeller, in the first free slot, or in a slot the
// operator chooses when none is free. The bytes move in UploadProtocol.h.
//
// The link is closed and Connected cleared on every way out, an exception
// included, except one: when the operator must choose a slot, the port stays
// open (Connected set, AwaitingChoice set) until ChooseSlot stores the table
// or EndAwaitedChoice gives the choice up.

#include <cstdint>
#include <optional>

#include "link/Probe.h"
#include "link/SerialLink.h"
#include "files/WorkingFiles.h"
#include "lvtk/TableFile.h"
#include "lvtk/UploadOperator.h"
#include "lvtk/UploadProtocol.h"

namespace orvik::lvtk {

// Kept between the button's handler and the slot choice.
struct UploadState {
    Slots SlotList{};
    Frame TableFrame{};
    bool AwaitingChoice = false;
};

// How an upload step ended, for callers and tests; the operator has been
// told already.
enum class UploadResult {
    NoConnection,    // "НЕТ СОЕДИНЕНИЯ"
    FileRefused,     // the file step did not load a table
    LinkBroken,      // "Связь прервалась"
    Declined,        // No to the replacement question
    AwaitingChoice,  // the slot list is offered; the link stays open
    Stored,          // "ТАБЛИЦА ДЛЯ ВИНТА №n ЗАГРУЖЕНА"
    Damaged,         // "ЛВТК ИЗВЕЩАЕТ ОБ ИСКАЖЕНИИ ПРИНЯТЫХ ДАННЫХ"
    NotConfirmed,    // "НЕТ ПОДТВЕРЖДЕНИЯ ОТ ЛВТК"
    ChoiceKept,      // not Yes to "Вы уверены?": the list and the link stay
    Ignored,         // a slot choice while none is awaited
};

// Where a table goes.
struct SlotDecision {
    enum Kind { Replace, Free, Choose } kind;
    int slot = 0;  // 1..20 for Replace and Free
};
// The first slot holding `number`, else the first free slot, else the
// operator's choice. Number 0 matches the first free slot as a replacement.
SlotDecision DecideSlot(const Slots& slots, std::uint16_t number);

// "характеристика винта": scan, file, slot list, decision and upload. A
// choice still awaited from an earlier run is given up first.
UploadResult StartUpload(link::SerialLink& port, link::LinkState& link, const files::WorkingFiles& files,
                         UploadState& upload, UploadOperator& op);

// The operator picked entry `position` (0..19) of the offered slot list.
UploadResult ChooseSlot(link::SerialLink& port, link::LinkState& link, UploadState& upload, UploadOperator& op,
                        int position);

// Gives up an awaited choice: the held port is closed, Connected cleared and
// the slot list hidden. Nothing happens when no choice is awaited.
void EndAwaitedChoice(link::SerialLink& port, link::LinkState& link, UploadState& upload, UploadOperator& op);

}  // namespace orvik::lvtk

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
#include <string>

#include "operation/Probe.h"
#include "serial/SerialLink.h"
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
    // Why the last file step refused its file, and the file error's text
    // for an I/O failure.
    TableLoad FileLoad = TableLoad::Loaded;
    std::string FileError;
};

// How an upload step ended. The operation has told the operator nothing of
// it: the caller words it.
enum class UploadResult {
    NoConnection,    // the unit did not answer the scan
    FileRefused,     // the file step did not load a table (UploadState::FileLoad says why)
    LinkBroken,      // the slot list or the write request got no answer
    Declined,        // No to the replacement question
    AwaitingChoice,  // every slot is taken: the operator must pick one from
                     // UploadState::SlotList; the link stays open
    Stored,          // the unit stored the table
    Damaged,         // the unit reported the frame damaged (from the button)
    NotConfirmed,    // no verdict, or a damaged frame after a slot choice
    ChoiceKept,      // not Yes to the question whether the operator is sure:
                     // the list and the link stay
    Ignored,         // a slot choice while none is awaited
    Stopped,         // the operator stopped it; the link is closed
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

// Gives up an awaited choice: the held port is closed and Connected
// cleared; the caller hides the slot list when this returns true. Nothing
// happens when no choice is awaited.
bool EndAwaitedChoice(link::SerialLink& port, link::LinkState& link, UploadState& upload);

}  // namespace orvik::lvtk

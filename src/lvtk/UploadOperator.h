#pragma once
// What the table upload needs from the operator's side beyond what every
// device operation reports: the file choice, the questions answered Yes or
// No, and hiding the slot list once a slot is picked. The main window
// implements it; tests and orvik-linkcheck answer from a script. The
// operation names its questions; the windows word them.

#include <cstdint>
#include <optional>
#include <string>

#include "operation/Operator.h"

namespace orvik::lvtk {

// The answer to a question box.
enum class Reply {
    Yes,
    No,
    Closed,  // the box went away without either button
};

// The questions of the upload.
enum class Question {
    ReplaceTable,  // the unit holds a table for this propeller already: replace it?
    Sure,          // the operator picked a slot to overwrite: sure?
};

class UploadOperator : public link::Operator {
public:
    // The open dialog for a propeller table file; nothing when cancelled.
    virtual std::optional<std::string> ChooseTableFile() = 0;
    // Question box: question icon, Yes and No. `propeller` is the number of
    // the table being stored.
    virtual Reply Ask(Question question, std::uint16_t propeller) = 0;
    // The slot list goes out of sight.
    virtual void HideSlots() = 0;
};

}  // namespace orvik::lvtk

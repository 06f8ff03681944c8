#pragma once
// What the table upload needs from the operator's side beyond the status
// line and the message boxes of every device operation: the file choice,
// questions answered Yes or No, and the slot list offered for a choice. The
// main window implements it; tests and orvik-linkcheck answer from a script.

#include <optional>
#include <string>
#include <vector>

#include "link/Operator.h"

namespace orvik::lvtk {

// The answer to a question box.
enum class Reply {
    Yes,
    No,
    Closed,  // the box went away without either button
};

class UploadOperator : public link::Operator {
public:
    // The open dialog for a propeller table file; nothing when cancelled.
    virtual std::optional<std::string> ChooseTableFile() = 0;
    // Question box: question icon, Yes and No.
    virtual Reply Ask(const std::string& question) = 0;
    // The slot list for the operator's choice: emptied, filled with these
    // entries in order, its first entry selected, shown.
    virtual void OfferSlots(const std::vector<std::string>& entries) = 0;
    // The slot list goes out of sight.
    virtual void HideSlots() = 0;
};

}  // namespace orvik::lvtk

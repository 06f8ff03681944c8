#pragma once
// orvik-linkcheck upload: the propeller table upload of "характеристика
// винта" from a console.

#include <optional>
#include <string>

#include "operation/Probe.h"

namespace orvik::linkcheck {

// What the command line answers for the operator.
struct UploadOptions {
    std::string table;
    std::optional<bool> replace;  // the answer to the replacement question (--yes, --no)
    std::optional<int> choose;    // --choose N: 1..20
    link::ChosenPort port;        // --port NAME [--only]
};

// Returns the exit status: 0 the table was stored, 1 it was not (or a file
// operation failed).
int RunUpload(const UploadOptions& options);

}  // namespace orvik::linkcheck

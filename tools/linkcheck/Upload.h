#pragma once
// orvik-linkcheck upload: the propeller table upload of "характеристика
// винта" from a console.

#include <string>
#include <vector>

namespace orvik::linkcheck {

// `args` starts with "upload". Returns the exit status: 0 the table was
// stored, 1 it was not (or a file operation failed), 2 wrong arguments.
int RunUpload(const std::vector<std::string>& args);

}  // namespace orvik::linkcheck

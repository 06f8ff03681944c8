#pragma once
// The file error an action throws, for tests of what it says.

#include <stdexcept>

#include "files/FileError.h"

namespace orvik::test {

// Runs `action`, which must throw FileError, and returns it; anything else
// escapes, and no error at all is a std::logic_error.
template <class Action>
files::FileError Failure(Action action) {
    try {
        action();
    } catch (const files::FileError& e) {
        return e;
    }
    throw std::logic_error("no FileError");
}

}  // namespace orvik::test

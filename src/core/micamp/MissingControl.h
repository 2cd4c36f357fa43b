#pragma once

#include <stdexcept>

namespace orvik {

// Raised when a command addresses a control index that the window does not have.
// Unlike OutOfRange it brings up no alert: the command just ends there.
class MissingControl : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace orvik

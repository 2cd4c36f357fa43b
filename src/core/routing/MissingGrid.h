#pragma once

#include <stdexcept>

namespace orvik {

// Raised when a command addresses the tables of a channel that belongs to no
// module (0, or a mixer sum where a module channel is needed). The line fails,
// but this is no out-of-range access: it brings up no alert.
class MissingGrid : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace orvik

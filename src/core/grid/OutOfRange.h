#pragma once

#include <stdexcept>

namespace orvik {

// Raised by every access outside a grid or a list of controls. The last-chance
// handler recognises it and shows the out-of-bounds alert.
class OutOfRange : public std::out_of_range {
public:
    using std::out_of_range::out_of_range;
};

}  // namespace orvik

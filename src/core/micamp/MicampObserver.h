#pragma once

#include "MicampControl.h"

namespace orvik {

// Follows the keys and labels of a MicampState, after each change.
// The message grids report through their own CellGrid observers.
class MicampObserver {
public:
    virtual ~MicampObserver() = default;

    virtual void keyChanged(KeyArray array, int index) = 0;
    // index is 0 for the single labels.
    virtual void textChanged(TextDisplay display, int index) = 0;
};

}  // namespace orvik

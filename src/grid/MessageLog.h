#pragma once

#include <string>

#include "CellGrid.h"

namespace orvik {

// A one-column grid of texts without a row limit; new rows go to the top or the
// bottom, both in constant time.
class MessageLog : public CellGrid {
public:
    MessageLog() : CellGrid(1) {}

    void insertTop(std::string text) { insertRow(0, {std::move(text)}); }
    void append(std::string text) { addRow({std::move(text)}); }
    void clear() { deleteAllRows(); }
};

}  // namespace orvik

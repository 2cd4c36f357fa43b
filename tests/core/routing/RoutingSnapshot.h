#pragma once

#include <string>

#include "grid/CellGrid.h"
#include "routing/RoutingState.h"

namespace orvik {

// Every cell of one grid, flags included, as one comparable text.
inline std::string snapshotOf(const CellGrid& grid) {
    std::string out = std::to_string(grid.rowCount()) + "x" + std::to_string(grid.columnCount());
    for (int row = 0; row < grid.rowCount(); ++row) {
        for (int column = 0; column < grid.columnCount(); ++column) {
            out += '|';
            out += grid.text(row, column);
            out += grid.bold(row, column) ? 'B' : '-';
            out += grid.underline(row, column) ? 'U' : '-';
        }
        out += '\n';
    }
    return out;
}

// All grids of the routing state.
inline std::string snapshotOf(RoutingState& state) {
    std::string out;
    for (int i = 0; i < RoutingState::moduleCount; ++i) {
        out += snapshotOf(state.lbin(i)) + snapshotOf(state.lbout(i));
    }
    return out + snapshotOf(state.lbmixer()) + snapshotOf(state.lblink());
}

}  // namespace orvik

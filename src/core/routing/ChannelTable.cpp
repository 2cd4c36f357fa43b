#include "ChannelTable.h"

#include <string>

#include "grid/CellGrid.h"

namespace orvik {

namespace {

struct ModuleLayout {
    int base;    // channel number before the module's first channel
    int groups;  // groups of eight channels shown
};

ModuleLayout layoutOf(int index) {
    switch (index) {
        case 8:
            return {512, 2};
        case 9:
            return {528, 8};
        case 10:
            return {592, 8};
        case 11:
            return {656, 16};
        case 12:
            return {784, 16};
        // Dante shows more groups than its channel range needs.
        case 13:
            return {912, 16};
        default:
            return {64 * index, 8};
    }
}

void addGroup(CellGrid& table, ChannelDirection direction, int firstChannel) {
    table.addRow({"Chan"});
    const int row = table.lastIndex();
    for (int j = 1; j <= 8; ++j) table.setText(row, j, std::to_string(firstChannel + j));
    table.addRow({"Name"});
    table.addRow({"Gain"});
    if (direction == ChannelDirection::Output) {
        table.addRow({"source"});
        table.addRow({"S.Name"});
    }
    table.addRow();
}

}  // namespace

int rowsPerGroup(ChannelDirection direction) {
    return direction == ChannelDirection::Input ? 4 : 6;
}

void Init(CellGrid& table, ChannelDirection direction, int index) {
    table.setColumnCount(9);
    table.deleteAllRows();
    table.setHasHeading(false);
    table.setGridLines(true);
    const ModuleLayout layout = layoutOf(index);
    table.reserveRows(layout.groups * rowsPerGroup(direction));
    for (int g = 0; g < layout.groups; ++g) addGroup(table, direction, layout.base + 8 * g);
}

}  // namespace orvik

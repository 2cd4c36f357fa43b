#include "ChannelTable.h"

#include <string>

#include "MixerMatrix.h"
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

struct ModulePosition {
    std::int64_t module;
    std::int64_t offset;  // channel position inside the module, from 0
};

// m is the channel number minus one; numbers below 1 fall into the first branch
// and give positions that no table has.
ModulePosition locate(std::int64_t m) {
    struct Range {
        std::int64_t end;  // first m past the module
        std::int64_t module;
        std::int64_t start;
    };
    static constexpr Range ranges[] = {{528, 8, 512},  {592, 9, 528},  {656, 10, 592},
                                       {784, 11, 656}, {912, 12, 784}, {976, 13, 912}};
    if (m < 512) return {m / 64, m % 64};
    for (const Range& range : ranges) {
        if (m < range.end) return {range.module, m - range.start};
    }
    return {-1, m - lastModuleChannel};
}

}  // namespace

ChannelAddress addressChannel(std::int32_t n, ChannelDirection direction) {
    const ModulePosition position = locate(std::int64_t{n} - 1);
    return {static_cast<std::int32_t>(position.module),
            static_cast<std::int32_t>(position.offset % 8 + 1),
            static_cast<std::int32_t>(position.offset / 8 * rowsPerGroup(direction))};
}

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

#pragma once

#include <cstdint>

namespace orvik {

class CellGrid;

enum class ChannelDirection { Input, Output };

// Rows of one channel group: "Chan", "Name", "Gain", then for outputs "source"
// and "S.Name", then a separator.
int rowsPerGroup(ChannelDirection direction);

// Where a channel number lives: the module index (-1 from the mixer sums on),
// the table column 1..8 and the first row of the channel's group.
struct ChannelAddress {
    std::int32_t module;
    std::int32_t column;
    std::int32_t row;
};

// n must not be 0, which addresses nothing.
ChannelAddress addressChannel(std::int32_t n, ChannelDirection direction);

// Rebuilds table as the input or output table of the module with this index:
// nine columns (captions, then eight channels side by side), no heading, grid lines.
void Init(CellGrid& table, ChannelDirection direction, int index);

}  // namespace orvik

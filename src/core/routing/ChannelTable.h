#pragma once

namespace orvik {

class CellGrid;

enum class ChannelDirection { Input, Output };

// Rows of one channel group: "Chan", "Name", "Gain", then for outputs "source"
// and "S.Name", then a separator.
int rowsPerGroup(ChannelDirection direction);

// Rebuilds table as the input or output table of the module with this index:
// nine columns (captions, then eight channels side by side), no heading, grid lines.
void Init(CellGrid& table, ChannelDirection direction, int index);

}  // namespace orvik

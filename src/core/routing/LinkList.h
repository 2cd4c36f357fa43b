#pragma once

namespace orvik {

class CellGrid;

// Link numbers 1..256 have a row from the start; other numbers get rows appended.
constexpr int presetLinkRows = 256;

// Rebuilds the list: six headed columns, one row per preset link number.
void buildLinkList(CellGrid& list);

}  // namespace orvik

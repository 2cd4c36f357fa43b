#pragma once

#include <cstdint>

namespace orvik {

class CellGrid;

// The mixer's 32 sums, each with 16 link slots, one block of four rows per sum.
constexpr int sumCount = 32;
constexpr int rowsPerSum = 4;
constexpr int firstSlotColumn = 2;
constexpr int lastSlotColumn = 17;
// Sum k has the channel number lastModuleChannel + k.
constexpr std::int32_t lastModuleChannel = 976;

// First row of sum k (1-based); 64-bit because k comes straight from a field.
constexpr std::int64_t sumRow(std::int64_t k) { return rowsPerSum * (k - 1); }

// Rebuilds the matrix: headings, widths, default sum names and numbers, empty slots.
void buildMixerMatrix(CellGrid& matrix);

}  // namespace orvik

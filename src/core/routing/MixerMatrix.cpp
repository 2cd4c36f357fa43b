/*
 * Builds the mixer grid: a caption column, a number column and sixteen slot columns, then a
 * four-row block per sum holding name, gain, source and a blank separator row.
 */
#include "MixerMatrix.h"

#include <array>
#include <string>

#include "grid/CellGrid.h"

namespace orvik {

namespace {

// One default name per sum, in sum order; the array size ties the count to sumCount.
const std::array<const char*, sumCount> defaultSumNames = {
    "Sum Left", "Sum Lx", "Sum Center", "Sum Rx", "Sum Right", "Sum Ls", "Sum Rs", "Sum LFE",
    "Sum xL",   "Sum xR", "Sum yL",     "Sum yR", "Q 1 L",     "Q 1 R",  "Q 2 L",  "Q 2 R",
    "Q 3 L",    "Q 3 R",  "Q 4 L",      "Q 4 R",  "Mix L",     "Mix R",  "SDwn L", "SDwn R",
    "Dwn Left", "Dwn Lx", "Dwn Center", "Dwn Rx", "Dwn Right", "Dwn Ls", "Dwn Rs", "Dwn LFE"};

void setHeadings(CellGrid& matrix) {
    matrix.setColumnCount(lastSlotColumn + 1);
    matrix.setWidths("80,60,90,90,90,90,90,90,90,90,90,90,90,90,90,90,90,90,90");
    matrix.setHasHeading(true);
    matrix.setGridLines(true);
    matrix.setHeading(0, "Chan");
    matrix.setHeading(1, "No.");
    for (int i = firstSlotColumn; i <= lastSlotColumn; ++i) {
        // Slot headings number from 1: column 2 shows "1" and column 17 shows "16".
        matrix.setHeading(i, std::to_string(i - 1));
    }
    // Every column except the captions is centred.
    for (int i = 1; i <= lastSlotColumn; ++i) matrix.setAlignment(i, Alignment::Centre);
}

}  // namespace

void buildMixerMatrix(CellGrid& matrix) {
    matrix.deleteAllRows();
    setHeadings(matrix);
    matrix.reserveRows(sumCount * rowsPerSum);
    for (const char* name : defaultSumNames) {
        matrix.addRow({name});
        matrix.addRow({"Gain"});
        matrix.addRow({"Source"});
        matrix.addRow();
    }
    // Each sum's first row gets "k/channel" in column 1; for i = 0 that is "1/977".
    for (int i = 0; i < sumCount; ++i) {
        matrix.setText(rowsPerSum * i, 1,
                       std::to_string(i + 1) + "/" + std::to_string(i + lastModuleChannel + 1));
    }
}

}  // namespace orvik

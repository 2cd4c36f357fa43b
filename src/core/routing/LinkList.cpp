/*
 * Builds the link list grid with fixed headings and widths and one numbered row per preset link.
 */
#include "LinkList.h"

#include <string>

#include "grid/CellGrid.h"

namespace orvik {

void buildLinkList(CellGrid& list) {
    list.deleteAllRows();
    list.setColumnCount(6);
    list.setWidths("40,80,80,80,40,40");
    list.setHasHeading(true);
    list.setGridLines(true);
    const char* headings[] = {"Num", "Input", "Bus", "Gain", "Phase", "Mute"};
    for (int i = 0; i < 6; ++i) list.setHeading(i, headings[i]);
    list.reserveRows(presetLinkRows);
    // Row i-1 holds number i, so row 0 is link "1".
    for (int i = 1; i <= presetLinkRows; ++i) list.addRow({std::to_string(i)});
}

}  // namespace orvik

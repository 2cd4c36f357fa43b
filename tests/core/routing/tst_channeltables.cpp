/*
 * Checks the grids RoutingState builds when it is constructed. Each module has an input and an
 * output table with one caption column and eight channel columns. The mixer matrix holds 32 sums
 * in 128 rows, and the link list has 256 rows. An input group takes four rows (Chan, Name, Gain,
 * blank) and an output group takes six (adding source and S.Name), so a table's row count comes
 * from how many groups of eight channels its module has. The rebuild test checks that buildmixer
 * resets only the mixer.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "routing/RoutingState.h"

namespace orvik {
namespace {

using Texts = std::vector<std::string>;

// Reads one row left to right, captions included, so a whole row can be compared at once.
Texts rowTexts(const CellGrid& grid, int row) {
    Texts texts;
    for (int column = 0; column < grid.columnCount(); ++column) {
        texts.push_back(grid.text(row, column));
    }
    return texts;
}

struct RowCountCase {
    int module;
    int inputRows;
    int outputRows;
};

TEST(ChannelTables, EveryModuleHasRowsForItsChannelGroups) {
    // Module 8 has two groups (8 and 12 rows), modules 11–13 have sixteen (64 and 96), and the
    // others have eight (32 and 48).
    const RowCountCase cases[] = {{0, 32, 48},  {7, 32, 48},  {8, 8, 12},   {9, 32, 48},
                                  {10, 32, 48}, {11, 64, 96}, {12, 64, 96}, {13, 64, 96}};
    RoutingState state;
    for (const RowCountCase& c : cases) {
        SCOPED_TRACE(c.module);
        EXPECT_EQ(state.lbin(c.module).rowCount(), c.inputRows);
        EXPECT_EQ(state.lbout(c.module).rowCount(), c.outputRows);
    }
}

TEST(ChannelTables, NineColumnsWithoutHeadingWithGridLines) {
    RoutingState state;
    for (int i = 0; i < RoutingState::moduleCount; ++i) {
        // Every module's input and output tables share one layout, so one loop checks both through
        // pointers.
        for (CellGrid* grid : {&state.lbin(i), &state.lbout(i)}) {
            EXPECT_EQ(grid->columnCount(), 9);
            EXPECT_FALSE(grid->hasHeading());
            EXPECT_TRUE(grid->gridLines());
        }
    }
}

TEST(ChannelTables, AesInputTableHasTwoGroups) {
    RoutingState state;
    // Module 8's numbering starts at 513, right after channel 512 at the end of module 7.
    const std::vector<Texts> expected = {
        {"Chan", "513", "514", "515", "516", "517", "518", "519", "520"},
        {"Name", "", "", "", "", "", "", "", ""},
        {"Gain", "", "", "", "", "", "", "", ""},
        {"", "", "", "", "", "", "", "", ""},
        {"Chan", "521", "522", "523", "524", "525", "526", "527", "528"},
        {"Name", "", "", "", "", "", "", "", ""},
        {"Gain", "", "", "", "", "", "", "", ""},
        {"", "", "", "", "", "", "", "", ""},
    };
    const CellGrid& aes = state.lbin(8);
    ASSERT_EQ(aes.rowCount(), 8);
    for (int row = 0; row < 8; ++row) EXPECT_EQ(rowTexts(aes, row), expected[row]) << row;
}

struct RowCase {
    bool input;
    int module;
    int row;
    Texts texts;
};

TEST(ChannelTables, RowsShowCaptionsAndChannelNumbers) {
    // Output row 6 of module 1 starts group 6 / 6 = 1, so it lists 65 + 8 = 73 to 80. Input row 28
    // of module 9 is group 7, listing 529 + 56 = 585 onward. Output row 90 of module 13 is group
    // 15, continuing the module's numbering to 913 + 15 × 8 = 1033.
    const RowCase cases[] = {
        {false, 1, 6, {"Chan", "73", "74", "75", "76", "77", "78", "79", "80"}},
        {false, 1, 7, {"Name", "", "", "", "", "", "", "", ""}},
        {false, 1, 8, {"Gain", "", "", "", "", "", "", "", ""}},
        {false, 1, 9, {"source", "", "", "", "", "", "", "", ""}},
        {false, 1, 10, {"S.Name", "", "", "", "", "", "", "", ""}},
        {false, 1, 11, {"", "", "", "", "", "", "", "", ""}},
        {true, 0, 0, {"Chan", "1", "2", "3", "4", "5", "6", "7", "8"}},
        {true, 9, 28, {"Chan", "585", "586", "587", "588", "589", "590", "591", "592"}},
        {true, 12, 60, {"Chan", "905", "906", "907", "908", "909", "910", "911", "912"}},
        {false, 13, 90, {"Chan", "1033", "1034", "1035", "1036", "1037", "1038", "1039", "1040"}},
        {false, 13, 95, {"", "", "", "", "", "", "", "", ""}},
    };
    RoutingState state;
    for (const RowCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.module) + (c.input ? " in " : " out ") +
                     std::to_string(c.row));
        CellGrid& grid = c.input ? state.lbin(c.module) : state.lbout(c.module);
        EXPECT_EQ(rowTexts(grid, c.row), c.texts);
    }
}

TEST(ChannelTables, NewCellsHaveNoFlags) {
    RoutingState state;
    // A freshly built channel cell is neither bold nor underlined; the command handlers set these
    // flags.
    EXPECT_FALSE(state.lbout(1).bold(6, 1));
    EXPECT_FALSE(state.lbout(1).underline(6, 1));
}

TEST(MixerMatrix, HasHeadingsWidthsAndCentredColumns) {
    RoutingState state;
    const CellGrid& mixer = state.lbmixer();
    EXPECT_EQ(mixer.columnCount(), 18);
    EXPECT_TRUE(mixer.hasHeading());
    EXPECT_TRUE(mixer.gridLines());
    // The widths come back as one comma-separated string.
    EXPECT_EQ(mixer.widths(), "80,60,90,90,90,90,90,90,90,90,90,90,90,90,90,90,90,90,90");
    EXPECT_EQ(mixer.heading(0), "Chan");
    EXPECT_EQ(mixer.heading(1), "No.");
    EXPECT_EQ(mixer.heading(2), "1");
    EXPECT_EQ(mixer.heading(17), "16");
    // Only the caption column keeps the default alignment. The "No." column and the sixteen slot
    // columns 2–17 are centred.
    EXPECT_EQ(mixer.alignment(0), Alignment::Default);
    for (int column = 1; column < 18; ++column) {
        EXPECT_EQ(mixer.alignment(column), Alignment::Centre) << column;
    }
}

TEST(MixerMatrix, FourRowsPerSum) {
    RoutingState state;
    const CellGrid& mixer = state.lbmixer();
    // 32 sums times 4 rows (name, Gain, Source, blank) gives 128 rows.
    ASSERT_EQ(mixer.rowCount(), 128);
    const Texts empty(16);
    auto withSlots = [&](Texts first) {
        first.insert(first.end(), empty.begin(), empty.end());
        return first;
    };
    // Column 1 holds "k/n": the sum's place among the 32 and its channel number. Row 48 is sum 48
    // / 4 + 1 = 13, which is channel 977 + 12 = 989.
    EXPECT_EQ(rowTexts(mixer, 0), withSlots({"Sum Left", "1/977"}));
    EXPECT_EQ(rowTexts(mixer, 1), withSlots({"Gain", ""}));
    EXPECT_EQ(rowTexts(mixer, 2), withSlots({"Source", ""}));
    EXPECT_EQ(rowTexts(mixer, 3), withSlots({"", ""}));
    EXPECT_EQ(rowTexts(mixer, 48), withSlots({"Q 1 L", "13/989"}));
    EXPECT_EQ(rowTexts(mixer, 96), withSlots({"Dwn Left", "25/1001"}));
    EXPECT_EQ(rowTexts(mixer, 124), withSlots({"Dwn LFE", "32/1008"}));
}

TEST(MixerMatrix, RebuildBringsBackDefaultNamesAndEmptySlots) {
    RoutingState state;
    // Addlabel renames the sum in row 96 before the rebuild, and the link-list cell is saved so
    // the test can show the rebuild leaves it alone.
    state.Addlabel("0,1001,Stage");
    state.Addlink("3,977,1,-6.0,1,0");
    ASSERT_EQ(state.lbmixer().text(96, 0), "Stage");
    const std::string linkList = state.lblink().text(2, 1);
    // The rebuild must bring back the default sum names and empty, unflagged slots, and keep all
    // 128 rows.
    state.buildmixer();
    EXPECT_EQ(state.lbmixer().text(96, 0), "Dwn Left");
    EXPECT_EQ(state.lbmixer().text(0, 2), "");
    EXPECT_FALSE(state.lbmixer().bold(0, 2));
    EXPECT_EQ(state.lbmixer().rowCount(), 128);
    EXPECT_EQ(state.lblink().text(2, 1), linkList);
}

TEST(LinkList, HasNumberedRowsAndHeadings) {
    RoutingState state;
    const CellGrid& links = state.lblink();
    EXPECT_EQ(links.columnCount(), 6);
    EXPECT_TRUE(links.hasHeading());
    EXPECT_TRUE(links.gridLines());
    EXPECT_EQ(links.widths(), "40,80,80,80,40,40");
    const Texts headings = {"Num", "Input", "Bus", "Gain", "Phase", "Mute"};
    for (int column = 0; column < 6; ++column) EXPECT_EQ(links.heading(column), headings[column]);
    // The link rows are numbered from 1 in the Num column, and all other cells start empty.
    ASSERT_EQ(links.rowCount(), 256);
    EXPECT_EQ(rowTexts(links, 0), (Texts{"1", "", "", "", "", ""}));
    EXPECT_EQ(rowTexts(links, 255), (Texts{"256", "", "", "", "", ""}));
}

}  // namespace
}  // namespace orvik

/*
 * Drives the RoutingState command handlers Addgain, Addlabel, Addcross and Addlink with
 * comma-separated argument lines and checks which cells and flags change. Each handler addresses
 * its channel through setorvikmodule. Results therefore depend on the module, column and row that
 * this leaves, including what an earlier call left when channel 0 is sent. Failing calls must
 * throw OutOfRange or MissingGrid, and snapshots of every grid show whether a call changed
 * anything. A seeded random loop then feeds mixed lines to all four handlers.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "RoutingSnapshot.h"
#include "grid/OutOfRange.h"
#include "routing/MissingGrid.h"
#include "routing/RoutingState.h"

namespace orvik {
namespace {

// The expected flags of one row in the column under test.
struct FlagCase {
    int row;
    bool bold;
    bool underline;
};

void expectFlags(const CellGrid& grid, int column, const std::vector<FlagCase>& cases) {
    for (const FlagCase& c : cases) {
        SCOPED_TRACE(c.row);
        EXPECT_EQ(grid.bold(c.row, column), c.bold);
        EXPECT_EQ(grid.underline(c.row, column), c.underline);
    }
}

TEST(Addgain, InputMarksChanNameGainAndMakesOnlyTheNameBold) {
    RoutingState state;
    // The arguments are direction, channel, gain, a fourth field and a mark field. Channel 70 is
    // module 1, column 6, group 0, so the gain lands in row 2. Marking an input underlines the
    // Chan, Name and Gain rows and makes only Name bold, while column 5 next to it stays plain.
    state.Addgain("0,70,-3.5,0,0");
    const CellGrid& table = state.lbin(1);
    EXPECT_EQ(table.text(2, 6), "-3.5");
    expectFlags(table, 6, {{0, false, true}, {1, true, true}, {2, false, true}, {3, false, false}});
    expectFlags(table, 5, {{0, false, false}, {1, false, false}, {2, false, false}});
}

TEST(Addgain, OutputMarksFourCellsAndLeavesSourceName) {
    RoutingState state;
    // On the output side, the first four rows of the group (Chan, Name, Gain, source) get both
    // flags, and the S.Name row does not. The input table stays empty.
    state.Addgain("1,70,-3.5,0,0");
    const CellGrid& table = state.lbout(1);
    EXPECT_EQ(table.text(2, 6), "-3.5");
    expectFlags(
        table, 6,
        {{0, true, true}, {1, true, true}, {2, true, true}, {3, true, true}, {4, false, false}});
    EXPECT_EQ(state.lbin(1).text(2, 6), "");
}

TEST(Addgain, AnotherMarkFieldUndoesTheMarking) {
    // Only a mark field of "0" marks. "1", an empty field and "x0" clear both flags from every
    // marked row, and the gain stays.
    for (const char* last : {"1", "", "x0"}) {
        SCOPED_TRACE(last);
        RoutingState state;
        state.Addgain("0,70,-3.5,0,0");
        state.Addgain("1,70,-3.5,0,0");
        state.Addgain(std::string("0,70,-3.5,0,") + last);
        state.Addgain(std::string("1,70,-3.5,0,") + last);
        EXPECT_EQ(state.lbin(1).text(2, 6), "-3.5");
        expectFlags(state.lbin(1), 6, {{0, false, false}, {1, false, false}, {2, false, false}});
        expectFlags(state.lbout(1), 6,
                    {{0, false, false}, {1, false, false}, {2, false, false}, {3, false, false}});
    }
}

TEST(Addgain, DirectionAndMissingFields) {
    struct Case {
        const char* args;
        bool input;
        const char* gain;
        bool marked;
    };
    // The direction counts as output when its leading number is non-zero (1, 2, 0.5) and as input
    // otherwise, including for an empty field and "in". A missing mark field leaves the cells
    // unmarked, and a missing gain field leaves the gain cell empty.
    const Case cases[] = {
        {"in,70,0,0,1", true, "0", false}, {",70,-1,0,0", true, "-1", true},
        {"2,70,+2", false, "+2", false},   {"0.5,70,1,x,0", false, "1", true},
        {"0,70", true, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        RoutingState state;
        state.Addgain(c.args);
        CellGrid& table = c.input ? state.lbin(1) : state.lbout(1);
        CellGrid& other = c.input ? state.lbout(1) : state.lbin(1);
        EXPECT_EQ(table.text(2, 6), c.gain);
        EXPECT_EQ(table.underline(0, 6), c.marked);
        EXPECT_EQ(other.text(2, 6), "");
    }
}

TEST(Addgain, GainIsStoredByteForByte) {
    RoutingState state;
    const std::string gain = "\xff\xfe-3.5\x01";
    // Spaces around the gain field are trimmed, but every other byte, non-ASCII and control bytes
    // included, is stored unchanged.
    state.Addgain("0,1, " + gain + " ,0,0");
    EXPECT_EQ(state.lbin(0).text(2, 1), gain);
}

TEST(Addgain, ChannelZeroBeforeAnyAddressingDoesNothing) {
    RoutingState state;
    const std::string before = snapshotOf(state);
    // A fresh state has column 0, which channel 0 keeps. With that column the call returns without
    // touching any grid.
    state.Addgain("0,0,1,0,0");
    EXPECT_EQ(snapshotOf(state), before);
}

TEST(Addgain, ChannelZeroAfterAddressingFailsAtTheMissingModule) {
    RoutingState state;
    // The first call leaves column 6 and row 0. Channel 0 keeps them but sets module -1, so the
    // grid lookup throws MissingGrid before any cell is written.
    state.Addgain("0,70,1,0,1");
    const std::string before = snapshotOf(state);
    EXPECT_THROW(state.Addgain("0,0,2,0,0"), MissingGrid);
    EXPECT_EQ(snapshotOf(state), before);
}

TEST(Addlabel, ChannelLabelGoesToTheNameRow) {
    struct Case {
        const char* args;
        bool input;
        int module;
        int row;
        int column;
        const char* label;
    };
    // The label is everything after the second comma, untrimmed, commas included. Channel 530 as
    // output is module 9, column 2, row 0 + 1. Channel 976 as output is module 13, column 8, row
    // 42 + 1 = 43.
    const Case cases[] = {
        {"0,1,Kick", true, 0, 1, 1, "Kick"},
        {"1,530, Vox, lead", false, 9, 1, 2, " Vox, lead"},
        {"1,976,a,,b,", false, 13, 43, 8, "a,,b,"},
        {"x,700,\xe9t\xe9", true, 11, 21, 4, "\xe9t\xe9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        RoutingState state;
        state.Addlabel(c.args);
        CellGrid& table = c.input ? state.lbin(c.module) : state.lbout(c.module);
        EXPECT_EQ(table.text(c.row, c.column), c.label);
        EXPECT_FALSE(table.bold(c.row, c.column));
    }
}

TEST(Addlabel, MissingLabelEmptiesTheName) {
    RoutingState state;
    state.Addlabel("0,3,Snare");
    // With no third field, the name becomes empty and replaces "Snare".
    state.Addlabel("0,3");
    EXPECT_EQ(state.lbin(0).text(1, 3), "");
}

TEST(Addlabel, InputLabelIsTheSourceName) {
    RoutingState state;
    state.Addlabel("0,1,Kick");
    EXPECT_EQ(state.getsource(1), "Kick");
}

TEST(Addlabel, SumLabelRenamesTheSumWithoutAddressing) {
    RoutingState state;
    state.setorvikmodule(100, true);
    // Sum numbers write column 0 of the mixer at row (n − 977) × 4 whatever the direction, and
    // they leave the earlier addressing of module 1 in place.
    state.Addlabel("0,977,Main L");
    state.Addlabel("1,1008,X");
    EXPECT_EQ(state.lbmixer().text(0, 0), "Main L");
    EXPECT_EQ(state.lbmixer().text(124, 0), "X");
    EXPECT_EQ(state.orvikmodule(), 1);
    EXPECT_EQ(state.getsource(977), "Main L");
}

TEST(Addcross, SourceAndItsNameGoToTheOutput) {
    struct Case {
        const char* args;
        const char* source;
        const char* name;
    };
    // Output channel 65 is module 1, column 1, so the source goes to row 3 and its name to row 4.
    // The source cell keeps the trimmed field text, while the name comes from its leading integer.
    // So "3abc" still finds Kick, and 0 or a missing field puts an empty name over "old".
    const Case cases[] = {
        {"65,3", "3", "Kick"},        {"65,977", "977", "Sum Left"}, {"65,0", "0", ""},
        {"65, 12 ,x", "12", "Snare"}, {"65,3abc", "3abc", "Kick"},   {"65", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        RoutingState state;
        state.Addlabel("0,3,Kick");
        state.Addlabel("0,12,Snare");
        state.lbout(1).setText(4, 1, "old");
        state.Addcross(c.args);
        EXPECT_EQ(state.lbout(1).text(3, 1), c.source);
        EXPECT_EQ(state.lbout(1).text(4, 1), c.name);
    }
}

TEST(Addcross, NameIsASnapshot) {
    RoutingState state;
    state.Addlabel("0,3,Kick");
    state.Addcross("65,3");
    // The name is copied when Addcross runs, so relabelling the input shows up only after Addcross
    // is repeated.
    state.Addlabel("0,3,Bass");
    EXPECT_EQ(state.lbout(1).text(4, 1), "Kick");
    state.Addcross("65,3");
    EXPECT_EQ(state.lbout(1).text(4, 1), "Bass");
}

TEST(Addcross, SumNameFollowsItsLabel) {
    RoutingState state;
    state.Addlabel("0,977,Main L");
    // Channel 976 is module 13, column 8, row 42, so the source and its name go to rows 45 and 46,
    // and the name of sum 977 comes from the mixer.
    state.Addcross("976,977");
    EXPECT_EQ(state.lbout(13).text(45, 8), "977");
    EXPECT_EQ(state.lbout(13).text(46, 8), "Main L");
}

TEST(Addcross, SourceWithoutCellStoresSourceThenFails) {
    // The source text is written before the name lookup fails, so row 3 shows the new source while
    // row 4 keeps "old". The 11-digit number is clamped to the int32 maximum before the lookup.
    for (const char* source : {"2000", "-5", "99999999999"}) {
        SCOPED_TRACE(source);
        RoutingState state;
        state.lbout(1).setText(4, 1, "old");
        EXPECT_THROW(state.Addcross(std::string("65,") + source), OutOfRange);
        EXPECT_EQ(state.lbout(1).text(3, 1), source);
        EXPECT_EQ(state.lbout(1).text(4, 1), "old");
    }
}

TEST(Addcross, ChannelZeroBeforeAnyAddressingDoesNothing) {
    RoutingState state;
    const std::string before = snapshotOf(state);
    // Channel 0 on a fresh state keeps column 0, so nothing is written.
    state.Addcross("0,5");
    EXPECT_EQ(snapshotOf(state), before);
}

// Lines that must fail without changing any cell, on a state where channel 70
// was addressed last (so channel 0 reaches the missing module).
TEST(BadInput, FailsAndChangesNothing) {
    using Handler = void (RoutingState::*)(std::string);
    struct Case {
        Handler handler;
        const char* args;
        bool missingModule;  // fails at module -1, which has no tables
    };
    // Sum numbers, clamped large numbers, channel 0 (which keeps column 6) and −63 all address
    // module −1, where Addgain and Addcross throw MissingGrid. Addlabel reads 1009 and the clamped
    // maximum as mixer rows past 127. −7 gives row −4, −8 gives column 0, and the clamped minimum
    // gives a module below 0, so each of these ends in OutOfRange.
    const Case cases[] = {
        {&RoutingState::Addgain, "1,977,0,0,0", true},
        {&RoutingState::Addgain, "0,0,0,0,0", true},
        {&RoutingState::Addgain, "0,99999999999,1,0,0", true},
        {&RoutingState::Addgain, "0,-7,1,0,0", false},
        {&RoutingState::Addgain, "1,-7,1,0,0", false},
        {&RoutingState::Addgain, "0,-63,1,0,0", true},
        {&RoutingState::Addlabel, "0,0,X", true},
        {&RoutingState::Addlabel, "0,1009,X", false},
        {&RoutingState::Addlabel, "0,99999999999,X", false},
        {&RoutingState::Addlabel, "0,-1,X", false},
        {&RoutingState::Addlabel, "1,-8,X", false},
        {&RoutingState::Addlabel, "0,-99999999999,X", false},
        {&RoutingState::Addcross, "977,1", true},
        {&RoutingState::Addcross, "0,1", true},
        {&RoutingState::Addcross, "99999999999,1", true},
        {&RoutingState::Addcross, "-7,1", false},
        {&RoutingState::Addcross, "-63,1", true},
        {&RoutingState::Addlink, "7,2000,1,0,0,0", false},
        {&RoutingState::Addlink, "1,-3,1,0,0,0", false},
        {&RoutingState::Addlink, "1,99999999999,1,0,0,0", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        RoutingState state;
        // Channel 70 is addressed first, so channel 0 keeps column 6 and reaches module −1 instead
        // of stopping at column 0.
        state.Addgain("0,70,-3,0,0");
        const std::string before = snapshotOf(state);
        if (c.missingModule) {
            EXPECT_THROW((state.*c.handler)(c.args), MissingGrid);
        } else {
            EXPECT_THROW((state.*c.handler)(c.args), OutOfRange);
        }
        // Comparing the snapshots shows the failing call wrote no cell at all.
        EXPECT_EQ(snapshotOf(state), before);
    }
}

TEST(BadInput, StopsWithoutChangeOrFailure) {
    using Handler = void (RoutingState::*)(std::string);
    struct Case {
        Handler handler;
        const char* args;
    };
    // Every channel here addresses a column below 1: −1 gives −1, −64 gives 0, −100 gives −4, and
    // the clamped minimum gives 0. Addgain and Addcross return quietly in that case, whereas
    // Addlabel with −1 throws OutOfRange, as the failing cases show.
    const Case cases[] = {
        {&RoutingState::Addgain, "0,-1,1,0,0"},   {&RoutingState::Addgain, "1,-64,1,0,0"},
        {&RoutingState::Addgain, "0,-100,1,0,0"}, {&RoutingState::Addgain, "0,-99999999999,1,0,0"},
        {&RoutingState::Addcross, "-1,1"},        {&RoutingState::Addcross, "-100,1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        RoutingState state;
        const std::string before = snapshotOf(state);
        EXPECT_NO_THROW((state.*c.handler)(c.args));
        EXPECT_EQ(snapshotOf(state), before);
    }
}

// Any line at all either returns or fails with OutOfRange; the sanitizers watch
// for everything else.
TEST(BadInput, ArbitraryLinesNeverCrash) {
    const std::vector<std::string> pieces = {
        "",    "0",  "1",   "-1",          "977",          "1008",       "1009",
        "33",  "x",  " 7 ", "99999999999", "-99999999999", "2147483647", "-2147483648",
        "0.5", ":",  "a:b", "\xff",        "\x80\x80",     "1e9",        ",",
        "300", "03", "Ph",  "\r\n"};
    // The fixed seed gives the same lines on every run, so a failure can be reproduced.
    std::mt19937 random(20240501);
    std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
    std::uniform_int_distribution<int> fieldCount(0, 8);
    RoutingState state;
    using Handler = void (RoutingState::*)(std::string);
    const Handler handlers[] = {&RoutingState::Addgain, &RoutingState::Addlabel,
                                &RoutingState::Addcross, &RoutingState::Addlink};
    for (int round = 0; round < 4000; ++round) {
        std::string line;
        const int fields = fieldCount(random);
        // Each line joins 0–8 fields with commas. The pieces mix valid, boundary, out-of-range and
        // non-numeric values, and an empty piece makes an empty field.
        for (int f = 0; f < fields; ++f) line += (f ? "," : "") + pieces[pick(random)];
        try {
            (state.*handlers[round % 4])(line);
        } catch (const OutOfRange&) {
        } catch (const MissingGrid&) {
        }
    }
    // The mixer must still have 128 rows. The link list may have more than 256 rows but not fewer.
    EXPECT_EQ(state.lbmixer().rowCount(), 128);
    EXPECT_GE(state.lblink().rowCount(), 256);
}

}  // namespace
}  // namespace orvik

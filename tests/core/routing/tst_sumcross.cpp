/*
 * Tests how RoutingState::Addlink takes a six-field line (link number, source, bus, gain, phase,
 * mute) and writes it into two grids: a row of the link list (lblink) and a slot of the mixer
 * matrix (lbmixer), whose key cell reads "number:source". Link numbers are matched as text without
 * regard to letter case. Numbers with no preset row get a row appended at 256. A new bus moves the
 * link's slot, and a bus of zero or below empties it. The helpers read cells back by sum and slot,
 * and a parameterised suite replays line sequences and checks only the slot keys and the row
 * count.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RoutingSnapshot.h"
#include "grid/OutOfRange.h"
#include "routing/RoutingState.h"

namespace orvik {
namespace {

using Texts = std::vector<std::string>;

// Preset rows hold link number minus one, so link 3 is row 2; appended rows start at 256.
Texts linkRow(RoutingState& state, int row) {
    Texts texts;
    for (int column = 0; column < 6; ++column) texts.push_back(state.lblink().text(row, column));
    return texts;
}

// Key, gain and source name of one slot of a sum (both counted from 1).
Texts slot(RoutingState& state, int sum, int slotNumber) {
    // Each sum takes four rows and slot n sits in column n + 1, so sum 2 slot 1 reads rows 4 to 6
    // of column 2; the fourth row of a sum is not read.
    const int row = 4 * (sum - 1);
    const int column = slotNumber + 1;
    return {state.lbmixer().text(row, column), state.lbmixer().text(row + 1, column),
            state.lbmixer().text(row + 2, column)};
}

bool slotMarked(RoutingState& state, int sum, int slotNumber, bool underline) {
    const int row = 4 * (sum - 1);
    const int column = slotNumber + 1;
    // Starts true and ANDs each row, so the result is true only when all three cells carry the
    // chosen mark.
    bool all = true;
    for (int r = row; r < row + 3; ++r) {
        all = all &&
              (underline ? state.lbmixer().underline(r, column) : state.lbmixer().bold(r, column));
    }
    return all;
}

const Texts emptySlot = {"", "", ""};

class SumCross : public ::testing::Test {
protected:
    // Labels source 12 as Snare, which is why filled slots show that name in their third row.
    SumCross() { state.Addlabel("0,12,Snare"); }
    RoutingState state;
};

TEST_F(SumCross, FillsTheLinkListRowAndTheFirstSlot) {
    state.Addlink("3,12,1,-6.0,0,1");
    EXPECT_EQ(linkRow(state, 2), (Texts{"3", "12", "1", "-6.0", "0", "1"}));
    EXPECT_EQ(slot(state, 1, 1), (Texts{"3:12", "-6.0", "Snare"}));
    EXPECT_FALSE(slotMarked(state, 1, 1, false));
    EXPECT_FALSE(slotMarked(state, 1, 1, true));
}

// Phase 1 appends " Ph" to the gain cell and mute 0 makes all three cells bold and underlined; the
// second line, with phase 0 and mute 1, clears both.
TEST_F(SumCross, PhaseAddsPhAndMuteZeroMarksTheSlot) {
    state.Addlink("3,12,1,-6.0,1,0");
    EXPECT_EQ(slot(state, 1, 1), (Texts{"3:12", "-6.0 Ph", "Snare"}));
    EXPECT_TRUE(slotMarked(state, 1, 1, false));
    EXPECT_TRUE(slotMarked(state, 1, 1, true));
    state.Addlink("3,12,1,-6.0,0,1");
    EXPECT_EQ(slot(state, 1, 1), (Texts{"3:12", "-6.0", "Snare"}));
    EXPECT_FALSE(slotMarked(state, 1, 1, true));
}

TEST_F(SumCross, NewBusMovesTheLink) {
    state.Addlink("3,12,1,-6.0,0,1");
    state.Addlink("3,12,2,-6.0,0,1");
    EXPECT_EQ(slot(state, 1, 1), emptySlot);
    EXPECT_EQ(slot(state, 2, 1), (Texts{"3:12", "-6.0", "Snare"}));
}

TEST_F(SumCross, BusZeroOrBelowUnassigns) {
    // Each round first places the link in sum 2 so that the removal shows; any bus text that does
    // not give a number above zero unassigns, and the list keeps the bus text as sent.
    for (const char* bus : {"0", "-4", "-99999999999", "x"}) {
        SCOPED_TRACE(bus);
        state.Addlink("3,12,2,-6.0,0,1");
        state.Addlink(std::string("3,12,") + bus + ",-6.0,0,1");
        EXPECT_EQ(slot(state, 2, 1), emptySlot);
        EXPECT_EQ(state.lblink().text(2, 2), bus);
    }
}

// Emptying a slot leaves its flags; they are rewritten when the slot is filled.
TEST_F(SumCross, RemovalKeepsFlags) {
    state.Addlink("3,12,1,-6.0,0,0");
    state.Addlink("3,12,0,-6.0,0,0");
    EXPECT_EQ(slot(state, 1, 1), emptySlot);
    EXPECT_TRUE(slotMarked(state, 1, 1, true));
}

TEST_F(SumCross, FreedSlotIsTakenByTheNextLink) {
    // Link 1 leaves slot 1 of sum 1 for sum 5; link 4 then takes the freed slot 1 rather than slot
    // 3, while link 2 stays in slot 2.
    state.Addlink("1,12,1,0,0,1");
    state.Addlink("2,13,1,0,0,1");
    state.Addlink("1,12,5,0,0,1");
    state.Addlink("4,14,1,0,0,1");
    EXPECT_EQ(slot(state, 1, 1)[0], "4:14");
    EXPECT_EQ(slot(state, 1, 2)[0], "2:13");
    EXPECT_EQ(slot(state, 5, 1)[0], "1:12");
}

TEST_F(SumCross, ResentLinkMovesToAnEarlierFreeSlot) {
    // Unassigning link 1 frees slot 1, and resending link 2 to the same sum moves it up into that
    // slot; source 13 has no label, so the name cell is empty.
    state.Addlink("1,12,1,0,0,1");
    state.Addlink("2,13,1,0,0,1");
    state.Addlink("1,12,0,0,0,1");
    state.Addlink("2,13,1,-1,0,1");
    EXPECT_EQ(slot(state, 1, 1), (Texts{"2:13", "-1", ""}));
    EXPECT_EQ(slot(state, 1, 2), emptySlot);
}

TEST_F(SumCross, SeventeenthLinkIsOnlyListed) {
    // Sum 7 holds sixteen slots; the seventeenth link fills only its list row, and row 28, the
    // header of the next sum, is left as built.
    for (int link = 1; link <= 17; ++link) {
        state.Addlink(std::to_string(link) + ",12,7,0,0,1");
    }
    for (int n = 1; n <= 16; ++n) EXPECT_EQ(slot(state, 7, n)[0], std::to_string(n) + ":12");
    EXPECT_EQ(linkRow(state, 16), (Texts{"17", "12", "7", "0", "0", "1"}));
    EXPECT_EQ(state.lbmixer().text(28, 0), "Sum LFE");
}

TEST_F(SumCross, UnknownLinkNumberAppendsARow) {
    // A later line with the same unknown number updates the appended row in place; build_lblink
    // drops appended rows and restores 256 blank rows numbered from 1.
    state.Addlink("300,5,1,0,0,1");
    ASSERT_EQ(state.lblink().rowCount(), 257);
    EXPECT_EQ(linkRow(state, 256), (Texts{"300", "5", "1", "0", "0", "1"}));
    state.Addlink("300,6,1,0,0,1");
    EXPECT_EQ(state.lblink().rowCount(), 257);
    EXPECT_EQ(state.lblink().text(256, 1), "6");
    state.build_lblink();
    EXPECT_EQ(state.lblink().rowCount(), 256);
    EXPECT_EQ(linkRow(state, 255), (Texts{"256", "", "", "", "", ""}));
}

TEST_F(SumCross, LeadingZeroMakesAnotherLink) {
    // "03" does not match "3", so it gets its own appended row and the next slot, and link 3 keeps
    // source 12.
    state.Addlink("3,12,1,0,0,1");
    state.Addlink("03,13,1,0,0,1");
    EXPECT_EQ(state.lblink().text(2, 1), "12");
    EXPECT_EQ(linkRow(state, 256), (Texts{"03", "13", "1", "0", "0", "1"}));
    EXPECT_EQ(slot(state, 1, 1)[0], "3:12");
    EXPECT_EQ(slot(state, 1, 2)[0], "03:13");
}

TEST_F(SumCross, LinkNumbersIgnoreLetterCase) {
    // "a" and "A" share one appended row, which shows the case of the latest line, and the slot
    // moves from sum 1 to sum 2.
    state.Addlink("a,12,1,0,0,1");
    state.Addlink("A,13,2,0,0,1");
    ASSERT_EQ(state.lblink().rowCount(), 257);
    EXPECT_EQ(linkRow(state, 256), (Texts{"A", "13", "2", "0", "0", "1"}));
    EXPECT_EQ(slot(state, 1, 1), emptySlot);
    EXPECT_EQ(slot(state, 2, 1)[0], "A:13");
}

TEST_F(SumCross, SumSourceShowsTheSumName) {
    state.Addlabel("0,978,Aux");
    state.Addlink("9,978,1,0,0,1");
    EXPECT_EQ(slot(state, 1, 1), (Texts{"9:978", "0", "Aux"}));
}

TEST_F(SumCross, BusAboveThirtyTwoEmptiesTheOldSlotThenFails) {
    // The list row is rewritten and the old slot emptied before the bus is rejected with
    // OutOfRange, so both changes remain after the throw.
    for (const char* bus : {"33", "99999999999"}) {
        SCOPED_TRACE(bus);
        state.Addlink("4,12,1,0,0,1");
        EXPECT_THROW(state.Addlink(std::string("4,1,") + bus + ",0,0,1"), OutOfRange);
        EXPECT_EQ(linkRow(state, 3), (Texts{"4", "1", bus, "0", "0", "1"}));
        EXPECT_EQ(slot(state, 1, 1), emptySlot);
    }
}

TEST_F(SumCross, SourceWithoutCellOnlySetsTheLinkNumber) {
    // Writing "b" back makes the snapshot equal again, which shows that the failed line changed
    // only the number cell of the row.
    state.Addlink("b,12,1,0,0,1");
    const std::string before = snapshotOf(state);
    EXPECT_THROW(state.Addlink("B,2000,2,0,0,1"), OutOfRange);
    EXPECT_EQ(linkRow(state, 256), (Texts{"B", "12", "1", "0", "0", "1"}));
    state.lblink().setText(256, 0, "b");
    EXPECT_EQ(snapshotOf(state), before);
}

TEST_F(SumCross, EmptyLinkNumberTakesAnAppendedRowAndClearsKeylessSlots) {
    // An empty number is a key of its own: it gets an appended row and a slot keyed ":5". Its next
    // line reuses that row and moves its slot from sum 1 to sum 2, while link 7 stays in slot 2.
    state.Addlink(",5,1,0,0,1");
    ASSERT_EQ(state.lblink().rowCount(), 257);
    EXPECT_EQ(linkRow(state, 256), (Texts{"", "5", "1", "0", "0", "1"}));
    EXPECT_EQ(slot(state, 1, 1)[0], ":5");
    state.Addlink("7,6,1,0,0,1");
    state.Addlink(",8,2,0,0,1");
    EXPECT_EQ(state.lblink().rowCount(), 257);
    EXPECT_EQ(slot(state, 1, 1), emptySlot);
    EXPECT_EQ(slot(state, 1, 2)[0], "7:6");
    EXPECT_EQ(slot(state, 2, 1)[0], ":8");
}

TEST_F(SumCross, LinkNumberIsTheKeyUpToItsFirstColon) {
    // The slot keyed "5:x:12" is found by the bare number "5" of the later line, which moves it to
    // sum 2.
    state.Addlink("5:x,12,1,0,0,1");
    state.Addlink("5,13,2,0,0,1");
    EXPECT_EQ(slot(state, 1, 1), emptySlot);
    EXPECT_EQ(slot(state, 2, 1)[0], "5:13");
}

TEST_F(SumCross, ClearingTheListKeepsTheMatrix) {
    // build_lblink clears only the list; the slot stays, and a later line for the same number
    // still finds and moves it.
    state.Addlink("3,12,1,0,0,1");
    state.build_lblink();
    EXPECT_EQ(slot(state, 1, 1)[0], "3:12");
    state.Addlink("3,12,2,0,0,1");
    EXPECT_EQ(slot(state, 1, 1), emptySlot);
    EXPECT_EQ(slot(state, 2, 1)[0], "3:12");
}

// Many distinct numbers: each keeps its own row, and its slot follows its lines
// whatever the letter case of the number.
TEST_F(SumCross, ManyDistinctLinksKeepTheirRowsAndSlots) {
    // All 512 numbers are first appended in order with bus 0, then each goes to bus i % 32 + 1, so
    // every sum fills sixteen slots in order and link i lands in slot i / 32 + 1. The odd ones are
    // then resent in upper case with bus 0. For i = 39 that is sum 8, slot 2, which ends empty,
    // and row 295 shows "N39".
    constexpr int links = 16 * 32;
    auto number = [](int i) { return "n" + std::to_string(i); };
    auto bus = [](int i) { return std::to_string(i % 32 + 1); };
    for (int i = 0; i < links; ++i) state.Addlink(number(i) + ",12,0,0,0,1");
    for (int i = 0; i < links; ++i) state.Addlink(number(i) + ",12," + bus(i) + ",0,0,1");
    for (int i = 1; i < links; i += 2) state.Addlink("N" + std::to_string(i) + ",12,0,-1,0,1");
    ASSERT_EQ(state.lblink().rowCount(), 256 + links);
    // A step of 19 alternates between even and odd links, so both kept and moved links are
    // checked.
    for (int i = 0; i < links; i += 19) {
        SCOPED_TRACE(i);
        const bool moved = i % 2 == 1;
        EXPECT_EQ(linkRow(state, 256 + i),
                  (Texts{moved ? "N" + std::to_string(i) : number(i), "12", moved ? "0" : bus(i),
                         moved ? "-1" : "0", "0", "1"}));
        const Texts expected = moved ? emptySlot : Texts{number(i) + ":12", "0", "Snare"};
        EXPECT_EQ(slot(state, i % 32 + 1, i / 32 + 1), expected);
    }
}

// Each step is one line; then the slots and the link list are as listed.
struct LinkCase {
    const char* name;
    std::vector<std::string> lines;
    std::vector<std::pair<int, std::string>> slotKeys;  // {sum * 100 + slot, key}
    int rows;
};

class SumCrossCases : public ::testing::TestWithParam<LinkCase> {};

TEST_P(SumCrossCases, SlotsAndRowsFollowTheLines) {
    // A fresh state without the Snare label, so only the slot keys are compared.
    RoutingState state;
    const LinkCase& c = GetParam();
    for (const std::string& line : c.lines) state.Addlink(line);
    EXPECT_EQ(state.lblink().rowCount(), c.rows);
    for (const auto& [place, key] : c.slotKeys) {
        SCOPED_TRACE(place);
        EXPECT_EQ(slot(state, place / 100, place % 100)[0], key);
    }
}

// A place such as 403 means sum 4, slot 3. In the last case sixteen links fill sum 4 and x17 gets
// only an appended row; unassigning link 3 frees slot 3, and X17, which matches x17 despite its
// case, takes that slot.
INSTANTIATE_TEST_SUITE_P(
    Links, SumCrossCases,
    ::testing::Values(
        LinkCase{"CaseDifferentNumbersShareRowAndSlot",
                 {"1a,12,1,0,0,1", "1A,13,2,0,0,1", "1a,14,3,0,0,1"},
                 {{101, ""}, {201, ""}, {301, "1a:14"}},
                 257},
        LinkCase{"RelinkToAnotherSumFreesTheOldSlot",
                 {"5,1,1,0,0,1", "6,1,1,0,0,1", "5,1,9,0,0,1", "7,1,1,0,0,1"},
                 {{101, "7:1"}, {102, "6:1"}, {901, "5:1"}},
                 256},
        LinkCase{"FullSumTakesTheLinkWhenASlotFrees",
                 {"1,1,4,0,0,1",  "2,1,4,0,0,1",  "3,1,4,0,0,1",  "4,1,4,0,0,1",  "5,1,4,0,0,1",
                  "6,1,4,0,0,1",  "7,1,4,0,0,1",  "8,1,4,0,0,1",  "9,1,4,0,0,1",  "10,1,4,0,0,1",
                  "11,1,4,0,0,1", "12,1,4,0,0,1", "13,1,4,0,0,1", "14,1,4,0,0,1", "15,1,4,0,0,1",
                  "16,1,4,0,0,1", "x17,1,4,0,0,1", "3,1,0,0,0,1",  "X17,2,4,0,0,1"},
                 {{403, "X17:2"}, {416, "16:1"}},
                 257}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SumCross, ClearAllThenRelinkStartsAfresh) {
    // 300 and b are appended and placed in sum 3. After build_lblink and buildmixer both grids
    // start over, so B and 300 are appended again in the new order, and link 7 takes slot 1 of sum
    // 3 with slot 2 left empty.
    state.Addlink("300,12,3,0,0,1");
    state.Addlink("b,12,3,0,0,1");
    state.build_lblink();
    state.buildmixer();
    state.Addlink("B,12,4,0,0,1");
    state.Addlink("7,12,3,0,0,1");
    state.Addlink("300,12,5,0,0,1");
    EXPECT_EQ(state.lblink().rowCount(), 258);
    EXPECT_EQ(linkRow(state, 256)[0], "B");
    EXPECT_EQ(linkRow(state, 257)[0], "300");
    EXPECT_EQ(slot(state, 3, 1)[0], "7:12");
    EXPECT_EQ(slot(state, 3, 2), emptySlot);
    EXPECT_EQ(slot(state, 4, 1)[0], "B:12");
    EXPECT_EQ(slot(state, 5, 1)[0], "300:12");
}

// Keys and numbers written into the grids directly count once reindexed.
TEST_F(SumCross, ReindexFindsKeysAndNumbersWrittenDirectly) {
    // Row 8, column 5 is sum 3 slot 4, and row 9 is the preset row of link 10. After reindex the
    // q7 line clears that cell, takes slot 1 of sum 2 and rewrites row 9 instead of appending a
    // row.
    state.lbmixer().setText(8, 5, "Q7:1");
    state.lblink().setText(9, 0, "Q7");
    state.reindex();
    state.Addlink("q7,12,2,0,0,1");
    EXPECT_EQ(state.lbmixer().text(8, 5), "");
    EXPECT_EQ(slot(state, 2, 1)[0], "q7:12");
    EXPECT_EQ(linkRow(state, 9), (Texts{"q7", "12", "2", "0", "0", "1"}));
    EXPECT_EQ(state.lblink().rowCount(), 256);
}

}  // namespace
}  // namespace orvik

/*
 * Checks how setorvikmodule turns a channel number into a module, a column and the first row of
 * the channel's group of eight. An input group takes 4 rows and an output group takes 6. Channels
 * 1–976 spread over modules 0–13, and 977–1008 address the sums with module -1. getsource reads a
 * name through this addressing and leaves it set. Numbers outside these ranges give positions that
 * lbin, lbout and getsource reject with OutOfRange or MissingGrid.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "grid/OutOfRange.h"
#include "routing/MissingGrid.h"
#include "routing/RoutingState.h"

namespace orvik {
namespace {

// inputRow and outputRow are the first row of the channel's group in the input table and in the
// output table.
struct AddressCase {
    std::int32_t n;
    std::int32_t module;
    std::int32_t column;
    std::int32_t inputRow;
    std::int32_t outputRow;
};

// Worked example: channel 100 is in module 1 (channels 65–128). Its column is (100 − 65) % 8 + 1 =
// 4 and its group is (100 − 65) / 8 = 4, giving rows 4 × 4 = 16 and 4 × 6 = 24. Module 8 holds 16
// channels, modules 11 and 12 hold 128 each, and module 13 holds 64 before the sums, which use
// group (n − 977) / 8.
const std::vector<AddressCase> addressCases = {
    {1, 0, 1, 0, 0},    {8, 0, 8, 0, 0},       {9, 0, 1, 4, 6},      {64, 0, 8, 28, 42},
    {65, 1, 1, 0, 0},   {100, 1, 4, 16, 24},   {512, 7, 8, 28, 42},  {513, 8, 1, 0, 0},
    {528, 8, 8, 4, 6},  {529, 9, 1, 0, 0},     {561, 9, 1, 16, 24},  {592, 9, 8, 28, 42},
    {593, 10, 1, 0, 0}, {657, 11, 1, 0, 0},    {700, 11, 4, 20, 30}, {784, 11, 8, 60, 90},
    {785, 12, 1, 0, 0}, {912, 12, 8, 60, 90},  {913, 13, 1, 0, 0},   {976, 13, 8, 28, 42},
    {977, -1, 1, 0, 0}, {1008, -1, 8, 12, 18},
};

// Addresses each case as an input and as an output and checks all three results.
void expectAddressing(const std::vector<AddressCase>& cases) {
    RoutingState state;
    for (const AddressCase& c : cases) {
        SCOPED_TRACE(c.n);
        // One instance is reused, so each call must overwrite the module, column and row left by
        // the case before it.
        state.setorvikmodule(c.n, true);
        EXPECT_EQ(state.orvikmodule(), c.module);
        EXPECT_EQ(state.fcol(), c.column);
        EXPECT_EQ(state.frow(), c.inputRow);
        state.setorvikmodule(c.n, false);
        EXPECT_EQ(state.orvikmodule(), c.module);
        EXPECT_EQ(state.fcol(), c.column);
        EXPECT_EQ(state.frow(), c.outputRow);
    }
}

TEST(Addressing, ChannelNumbersMapToModuleColumnAndRowGroup) { expectAddressing(addressCases); }

TEST(Addressing, StartsAtZero) {
    RoutingState state;
    EXPECT_EQ(state.orvikmodule(), 0);
    EXPECT_EQ(state.fcol(), 0);
    EXPECT_EQ(state.frow(), 0);
}

TEST(Addressing, ZeroClearsOnlyTheModule) {
    RoutingState state;
    state.setorvikmodule(100, true);
    // Channel 0 sets module -1 but keeps column 4 and row 16 from the earlier input addressing of
    // channel 100.
    state.setorvikmodule(0, false);
    EXPECT_EQ(state.orvikmodule(), -1);
    EXPECT_EQ(state.fcol(), 4);
    EXPECT_EQ(state.frow(), 16);
}

// Remainders keep the sign of the dividend, so numbers below 1 land outside
// every table: a column below 1, a row below 0 or a module without tables.
TEST(Addressing, NumbersBelowOneGivePositionsOutsideTheTables) {
    // For -100, (−101) / 64 truncates to −1, and (−101) % 8 = −5 gives column −4. The group, (−101
    // % 64) / 8 = −37 / 8 = −4, gives rows −16 and −24. For the minimum, (−2147483648 − 1) / 64
    // truncates to −33554432.
    expectAddressing({
        {-1, 0, -1, 0, 0},
        {-7, 0, 1, -4, -6},
        {-63, -1, 1, 0, 0},
        {-100, -1, -4, -16, -24},
        {std::numeric_limits<std::int32_t>::min(), -33554432, 0, 0, 0},
    });
}

TEST(Addressing, LargestNumberStaysInRange) {
    RoutingState state;
    // The number lies past the sums, so the module is -1 and the row follows the sum rule: 6 ×
    // ((2147483647 − 977) / 8) = 6 × 268435333 = 1610611998, which still fits in int32.
    state.setorvikmodule(std::numeric_limits<std::int32_t>::max(), false);
    EXPECT_EQ(state.orvikmodule(), -1);
    EXPECT_EQ(state.fcol(), 7);
    EXPECT_EQ(state.frow(), 1610611998);
}

TEST(Addressing, TablesExistOnlyForModulesZeroToThirteen) {
    RoutingState state;
    for (std::int32_t module : {14, std::numeric_limits<std::int32_t>::min()}) {
        // Any index outside 0–13 throws OutOfRange, the most negative one included.
        EXPECT_THROW(state.lbin(module), OutOfRange);
        EXPECT_THROW(state.lbout(module), OutOfRange);
    }
    // -1 is no module at all: a failure, but no out-of-range access.
    EXPECT_THROW(state.lbin(-1), MissingGrid);
    EXPECT_THROW(state.lbout(-1), MissingGrid);
    EXPECT_NO_THROW(state.lbin(13));
    EXPECT_NO_THROW(state.lbout(0));
}

TEST(Getsource, ZeroIsEmptyWithoutAddressing) {
    RoutingState state;
    state.setorvikmodule(100, true);
    // getsource(0) returns an empty name without addressing, so module 1 from the earlier call
    // stays.
    EXPECT_EQ(state.getsource(0), "");
    EXPECT_EQ(state.orvikmodule(), 1);
}

TEST(Getsource, ChannelGivesItsInputLabelAndLeavesInputAddressing) {
    RoutingState state;
    EXPECT_EQ(state.getsource(5), "");
    // The name row sits one below the group's first input row. Channel 5 uses row 1 of column 5,
    // and channel 700 uses row 20 + 1 = 21 of column 4.
    state.lbin(0).setText(1, 5, "Kick");
    state.lbin(11).setText(21, 4, "Vox");
    EXPECT_EQ(state.getsource(5), "Kick");
    EXPECT_EQ(state.getsource(700), "Vox");
    EXPECT_EQ(state.orvikmodule(), 11);
    EXPECT_EQ(state.fcol(), 4);
    EXPECT_EQ(state.frow(), 20);
}

TEST(Getsource, SumGivesItsName) {
    RoutingState state;
    // Sums read column 0 of the mixer, four rows per sum. 977 is row 0 and 1008 is row (1008 −
    // 977) × 4 = 124, so renaming that mixer cell renames the sum.
    EXPECT_EQ(state.getsource(977), "Sum Left");
    EXPECT_EQ(state.getsource(1008), "Dwn LFE");
    state.lbmixer().setText(0, 0, "Main L");
    EXPECT_EQ(state.getsource(977), "Main L");
}

TEST(Getsource, NumbersWithoutACellFail) {
    RoutingState state;
    // Each of these reaches a cell outside its table. 1009 would be mixer row 128, −1 gives column
    // −1, −7 gives name row −3, and the minimum gives a module below 0.
    for (std::int32_t n : {1009, -1, -7, std::numeric_limits<std::int32_t>::max(),
                           std::numeric_limits<std::int32_t>::min()}) {
        SCOPED_TRACE(n);
        EXPECT_THROW(state.getsource(n), OutOfRange);
    }
    // These address module -1, which has no tables.
    for (std::int32_t n : {-63, -100}) {
        SCOPED_TRACE(n);
        EXPECT_THROW(state.getsource(n), MissingGrid);
    }
}

}  // namespace
}  // namespace orvik

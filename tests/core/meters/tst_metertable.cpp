/*
 * Tests MeterTable, which holds two meters, each with an enabled flag, a description read by
 * createstr, and a two-column channel grid from ppmchan, plus a log grid lb1 whose row 0 is the
 * newest. The command handlers take the comma-separated argument text of a command. Tests cover
 * how meter and row fields are parsed, what gets logged on bad input, the 1024-channel bound per
 * meter, the getppmid reply and the meter-changed callback.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "grid/OutOfRange.h"
#include "meters/MeterTable.h"

namespace orvik {
namespace {

using Handler = void (MeterTable::*)(std::string);
using Texts = std::vector<std::string>;

// The log from the top (newest) down.
Texts logOf(const MeterTable& table) {
    Texts rows;
    for (int r = 0; r < table.lb1().rowCount(); ++r) rows.push_back(table.lb1().text(r, 0));
    return rows;
}

Texts rowsOf(const MeterTable& table, int meter) {
    Texts cells;
    const CellGrid& grid = table.ppmchan(meter);
    for (int r = 0; r < grid.rowCount(); ++r) {
        // Each row reads as "first|second", so a row that was created but never filled shows as
        // "Undef|".
        cells.push_back(grid.text(r, 0) + "|" + grid.text(r, 1));
    }
    return cells;
}

TEST(MeterTable, StartsWithTwoFreeMetersWithoutChannels) {
    const MeterTable table;
    for (int meter : {1, 2}) {
        const CellGrid& grid = table.ppmchan(meter);
        EXPECT_EQ(grid.columnCount(), 2);
        EXPECT_TRUE(grid.hasHeading());
        EXPECT_EQ(grid.heading(0), "Chanel");
        EXPECT_EQ(grid.heading(1), "Number");
        EXPECT_EQ(grid.rowCount(), 0);
        EXPECT_EQ(table.createstr(meter), "Create string");
        EXPECT_FALSE(table.enabled(meter));
    }
    EXPECT_EQ(table.lb1().rowCount(), 0);
    EXPECT_THROW(table.ppmchan(3), OutOfRange);
}

struct PpmidCase {
    bool meter1;
    bool meter2;
    std::string reply;
    Texts log;
};

TEST(MeterTable, GetppmidOffersTheLowestFreeMeterAndLogsTheReply) {
    // The reply names the lowest meter not enabled. With both enabled, "No Channel available" is
    // logged first and the reply above it.
    const PpmidCase cases[] = {
        {false, false, ":gppmid,0,1\r", {":gppmid,0,1\r"}},
        {true, false, ":gppmid,0,2\r", {":gppmid,0,2\r"}},
        {false, true, ":gppmid,0,1\r", {":gppmid,0,1\r"}},
        {true, true, ":gppmid,1,0\r", {":gppmid,1,0\r", "No Channel available"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        MeterTable table;
        table.ppmenable(std::string("1,") + (c.meter1 ? "1" : "0"));
        table.ppmenable(std::string("2,") + (c.meter2 ? "1" : "0"));
        EXPECT_EQ(table.getppmid(), c.reply);
        EXPECT_EQ(logOf(table), c.log);
        // Asking twice gives the same answer: getppmid enables nothing.
        EXPECT_EQ(table.getppmid(), c.reply) << "a request reserves nothing";
        EXPECT_EQ(table.enabled(1), c.meter1);
        EXPECT_EQ(table.enabled(2), c.meter2);
    }
}

struct BadMeterCase {
    Handler handler;
    std::string args;
    Texts log;
};

TEST(MeterTable, MeterNumbersOtherThanOneOrTwoAreLoggedAndChangeNothing) {
    // Create reads the meter from its third field, the others from their first. Enable trims the
    // field it logs (" abc " becomes "abc") but create logs " 1 " as given, enable errors reuse
    // the "PPM CREATE" wording, and "2147483649" beyond int range is refused. A bad addchan logs
    // its "Addchan" echo first, then the error above it.
    const BadMeterCase cases[] = {
        {&MeterTable::ppmcreate, "x,y,3,4,z", {"ERROR; PPM CREATE 3"}},
        {&MeterTable::ppmcreate, "x,y,0,4", {"ERROR; PPM CREATE 0"}},
        {&MeterTable::ppmcreate, "x,y, 1 ", {"ERROR; PPM CREATE  1 "}},
        {&MeterTable::ppmcreate, "x,y", {"ERROR; PPM CREATE "}},
        {&MeterTable::ppmenable, "0,1", {"ERROR; PPM CREATE 0"}},
        {&MeterTable::ppmenable, " abc ,1", {"ERROR; PPM CREATE abc"}},
        {&MeterTable::ppmenable, "", {"ERROR; PPM CREATE "}},
        {&MeterTable::ppmenable, "-1,1", {"ERROR; PPM CREATE -1"}},
        {&MeterTable::ppmaddchan, "3,1,17", {"ERROR; Add Channel id 3", "Addchan,3,1,17"}},
        {&MeterTable::ppmaddchan, "", {"ERROR; Add Channel id ", "Addchan,"}},
        {&MeterTable::ppmdelete, "x", {"ERROR; PPM Delete x"}},
        {&MeterTable::ppmdelete, "2147483649", {"ERROR; PPM Delete 2147483649"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        MeterTable table;
        table.ppmcreate("a,b,1,1,desc");
        table.ppmcreate("a,b,2,1,desc");
        (table.*c.handler)(c.args);
        EXPECT_EQ(logOf(table), c.log);
        for (int meter : {1, 2}) {
            EXPECT_EQ(table.createstr(meter), "1,desc");
            EXPECT_EQ(rowsOf(table, meter), Texts{"Undef|"});
            EXPECT_FALSE(table.enabled(meter));
        }
    }
}

TEST(MeterTable, MeterNumbersAreReadAsNumbers) {
    // A leading number is taken and the rest ignored, so "01", "1.0", "2x" and "+2" all name a
    // meter and log nothing.
    const std::pair<std::string, int> fields[] = {{"1", 1}, {"01", 1}, {"1.0", 1},
                                                  {"2", 2}, {"2x", 2}, {"+2", 2}};
    for (const auto& [field, meter] : fields) {
        SCOPED_TRACE(field);
        MeterTable table;
        table.ppmenable(field + ",1");
        EXPECT_TRUE(table.enabled(meter));
        EXPECT_FALSE(table.enabled(3 - meter));
        EXPECT_EQ(table.lb1().rowCount(), 0);
    }
}

TEST(MeterTable, EnableLightsOnlyOnExactlyOne) {
    // Meter 1 is enabled first, so a false result shows the flag turned off. Only an exact "1" in
    // the second field lights it; "01", " 1", "yes" or a missing field switch it off, and extra
    // fields are ignored.
    const std::pair<std::string, bool> cases[] = {
        {"1,1", true}, {"1,0", false},  {"1,yes", false}, {"1", false},
        {"1,", false}, {"1, 1", false}, {"1,1,x", true},  {"1,01", false},
    };
    for (const auto& [args, lit] : cases) {
        SCOPED_TRACE(args);
        MeterTable table;
        table.ppmenable("1,1");
        table.ppmenable(args);
        EXPECT_EQ(table.enabled(1), lit);
        EXPECT_FALSE(table.enabled(2));
    }
}

struct CreateCase {
    std::string args;
    int meter;
    std::string createstr;
    int rows;
};

TEST(MeterTable, CreateSetsTheDescriptionAndAppendsUndefRows) {
    const CreateCase cases[] = {
        {"x,y,2,3,z", 2, "3,z", 3}, {"x,y,1", 1, "", 0},          {"x,y,1,", 1, "", 0},
        {"x,y,1,0", 1, "0", 0},     {"x,y,1,-4,q", 1, "-4,q", 0}, {"x,y,1, 2 ", 1, " 2 ", 0},
        {"x,y,1,2.9", 1, "2.9", 2}, {",,01,1", 1, "1", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        MeterTable table;
        table.ppmcreate(c.args);
        EXPECT_EQ(table.createstr(c.meter), c.createstr);
        EXPECT_EQ(rowsOf(table, c.meter), Texts(c.rows, "Undef|"));
        EXPECT_EQ(table.createstr(3 - c.meter), "Create string");
        EXPECT_EQ(table.ppmchan(3 - c.meter).rowCount(), 0);
        EXPECT_EQ(table.lb1().rowCount(), 0);
    }
}

TEST(MeterTable, SecondCreateAddsRowsAfterTheFirst) {
    MeterTable table;
    table.ppmcreate("x,y,2,3,z");
    table.ppmaddchan("2,3,40");
    table.ppmcreate("x,y,2,3,z");
    // The second create appends three more rows after the first three, keeping the row filled in
    // between.
    EXPECT_EQ(rowsOf(table, 2), (Texts{"Undef|", "Undef|", "3|40", "Undef|", "Undef|", "Undef|"}));
}

struct BoundCase {
    Texts creates;
    int rows;
    Texts log;
};

TEST(MeterTable, CreateStopsAtTheChannelBoundAndSaysSoOnce) {
    // Each meter holds at most 1024 rows. A create that hits the bound logs once how many it added
    // of how many it was asked for, quoting the requested count as written, even past any integer
    // range.
    const BoundCase cases[] = {
        {{"x,y,1,1024"}, 1024, {}},
        {{"x,y,1,1025"},
         1024,
         {"PPM CREATE: meter 1 holds at most 1024 channels; added 1024 of 1025"}},
        {{"x,y,1,1000", "x,y,1,100"},
         1024,
         {"PPM CREATE: meter 1 holds at most 1024 channels; added 24 of 100"}},
        {{"x,y,1,1024", "x,y,1,1"},
         1024,
         {"PPM CREATE: meter 1 holds at most 1024 channels; added 0 of 1"}},
        {{"x,y,1,99999999999999999999"},
         1024,
         {"PPM CREATE: meter 1 holds at most 1024 channels; added 1024 of 99999999999999999999"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.creates.back());
        MeterTable table;
        for (const auto& args : c.creates) table.ppmcreate(args);
        EXPECT_EQ(table.ppmchan(1).rowCount(), c.rows);
        EXPECT_EQ(logOf(table), c.log);
    }
}

TEST(MeterTable, AddchanLogsThenFillsAnExistingRow) {
    MeterTable table;
    table.ppmcreate("x,y,1,2");
    table.ppmaddchan("1,2,17");
    // Addchan takes meter, 1-based row, then name, and logs its arguments before acting. The row
    // field goes into the first column trimmed (" 01 " shows as "01") and the name into the
    // second; later fields are ignored.
    EXPECT_EQ(logOf(table), Texts{"Addchan,1,2,17"});
    EXPECT_EQ(rowsOf(table, 1), (Texts{"Undef|", "2|17"}));
    table.ppmaddchan("1, 01 ,name,x");
    EXPECT_EQ(rowsOf(table, 1), (Texts{"01|name", "2|17"}));
}

TEST(MeterTable, AddchanToAMissingRowThrowsAfterTheLogLine) {
    // Row 0, a row past the two that exist, negative, empty, missing, INT_MIN, and meter 2 with no
    // rows each throw OutOfRange. The echo line is already logged and no row changes.
    const std::string argsCases[] = {"1,0,17", "1,3,17",          "1,-1,17", "1,,17",
                                     "1",      "1,-2147483648,5", "2,1,17"};
    for (const auto& args : argsCases) {
        SCOPED_TRACE(args);
        MeterTable table;
        table.ppmcreate("x,y,1,2");
        EXPECT_THROW(table.ppmaddchan(args), OutOfRange);
        EXPECT_EQ(logOf(table), Texts{"Addchan," + args});
        EXPECT_EQ(rowsOf(table, 1), (Texts{"Undef|", "Undef|"}));
    }
}

TEST(MeterTable, DeleteEmptiesTheMeterButKeepsItEnabled) {
    MeterTable table;
    table.ppmenable("1,1");
    table.ppmenable("2,1");
    table.ppmcreate("x,y,2,3,z");
    // Delete clears the description and rows but leaves the meter enabled, so getppmid still finds
    // no free meter.
    table.ppmdelete("2");
    EXPECT_EQ(table.createstr(2), "");
    EXPECT_EQ(table.ppmchan(2).rowCount(), 0);
    EXPECT_TRUE(table.enabled(2));
    EXPECT_EQ(table.getppmid(), ":gppmid,1,0\r");
}

TEST(MeterTable, ReportsWhichMeterChanged) {
    MeterTable table;
    std::vector<int> changed;
    table.setMeterChanged([&](int meter) { changed.push_back(meter); });
    table.ppmcreate("x,y,2,1");
    table.ppmenable("1,1");
    table.ppmenable("1,1");
    table.ppmenable("3,1");
    table.ppmdelete("2");
    // Calls come only for real changes: create on 2, the first enable of 1 and the delete of 2.
    // The repeated enable and the invalid meter 3 call nothing.
    EXPECT_EQ(changed, (std::vector<int>{2, 1, 2}));
}

}  // namespace
}  // namespace orvik

/*
 * Tests the grid layer. CellGrid is a table with a set number of columns holding text plus bold
 * and underline flags. MessageLog is a one-column log that takes rows at the top or the bottom and
 * drops its oldest rows past its row and byte limits. datagramRow shortens long payloads for
 * display. Recorder implements CellGridObserver by writing each notification as a string, so a
 * test can compare the whole sequence of calls. Any access outside the grid must throw OutOfRange
 * and leave the contents as they were.
 */
#include <gtest/gtest.h>

#include <vector>

#include "grid/CellGrid.h"
#include "grid/CellGridObserver.h"
#include "grid/DatagramRow.h"
#include "grid/MessageLog.h"
#include "grid/OutOfRange.h"

namespace orvik {
namespace {

// Each notification is recorded as "before insert 0+1" style text: the kind, then first row and
// count, or row and column for cells.
struct Recorder : CellGridObserver {
    std::vector<std::string> calls;
    void rowsAboutToBeInserted(int first, int count) override {
        calls.push_back("before insert " + std::to_string(first) + "+" + std::to_string(count));
    }
    void rowsInserted(int first, int count) override {
        calls.push_back("insert " + std::to_string(first) + "+" + std::to_string(count));
    }
    void rowsAboutToBeRemoved(int first, int count) override {
        calls.push_back("before remove " + std::to_string(first) + "+" + std::to_string(count));
    }
    void rowsRemoved(int first, int count) override {
        calls.push_back("remove " + std::to_string(first) + "+" + std::to_string(count));
    }
    void cellChanged(int row, int column) override {
        calls.push_back("cell " + std::to_string(row) + "," + std::to_string(column));
    }
    void aboutToReset() override { calls.push_back("before reset"); }
    void reset() override { calls.push_back("reset"); }
    void gridDestroyed() override { calls.push_back("destroyed"); }
};

TEST(CellGrid, NewRowsHoldTheirFirstCellsAndNoFlags) {
    CellGrid grid(3);
    grid.addRow({"Chan", "1"});
    // A row added with fewer texts than columns gets empty cells for the rest; addRow() with none
    // gives an all-empty row.
    grid.addRow();
    EXPECT_EQ(grid.rowCount(), 2);
    EXPECT_EQ(grid.lastIndex(), 1);
    EXPECT_EQ(grid.text(0, 0), "Chan");
    EXPECT_EQ(grid.text(0, 1), "1");
    EXPECT_EQ(grid.text(0, 2), "");
    EXPECT_FALSE(grid.bold(0, 1));
    EXPECT_FALSE(grid.underline(0, 1));
}

TEST(CellGrid, AccessOutsideThrowsAndChangesNothing) {
    CellGrid grid(2);
    grid.addRow({"a", "b"});
    // Covers negative indices, the first index past the end in each direction (row 1 of one row,
    // column 2 of two columns), and indices far outside.
    const std::vector<std::pair<int, int>> outside{{-1, 0}, {1, 0}, {0, -1}, {0, 2}, {1000, 1000}};
    for (auto [row, column] : outside) {
        SCOPED_TRACE(std::to_string(row) + "," + std::to_string(column));
        EXPECT_THROW(grid.setText(row, column, "x"), OutOfRange);
        EXPECT_THROW(grid.setBold(row, column, true), OutOfRange);
        EXPECT_THROW(grid.setUnderline(row, column, true), OutOfRange);
        EXPECT_THROW((void)grid.text(row, column), OutOfRange);
    }
    // Inserting at row 2 of a one-row grid throws, and the row count must stay 1.
    EXPECT_THROW(grid.insertRow(2), OutOfRange);
    EXPECT_EQ(grid.rowCount(), 1);
    EXPECT_EQ(grid.text(0, 0), "a");
    EXPECT_EQ(grid.text(0, 1), "b");
}

TEST(CellGrid, ColumnCountChangeKeepsTexts) {
    CellGrid grid(1);
    grid.addRow({"a"});
    grid.setColumnCount(3);
    grid.setText(0, 2, "c");
    EXPECT_EQ(grid.text(0, 0), "a");
    EXPECT_EQ(grid.text(0, 2), "c");
    // Shrinking to one column drops column 2, so reading it now throws.
    grid.setColumnCount(1);
    EXPECT_THROW((void)grid.text(0, 2), OutOfRange);
}

TEST(CellGrid, WidthListSizesOnlyExistingColumns) {
    CellGrid grid(3);
    // A list longer than the column count is cut to the three existing columns; an empty string
    // clears all widths.
    grid.setWidths("80,60,90,90");
    EXPECT_EQ(grid.columnWidths(), (std::vector<int>{80, 60, 90}));
    grid.setWidths("");
    EXPECT_TRUE(grid.columnWidths().empty());
}

TEST(CellGrid, ObserverSeesEveryRealChangeOnce) {
    Recorder recorder;
    CellGrid grid(2);
    grid.setObserver(&recorder);
    grid.addRow({"a"});
    grid.insertRow(0, {"b"});
    grid.setText(1, 1, "x");
    grid.setText(1, 1, "x");  // same text: nothing to tell
    grid.setBold(1, 1, true);
    grid.deleteAllRows();
    // The second identical setText sends nothing, while setBold does, so "cell 1,1" appears twice.
    // deleteAllRows is reported as a reset, not as row removals.
    EXPECT_EQ(recorder.calls,
              (std::vector<std::string>{"before insert 0+1", "insert 0+1", "before insert 0+1",
                                        "insert 0+1", "cell 1,1", "cell 1,1", "before reset",
                                        "reset"}));
}

TEST(CellGrid, TellsItsObserverWhenItGoes) {
    Recorder recorder;
    {
        CellGrid grid(1);
        grid.setObserver(&recorder);
    }
    // The grid's destructor alone must produce the "destroyed" call.
    EXPECT_EQ(recorder.calls, std::vector<std::string>{"destroyed"});
}

TEST(MessageLog, TopAndBottomRowsKeepTheirOrder) {
    MessageLog log;
    log.append("datagram");
    // Each insertTop goes above the previous one, so the newest line is row 0 and appended
    // datagrams stay below all lines.
    log.insertTop("line 1");
    log.insertTop("line 2");
    log.append("");
    ASSERT_EQ(log.rowCount(), 4);
    EXPECT_EQ(log.text(0, 0), "line 2");
    EXPECT_EQ(log.text(1, 0), "line 1");
    EXPECT_EQ(log.text(2, 0), "datagram");
    EXPECT_EQ(log.text(3, 0), "");
    log.clear();
    EXPECT_EQ(log.rowCount(), 0);
}

// Texts of every size keep their bytes: empty, within and across the shared
// blocks, larger than a block, and with NUL bytes, also after a clear.
TEST(MessageLog, EveryTextKeepsItsBytes) {
    MessageLog log;
    // Sizes chosen around internal block storage: empty, an embedded NUL, 5000 bytes, 300 KiB, 2
    // MiB, plus 3000 short rows; the second round checks storage reused after clear().
    std::vector<std::string> texts = {"", std::string("a\0b", 3), std::string(5000, 'x'),
                                      std::string(300 * 1024, 'y'), std::string(2 * 1024 * 1024, 'z')};
    for (int i = 0; i < 3000; ++i) texts.push_back("%ssumcross," + std::to_string(i) + ",12,1,-6.0,0,1");
    for (int round = 0; round < 2; ++round) {
        for (const std::string& text : texts) log.append(text);
        log.insertTop("top");
        ASSERT_EQ(log.rowCount(), static_cast<int>(texts.size()) + 1);
        EXPECT_EQ(log.text(0, 0), "top");
        for (std::size_t i = 0; i < texts.size(); ++i) ASSERT_EQ(log.text(static_cast<int>(i) + 1, 0), texts[i]);
        log.clear();
    }
    EXPECT_EQ(log.rowCount(), 0);
}

TEST(MessageLog, AFirstRowLargerThanASmallBlockKeepsItsBytes) {
    // Sizes just past 4096 and 8192 bytes and well beyond, placed as the first row of a new log.
    for (const std::size_t size : {4097u, 8209u, 70000u, 256u * 1024u}) {
        MessageLog log;
        const std::string text(size, 'q');
        log.insertTop(text);
        log.append("after");
        EXPECT_EQ(log.text(0, 0), text) << size;
        EXPECT_EQ(log.text(1, 0), "after") << size;
    }
}

TEST(MessageLog, ReadsOutsideThrowAndRowsHaveNoFlags) {
    MessageLog log;
    log.append("only");
    EXPECT_FALSE(log.bold(0, 0));
    EXPECT_FALSE(log.underline(0, 0));
    for (auto [row, column] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
        // The log has one column, so column 1 is as far outside as row 1.
        EXPECT_THROW(log.text(row, column), OutOfRange);
        EXPECT_THROW(log.bold(row, column), OutOfRange);
    }
}

TEST(MessageLog, ObserverSeesRowsClearsAndTheEnd) {
    Recorder recorder;
    {
        MessageLog log;
        log.setObserver(&recorder);
        log.insertTop("a");
        log.append("b");
        log.clear();
        log.clear();  // already empty: nothing to tell
    }
    EXPECT_EQ(recorder.calls,
              (std::vector<std::string>{"before insert 0+1", "insert 0+1", "before insert 1+1", "insert 1+1",
                                        "before reset", "reset", "destroyed"}));
}

TEST(MessageLog, AMillionRowsAtTheTopStayCheap) {
    MessageLog log;
    constexpr int rows = 1'000'000;
    // Each new row goes above the previous one, so the last inserted ends up at row 0 and the
    // first at the bottom.
    for (int i = 0; i < rows; ++i) log.insertTop("row " + std::to_string(i));
    EXPECT_EQ(log.rowCount(), rows);
    EXPECT_EQ(log.text(0, 0), "row 999999");
    EXPECT_EQ(log.text(rows - 1, 0), "row 0");
}

std::vector<std::string> rowsOf(const MessageLog& log) {
    std::vector<std::string> rows;
    for (int row = 0; row < log.rowCount(); ++row) rows.push_back(log.text(row, 0));
    return rows;
}

// Lines go to the top and datagrams to the bottom, so the oldest row is at
// the seam between them; it goes first, whole, and the log counts it.
TEST(MessageLog, PastItsRowLimitTheOldestRowsGoWhole) {
    MessageLog log(LogLimits{3, 1000});
    Recorder recorder;
    log.setObserver(&recorder);
    log.insertTop("line 1");
    log.append("datagram 1");
    log.insertTop("line 2");
    EXPECT_EQ(log.dropped(), 0U);
    log.append("datagram 2");
    EXPECT_EQ(rowsOf(log), (std::vector<std::string>{"line 2", "datagram 1", "datagram 2"}));
    log.insertTop("line 3");
    EXPECT_EQ(rowsOf(log), (std::vector<std::string>{"line 3", "line 2", "datagram 2"}));
    log.insertTop("line 4");
    EXPECT_EQ(rowsOf(log), (std::vector<std::string>{"line 4", "line 3", "datagram 2"}));
    EXPECT_EQ(log.dropped(), 3U);
    EXPECT_EQ(log.textBytes(), 22U);
    const std::vector<std::string> lastCalls(recorder.calls.end() - 4, recorder.calls.end());
    // The oldest row is removed before the new one is inserted, so the observer sees the removal
    // of row 1 first.
    EXPECT_EQ(lastCalls, (std::vector<std::string>{"before remove 1+1", "remove 1+1",
                                                   "before insert 0+1", "insert 0+1"}));
    log.clear();
    EXPECT_EQ(log.dropped(), 0U);
    EXPECT_EQ(log.textBytes(), 0U);
    // The recorder was declared after the log and is destroyed first, so it is detached here
    // before the log's destructor could notify it.
    log.setObserver(nullptr);
}

TEST(MessageLog, PastItsByteLimitTheOldestRowsGoWhole) {
    // Byte limit 10: "ijk" would make 11 bytes, so "abcd" goes. The 10-byte append then drops
    // "efgh", "" and "ijk" (4 dropped). A 31-byte row can never fit, so it is counted as dropped
    // and the log is left as it was.
    MessageLog log(LogLimits{100, 10});
    log.insertTop("abcd");
    log.insertTop("efgh");
    log.insertTop("");
    log.insertTop("ijk");
    EXPECT_EQ(rowsOf(log), (std::vector<std::string>{"ijk", "", "efgh"}));
    EXPECT_EQ(log.dropped(), 1U);
    log.append("0123456789");
    EXPECT_EQ(rowsOf(log), (std::vector<std::string>{"0123456789"}));
    EXPECT_EQ(log.dropped(), 4U);
    log.append("a row longer than the whole log");
    EXPECT_EQ(rowsOf(log), (std::vector<std::string>{"0123456789"}));
    EXPECT_EQ(log.dropped(), 5U);
}

TEST(MessageLog, TighterLimitsDropAtOnce) {
    MessageLog log;
    EXPECT_EQ(log.limits().rows, LogLimits::defaultRows);
    EXPECT_EQ(log.limits().bytes, LogLimits::defaultBytes);
    for (int i = 0; i < 10; ++i) log.insertTop(std::to_string(i));
    log.setLimits({4, 1000});
    EXPECT_EQ(rowsOf(log), (std::vector<std::string>{"9", "8", "7", "6"}));
    EXPECT_EQ(log.dropped(), 6U);
    // A row limit of 0 is raised to 1, keeping only the newest row.
    log.setLimits({0, 1000});
    EXPECT_EQ(log.limits().rows, 1U);
    EXPECT_EQ(rowsOf(log), (std::vector<std::string>{"9"}));
}

// A full log keeps taking rows for ever: its blocks are freed and reused as
// the oldest rows go, and every text it still holds keeps its bytes.
TEST(MessageLog, AFullLogKeepsTheNewestRowsIntact) {
    const std::size_t byteLimit = 3 * 1024 * 1024;
    MessageLog log(LogLimits{5000, byteLimit});
    const auto textOf = [](int i) {
        // Every 997th text is a 300 KiB row that forces byte-limit drops, every 13th is empty, and
        // the rest vary in length; the ASSERTs check both limits after each step.
        if (i % 997 == 0) return std::string(300 * 1024 + i % 7, static_cast<char>('a' + i % 26));
        if (i % 13 == 0) return std::string();
        return "%ssumcross," + std::to_string(i) + ",12,1,-6.0,0,1" + std::string(i % 300, 'x');
    };
    constexpr int total = 40000;
    for (int i = 0; i < total; ++i) {
        if (i % 3 == 0) {
            log.append(textOf(i));
        } else {
            log.insertTop(textOf(i));
        }
        ASSERT_LE(log.textBytes(), byteLimit);
        ASSERT_LE(log.rowCount(), 5000);
    }
    // The rows held are the newest ones: top rows newest first, then bottom rows oldest first.
    const auto kept = static_cast<int>(total - log.dropped());
    std::vector<std::string> expected;
    // Top rows are all indices not divisible by 3, newest first; bottom rows are the multiples of
    // 3 in order, all drawn from the newest kept indices.
    for (int i = total - 1; i >= total - kept; --i) {
        if (i % 3 != 0) expected.push_back(textOf(i));
    }
    for (int i = total - kept; i < total; ++i) {
        if (i % 3 == 0) expected.push_back(textOf(i));
    }
    EXPECT_EQ(log.rowCount(), kept);
    EXPECT_TRUE(rowsOf(log) == expected);
}

TEST(DatagramRow, LargePayloadsKeepAMarkedPrefix) {
    // Both tails are datagramRowPrefix+2 bytes long, hence the 258 in the marker. In the first, a
    // two-byte UTF-8 "é" crosses the prefix end, so the kept prefix backs off by one byte. In the
    // second, the same bytes do not form valid UTF-8, so the cut stays at the prefix, as it does
    // for the run of bare 0x80 bytes.
    const std::string utf8Tail = std::string(datagramRowPrefix - 1, 'a') + "\xC3\xA9" + "b";
    const std::string latin1Tail = std::string(datagramRowPrefix - 1, 'a') + "\xE9\xE9" + "b";
    const std::string marker = " [shortened from 258 bytes]";
    const struct {
        std::string payload;
        std::string row;
    } cases[] = {
        {"", ""},
        {"?edev", "?edev"},
        {std::string(datagramRowPrefix, 'x'), std::string(datagramRowPrefix, 'x')},
        {std::string(1400, 'x'),
         std::string(datagramRowPrefix, 'x') + " [shortened from 1400 bytes]"},
        {utf8Tail, std::string(datagramRowPrefix - 1, 'a') + marker},
        {latin1Tail, latin1Tail.substr(0, datagramRowPrefix) + marker},
        {std::string(datagramRowPrefix + 10, '\x80'),
         std::string(datagramRowPrefix, '\x80') + " [shortened from 266 bytes]"},
    };
    for (const auto& [payload, row] : cases) {
        SCOPED_TRACE(payload.size());
        EXPECT_EQ(datagramRow(payload), row);
    }
}

}  // namespace
}  // namespace orvik

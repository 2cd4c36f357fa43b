#include <gtest/gtest.h>

#include <vector>

#include "grid/CellGrid.h"
#include "grid/CellGridObserver.h"
#include "grid/MessageLog.h"
#include "grid/OutOfRange.h"

namespace orvik {
namespace {

struct Recorder : CellGridObserver {
    std::vector<std::string> calls;
    void rowsAboutToBeInserted(int first, int count) override {
        calls.push_back("before insert " + std::to_string(first) + "+" + std::to_string(count));
    }
    void rowsInserted(int first, int count) override {
        calls.push_back("insert " + std::to_string(first) + "+" + std::to_string(count));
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
    const std::vector<std::pair<int, int>> outside{{-1, 0}, {1, 0}, {0, -1}, {0, 2}, {1000, 1000}};
    for (auto [row, column] : outside) {
        SCOPED_TRACE(std::to_string(row) + "," + std::to_string(column));
        EXPECT_THROW(grid.setText(row, column, "x"), OutOfRange);
        EXPECT_THROW(grid.setBold(row, column, true), OutOfRange);
        EXPECT_THROW(grid.setUnderline(row, column, true), OutOfRange);
        EXPECT_THROW((void)grid.text(row, column), OutOfRange);
    }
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
    grid.setColumnCount(1);
    EXPECT_THROW((void)grid.text(0, 2), OutOfRange);
}

TEST(CellGrid, WidthListSizesOnlyExistingColumns) {
    CellGrid grid(3);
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
    EXPECT_EQ(recorder.calls, std::vector<std::string>{"destroyed"});
}

TEST(MessageLog, TopAndBottomRowsKeepTheirOrder) {
    MessageLog log;
    log.append("datagram");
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

TEST(MessageLog, ReadsOutsideThrowAndRowsHaveNoFlags) {
    MessageLog log;
    log.append("only");
    EXPECT_FALSE(log.bold(0, 0));
    EXPECT_FALSE(log.underline(0, 0));
    for (auto [row, column] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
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
    for (int i = 0; i < rows; ++i) log.insertTop("row " + std::to_string(i));
    EXPECT_EQ(log.rowCount(), rows);
    EXPECT_EQ(log.text(0, 0), "row 999999");
    EXPECT_EQ(log.text(rows - 1, 0), "row 0");
}

}  // namespace
}  // namespace orvik

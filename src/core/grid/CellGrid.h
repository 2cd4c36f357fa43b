#pragma once

#include <cstddef>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "TableSource.h"

namespace orvik {

struct Cell {
    std::string text;
    bool bold = false;
    bool underline = false;
};

// A table of text cells, each with a bold and an underline flag. The cells lie
// row after row in one block, so a table costs a few allocations however many
// rows it has; adding a row at the bottom is cheap, inserting one above moves
// the rows below it (logs, which grow at the top, are MessageLogs).
// Every access outside the rows or columns throws OutOfRange and changes nothing.
class CellGrid : public TableSource {
public:
    explicit CellGrid(int columnCount = 1);
    ~CellGrid() override;
    CellGrid(const CellGrid&) = delete;
    CellGrid& operator=(const CellGrid&) = delete;

    void setObserver(CellGridObserver* observer) final { observer_ = observer; }

    int columnCount() const final { return columnCount_; }
    void setColumnCount(int count);

    int rowCount() const final { return rowCount_; }
    int lastIndex() const { return rowCount() - 1; }

    void addRow(std::initializer_list<std::string> firstCells = {});
    void addRow(const std::vector<std::string>& firstCells);
    void insertRow(int index, std::initializer_list<std::string> firstCells = {});
    void deleteAllRows();
    // Room for this many rows without moving the cells again.
    void reserveRows(int rows);

    const std::string& text(int row, int column) const;
    std::string_view cellText(int row, int column) const final { return text(row, column); }
    // Writes in place: an unchanged text costs a comparison, one that fits the
    // cell's room no allocation.
    void setText(int row, int column, std::string_view text);
    bool bold(int row, int column) const final;
    void setBold(int row, int column, bool on);
    bool underline(int row, int column) const final;
    void setUnderline(int row, int column, bool on);

    bool hasHeading() const final { return hasHeading_; }
    void setHasHeading(bool on);
    const std::string& heading(int column) const final;
    void setHeading(int column, std::string text);

    // Comma-separated pixel widths, one per column; extra entries size nothing.
    const std::string& widths() const { return widths_; }
    void setWidths(std::string widths);
    std::vector<int> columnWidths() const final;

    Alignment alignment(int column) const final;
    void setAlignment(int column, Alignment alignment);

    bool gridLines() const final { return gridLines_; }
    void setGridLines(bool on);

private:
    void insertRowAt(int index, std::span<const std::string> firstCells);
    std::size_t at(int row, int column) const {
        return static_cast<std::size_t>(row) * columnCount_ + static_cast<std::size_t>(column);
    }
    // Inline: every cell write of every line passes here.
    const Cell& cell(int row, int column) const {
        if (row < 0 || row >= rowCount_ || column < 0 || column >= columnCount_) outOfRange(row);
        return cells_[at(row, column)];
    }
    Cell& cell(int row, int column) {
        return const_cast<Cell&>(std::as_const(*this).cell(row, column));
    }
    [[noreturn]] void outOfRange(int row) const;
    void checkColumn(int column) const;
    template <typename Change>
    void reshape(Change change);

    int columnCount_;
    int rowCount_ = 0;
    std::vector<Cell> cells_;
    bool hasHeading_ = false;
    std::vector<std::string> headings_;
    std::string widths_;
    std::vector<Alignment> alignments_;
    bool gridLines_ = false;
    CellGridObserver* observer_ = nullptr;
};

}  // namespace orvik

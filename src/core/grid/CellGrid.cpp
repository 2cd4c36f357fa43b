/*
 * Stores a table as one row-major vector of cells, with per-column headings and alignments, and
 * reports every change to an optional observer. Structural or display changes go through reshape,
 * which brackets them with aboutToReset and reset. Row insertions send rowsAboutToBeInserted and
 * rowsInserted, and cell edits send cellChanged only when a value really changes. Every index is
 * checked before anything is modified.
 */
#include "CellGrid.h"

#include <algorithm>
#include <utility>

#include "CellGridObserver.h"
#include "OutOfRange.h"

namespace orvik {

CellGrid::CellGrid(int columnCount)
    : columnCount_(std::max(columnCount, 0)),
      headings_(columnCount_),
      alignments_(columnCount_, Alignment::Default) {}

CellGrid::~CellGrid() {
    if (observer_) observer_->gridDestroyed();
}

template <typename Change>
void CellGrid::reshape(Change change) {
    // The observer hears aboutToReset before the change and reset after it.
    if (observer_) observer_->aboutToReset();
    change();
    if (observer_) observer_->reset();
}

void CellGrid::setColumnCount(int count) {
    count = std::max(count, 0);
    if (count == columnCount_) return;
    reshape([&] {
        // The old cells are moved into a fresh block while at() still uses the old column count;
        // columnCount_ is updated only afterwards. Example: with 2 rows going from 3 columns to 2,
        // cell (1,1) moves from old index 4 to new index 1*2+1 = 3. Added columns start as empty
        // cells.
        std::vector<Cell> cells(static_cast<std::size_t>(rowCount_) * count);
        const int kept = std::min(count, columnCount_);
        for (int row = 0; row < rowCount_; ++row) {
            for (int column = 0; column < kept; ++column) {
                cells[static_cast<std::size_t>(row) * count + column] = std::move(cells_[at(row, column)]);
            }
        }
        cells_ = std::move(cells);
        columnCount_ = count;
        headings_.resize(count);
        alignments_.resize(count, Alignment::Default);
    });
}

void CellGrid::insertRowAt(int index, std::span<const std::string> firstCells) {
    if (observer_) observer_->rowsAboutToBeInserted(index, 1);
    // at(index, 0) = index * columnCount_ is where the new row starts; a whole row of blank cells
    // is inserted there.
    const auto first = cells_.insert(cells_.begin() + static_cast<std::ptrdiff_t>(at(index, 0)),
                                     static_cast<std::size_t>(columnCount_), Cell{});
    // Texts beyond the column count are ignored, and missing ones leave the cells empty.
    const auto filled = std::min<std::size_t>(firstCells.size(), columnCount_);
    for (std::size_t i = 0; i < filled; ++i) first[static_cast<std::ptrdiff_t>(i)].text = firstCells[i];
    ++rowCount_;
    if (observer_) observer_->rowsInserted(index, 1);
}

// Appending at rowCount() is always in range, so the addRow overloads skip the index check.
void CellGrid::addRow(std::initializer_list<std::string> firstCells) { insertRowAt(rowCount(), firstCells); }

void CellGrid::addRow(const std::vector<std::string>& firstCells) { insertRowAt(rowCount(), firstCells); }

void CellGrid::insertRow(int index, std::initializer_list<std::string> firstCells) {
    // Index rowCount() is allowed and appends; the check comes before any observer call.
    if (index < 0 || index > rowCount()) throw OutOfRange("row index out of range");
    insertRowAt(index, firstCells);
}

void CellGrid::deleteAllRows() {
    if (rowCount_ == 0) return;
    reshape([&] {
        // Assigning an empty vector also gives up the capacity that reserveRows may have set
        // aside.
        cells_ = {};
        rowCount_ = 0;
    });
}

void CellGrid::reserveRows(int rows) {
    // Zero or negative counts are ignored.
    if (rows > 0) cells_.reserve(static_cast<std::size_t>(rows) * columnCount_);
}

void CellGrid::checkColumn(int column) const {
    if (column < 0 || column >= columnCount_) throw OutOfRange("column index out of range");
}

// Which index is out of range names the message; the row is looked at first.
void CellGrid::outOfRange(int row) const {
    if (row < 0 || row >= rowCount()) throw OutOfRange("row index out of range");
    throw OutOfRange("column index out of range");
}

const std::string& CellGrid::text(int row, int column) const { return cell(row, column).text; }

void CellGrid::setText(int row, int column, std::string_view text) {
    Cell& target = cell(row, column);
    if (target.text == text) return;
    target.text.assign(text);
    if (observer_) observer_->cellChanged(row, column);
}

bool CellGrid::bold(int row, int column) const { return cell(row, column).bold; }

void CellGrid::setBold(int row, int column, bool on) {
    Cell& target = cell(row, column);
    if (target.bold == on) return;
    target.bold = on;
    if (observer_) observer_->cellChanged(row, column);
}

bool CellGrid::underline(int row, int column) const { return cell(row, column).underline; }

void CellGrid::setUnderline(int row, int column, bool on) {
    Cell& target = cell(row, column);
    if (target.underline == on) return;
    target.underline = on;
    if (observer_) observer_->cellChanged(row, column);
}

void CellGrid::setHasHeading(bool on) {
    if (hasHeading_ == on) return;
    reshape([&] { hasHeading_ = on; });
}

const std::string& CellGrid::heading(int column) const {
    checkColumn(column);
    return headings_[column];
}

void CellGrid::setHeading(int column, std::string text) {
    checkColumn(column);
    // There is no equality test here, so even an identical heading makes the observer reset.
    reshape([&] { headings_[column] = std::move(text); });
}

void CellGrid::setWidths(std::string widths) {
    reshape([&] { widths_ = std::move(widths); });
}

std::vector<int> CellGrid::columnWidths() const {
    std::vector<int> result;
    if (widths_.empty()) return result;
    std::size_t start = 0;
    // Stops after columnCount_ entries, so extra entries are dropped. Example with 3 columns:
    // "120,abc,80,9" yields [120, 0, 80], and "120," yields [120, 0].
    while (start <= widths_.size() && static_cast<int>(result.size()) < columnCount_) {
        const auto comma = std::min(widths_.find(',', start), widths_.size());
        const auto entry = widths_.substr(start, comma - start);
        int value = 0;
        for (char c : entry) {
            // Parsing of an entry stops at the first non-digit, keeping the value read so far.
            // Once the value exceeds 100000 no further digits are added, which keeps the int from
            // overflowing.
            if (c < '0' || c > '9' || value > 100000) break;
            value = value * 10 + (c - '0');
        }
        result.push_back(value);
        // Past the last entry comma equals size(), so start becomes size() + 1 and the loop ends.
        start = comma + 1;
    }
    return result;
}

Alignment CellGrid::alignment(int column) const {
    checkColumn(column);
    return alignments_[column];
}

void CellGrid::setAlignment(int column, Alignment alignment) {
    checkColumn(column);
    reshape([&] { alignments_[column] = alignment; });
}

void CellGrid::setGridLines(bool on) {
    if (gridLines_ == on) return;
    reshape([&] { gridLines_ = on; });
}

}  // namespace orvik

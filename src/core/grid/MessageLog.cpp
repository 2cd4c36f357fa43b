#include "MessageLog.h"

#include <algorithm>
#include <cstring>

#include "CellGridObserver.h"
#include "OutOfRange.h"

namespace orvik {

namespace {

// Blocks grow from small, so an idle log stays small, to a size where a
// block's unused tail is negligible.
constexpr std::size_t firstBlockSize = 4 * 1024;
constexpr std::size_t largestBlockSize = 1024 * 1024;

}  // namespace

MessageLog::~MessageLog() {
    if (observer_) observer_->gridDestroyed();
}

void MessageLog::insertTop(std::string_view text) { insertStored(0, text); }

void MessageLog::append(std::string_view text) { insertStored(rowCount(), text); }

void MessageLog::clear() {
    if (rows_.empty()) return;
    if (observer_) observer_->aboutToReset();
    rows_.clear();
    rows_.shrink_to_fit();
    blocks_.clear();
    free_ = nullptr;
    freeSize_ = 0;
    nextBlockSize_ = 0;
    if (observer_) observer_->reset();
}

void MessageLog::insertStored(int index, std::string_view text) {
    const Row row = store(text);
    if (observer_) observer_->rowsAboutToBeInserted(index, 1);
    if (index == 0) {
        rows_.push_front(row);
    } else {
        rows_.push_back(row);
    }
    if (observer_) observer_->rowsInserted(index, 1);
}

// A text too large for the rest of the current block gets a new block; a very
// large one gets a block of its own, so the current block's rest stays usable.
MessageLog::Row MessageLog::store(std::string_view text) {
    if (text.empty()) return {nullptr, 0};
    char* place = nullptr;
    if (text.size() <= freeSize_) {
        place = free_;
        free_ += text.size();
        freeSize_ -= text.size();
    } else if (text.size() > largestBlockSize / 4) {
        blocks_.push_back(std::make_unique_for_overwrite<char[]>(text.size()));
        place = blocks_.back().get();
    } else {
        nextBlockSize_ = std::clamp(nextBlockSize_ * 2, firstBlockSize, largestBlockSize);
        const std::size_t size = std::max(nextBlockSize_, text.size());
        blocks_.push_back(std::make_unique_for_overwrite<char[]>(size));
        place = blocks_.back().get();
        free_ = place + text.size();
        freeSize_ = size - text.size();
    }
    std::memcpy(place, text.data(), text.size());
    return {place, text.size()};
}

void MessageLog::checkCell(int row, int column) const {
    if (row < 0 || row >= rowCount()) throw OutOfRange("row index out of range");
    if (column != 0) throw OutOfRange("column index out of range");
}

std::string_view MessageLog::cellText(int row, int column) const {
    checkCell(row, column);
    const Row& stored = rows_[row];
    return {stored.data, stored.size};
}

bool MessageLog::bold(int row, int column) const {
    checkCell(row, column);
    return false;
}

bool MessageLog::underline(int row, int column) const {
    checkCell(row, column);
    return false;
}

const std::string& MessageLog::heading(int column) const {
    static const std::string none;
    if (column != 0) throw OutOfRange("column index out of range");
    return none;
}

Alignment MessageLog::alignment(int column) const {
    if (column != 0) throw OutOfRange("column index out of range");
    return Alignment::Default;
}

}  // namespace orvik

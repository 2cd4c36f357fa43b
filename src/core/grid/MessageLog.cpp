#include "MessageLog.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "CellGridObserver.h"
#include "OutOfRange.h"
#include "ShortCopy.h"

namespace orvik {

namespace {

// Blocks grow from small, so an idle log stays small, to a size where a
// block's unused tail is negligible. A full log frees its oldest block as it
// fills the newest, and keeps one freed block for the next, so a steady
// stream of rows costs no fresh memory.
constexpr std::size_t firstBlockSize = 4 * 1024;
constexpr std::size_t largestBlockSize = 1024 * 1024;

}  // namespace

MessageLog::MessageLog(LogLimits limits) { setLimits(limits); }

MessageLog::~MessageLog() {
    if (observer_) observer_->gridDestroyed();
}

void MessageLog::insertTop(std::string_view text) { insertStored(true, text); }

void MessageLog::append(std::string_view text) { insertStored(false, text); }

void MessageLog::clear() {
    dropped_ = 0;
    const bool hadRows = rowCount() > 0;
    if (hadRows && observer_) observer_->aboutToReset();
    top_.clear();
    top_.shrink_to_fit();
    bottom_.clear();
    bottom_.shrink_to_fit();
    blocks_.clear();
    spare_.reset();
    free_ = nullptr;
    freeSize_ = 0;
    nextBlockSize_ = 0;
    arrived_ = 0;
    textBytes_ = 0;
    if (hadRows && observer_) observer_->reset();
}

void MessageLog::setLimits(LogLimits limits) {
    limits_.rows = std::clamp<std::size_t>(limits.rows, 1, LogLimits::maxRows);
    limits_.bytes = limits.bytes;
    while (static_cast<std::size_t>(rowCount()) > limits_.rows || textBytes_ > limits_.bytes)
        dropOldest();
    releaseBlocks();
}

void MessageLog::insertStored(bool atTop, std::string_view text) {
    if (text.size() > limits_.bytes || text.size() > std::numeric_limits<std::uint32_t>::max()) {
        ++dropped_;
        return;
    }
    makeRoom(text.size());
    const Row row = store(text);
    ++arrived_;
    const int index = atTop ? 0 : rowCount();
    if (observer_) observer_->rowsAboutToBeInserted(index, 1);
    if (atTop) {
        top_.push_back(row);
    } else {
        bottom_.push_back(row);
    }
    textBytes_ += text.size();
    if (observer_) observer_->rowsInserted(index, 1);
}

bool MessageLog::fits(std::size_t size) const {
    return static_cast<std::size_t>(rowCount()) < limits_.rows &&
           textBytes_ + size <= limits_.bytes;
}

void MessageLog::makeRoom(std::size_t size) {
    if (fits(size)) return;
    while (rowCount() > 0 && !fits(size)) dropOldest();
    releaseBlocks();
}

// The oldest row is the oldest of the top rows (shown just above the bottom
// rows) or the oldest of the bottom rows (shown just below the top rows).
void MessageLog::dropOldest() {
    const auto oldest =
        static_cast<std::uint32_t>(arrived_ - static_cast<std::uint64_t>(rowCount()));
    const bool fromTop = !top_.empty() && top_.front().arrival == oldest;
    const int index = static_cast<int>(top_.size()) - (fromTop ? 1 : 0);
    if (observer_) observer_->rowsAboutToBeRemoved(index, 1);
    std::deque<Row>& side = fromTop ? top_ : bottom_;
    textBytes_ -= side.front().size;
    side.pop_front();
    ++dropped_;
    if (observer_) observer_->rowsRemoved(index, 1);
}

// Rows go in the order they came, so a block is free once the row that came
// last into it has gone.
void MessageLog::releaseBlocks() {
    const std::uint64_t oldest = arrived_ - static_cast<std::uint64_t>(rowCount());
    while (!blocks_.empty() && blocks_.front().lastArrival < oldest &&
           !(blocks_.size() == 1 && free_)) {
        Block& block = blocks_.front();
        if (block.size == largestBlockSize && !spare_) spare_ = std::move(block.bytes);
        blocks_.pop_front();
    }
}

// A text too large for the rest of the current block gets a new block; a very
// large one gets a block of its own, so the current block's rest stays usable.
MessageLog::Row MessageLog::store(std::string_view text) {
    const auto arrival = static_cast<std::uint32_t>(arrived_);
    const auto size = static_cast<std::uint32_t>(text.size());
    if (text.empty()) return {nullptr, 0, arrival};
    char* place = nullptr;
    if (text.size() <= freeSize_) {
        place = free_;
        free_ += text.size();
        freeSize_ -= text.size();
        blocks_.back().lastArrival = arrived_;
    } else if (text.size() > largestBlockSize / 4) {
        place = placeInOwnBlock(text.size());
    } else {
        place = placeInNewBlock(text.size());
    }
    copyShortText(place, text);
    return {place, size, arrival};
}

// Goes before the block being filled, which keeps the blocks in the order of
// their rows' arrival as far as the release needs.
char* MessageLog::placeInOwnBlock(std::size_t size) {
    Block block{std::make_unique_for_overwrite<char[]>(size), size, arrived_};
    char* place = block.bytes.get();
    blocks_.insert(free_ ? blocks_.end() - 1 : blocks_.end(), std::move(block));
    return place;
}

char* MessageLog::placeInNewBlock(std::size_t size) {
    // Texts that go to a shared block are at most a quarter of the largest
    // block, so the block that holds one is never larger than that.
    nextBlockSize_ = std::clamp(std::max(nextBlockSize_ * 2, size), firstBlockSize, largestBlockSize);
    std::unique_ptr<char[]> bytes = nextBlockSize_ == largestBlockSize && spare_
                                        ? std::move(spare_)
                                        : std::make_unique_for_overwrite<char[]>(nextBlockSize_);
    char* place = bytes.get();
    blocks_.push_back({std::move(bytes), nextBlockSize_, arrived_});
    free_ = place + size;
    freeSize_ = nextBlockSize_ - size;
    return place;
}

const MessageLog::Row& MessageLog::rowAt(int row) const {
    const auto tops = static_cast<int>(top_.size());
    return row < tops ? top_[static_cast<std::size_t>(tops - 1 - row)]
                      : bottom_[static_cast<std::size_t>(row - tops)];
}

void MessageLog::checkCell(int row, int column) const {
    if (row < 0 || row >= rowCount()) throw OutOfRange("row index out of range");
    if (column != 0) throw OutOfRange("column index out of range");
}

std::string_view MessageLog::cellText(int row, int column) const {
    checkCell(row, column);
    const Row& stored = rowAt(row);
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

#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "LogLimits.h"
#include "TableSource.h"

namespace orvik {

// A one-column table of texts; new rows go to the top or the bottom, both in
// constant time. Past its limits the log drops its oldest rows, each whole,
// and counts them. Logs hold up to millions of rows, so a row costs its text
// plus 16 bytes: texts are packed into large shared blocks, which are reused
// as the oldest rows go, and rows carry no flags (a log row is never bold or
// underlined).
class MessageLog : public TableSource {
public:
    explicit MessageLog(LogLimits limits = {});
    ~MessageLog() override;
    MessageLog(const MessageLog&) = delete;
    MessageLog& operator=(const MessageLog&) = delete;

    void insertTop(std::string_view text);
    void append(std::string_view text);
    // Empties the log; the count of dropped rows starts again from 0.
    void clear();

    const LogLimits& limits() const { return limits_; }
    // Drops the oldest rows that the new limits leave no room for.
    void setLimits(LogLimits limits);
    // Rows dropped to stay within the limits since the log was made or cleared;
    // a row larger than the byte limit counts as dropped at once.
    std::uint64_t dropped() const { return dropped_; }
    std::size_t textBytes() const { return textBytes_; }

    int rowCount() const override { return static_cast<int>(top_.size() + bottom_.size()); }
    int lastIndex() const { return rowCount() - 1; }
    int columnCount() const override { return 1; }
    std::string text(int row, int column) const { return std::string(cellText(row, column)); }
    std::string_view cellText(int row, int column) const override;
    bool bold(int row, int column) const override;
    bool underline(int row, int column) const override;

    void setObserver(CellGridObserver* observer) override { observer_ = observer; }
    bool hasHeading() const override { return false; }
    const std::string& heading(int column) const override;
    std::vector<int> columnWidths() const override { return {}; }
    Alignment alignment(int column) const override;
    bool gridLines() const override { return false; }

private:
    struct Row {
        const char* data;
        std::uint32_t size;
        // The row's place in the order of arrival (the low bits suffice: the
        // rows held are fewer than 2^31).
        std::uint32_t arrival;
    };
    struct Block {
        std::unique_ptr<char[]> bytes;
        std::size_t size;
        std::uint64_t lastArrival;
    };

    void insertStored(bool atTop, std::string_view text);
    bool fits(std::size_t size) const;
    void makeRoom(std::size_t size);
    void dropOldest();
    void releaseBlocks();
    Row store(std::string_view text);
    char* placeInOwnBlock(std::size_t size);
    char* placeInNewBlock(std::size_t size);
    const Row& rowAt(int row) const;
    void checkCell(int row, int column) const;

    LogLimits limits_;
    // Rows inserted at the top and rows appended at the bottom, each oldest
    // first; the top rows are shown newest first, above the bottom rows.
    std::deque<Row> top_;
    std::deque<Row> bottom_;
    std::uint64_t arrived_ = 0;
    std::uint64_t dropped_ = 0;
    std::size_t textBytes_ = 0;
    // In order of their last row's arrival; the last is the one being filled
    // while free_ points into it.
    std::deque<Block> blocks_;
    std::unique_ptr<char[]> spare_;
    char* free_ = nullptr;
    std::size_t freeSize_ = 0;
    std::size_t nextBlockSize_ = 0;
    CellGridObserver* observer_ = nullptr;
};

}  // namespace orvik

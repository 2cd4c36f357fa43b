#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "TableSource.h"

namespace orvik {

// A one-column table of texts without a row limit; new rows go to the top or
// the bottom, both in constant time. Logs grow to millions of rows, so a row
// costs its text plus 16 bytes: texts are packed into large shared blocks and
// rows carry no flags (a log row is never bold or underlined).
class MessageLog : public TableSource {
public:
    MessageLog() = default;
    ~MessageLog() override;
    MessageLog(const MessageLog&) = delete;
    MessageLog& operator=(const MessageLog&) = delete;

    void insertTop(std::string_view text);
    void append(std::string_view text);
    void clear();

    int rowCount() const override { return static_cast<int>(rows_.size()); }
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
        std::size_t size;
    };

    Row store(std::string_view text);
    void insertStored(int index, std::string_view text);
    void checkCell(int row, int column) const;

    std::deque<Row> rows_;
    std::vector<std::unique_ptr<char[]>> blocks_;
    char* free_ = nullptr;
    std::size_t freeSize_ = 0;
    std::size_t nextBlockSize_ = 0;
    CellGridObserver* observer_ = nullptr;
};

}  // namespace orvik

#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "Alignment.h"

namespace orvik {

class CellGridObserver;

// What a view needs of a table of text cells, whatever stores them. Reads
// outside the rows or columns throw OutOfRange.
class TableSource {
public:
    virtual ~TableSource() = default;

    virtual void setObserver(CellGridObserver* observer) = 0;

    virtual int rowCount() const = 0;
    virtual int columnCount() const = 0;
    virtual std::string_view cellText(int row, int column) const = 0;
    virtual bool bold(int row, int column) const = 0;
    virtual bool underline(int row, int column) const = 0;

    virtual bool hasHeading() const = 0;
    virtual const std::string& heading(int column) const = 0;
    virtual std::vector<int> columnWidths() const = 0;
    virtual Alignment alignment(int column) const = 0;
    virtual bool gridLines() const = 0;
};

}  // namespace orvik

#pragma once

#include <QTableView>

#include "grid/CellGrid.h"

namespace orvik {
class CellGridModel;

// A table view over one CellGrid or other TableSource: widths, heading row and grid lines come from
// the grid; rows have one fixed height; nothing is editable.
class GridView : public QTableView {
    Q_OBJECT

public:
    explicit GridView(TableSource& grid, QWidget* parent = nullptr);

    CellGridModel* gridModel() const { return model_; }
    void setTextSize(int pixels);

signals:
    // Row and column of the grid (not of the view) of a clicked cell.
    void cellClicked(int row, int column);

private:
    void applyGridSettings();
    void applyRowHeight();

    CellGridModel* model_;
};

}  // namespace orvik

/*
 * A read-only table view that shows one TableSource through its own CellGridModel. The grid
 * decides the grid lines, whether the heading row shows and the column widths, and these are
 * applied again after every model reset. Clicks are reported in grid rows, not view rows.
 */
#include "GridView.h"

#include <QHeaderView>

#include "CellGridModel.h"
#include "grid/TableSource.h"

namespace orvik {

GridView::GridView(TableSource& grid, QWidget* parent)
    : QTableView(parent), model_(new CellGridModel(grid, this)) {
    setModel(model_);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setWordWrap(false);
    setFocusPolicy(Qt::ClickFocus);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setHighlightSections(false);
    applyRowHeight();
    applyGridSettings();
    connect(model_, &QAbstractItemModel::modelReset, this, &GridView::applyGridSettings);
    connect(this, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
        // View rows exclude the top rows still pending, so gridRow adds them back to name the grid
        // row.
        emit cellClicked(model_->gridRow(index.row()), index.column());
    });
}

void GridView::setTextSize(int pixels) {
    QFont textFont = font();
    textFont.setPixelSize(pixels);
    setFont(textFont);
    // The model gets the same font, so bold and underlined cells keep the new size.
    model_->setBaseFont(textFont);
    applyRowHeight();
}

void GridView::applyRowHeight() {
    // Lowering the minimum lets the default row height follow small fonts; the height is the font
    // height plus 4 pixels.
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
}

void GridView::applyGridSettings() {
    // A model whose grid has gone keeps the last settings.
    if (!model_->hasGrid()) return;
    const TableSource& grid = model_->grid();
    setShowGrid(grid.gridLines());
    horizontalHeader()->setVisible(grid.hasHeading());
    // Columns without an entry in the width list share what the others leave.
    const std::vector<int> widths = grid.columnWidths();
    QHeaderView* header = horizontalHeader();
    header->setStretchLastSection(false);
    for (int column = 0; column < grid.columnCount(); ++column) {
        const bool sized = column < static_cast<int>(widths.size());
        // Example: with widths {60, 80} and four columns, columns 0 and 1 get those widths and can
        // be resized, while columns 2 and 3 stretch over the rest.
        header->setSectionResizeMode(column, sized ? QHeaderView::Interactive : QHeaderView::Stretch);
        if (sized) setColumnWidth(column, widths[column]);
    }
}

}  // namespace orvik

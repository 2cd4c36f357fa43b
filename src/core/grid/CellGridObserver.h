#pragma once

namespace orvik {

// Follows the changes of one CellGrid, for example to keep a view in step.
// The "about to" calls come before the grid changes, the others after.
class CellGridObserver {
public:
    virtual ~CellGridObserver() = default;

    virtual void rowsAboutToBeInserted(int first, int count) = 0;
    virtual void rowsInserted(int first, int count) = 0;
    // A message log dropping its oldest rows (other removals reset).
    virtual void rowsAboutToBeRemoved(int first, int count) = 0;
    virtual void rowsRemoved(int first, int count) = 0;
    virtual void cellChanged(int row, int column) = 0;
    // Column count, headings, widths, alignment, grid lines or a removal of rows.
    virtual void aboutToReset() = 0;
    virtual void reset() = 0;
    // The grid is going away; the observer must not touch it any more.
    virtual void gridDestroyed() = 0;
};

}  // namespace orvik

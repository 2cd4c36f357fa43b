#pragma once

#include <QAbstractTableModel>
#include <QElapsedTimer>
#include <QFont>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "grid/CellGridObserver.h"

namespace orvik {

class TableSource;

// Shows a CellGrid, a MessageLog or another TableSource to Qt's item views.
// Rows added at the top or the bottom and changed cells reach the views in
// batches, at most one every flushInterval: a burst of log rows costs the views
// one insertion, and changed cells one update of the range that holds them, so
// painting never sets the pace of the device.
class CellGridModel : public QAbstractTableModel, private CellGridObserver {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds flushInterval{40};

    explicit CellGridModel(TableSource& grid, QObject* parent = nullptr);
    ~CellGridModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // The grid shown; a model whose grid has gone shows nothing.
    bool hasGrid() const { return grid_ != nullptr; }
    TableSource& grid() const { return *grid_; }
    // The grid row that a row of the views stands for.
    int gridRow(int viewRow) const { return viewRow + pendingTop_; }
    // The font that bold and underlined cells are drawn in, before their flags.
    void setBaseFont(const QFont& font) { baseFont_ = font; }

    // Protocol text is bytes: UTF-8 when it is valid UTF-8, Latin-1 otherwise.
    static QString displayText(const std::string& bytes) { return decode(bytes); }
    // The first bytes of a text only, cut before a whole character and ended
    // with an ellipsis when cut: what a view can show of a text of any length,
    // at a cost that does not grow with it.
    static QString displayPrefix(std::string_view bytes, std::size_t maxBytes);
    // No cell is wide enough to show more of its text than this.
    static constexpr std::size_t cellBytesShown = 4096;

public slots:
    // Shows the pending rows and changed cells now.
    void flushPendingRows();

private:
    void rowsAboutToBeInserted(int first, int count) override;
    void rowsInserted(int first, int count) override;
    void rowsAboutToBeRemoved(int first, int count) override;
    void rowsRemoved(int first, int count) override;
    void cellChanged(int row, int column) override;
    void aboutToReset() override;
    void reset() override;
    void gridDestroyed() override;
    void scheduleFlush();
    void flushChangedCells();
    QVariant fontOf(int gridRow, int column) const;
    QVariant toolTipOf(int gridRow, int column) const;
    static QString decode(std::string_view bytes);

    // Changed cells not yet told, in rows of the views.
    struct ChangedRange {
        int top;
        int bottom;
        int left;
        int right;
    };

    TableSource* grid_;
    int pendingTop_ = 0;
    int pendingBottom_ = 0;
    std::optional<ChangedRange> changed_;
    bool flushScheduled_ = false;
    QElapsedTimer sinceFlush_;
    bool insertingInMiddle_ = false;
    std::optional<QFont> baseFont_;
};

}  // namespace orvik

#pragma once

#include <QAbstractTableModel>
#include <QFont>
#include <optional>
#include <string>
#include <string_view>

#include "grid/CellGridObserver.h"

namespace orvik {

class TableSource;

// Shows a CellGrid, a MessageLog or another TableSource to Qt's item views.
// Rows added at the top or the bottom of the grid reach the views in one batch per pass of the event loop, so a burst
// of log rows costs the views one insertion, not one per row.
class CellGridModel : public QAbstractTableModel, private CellGridObserver {
    Q_OBJECT

public:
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

public slots:
    void flushPendingRows();

private:
    void rowsAboutToBeInserted(int first, int count) override;
    void rowsInserted(int first, int count) override;
    void cellChanged(int row, int column) override;
    void aboutToReset() override;
    void reset() override;
    void gridDestroyed() override;
    void scheduleFlush();
    QVariant fontOf(int gridRow, int column) const;
    static QString decode(std::string_view bytes);

    TableSource* grid_;
    int pendingTop_ = 0;
    int pendingBottom_ = 0;
    bool flushScheduled_ = false;
    bool insertingInMiddle_ = false;
    std::optional<QFont> baseFont_;
};

}  // namespace orvik

#pragma once

#include <QAbstractScrollArea>
#include <QTimer>

#include "grid/CellGridObserver.h"

namespace orvik {

class MessageLog;

// Shows a message log of any length: it paints only the rows in sight, and a
// new row costs the same however many rows the log holds. Changes are shown
// at most once per frame interval, merged. A click or the arrow, page, Home and
// End keys select a row; nothing else.
class LogView : public QAbstractScrollArea, private CellGridObserver {
    Q_OBJECT

public:
    static constexpr int refreshMs = 40;

    explicit LogView(MessageLog& log, QWidget* parent = nullptr);
    ~LogView() override;

    void setTextSize(int pixels);
    int selectedRow() const { return selected_; }
    // Selects a log row and scrolls it into sight; -1 selects none.
    void selectRow(int row);
    // The log row drawn at a point of the viewport; -1 below the last row.
    int rowAt(int y) const;
    // Shows pending changes now, as the next frame would.
    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void rowsAboutToBeInserted(int first, int count) override;
    void rowsInserted(int first, int count) override;
    void rowsAboutToBeRemoved(int first, int count) override;
    void rowsRemoved(int first, int count) override;
    void cellChanged(int row, int column) override;
    void aboutToReset() override;
    void reset() override;
    void gridDestroyed() override;
    void changed();
    void updateScrollRange();
    int rowHeight() const;
    int firstRowInSight() const;
    void scrollToRow(int row);

    MessageLog* log_;
    QTimer refreshTimer_;
    int selected_ = -1;
};

}  // namespace orvik

#pragma once

#include <QHash>
#include <QList>
#include <QWidget>
#include <vector>

#include "micamp/MicampObserver.h"
#include "micamp/MicampState.h"

class QLabel;

namespace orvik {

class GridView;
class qzkey;

// The "Mic/Line Amps" window: eight amplifier channel groups across the top,
// three rows of eight analog output groups below, each area with its module
// display and message grid at the right. It only displays the state: clicking
// a key draws its pressed ring and changes nothing.
// It never shows itself; its owner decides that.
class MicampWindow : public QWidget, private MicampObserver {
    Q_OBJECT

public:
    // state must outlive the window.
    explicit MicampWindow(MicampState& state, QWidget* parent = nullptr);
    ~MicampWindow() override;

    MicampState& state() { return state_; }

    // A control by its name and, in a control array, its index ("kmute", 3;
    // "GroupBox9", 20; "slot"). nullptr when the window has no such control.
    QWidget* control(const QString& name, int index = 0) const;
    qzkey* key(const QString& arrayName, int index) const;
    QLabel* label(const QString& name, int index = 0) const;
    GridView* grid(const QString& name) const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void keyChanged(KeyArray array, int index) override;
    void textChanged(TextDisplay display, int index) override;

    void showState();
    void buildAmplifierArea();
    void buildOutputRow(int rowIndex);
    void addGroupBox(const QString& name, const QString& title, const QRect& geometry);
    void addLabel(const QString& name, const QString& text, const QRect& geometry,
                  Qt::Alignment alignment, int pixelSize = 0);
    void addKey(KeyArray array, int index, const QPoint& topLeft);
    void addText(TextDisplay display, int index, const QRect& geometry);
    void addGrid(const QString& name, CellGrid& grid, const QRect& geometry);
    void registerControl(const QString& name, QWidget* control);

    MicampState& state_;
    QHash<QString, QList<QWidget*>> controls_;
    // Each grid keeps its distance to the right edge as the window resizes.
    struct WideningGrid {
        GridView* view;
        int rightMargin;
    };
    std::vector<WideningGrid> grids_;
};

}  // namespace orvik

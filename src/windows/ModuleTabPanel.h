#pragma once

#include <QRect>
#include <QTabWidget>
#include <array>

class QLabel;

namespace orvik {

class CellGrid;
class GridView;
class RoutingState;

// The tab panel of the main window: one tab per module with its input and
// output table, and the mixer matrix on the last tab. Controls are placed at
// window positions, assuming the panel sits at designGeometry in its window.
// The routing state must outlive the panel.
class ModuleTabPanel : public QTabWidget {
    Q_OBJECT

public:
    static constexpr QRect designGeometry{430, 3, 944, 594};
    static constexpr int moduleCount = 14;

    explicit ModuleTabPanel(RoutingState& state, QWidget* parent = nullptr);

    // Controls of a module index; nullptr for an index without a module.
    GridView* lbin(int index) const;
    GridView* lbout(int index) const;
    QLabel* inlabel(int index) const;
    QLabel* outlabel(int index) const;
    GridView* lbmixer() const { return lbmixer_; }

signals:
    // The text of a clicked cell of a module's input or output table.
    void cellTextClicked(const QString& text);

protected:
    bool event(QEvent* event) override;

private:
    struct ModuleControls {
        GridView* lbin = nullptr;
        GridView* lbout = nullptr;
        QLabel* inlabel = nullptr;
        QLabel* outlabel = nullptr;
    };

    void addModuleTab(RoutingState& state, int index, const QString& title);
    void addMixerTab(RoutingState& state);
    GridView* addChannelView(CellGrid& grid, QWidget* page);
    void placeControls();
    void placeAt(QWidget* control, const QRect& windowRect);
    const ModuleControls* controlsOf(int index) const;

    std::array<ModuleControls, moduleCount> modules_;
    GridView* lbmixer_ = nullptr;
};

}  // namespace orvik

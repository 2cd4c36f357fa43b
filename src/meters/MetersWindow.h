#pragma once

#include <QWidget>
#include <array>

#include "MeterStream.h"
#include "MeterTable.h"

class QLabel;
class QLineEdit;
class QSlider;
class QTimer;

namespace orvik {

class GridView;
class MeterStreamPort;
class qzkey;

// The meters window: shows the meter table and its log, and streams the level
// set by hand to the controller while a meter is enabled. It owns all that
// state, so closing the window discards it. It never shows itself.
class MetersWindow : public QWidget {
    Q_OBJECT

public:
    explicit MetersWindow(MeterStreamPort& port, QWidget* parent = nullptr);

    MeterTable& table() { return table_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildMeter(int meter);
    void buildStreamControls();
    void showMeter(int meter);
    void placeLists();
    void Slider1_ValueChanged(int value);
    void Timer1_Action();

    MeterTable table_;
    MeterStream stream_;
    std::array<QLabel*, 2> createstr_{};
    std::array<GridView*, 2> ppmchan_{};
    std::array<qzkey*, 2> ppmenab_{};
    GridView* lb1_ = nullptr;
    QLabel* metercount_ = nullptr;
    QLineEdit* kmeter_ = nullptr;
    QSlider* Slider1_ = nullptr;
    QTimer* Timer1_ = nullptr;
};

}  // namespace orvik

#pragma once

#include <QWidget>
#include <array>


class QLabel;
class QLineEdit;
class QSlider;

namespace orvik {

class GridView;
class LogView;
class MeterTable;
class MeterUnit;
class qzkey;

// The meters window: shows a device's meter table, its log and the stream's
// count, and sets the level the stream sends. It never shows itself.
class MetersWindow : public QWidget {
    Q_OBJECT

public:
    // meters must outlive the window.
    explicit MetersWindow(MeterUnit& meters, QWidget* parent = nullptr);
    ~MetersWindow() override;

    MeterTable& table();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildMeter(int meter);
    void buildStreamControls();
    void showMeter(int meter);
    void placeLists();
    void showSlider(int value);

    MeterUnit& meters_;
    std::array<QLabel*, 2> createstr_{};
    std::array<GridView*, 2> ppmchan_{};
    std::array<qzkey*, 2> ppmenab_{};
    LogView* lb1_ = nullptr;
    QLabel* metercount_ = nullptr;
    QLineEdit* kmeter_ = nullptr;
    QSlider* Slider1_ = nullptr;
};

}  // namespace orvik

#pragma once

#include <QObject>
#include <QTimer>
#include <string>

#include "meters/MeterStream.h"
#include "meters/MeterTable.h"

namespace orvik {

class MeterStreamPort;

// The meters' state as a device holds it: the meter table and its log, the
// level set by hand (the text of the level field) and the 200 ms stream.
class MeterUnit : public QObject {
    Q_OBJECT

public:
    static constexpr int tickMilliseconds = 200;
    static constexpr int sliderBottom = 130;  // -65 dB in half steps

    explicit MeterUnit(MeterStreamPort& port, QObject* parent = nullptr);

    MeterTable& table() { return table_; }
    const std::string& levelText() const { return levelText_; }
    // The level field's text as sent in every datagram; any text is accepted.
    void setLevelText(std::string text);
    // The slider's position 0..130 (0 dB down to -65 dB in half steps).
    void setSliderValue(int value);
    int sliderValue() const { return sliderValue_; }
    const std::string& metercount() const { return stream_.metercount(); }

signals:
    void levelTextChanged();
    void sliderValueChanged(int value);
    void metercountChanged();

private:
    void Timer1_Action();

    MeterTable table_;
    MeterStream stream_;
    std::string levelText_ = "0";
    int sliderValue_ = 0;
    QTimer timer_;
};

}  // namespace orvik

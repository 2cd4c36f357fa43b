/*
 * Starts a repeating precise 200 ms timer that passes the current level text to the meter stream
 * on each tick. It also keeps the slider position and the level text in step, and it emits each
 * change signal only when the value really changes.
 */
#include "MeterUnit.h"

#include "meters/SliderLevel.h"

namespace orvik {

MeterUnit::MeterUnit(MeterStreamPort& port, QObject* parent)
    : QObject(parent), stream_(table_, port) {
    timer_.setParent(this);
    timer_.setObjectName(QStringLiteral("Timer1"));
    // The controller's meters expect a steady 200 ms.
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(tickMilliseconds);
    connect(&timer_, &QTimer::timeout, this, &MeterUnit::Timer1_Action);
    timer_.start();
}

void MeterUnit::setLevelText(std::string text) {
    if (text == levelText_) return;
    levelText_ = std::move(text);
    emit levelTextChanged();
}

void MeterUnit::setSliderValue(int value) {
    if (value == sliderValue_) return;
    sliderValue_ = value;
    emit sliderValueChanged(value);
    // The slider rewrites the level text, but a later setLevelText by hand stands until the slider
    // moves to another position.
    setLevelText(sliderLevelText(value));
}

void MeterUnit::Timer1_Action() {
    // The count text is compared before and after the tick, so a tick that leaves it unchanged
    // emits nothing.
    const std::string before = stream_.metercount();
    stream_.tick(levelText_);
    if (stream_.metercount() != before) emit metercountChanged();
}

}  // namespace orvik

#pragma once

#include <string>

namespace orvik {

class MeterStreamPort;
class MeterTable;

// Sends the hand-set level of the enabled meter to the controller once per
// timer tick and counts the datagrams handed to the socket.
class MeterStream {
public:
    MeterStream(MeterTable& table, MeterStreamPort& port) : table_(table), port_(port) {}

    // The timer's action: sends only while a meter is enabled.
    void tick(const std::string& levelText);
    void Metersend(const std::string& levelText);

    const std::string& metercount() const { return metercount_; }

private:
    MeterTable& table_;
    MeterStreamPort& port_;
    std::string metercount_ = "00";
};

}  // namespace orvik

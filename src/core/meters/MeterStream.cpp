/*
 * Sends one meter datagram per timer tick while either meter is enabled, and counts each datagram
 * handed to the port as decimal text.
 */
#include "MeterStream.h"

#include <cstdint>

#include "MeterDatagram.h"
#include "MeterStreamPort.h"
#include "MeterTable.h"
#include "protocol/FieldValue.h"

namespace orvik {

void MeterStream::tick(const std::string& levelText) {
    if (table_.enabled(1) || table_.enabled(2)) Metersend(levelText);
}

void MeterStream::Metersend(const std::string& levelText) {
    // With both meters enabled the stream names meter 1 only.
    const int meterNumber = table_.enabled(1) ? 1 : 2;
    const std::string datagram = meterDatagram(meterNumber, levelRecord(levelText));
    // With an unbound port the tick only logs to the meter table, so nothing is sent and the count
    // stays as it was.
    if (!port_.isBound()) {
        table_.AddMessage("udp2 not connected to " + std::to_string(port_.port()));
        return;
    }
    port_.send(datagram);
    // Widened to 64 bits before adding, so the increment itself cannot overflow an int.
    metercount_ = std::to_string(std::int64_t{fieldInt(metercount_)} + 1);
}

}  // namespace orvik

#pragma once

#include <QHostAddress>
#include <QString>
#include <string>

#include "grid/LogLimits.h"

namespace orvik {

// What makes one emulated device different from another in the same process.
struct DeviceConfig {
    static constexpr const char* defaultName = "QZ-Test";
    static constexpr const char* defaultSerial = "K41-00039";
    static constexpr const char* designAddress = "192.168.0.255:10002";

    int number = 1;  // counts from 1 in the order of the devices' addresses
    QHostAddress address{QHostAddress::AnyIPv4};
    std::string name = defaultName;
    std::string serial = defaultSerial;
    // Where the meter stream goes until a datagram teaches another address.
    std::string meterTo = designAddress;
    int idleTimeoutSeconds = 0;  // 0: connections may stay silent for ever
    LogLimits logLimits;         // of each of its logs
};

}  // namespace orvik

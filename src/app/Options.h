#pragma once

#include <QHostAddress>
#include <QStringList>
#include <string>
#include <vector>

#include "ApiOptions.h"
#include "DeviceConfig.h"
#include "grid/LogLimits.h"

namespace orvik {

// The command line. Without options the emulator behaves exactly like the
// device: one device, windows shown, sockets on all addresses.
struct Options {
    static constexpr int exitBadOption = 2;
    static constexpr int exitBindFailed = 3;

    bool headless = false;
    bool quiet = false;
    QHostAddress bindAddress{QHostAddress::AnyIPv4};
    int devices = 1;
    std::string name = DeviceConfig::defaultName;
    std::string serial = DeviceConfig::defaultSerial;
    std::string meterTo = DeviceConfig::designAddress;
    int idleTimeoutSeconds = 0;
    LogLimits logLimits;
    ApiOptions api;

    // Parses the arguments (without the program name first); --help, --version
    // and errors end the program here.
    static Options parse(const QStringList& arguments);

    // One configuration per device, on consecutive addresses from bindAddress.
    std::vector<DeviceConfig> deviceConfigs() const;
};

// "K41-00039" counted on by step: "K41-00040" for 1; the digits keep their width.
std::string countedSerial(const std::string& first, int step);

}  // namespace orvik

/*
 * Owns the process's devices, one per configuration from the options, and produces its startup
 * lines. These are bind failures from open, the ready lines, and a notice about the meter
 * destination. devices_ owns each Device, while view_ keeps the same pointers in the same order
 * for callers that only read.
 */
#include "DeviceSet.h"

#include "ControlServer.h"
#include "Device.h"

namespace orvik {

DeviceSet::DeviceSet(const Options& options)
    : api_(options.api.address), meterTo_(options.meterTo) {
    // Each configuration is moved into its Device.
    for (DeviceConfig& config : options.deviceConfigs()) {
        devices_.push_back(std::make_unique<Device>(std::move(config)));
        view_.push_back(devices_.back().get());
    }
}

DeviceSet::~DeviceSet() = default;

std::vector<std::string> DeviceSet::open() {
    std::vector<std::string> failures;
    for (auto& device : devices_) {
        const std::string failure = device->open();
        // A device that opened fully returns an empty text and adds no line.
        if (!failure.empty()) failures.push_back("device " + std::to_string(device->number()) + ": " + failure);
    }
    return failures;
}

std::vector<std::string> DeviceSet::readyLines(quint16 apiPort) const {
    std::vector<std::string> lines;
    for (const auto& device : devices_) {
        lines.push_back("orvik-emulator: device " + std::to_string(device->number()) +
                        " ready: discovery udp " + device->endpointText(Device::discoveryPort).toStdString() +
                        ", control tcp " + device->endpointText(ControlServer::port).toStdString() +
                        ", meters udp " + device->endpointText(Device::meterPort).toStdString());
    }
    if (api_) {
        // An IPv6 host is bracketed so that the port after it still parses.
        const QString host = api_->protocol() == QAbstractSocket::IPv6Protocol
                                 ? "[" + api_->toString() + "]"
                                 : api_->toString();
        lines.push_back("orvik-emulator: api ready: http://" + host.toStdString() + ":" +
                        std::to_string(apiPort) + "/ (web console at the same address)");
    }
    return lines;
}

std::vector<std::string> DeviceSet::notices() const {
    // Only when the meter destination is still the design default; any other address gives no
    // notice.
    if (meterTo_ != DeviceConfig::designAddress) return {};
    return {"orvik-emulator: the meter stream goes to " + meterTo_ +
            " (a broadcast address) until a controller's datagram teaches another; "
            "--meter-to 127.0.0.1:10006 keeps it on this machine"};
}

}  // namespace orvik

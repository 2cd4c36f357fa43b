#include "DeviceSet.h"

#include "ControlServer.h"
#include "Device.h"

namespace orvik {

DeviceSet::DeviceSet(const Options& options) {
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
        if (!failure.empty()) failures.push_back("device " + std::to_string(device->number()) + ": " + failure);
    }
    return failures;
}

std::vector<std::string> DeviceSet::readyLines() const {
    std::vector<std::string> lines;
    for (const auto& device : devices_) {
        lines.push_back("orvik-emulator: device " + std::to_string(device->number()) +
                        " ready: discovery udp " + device->endpointText(Device::discoveryPort).toStdString() +
                        ", control tcp " + device->endpointText(ControlServer::port).toStdString() +
                        ", meters udp " + device->endpointText(Device::meterPort).toStdString());
    }
    return lines;
}

}  // namespace orvik

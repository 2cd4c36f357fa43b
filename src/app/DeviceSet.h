#pragma once

#include <QHostAddress>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Options.h"

namespace orvik {

class Device;

// The devices of one process, made from the options and opened together.
class DeviceSet {
public:
    explicit DeviceSet(const Options& options);
    ~DeviceSet();

    // Opens every device. Returns "device N: <endpoint>: <reason>" for each
    // that could not bind everything.
    std::vector<std::string> open();
    // One line per device, as a harness waits for it, then with --api one line
    // with the API's URL on the port it listens on.
    std::vector<std::string> readyLines(quint16 apiPort = 0) const;
    // Said once on standard error: where meters go while nobody has taught an address.
    std::vector<std::string> notices() const;

    const std::vector<Device*>& devices() const { return view_; }
    Device& first() { return *devices_.front(); }

private:
    std::vector<std::unique_ptr<Device>> devices_;
    std::vector<Device*> view_;
    std::optional<QHostAddress> api_;
    std::string meterTo_;
};

}  // namespace orvik

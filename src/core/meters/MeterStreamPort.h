#pragma once

#include <string>

namespace orvik {

// The UDP socket the meter datagrams leave from. send() writes to the
// controller's meter address as it stands at that moment.
class MeterStreamPort {
public:
    virtual ~MeterStreamPort() = default;
    virtual bool isBound() const = 0;
    virtual int port() const = 0;
    virtual void send(const std::string& datagram) = 0;
};

}  // namespace orvik

#pragma once

#include <string>
#include <string_view>

namespace orvik {

class FaultHooks;
class ReplyTarget;
class TrafficObserver;

// What a control connection needs of its device.
class ConnectionHost {
public:
    virtual ~ConnectionHost() = default;

    // Inserts a row at the top of the received-lines log.
    virtual void addmessage(const std::string& text) = 0;
    // Dispatches one line; false when its handler failed (already reported).
    virtual bool handleLine(std::string_view line, ReplyTarget* asker) = 0;
    // nullptr when nobody follows the traffic or no fault is planned.
    virtual TrafficObserver* traffic() = 0;
    virtual FaultHooks* faults() = 0;
    virtual int idleTimeoutSeconds() const = 0;
};

}  // namespace orvik

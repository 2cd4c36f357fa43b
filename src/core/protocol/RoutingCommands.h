#pragma once

#include <string>

namespace orvik {

// The routing and mixing handlers; each takes the argument text of its line.
class RoutingCommands {
public:
    virtual ~RoutingCommands() = default;
    virtual void Addgain(std::string args) = 0;
    virtual void Addlabel(std::string args) = 0;
    virtual void Addcross(std::string args) = 0;
    virtual void Addlink(std::string args) = 0;
};

}  // namespace orvik

#pragma once

#include <string>
#include <string_view>

#include "CommandTable.h"
#include "LineFailure.h"

namespace orvik {

// The routing and mixing handlers; each takes the argument text of its line.
class RoutingCommands {
public:
    virtual ~RoutingCommands() = default;
    virtual void Addgain(std::string args) = 0;
    virtual void Addlabel(std::string args) = 0;
    virtual void Addcross(std::string args) = 0;
    virtual void Addlink(std::string args) = 0;

    // Runs the handler of a routing command on the argument text where it lies.
    // The default gives each handler its own copy and reports failures by
    // throwing; handlers that read the view in place and return their failures
    // override it.
    virtual LineFailure serve(Command command, std::string_view args);
};

}  // namespace orvik

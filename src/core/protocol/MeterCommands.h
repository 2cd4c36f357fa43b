#pragma once

#include <string>

namespace orvik {

// The meter handlers. getppmid logs its reply and returns it; the dispatcher
// sends it to the connection that asked.
class MeterCommands {
public:
    virtual ~MeterCommands() = default;
    virtual std::string getppmid() = 0;
    virtual void ppmcreate(std::string args) = 0;
    virtual void ppmenable(std::string args) = 0;
    virtual void ppmaddchan(std::string args) = 0;
    virtual void ppmdelete(std::string args) = 0;
};

}  // namespace orvik

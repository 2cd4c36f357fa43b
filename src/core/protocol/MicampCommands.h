#pragma once

#include <string>
#include <string_view>

#include "CommandTable.h"
#include "LineFailure.h"

namespace orvik {

// The mic/line amplifier and analog output handlers; each takes the argument text.
class MicampCommands {
public:
    virtual ~MicampCommands() = default;
    virtual void Setmode(std::string args) = 0;
    virtual void Setmute(std::string args) = 0;
    virtual void Setphase(std::string args) = 0;
    virtual void Setphantom(std::string args) = 0;
    virtual void Setmicgain(std::string args) = 0;
    virtual void Setlinegain(std::string args) = 0;
    virtual void Setaoutgain(std::string args) = 0;
    virtual void Setaoutmute(std::string args) = 0;

    // Runs the handler of an amplifier or output command on the argument text
    // where it lies. The default gives each handler its own copy and reports
    // failures by throwing; handlers that read the view in place and return
    // their failures override it.
    virtual LineFailure serve(Command command, std::string_view args);
};

}  // namespace orvik

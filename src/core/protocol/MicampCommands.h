#pragma once

#include <string>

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
};

}  // namespace orvik

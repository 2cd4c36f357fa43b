/*
 * Default dispatch from a command to its amplifier or output handler, which copies the argument
 * text into each handler's own string.
 */
#include "MicampCommands.h"

namespace orvik {

LineFailure MicampCommands::serve(Command command, std::string_view args) {
    switch (command) {
        case Command::AdInpMode:
            Setmode(std::string(args));
            break;
        case Command::AdMicLevel:
            Setmicgain(std::string(args));
            break;
        case Command::AdLineLevel:
            Setlinegain(std::string(args));
            break;
        case Command::AdMute:
            Setmute(std::string(args));
            break;
        case Command::DaMute:
            Setaoutmute(std::string(args));
            break;
        case Command::DaOutLevel:
            Setaoutgain(std::string(args));
            break;
        case Command::AdPhanPow:
            Setphantom(std::string(args));
            break;
        case Command::AdPhase:
            Setphase(std::string(args));
            break;
        // Commands outside this group are ignored, not failed.
        default:
            break;
    }
    // Always empty: a handler reports a failure only by throwing, and the exception passes through
    // to the caller.
    return {};
}

}  // namespace orvik

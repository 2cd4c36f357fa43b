/*
 * Default dispatch of the four routing commands to their string-taking handlers; failures leave by
 * exception, so the result is always empty.
 */
#include "RoutingCommands.h"

namespace orvik {

LineFailure RoutingCommands::serve(Command command, std::string_view args) {
    switch (command) {
        case Command::SumCross:
            Addlink(std::string(args));
            break;
        case Command::Gain:
            Addgain(std::string(args));
            break;
        case Command::Cross:
            Addcross(std::string(args));
            break;
        case Command::Label:
            Addlabel(std::string(args));
            break;
        // Other commands do nothing here.
        default:
            break;
    }
    return {};
}

}  // namespace orvik

/*
 * Runs each received command line: it looks up the command word, answers the keep-alive itself and
 * hands every other command to the routing, micamp or meter side of the host. Arguments are
 * everything after the first comma. A line is logged at the top of the received-lines log after
 * its handler returns or throws. shownText_ is reused for the alive and delay texts, so each text
 * is valid only until the next keep-alive or delay line.
 */
#include "Dispatcher.h"

#include <array>
#include <charconv>

#include "DispatchHost.h"
#include "MeterCommands.h"
#include "MicampCommands.h"
#include "RoutingCommands.h"
#include "Splitters.h"
#include "grid/MessageLog.h"

namespace orvik {

LineFailure Dispatcher::serve(std::string_view line, ReplyTarget* asker) {
    const Command command = findCommand(commandWord(line));
    // Set before anything else, so even a keep-alive or unknown line leaves its command here.
    lastCommand_ = command;
    if (command == Command::AliveRequest) {
        // Keep-alive lines return before the log step, so they never show in the received-lines
        // log.
        keepAlive();
        return {};
    }
    const auto comma = line.find(',');
    const std::string_view args =
        comma == std::string_view::npos ? std::string_view() : line.substr(comma + 1);
    LineFailure failure;
    try {
        failure = run(command, args, asker);
    } catch (...) {
        // The line is logged before the exception goes on, so a throwing handler still leaves its
        // line in the log.
        host_.rxlb().insertTop(line);
        throw;
    }
    host_.rxlb().insertTop(line);
    return failure;
}

void Dispatcher::tcpparse(std::string_view line, ReplyTarget* asker) {
    if (const LineFailure failure = serve(line, asker)) failure.raise();
}

void Dispatcher::keepAlive() {
    ++falive_;
    std::array<char, 4> digits;
    // Only the low seven bits are shown, 0 to 127, so at most three digits fit the four-byte
    // buffer; after 130 requests the text is "alive 2".
    const auto end =
        std::to_chars(digits.data(), digits.data() + digits.size(), falive_ & 127u).ptr;
    shownText_.assign("alive ").append(digits.data(), end);
    host_.setAliveText(shownText_);
}

LineFailure Dispatcher::run(Command command, std::string_view args, ReplyTarget* asker) {
    switch (command) {
        case Command::SumCross:
        case Command::Gain:
        case Command::Cross:
        case Command::Label:
            return host_.routing().serve(command, args);
        case Command::AdInpMode:
        case Command::AdMicLevel:
        case Command::AdLineLevel:
        case Command::AdMute:
        case Command::DaMute:
        case Command::DaOutLevel:
        case Command::AdPhanPow:
        case Command::AdPhase:
            return host_.micamp().serve(command, args);
        case Command::GetPpmId: {
            const std::string reply = host_.meters().getppmid();
            if (asker) {
                asker->writeReply(reply);
            } else {
                host_.write2server(reply);
            }
            return {};
        }
        case Command::PpmCreate:
            // The meter handlers take std::string, so each call copies the argument view.
            host_.meters().ppmcreate(std::string(args));
            return {};
        case Command::PpmEnable:
            host_.meters().ppmenable(std::string(args));
            return {};
        case Command::PpmChn:
            host_.meters().ppmaddchan(std::string(args));
            return {};
        case Command::PpmDelete:
            host_.meters().ppmdelete(std::string(args));
            return {};
        case Command::SystemDelay:
            shownText_.assign("sysdelay:").append(args);
            host_.setSysdelayText(shownText_);
            return {};
        case Command::AliveRequest:
        case Command::None:
            return {};
    }
    return {};
}

}  // namespace orvik

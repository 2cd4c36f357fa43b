#include "Dispatcher.h"

#include "CommandTable.h"
#include "DispatchHost.h"
#include "grid/MessageLog.h"
#include "MeterCommands.h"
#include "MicampCommands.h"
#include "RoutingCommands.h"
#include "Splitters.h"

namespace orvik {

void Dispatcher::tcpparse(std::string_view line, ReplyTarget* asker) {
    const Command command = findCommand(commandWord(line));
    if (command == Command::AliveRequest) {
        keepAlive();
        return;
    }
    const auto comma = line.find(',');
    std::string args(comma == std::string_view::npos ? std::string_view() : line.substr(comma + 1));
    try {
        run(command, std::move(args), asker);
    } catch (...) {
        host_.rxlb().insertTop(line);
        throw;
    }
    host_.rxlb().insertTop(line);
}

void Dispatcher::keepAlive() {
    ++falive_;
    host_.setAliveText("alive " + std::to_string(falive_ & 127u));
}

void Dispatcher::run(Command command, std::string args, ReplyTarget* asker) {
    switch (command) {
        case Command::SumCross: return host_.routing().Addlink(std::move(args));
        case Command::Gain: return host_.routing().Addgain(std::move(args));
        case Command::Cross: return host_.routing().Addcross(std::move(args));
        case Command::Label: return host_.routing().Addlabel(std::move(args));
        case Command::AdInpMode: return host_.micamp().Setmode(std::move(args));
        case Command::AdMicLevel: return host_.micamp().Setmicgain(std::move(args));
        case Command::AdLineLevel: return host_.micamp().Setlinegain(std::move(args));
        case Command::AdMute: return host_.micamp().Setmute(std::move(args));
        case Command::DaMute: return host_.micamp().Setaoutmute(std::move(args));
        case Command::DaOutLevel: return host_.micamp().Setaoutgain(std::move(args));
        case Command::AdPhanPow: return host_.micamp().Setphantom(std::move(args));
        case Command::AdPhase: return host_.micamp().Setphase(std::move(args));
        case Command::GetPpmId: {
            const std::string reply = host_.meters().getppmid();
            if (asker) {
                asker->writeReply(reply);
            } else {
                host_.write2server(reply);
            }
            return;
        }
        case Command::PpmCreate: return host_.meters().ppmcreate(std::move(args));
        case Command::PpmEnable: return host_.meters().ppmenable(std::move(args));
        case Command::PpmChn: return host_.meters().ppmaddchan(std::move(args));
        case Command::PpmDelete: return host_.meters().ppmdelete(std::move(args));
        case Command::SystemDelay: return host_.setSysdelayText("sysdelay:" + args);
        case Command::AliveRequest:
        case Command::None: return;
    }
}

}  // namespace orvik

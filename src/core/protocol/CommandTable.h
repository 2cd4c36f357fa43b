#pragma once

#include <string_view>

namespace orvik {

enum class Command {
    None,
    AliveRequest,
    SumCross,
    Gain,
    Cross,
    Label,
    AdInpMode,
    AdMicLevel,
    AdLineLevel,
    AdMute,
    DaMute,
    DaOutLevel,
    AdPhanPow,
    AdPhase,
    GetPpmId,
    PpmCreate,
    PpmEnable,
    PpmChn,
    PpmDelete,
    SystemDelay,
};

// The command a command word names: the first row of the table whose word
// equals it, ignoring letter case; None when no row does.
Command findCommand(std::string_view word);

}  // namespace orvik

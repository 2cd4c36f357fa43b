#include "CommandTable.h"

#include <array>
#include <utility>

#include "FieldValue.h"

namespace orvik {

namespace {

struct Row {
    std::string_view word;
    Command command;
};

// In the order of comparison; both the % and the & form of a set command act alike.
constexpr std::array table{
    Row{"?aliverequest", Command::AliveRequest},
    Row{"%ssumcross", Command::SumCross},      Row{"&ssumcross", Command::SumCross},
    Row{"%sgain", Command::Gain},              Row{"&sgain", Command::Gain},
    Row{"%scross", Command::Cross},            Row{"&scross", Command::Cross},
    Row{"%slabel", Command::Label},            Row{"&slabel", Command::Label},
    Row{"%sadinpmode", Command::AdInpMode},    Row{"&sadinpmode", Command::AdInpMode},
    Row{"%sadmiclevel", Command::AdMicLevel},  Row{"&sadmiclevel", Command::AdMicLevel},
    Row{"%sadlinelevel", Command::AdLineLevel}, Row{"&sadlinelevel", Command::AdLineLevel},
    Row{"%sadmute", Command::AdMute},          Row{"&sadmute", Command::AdMute},
    Row{"&sdamute", Command::DaMute},          Row{"%sdamute", Command::DaMute},
    Row{"&sdaoutlevel", Command::DaOutLevel},  Row{"%sdaoutlevel", Command::DaOutLevel},
    Row{"%sadphanpow", Command::AdPhanPow},    Row{"&sadphanpow", Command::AdPhanPow},
    Row{"%sadphase", Command::AdPhase},        Row{"&sadphase", Command::AdPhase},
    Row{"?gppmid", Command::GetPpmId},
    Row{"%sppmcreate", Command::PpmCreate},    Row{"&sppmcreate", Command::PpmCreate},
    Row{"%sppmenable", Command::PpmEnable},    Row{"&sppmenable", Command::PpmEnable},
    Row{"&sppmchn", Command::PpmChn},          Row{"%sppmchn", Command::PpmChn},
    Row{"&sppmdelete", Command::PpmDelete},    Row{"%sppmdelete", Command::PpmDelete},
    Row{"%ssystemdelay", Command::SystemDelay},
};

}  // namespace

Command findCommand(std::string_view word) {
    for (const Row& row : table) {
        if (equalsIgnoreCase(word, row.word)) return row.command;
    }
    return Command::None;
}

}  // namespace orvik

#include "CommandTable.h"

#include <array>
#include <cstddef>

namespace orvik {

namespace {

// The longest command word, "?aliverequest", "%sadlinelevel" and "%ssystemdelay".
constexpr std::size_t longestWord = 13;

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; }

// A query word after its "?".
Command queryCommand(std::string_view rest) {
    if (rest == "aliverequest") return Command::AliveRequest;
    if (rest == "gppmid") return Command::GetPpmId;
    return Command::None;
}

// A set word after its "%" or "&": both forms act alike, except that the system
// delay has no "&" form. Words of one length share a case, so a word is compared
// with at most five others.
Command setCommand(std::string_view rest) {
    switch (rest.size()) {
        case 5:
            if (rest == "sgain") return Command::Gain;
            break;
        case 6:
            if (rest == "scross") return Command::Cross;
            if (rest == "slabel") return Command::Label;
            break;
        case 7:
            if (rest == "sadmute") return Command::AdMute;
            if (rest == "sdamute") return Command::DaMute;
            if (rest == "sppmchn") return Command::PpmChn;
            break;
        case 8:
            if (rest == "sadphase") return Command::AdPhase;
            break;
        case 9:
            if (rest == "ssumcross") return Command::SumCross;
            break;
        case 10:
            if (rest == "sadinpmode") return Command::AdInpMode;
            if (rest == "sadphanpow") return Command::AdPhanPow;
            if (rest == "sppmcreate") return Command::PpmCreate;
            if (rest == "sppmenable") return Command::PpmEnable;
            if (rest == "sppmdelete") return Command::PpmDelete;
            break;
        case 11:
            if (rest == "sadmiclevel") return Command::AdMicLevel;
            if (rest == "sdaoutlevel") return Command::DaOutLevel;
            break;
        case 12:
            if (rest == "sadlinelevel") return Command::AdLineLevel;
            if (rest == "ssystemdelay") return Command::SystemDelay;
            break;
        default:
            break;
    }
    return Command::None;
}

}  // namespace

// One pass folds the word's case into a small buffer; its first byte and its
// length then leave a handful of candidates at most.
Command findCommand(std::string_view word) {
    if (word.size() < 2 || word.size() > longestWord) return Command::None;
    std::array<char, longestWord> folded;
    for (std::size_t i = 1; i < word.size(); ++i) folded[i] = lower(word[i]);
    const std::string_view rest(folded.data() + 1, word.size() - 1);
    switch (word[0]) {
        case '?': return queryCommand(rest);
        case '%': return setCommand(rest);
        case '&': {
            const Command command = setCommand(rest);
            return command == Command::SystemDelay ? Command::None : command;
        }
        default: return Command::None;
    }
}

}  // namespace orvik

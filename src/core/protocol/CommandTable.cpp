#include "CommandTable.h"

#include <cstddef>

namespace orvik {

namespace {

// The longest command word, "?aliverequest", "%sadlinelevel" and "%ssystemdelay".
constexpr std::size_t longestWord = 13;

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; }

// Whether rest spells word (lower case, of rest's length) in any letter case.
// Folding byte by byte as it compares stops at the first difference, mostly
// within the first bytes, and copies nothing.
bool spells(std::string_view rest, std::string_view word) {
    for (std::size_t i = 0; i < word.size(); ++i) {
        if (lower(rest[i]) != word[i]) return false;
    }
    return true;
}

// A query word after its "?".
Command queryCommand(std::string_view rest) {
    if (rest.size() == 12 && spells(rest, "aliverequest")) return Command::AliveRequest;
    if (rest.size() == 6 && spells(rest, "gppmid")) return Command::GetPpmId;
    return Command::None;
}

// A set word after its "%" or "&": both forms act alike, except that the system
// delay has no "&" form. Words of one length share a case, so a word is compared
// with at most five others.
Command setCommand(std::string_view rest) {
    switch (rest.size()) {
        case 5:
            if (spells(rest, "sgain")) return Command::Gain;
            break;
        case 6:
            if (spells(rest, "scross")) return Command::Cross;
            if (spells(rest, "slabel")) return Command::Label;
            break;
        case 7:
            if (spells(rest, "sadmute")) return Command::AdMute;
            if (spells(rest, "sdamute")) return Command::DaMute;
            if (spells(rest, "sppmchn")) return Command::PpmChn;
            break;
        case 8:
            if (spells(rest, "sadphase")) return Command::AdPhase;
            break;
        case 9:
            if (spells(rest, "ssumcross")) return Command::SumCross;
            break;
        case 10:
            if (spells(rest, "sadinpmode")) return Command::AdInpMode;
            if (spells(rest, "sadphanpow")) return Command::AdPhanPow;
            if (spells(rest, "sppmcreate")) return Command::PpmCreate;
            if (spells(rest, "sppmenable")) return Command::PpmEnable;
            if (spells(rest, "sppmdelete")) return Command::PpmDelete;
            break;
        case 11:
            if (spells(rest, "sadmiclevel")) return Command::AdMicLevel;
            if (spells(rest, "sdaoutlevel")) return Command::DaOutLevel;
            break;
        case 12:
            if (spells(rest, "sadlinelevel")) return Command::AdLineLevel;
            if (spells(rest, "ssystemdelay")) return Command::SystemDelay;
            break;
        default:
            break;
    }
    return Command::None;
}

}  // namespace

// The word's first byte and its length leave a handful of candidates at most.
Command findCommand(std::string_view word) {
    if (word.size() < 2 || word.size() > longestWord) return Command::None;
    const std::string_view rest = word.substr(1);
    switch (word[0]) {
        case '?':
            return queryCommand(rest);
        case '%':
            return setCommand(rest);
        case '&': {
            const Command command = setCommand(rest);
            return command == Command::SystemDelay ? Command::None : command;
        }
        default:
            return Command::None;
    }
}

}  // namespace orvik

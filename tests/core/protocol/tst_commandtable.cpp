#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "protocol/CommandTable.h"

namespace orvik {
namespace {

// Every command word the device knows, in every form it has.
const std::vector<std::pair<std::string, Command>> knownWords = {
    {"?aliverequest", Command::AliveRequest},
    {"%ssumcross", Command::SumCross},
    {"&ssumcross", Command::SumCross},
    {"%sgain", Command::Gain},
    {"&sgain", Command::Gain},
    {"%scross", Command::Cross},
    {"&scross", Command::Cross},
    {"%slabel", Command::Label},
    {"&slabel", Command::Label},
    {"%sadinpmode", Command::AdInpMode},
    {"&sadinpmode", Command::AdInpMode},
    {"%sadmiclevel", Command::AdMicLevel},
    {"&sadmiclevel", Command::AdMicLevel},
    {"%sadlinelevel", Command::AdLineLevel},
    {"&sadlinelevel", Command::AdLineLevel},
    {"%sadmute", Command::AdMute},
    {"&sadmute", Command::AdMute},
    {"%sdamute", Command::DaMute},
    {"&sdamute", Command::DaMute},
    {"%sdaoutlevel", Command::DaOutLevel},
    {"&sdaoutlevel", Command::DaOutLevel},
    {"%sadphanpow", Command::AdPhanPow},
    {"&sadphanpow", Command::AdPhanPow},
    {"%sadphase", Command::AdPhase},
    {"&sadphase", Command::AdPhase},
    {"?gppmid", Command::GetPpmId},
    {"%sppmcreate", Command::PpmCreate},
    {"&sppmcreate", Command::PpmCreate},
    {"%sppmenable", Command::PpmEnable},
    {"&sppmenable", Command::PpmEnable},
    {"%sppmchn", Command::PpmChn},
    {"&sppmchn", Command::PpmChn},
    {"%sppmdelete", Command::PpmDelete},
    {"&sppmdelete", Command::PpmDelete},
    {"%ssystemdelay", Command::SystemDelay},
};

std::string upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// Every other letter upper case, starting with the first.
std::string mixedCase(std::string text) {
    bool up = true;
    for (char& c : text) {
        if (std::isalpha(static_cast<unsigned char>(c))) {
            if (up) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            up = !up;
        }
    }
    return text;
}

TEST(CommandTable, EveryWordInAnyLetterCaseNamesItsCommand) {
    for (const auto& [word, command] : knownWords) {
        for (const std::string& spelling : {word, upper(word), mixedCase(word)}) {
            SCOPED_TRACE(spelling);
            EXPECT_EQ(findCommand(spelling), command);
        }
    }
}

TEST(CommandTable, NearMissesNameNoCommand) {
    const std::string_view misses[] = {
        "",
        "%",
        "?",
        "%s",
        "sgain",
        "#sgain",
        "?sgain",
        "%aliverequest",
        "&aliverequest",
        "%gppmid",
        "&ssystemdelay",
        "%sgai",
        "%sgainx",
        "%sgain ",
        " %sgain",
        "%ssumcros",
        "%ssumcrosss",
        "%sadlinelevelx",
        "%ssystemdelay1",
        "?aliverequest?",
        "%sgaín",
        "%sppm",
        "%scrosS\t",
    };
    for (const std::string_view word : misses) {
        SCOPED_TRACE(word);
        EXPECT_EQ(findCommand(word), Command::None);
    }
}

}  // namespace
}  // namespace orvik

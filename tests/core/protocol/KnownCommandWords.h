/*
 * Lists every command word the device knows with the Command it should name, kept apart from the
 * lookup table so findCommand can be checked against a second source. Most words come as a "%s"
 * and an "&s" pair naming the same command; the two "?" queries and "%ssystemdelay" have a single
 * form.
 */
#pragma once

#include <string_view>

#include "protocol/CommandTable.h"

namespace orvik {

// One entry: the word in lower case as a view of a string literal, which lets the whole table be
// constexpr, and the command it must name.
struct KnownCommandWord {
    std::string_view word;
    Command command;
};

// Every command word the device knows, in every form it has, written out apart
// from the dispatcher's own table.
inline constexpr KnownCommandWord knownCommandWords[] = {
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

}  // namespace orvik

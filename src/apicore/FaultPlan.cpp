/*
 * Holds the fault rules for one device and applies them. add gives each rule an id and a seeded
 * generator, and a reboot rule fires at once. lineArrived, answerDiscovery and meterDatagram walk
 * all faults, skip inactive ones and fold each acting fault into one fate. fire counts each firing
 * and tells the listener. A fault stops acting when its firing count or its duration since add
 * runs out.
 */
#include "FaultPlan.h"

#include <algorithm>
#include <chrono>

#include "protocol/FieldValue.h"
#include "protocol/Splitters.h"

namespace orvik {

using Kind = FaultRule::Kind;

FaultPlan::FaultPlan(std::optional<std::uint64_t> baseSeed, Clock clock)
    : baseSeed_(baseSeed), clock_(std::move(clock)) {}

std::int64_t FaultPlan::steadyMilliseconds() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Ids start at 1 and are not reused after remove. The seed is the rule's own seed, else baseSeed +
// id, else random_device. For example, baseSeed 100 gives the fault with id 3 the seed 103.
int FaultPlan::add(const FaultRule& rule) {
    const int id = nextId_++;
    const std::uint64_t seed =
        rule.seed ? *rule.seed : baseSeed_ ? *baseSeed_ + static_cast<std::uint64_t>(id)
                                           : std::random_device{}();
    Fault& fault = faults_.emplace_back(
        Fault{id, rule, seed, clock_(), 0, 0, std::mt19937_64(seed)});
    // A reboot fires only here. isActive is false for it from then on.
    if (rule.kind == Kind::reboot) fire(fault, noConnection, {});
    return id;
}

bool FaultPlan::remove(int id) {
    const auto found =
        std::find_if(faults_.begin(), faults_.end(), [id](const Fault& f) { return f.id == id; });
    if (found == faults_.end()) return false;
    faults_.erase(found);
    return true;
}

// The duration is measured from startMs with the injected clock. With durationMs 500 and an add at
// 1000, the fault is inactive from 1500 on.
bool FaultPlan::isActive(const Fault& fault) const {
    if (fault.rule.kind == Kind::reboot) return false;
    if (fault.rule.count && fault.fired >= *fault.rule.count) return false;
    if (fault.rule.durationMs && clock_() - fault.startMs >= *fault.rule.durationMs) return false;
    return true;
}

// Only rules that act on lines qualify. Connection and word are optional, and the word is compared
// case-insensitively with the line's command word.
bool FaultPlan::matchesLine(const Fault& fault, int connection, std::string_view word) const {
    if (!fault.rule.actsOnLines() || !isActive(fault)) return false;
    if (fault.rule.connection && *fault.rule.connection != connection) return false;
    if (fault.rule.word && !equalsIgnoreCase(*fault.rule.word, word)) return false;
    return true;
}

// The delay is ms plus a uniform draw from 0 to jitterMs inclusive, taken from the fault's own
// generator.
int FaultPlan::delayOf(Fault& fault) {
    if (fault.rule.jitterMs == 0) return fault.rule.ms;
    std::uniform_int_distribution<int> jitter(0, fault.rule.jitterMs);
    return fault.rule.ms + jitter(fault.random);
}

LineFate FaultPlan::lineArrived(int connection, std::string_view line) {
    const std::string_view word = commandWord(line);
    LineFate fate;
    for (Fault& fault : faults_) {
        // All matching faults combine into one fate. Only those that applyToLine reports as acting
        // are fired and counted.
        if (matchesLine(fault, connection, word) && applyToLine(fault, fate)) {
            fire(fault, connection, line);
        }
    }
    return fate;
}

void FaultPlan::fire(Fault& fault, int connection, std::string_view subject) {
    ++fault.fired;
    if (firedListener_) firedListener_(fault, connection, subject);
}

// False when the fault lets this line pass (close-after before its count).
bool FaultPlan::applyToLine(Fault& fault, LineFate& fate) {
    switch (fault.rule.kind) {
        // With several delay faults, the longest delay wins.
        case Kind::delayAck: fate.delayMs = std::max(fate.delayMs, delayOf(fault)); break;
        case Kind::dropAck: fate.dropAck = true; break;
        case Kind::status1: fate.status1 = true; break;
        case Kind::garbleAck:
            fate.garbleAck = true;
            // The garble generator is reseeded from the fault's generator, so a seeded run garbles
            // the same way. The last garbling fault in the list sets the seed.
            garbleRandom_.seed(fault.random());
            break;
        case Kind::splitAck: fate.splitAck = true; break;
        case Kind::ignoreLines: fate.apply = false; break;
        case Kind::closeAfter:
        case Kind::resetAfter:
            // after defaults to 1, so every matching line acts. With after 3, lines one and two
            // pass, and the third acts and resets the counter.
            if (++fault.matchedSinceFire < fault.rule.after.value_or(1)) return false;
            fault.matchedSinceFire = 0;
            // A reset always wins over a close when both apply.
            if (fate.after != LineFate::After::reset) {
                fate.after = fault.rule.kind == Kind::resetAfter ? LineFate::After::reset
                                                                 : LineFate::After::close;
            }
            break;
        // Kinds that do not act on lines leave the fate alone and are not fired.
        default:
            return false;
    }
    return true;
}

// Changes about a third of the bytes (at least one) to other printable bytes;
// line ends stay, so the controller still sees one line.
void FaultPlan::garble(std::string& ack) {
    // Each byte that is not a line end is replaced with probability 1/3 by a different printable
    // byte, 0x21 to 0x7E. The draw repeats until the byte differs.
    const auto lineEnd = [](char c) { return c == '\r' || c == '\n'; };
    const auto change = [this](char& c) {
        std::uniform_int_distribution<int> printable(0x21, 0x7E);
        char other = c;
        while (other == c) other = static_cast<char>(printable(garbleRandom_));
        c = other;
    };
    std::bernoulli_distribution pick(1.0 / 3);
    bool changed = false;
    for (char& c : ack) {
        if (lineEnd(c) || !pick(garbleRandom_)) continue;
        change(c);
        changed = true;
    }
    const auto first = std::find_if_not(ack.begin(), ack.end(), lineEnd);
    // If the random pass changed nothing, the first byte that is not a line end is changed. An ack
    // made only of line ends stays as it is.
    if (!changed && first != ack.end()) change(*first);
}

// Every active noDiscovery fault fires, not just the first, and any one of them suppresses the
// answer.
bool FaultPlan::answerDiscovery() {
    bool answer = true;
    for (Fault& fault : faults_) {
        if (fault.rule.kind == Kind::noDiscovery && isActive(fault)) {
            fire(fault, noConnection, {});
            answer = false;
        }
    }
    return answer;
}

// Drop and delay may both be set on one datagram. Delays combine as the longest.
DatagramFate FaultPlan::meterDatagram() {
    DatagramFate fate;
    for (Fault& fault : faults_) {
        if (!isActive(fault)) continue;
        if (fault.rule.kind == Kind::dropMeter) {
            fate.drop = true;
            fire(fault, noConnection, {});
        } else if (fault.rule.kind == Kind::delayMeter) {
            fate.delayMs = std::max(fate.delayMs, delayOf(fault));
            fire(fault, noConnection, {});
        }
    }
    return fate;
}

}  // namespace orvik

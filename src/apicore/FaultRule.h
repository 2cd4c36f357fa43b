#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvik {

// One requested misbehaviour, as a test asks for it.
struct FaultRule {
    enum class Kind {
        delayAck,
        dropAck,
        status1,
        garbleAck,
        splitAck,
        closeAfter,
        resetAfter,
        ignoreLines,
        noDiscovery,
        dropMeter,
        delayMeter,
        reboot
    };
    // The settings a rule can have; each kind uses some of them (faultFields).
    enum class Field { ms, jitterMs, count, after, durationMs, word, connection, seed };

    static constexpr int defaultAfter = 1;
    static constexpr int defaultRebootMs = 1000;

    Kind kind = Kind::delayAck;
    int ms = 0;
    int jitterMs = 0;
    std::optional<int> count = std::nullopt;
    std::optional<int> after = std::nullopt;
    std::optional<int> durationMs = std::nullopt;
    std::optional<std::string> word = std::nullopt;
    std::optional<std::int32_t> connection = std::nullopt;
    std::optional<std::uint64_t> seed = std::nullopt;

    bool actsOnLines() const { return kind <= Kind::ignoreLines; }
    // Empty when the rule can be used, otherwise why not (a field its kind
    // does not use, or a value out of its field's range).
    std::string problem() const;
    // Sets the defaults a kind shows: after for close-after and reset-after,
    // the time away of a reboot.
    void fillDefaults();
};

// A setting's name in the API and the whole numbers it may take (word: a
// text that is not empty).
struct FaultFieldRange {
    FaultRule::Field field;
    const char* name;
    std::int64_t low;
    std::int64_t high;
};

// Every field, in the order the API lists them.
const std::vector<FaultFieldRange>& faultFieldRanges();
// The fields a kind uses, and which of them it cannot do without.
bool faultKindUses(FaultRule::Kind kind, FaultRule::Field field);
bool faultKindNeeds(FaultRule::Kind kind, FaultRule::Field field);

const char* faultKindName(FaultRule::Kind kind);
std::optional<FaultRule::Kind> faultKindFromName(std::string_view name);

}  // namespace orvik

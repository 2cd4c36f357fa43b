#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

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
    // Empty when the rule can be used, otherwise why not.
    std::string problem() const;
};

const char* faultKindName(FaultRule::Kind kind);
std::optional<FaultRule::Kind> faultKindFromName(std::string_view name);

}  // namespace orvik

#include "FaultRule.h"

#include <array>

namespace orvik {

namespace {

constexpr std::array<const char*, 12> kindNames = {
    "delay-ack",    "drop-ack",     "status-1",  "garble-ack", "split-ack",   "close-after",
    "reset-after",  "ignore-lines", "no-discovery", "drop-meter", "delay-meter", "reboot"};

constexpr int maxDelayMs = 600000;
constexpr int maxDurationMs = 86400000;

bool inRange(int value, int low, int high) { return value >= low && value <= high; }

}  // namespace

std::string FaultRule::problem() const {
    if (!inRange(ms, 0, maxDelayMs)) return "ms must be 0.." + std::to_string(maxDelayMs);
    if (!inRange(jitterMs, 0, maxDelayMs)) {
        return "jitter_ms must be 0.." + std::to_string(maxDelayMs);
    }
    if (count && *count < 1) return "count must be at least 1";
    if (after && *after < 1) return "after must be at least 1";
    if (after && kind != Kind::closeAfter && kind != Kind::resetAfter) {
        return "after applies to close-after and reset-after only";
    }
    if (durationMs && !inRange(*durationMs, 1, maxDurationMs)) {
        return "duration_ms must be 1.." + std::to_string(maxDurationMs);
    }
    if ((word || connection) && !actsOnLines()) return "word and connection apply to line faults only";
    if (word && word->empty()) return "word must not be empty";
    return {};
}

const char* faultKindName(FaultRule::Kind kind) {
    return kindNames[static_cast<std::size_t>(kind)];
}

std::optional<FaultRule::Kind> faultKindFromName(std::string_view name) {
    for (std::size_t i = 0; i < kindNames.size(); ++i) {
        if (name == kindNames[i]) return static_cast<FaultRule::Kind>(i);
    }
    return std::nullopt;
}

}  // namespace orvik

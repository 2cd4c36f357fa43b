/*
 * Checks fault rules against what each kind accepts and converts kind names in both directions.
 * Each kind has a bit mask of the fields it uses. faultFieldRanges gives each field's API name and
 * numeric bounds. problem() walks those ranges in order and reports the first field that is set on
 * a kind that does not use it, or that lies out of bounds. fillDefaults sets the values that are
 * implied when absent. Name lookups go through one array indexed by the Kind value, so that array
 * must follow the enum's order.
 */
#include "FaultRule.h"

#include <array>
#include <limits>

namespace orvik {

namespace {

using Kind = FaultRule::Kind;
using Field = FaultRule::Field;

// Indexed by the numeric value of Kind, in both directions, so the entries must stay in the enum's
// declaration order.
constexpr std::array<const char*, 12> kindNames = {
    "delay-ack",   "drop-ack",     "status-1",     "garble-ack", "split-ack",   "close-after",
    "reset-after", "ignore-lines", "no-discovery", "drop-meter", "delay-meter", "reboot"};

constexpr std::int64_t maxDelayMs = 600000;
constexpr std::int64_t maxDurationMs = 86400000;
constexpr std::int64_t maxInt = std::numeric_limits<int>::max();
constexpr std::int64_t maxSeed = std::int64_t{1} << 53;  // exact in a JSON number

// Which fields each kind uses: one bit per Field.
constexpr unsigned bit(Field field) { return 1u << static_cast<unsigned>(field); }
constexpr unsigned lineTargets =
    bit(Field::count) | bit(Field::durationMs) | bit(Field::word) | bit(Field::connection);
constexpr unsigned delay = bit(Field::ms) | bit(Field::jitterMs) | bit(Field::seed);
constexpr unsigned datagramTargets = bit(Field::count) | bit(Field::durationMs);
// Also indexed by Kind, in the same order as kindNames. For example, close-after allows count,
// duration_ms, word, connection and after. reboot allows only duration_ms.
constexpr std::array<unsigned, 12> kindFields = {
    delay | lineTargets,              // delay-ack
    lineTargets,                      // drop-ack
    lineTargets,                      // status-1
    lineTargets | bit(Field::seed),   // garble-ack
    lineTargets,                      // split-ack
    lineTargets | bit(Field::after),  // close-after
    lineTargets | bit(Field::after),  // reset-after
    lineTargets,                      // ignore-lines
    datagramTargets,                  // no-discovery
    datagramTargets,                  // drop-meter
    delay | datagramTargets,          // delay-meter
    bit(Field::durationMs),           // reboot
};

// Whether the rule has the field set; ms and jitter_ms count when not 0.
bool isSet(const FaultRule& rule, Field field) {
    // ms and jitterMs are plain ints, so zero counts as unset; "ms": 0 on a drop-ack is not
    // reported as a field that does not apply.
    switch (field) {
        case Field::ms:
            return rule.ms != 0;
        case Field::jitterMs:
            return rule.jitterMs != 0;
        case Field::count:
            return rule.count.has_value();
        case Field::after:
            return rule.after.has_value();
        case Field::durationMs:
            return rule.durationMs.has_value();
        case Field::word:
            return rule.word.has_value();
        case Field::connection:
            return rule.connection.has_value();
        case Field::seed:
            return rule.seed.has_value();
    }
    // Reached only for a value outside Field's enumerators.
    return false;
}

// Widens each numeric field to int64 so that problem() can compare it against the int64 bounds;
// word has no number and yields nullopt.
std::optional<std::int64_t> number(const FaultRule& rule, Field field) {
    switch (field) {
        case Field::ms:
            return rule.ms;
        case Field::jitterMs:
            return rule.jitterMs;
        case Field::count:
            return rule.count;
        case Field::after:
            return rule.after;
        case Field::durationMs:
            return rule.durationMs;
        case Field::connection:
            return rule.connection;
        case Field::seed:
            if (!rule.seed) return std::nullopt;
            // A uint64 seed above maxSeed would not survive narrowing, so it is clamped to maxSeed
            // + 1. That value still fails the range check: a seed of 2^63 is reported like one of
            // 2^53 + 1.
            return *rule.seed > static_cast<std::uint64_t>(maxSeed)
                       ? maxSeed + 1
                       : static_cast<std::int64_t>(*rule.seed);
        case Field::word:
            return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace

const std::vector<FaultFieldRange>& faultFieldRanges() {
    // Built once on the first call. The 0..0 range of word is never checked, because number()
    // returns nullopt for word.
    static const std::vector<FaultFieldRange> ranges = {
        {Field::ms, "ms", 0, maxDelayMs},
        {Field::jitterMs, "jitter_ms", 0, maxDelayMs},
        {Field::count, "count", 1, maxInt},
        {Field::after, "after", 1, maxInt},
        {Field::durationMs, "duration_ms", 1, maxDurationMs},
        {Field::word, "word", 0, 0},
        {Field::connection, "connection", -1, maxInt},
        {Field::seed, "seed", 0, maxSeed},
    };
    return ranges;
}

bool faultKindUses(Kind kind, Field field) {
    // kind must be one of Kind's twelve values, since it indexes kindFields directly.
    return (kindFields[static_cast<std::size_t>(kind)] & bit(field)) != 0;
}

bool faultKindNeeds(Kind kind, Field field) {
    // Only ms of delay-ack and delay-meter is required; every other field a kind uses is optional.
    return field == Field::ms && (kind == Kind::delayAck || kind == Kind::delayMeter);
}

std::string FaultRule::problem() const {
    // Fields are checked in faultFieldRanges order and the first failure is returned. For example,
    // a drop-ack with ms 5 gives "ms does not apply to drop-ack".
    for (const FaultFieldRange& range : faultFieldRanges()) {
        if (!isSet(*this, range.field)) continue;
        if (!faultKindUses(kind, range.field)) {
            return std::string(range.name) + " does not apply to " + faultKindName(kind);
        }
        const auto value = number(*this, range.field);
        // For example, count 0 gives "count must be a whole number 1..2147483647".
        if (value && (*value < range.low || *value > range.high)) {
            return std::string(range.name) + " must be a whole number " + std::to_string(range.low) +
                   ".." + std::to_string(range.high);
        }
    }
    // A word on a kind that does not use it has already been reported by the loop, so this covers
    // only kinds that take a word.
    if (word && word->empty()) return "word must not be empty";
    return {};
}

void FaultRule::fillDefaults() {
    // Only close-after and reset-after use after; an explicit value is kept.
    if (faultKindUses(kind, Field::after) && !after) after = defaultAfter;
    if (kind == Kind::reboot && !durationMs) durationMs = defaultRebootMs;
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

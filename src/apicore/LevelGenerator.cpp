/*
 * Validates generator settings, maps kinds to and from names, and formats levels for the field.
 * levelAt computes the level after a given elapsed time, reading only the fields of the chosen
 * kind. The noise kind draws from a generator seeded with settings.seed, so equal seeds and equal
 * call sequences give equal levels.
 */
#include "LevelGenerator.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace orvik {

namespace {

// Ordered as the Kind enum, since both lookups convert between index and kind.
constexpr std::array<const char*, 5> kindNames = {"constant", "ramp", "sine", "noise", "clip"};
constexpr double quietest = -200;
constexpr double loudest = 50;

bool plausible(double dB) { return std::isfinite(dB) && dB >= quietest && dB <= loudest; }

}  // namespace

std::string GeneratorSettings::problem() const {
    for (double dB : {value, from, to, center, base, peak}) {
        if (!plausible(dB)) return "levels must be -200..50 dB";
    }
    // Up to 250 lets a sine or noise swing span the whole -200..50 range.
    if (!std::isfinite(amplitude) || amplitude < 0 || amplitude > loudest - quietest) {
        return "amplitude must be 0..250 dB";
    }
    // burstMs may be 0, which keeps a clip generator at base.
    if (periodMs < 1 || everyMs < 1 || burstMs < 0) return "periods must be positive";
    if (rateHz < 1 || rateHz > 100) return "rate_hz must be 1..100";
    return {};
}

const char* levelGeneratorKindName(GeneratorSettings::Kind kind) {
    return kindNames[static_cast<std::size_t>(kind)];
}

std::optional<GeneratorSettings::Kind> levelGeneratorKindFromName(std::string_view name) {
    for (std::size_t i = 0; i < kindNames.size(); ++i) {
        if (name == kindNames[i]) return static_cast<GeneratorSettings::Kind>(i);
    }
    return std::nullopt;
}

std::string levelText(double dB) {
    const double tenths = std::round(dB * 10);
    char text[32];
    // Rounds to tenths first: -12.34 gives -123 and "-12.3". -0.04 gives -0, which adding 0.0
    // turns into "0".
    if (std::fmod(tenths, 10) == 0) {
        std::snprintf(text, sizeof text, "%.0f", tenths / 10 + 0.0);
    } else {
        std::snprintf(text, sizeof text, "%.1f", tenths / 10);
    }
    return text;
}

LevelGenerator::LevelGenerator(const GeneratorSettings& settings) : settings_(settings), random_(settings.seed) {}

double LevelGenerator::levelAt(std::int64_t elapsedMs) {
    using Kind = GeneratorSettings::Kind;
    switch (settings_.kind) {
        case Kind::constant: return settings_.value;
        case Kind::ramp: {
            // Phase is the fraction of the current period: 250 ms into a 1000 ms ramp from -60 to
            // 0 gives -45.
            const double phase = static_cast<double>(elapsedMs % settings_.periodMs) / settings_.periodMs;
            return settings_.from + (settings_.to - settings_.from) * phase;
        }
        case Kind::sine: {
            const double phase = static_cast<double>(elapsedMs % settings_.periodMs) / settings_.periodMs;
            return settings_.center + settings_.amplitude * std::sin(2 * std::numbers::pi * phase);
        }
        case Kind::noise: {
            std::uniform_real_distribution<double> spread(-settings_.amplitude, settings_.amplitude);
            return settings_.center + spread(random_);
        }
        // Peak for the first burstMs of each everyMs: at 1050 ms with everyMs 1000 and burstMs
        // 100, 50 < 100 gives peak.
        case Kind::clip: return elapsedMs % settings_.everyMs < settings_.burstMs ? settings_.peak : settings_.base;
    }
    return settings_.value;
}

}  // namespace orvik

#pragma once

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <string_view>

namespace orvik {

// What a generator writes into the level field, in dB.
struct GeneratorSettings {
    enum class Kind { constant, ramp, sine, noise, clip };

    Kind kind = Kind::constant;
    double value = 0;  // constant
    double from = -60, to = 0;  // ramp
    double center = -20, amplitude = 10;  // sine, noise
    double base = -30, peak = 0;  // clip
    int periodMs = 1000;  // ramp, sine
    int everyMs = 1000, burstMs = 100;  // clip
    int rateHz = 5;
    std::uint64_t seed = 0;  // noise

    std::string problem() const;  // empty when usable
};

const char* levelGeneratorKindName(GeneratorSettings::Kind kind);
std::optional<GeneratorSettings::Kind> levelGeneratorKindFromName(std::string_view name);

// A level as the field holds it: decimal, at most one fraction digit.
std::string levelText(double dB);

class LevelGenerator {
public:
    explicit LevelGenerator(const GeneratorSettings& settings);

    const GeneratorSettings& settings() const { return settings_; }
    double levelAt(std::int64_t elapsedMs);

private:
    GeneratorSettings settings_;
    std::mt19937_64 random_;
};

}  // namespace orvik

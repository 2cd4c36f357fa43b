/*
 * Checks level generation: how decibel values are turned into text, the level each generator kind
 * gives at a given millisecond, that seeded noise repeats between generators with equal settings
 * and stays within its spread, and which settings problem() rejects. Each case builds a fresh
 * LevelGenerator from its settings and asks levelAt(ms).
 */
#include <gtest/gtest.h>

#include <vector>

#include "LevelGenerator.h"

using namespace orvik;
using Kind = GeneratorSettings::Kind;

TEST(LevelText, OneFractionDigitAtMost) {
    const std::vector<std::pair<double, std::string>> cases = {
        {0, "0"}, {-0.01, "0"}, {-12.5, "-12.5"}, {-12.04, "-12"}, {-3.25, "-3.3"}, {6, "6"}};
    for (const auto& [dB, text] : cases) EXPECT_EQ(levelText(dB), text) << dB;
}

TEST(LevelGenerator, Shapes) {
    GeneratorSettings ramp{.kind = Kind::ramp, .from = -60, .to = 0, .periodMs = 1000};
    GeneratorSettings sine{.kind = Kind::sine, .center = -20, .amplitude = 10, .periodMs = 400};
    GeneratorSettings clip{
        .kind = Kind::clip, .base = -30, .peak = 0, .everyMs = 1000, .burstMs = 100};
    struct Case {
        GeneratorSettings settings;
        std::int64_t ms;
        double dB;
    };
    // Ramp runs -60 to 0 over 1000 ms, so 500 ms gives -30 and 1250 ms wraps to 250 ms, giving
    // -45. Sine peaks a quarter period in (100 ms, -20+10) and dips at 300 ms (-30). Clip sits at
    // -30 except the first 100 ms of every 1000, so 1099 ms is still in the second burst.
    const std::vector<Case> cases = {
        {ramp, 0, -60},  {ramp, 500, -30}, {ramp, 1250, -45}, {sine, 100, -10},
        {sine, 300, -30}, {clip, 50, 0},    {clip, 150, -30},  {clip, 1099, 0},
    };
    for (const Case& c : cases) {
        LevelGenerator generator(c.settings);
        EXPECT_NEAR(generator.levelAt(c.ms), c.dB, 1e-9) << levelGeneratorKindName(c.settings.kind) << c.ms;
    }
}

TEST(LevelGenerator, SeededNoiseRepeatsWithinItsSpread) {
    const GeneratorSettings settings{.kind = Kind::noise, .center = -20, .amplitude = 6, .seed = 5};
    LevelGenerator a(settings), b(settings);
    bool varies = false;
    const double first = a.levelAt(0);
    EXPECT_EQ(first, b.levelAt(0));
    for (int i = 1; i < 50; ++i) {
        const double dB = a.levelAt(i);
        EXPECT_EQ(dB, b.levelAt(i));
        // The spread is center plus or minus amplitude: -20 ± 6 gives [-26, -14].
        EXPECT_GE(dB, -26);
        EXPECT_LE(dB, -14);
        varies = varies || dB != first;
    }
    // Without this a generator returning a constant level would pass.
    EXPECT_TRUE(varies);
}

TEST(LevelGenerator, Problems) {
    // Default settings are valid, and each single out-of-range field (value 51, negative
    // amplitude, zero period, 101 Hz) must yield a non-empty problem text.
    EXPECT_TRUE(GeneratorSettings{}.problem().empty());
    EXPECT_FALSE(GeneratorSettings{.value = 51}.problem().empty());
    EXPECT_FALSE(GeneratorSettings{.amplitude = -1}.problem().empty());
    EXPECT_FALSE(GeneratorSettings{.periodMs = 0}.problem().empty());
    EXPECT_FALSE(GeneratorSettings{.rateHz = 101}.problem().empty());
}

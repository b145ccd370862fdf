/*
 * Checks the functions that turn pan, voice, note and level values into the harmony screen's texts
 * and bar heights, using fixed examples that include range limits, a missing note and NaN.
 */
#include "processor/HarmonyScreenText.h"

#include <gtest/gtest.h>

#include <limits>

namespace lume::screen
{
TEST(HarmonyScreenText, PanReadsCentreWithinFiveElseSideAndAmount)
{
    // The centre zone excludes 5 itself: -4.9 reads C but -5 reads L5. Amounts are rounded, so
    // -99.6 gives L100, and NaN falls back to C.
    const struct
    {
        float pan;
        const char* text;
    } rows[] = {{0.0f, "C"},      {4.0f, "C"},      {-4.9f, "C"},
                {-5.0f, "L5"},    {5.0f, "R5"},     {-50.0f, "L50"},
                {100.0f, "R100"}, {-99.6f, "L100"}, {std::numeric_limits<float>::quiet_NaN(), "C"}};
    for (const auto& row : rows)
        EXPECT_EQ(panText(row.pan), row.text) << row.pan;
}

TEST(HarmonyScreenText, VoiceNamesTheDegreeAndShiftInAScaleAndTheIntervalInChromatic)
{
    EXPECT_EQ(voiceDescription(true, 9, 4), "+3rd (+4)");
    EXPECT_EQ(voiceDescription(true, 0, -12), "-Octave (-12)");
    EXPECT_EQ(voiceDescription(true, 7, 0), "Unison (0)");
    EXPECT_EQ(voiceDescription(false, 9, 4), "Up Major 3rd");
    // Outside a scale the degree index has no say: index 0 named an octave above, but here the
    // shift of -7 decides.
    EXPECT_EQ(voiceDescription(false, 0, -7), "Down 5th");

    EXPECT_EQ(voiceText(1, true, "+3rd (+4)", "L50"), "V1  +3rd (+4)  L50");
    EXPECT_EQ(voiceText(1, true, "Up Major 3rd", "L50"), "V1  Up Major 3rd  L50");
    EXPECT_EQ(voiceText(2, false, "+5th (+7)", "R50"), "V2  OFF");
}

TEST(HarmonyScreenText, StatusShowsKeyScaleAndNoteOrDashes)
{
    EXPECT_EQ(statusText(1, 0, 57), "C MAJOR   -   A3");
    EXPECT_EQ(statusText(3, 9, 60), "A HARMONIC MINOR   -   C4");
    EXPECT_EQ(statusText(1, 0, -1), "C MAJOR   -   --");
    // Scale 0 leaves the key out, whatever its value.
    EXPECT_EQ(statusText(0, 4, 57), "CHROMATIC   -   A3");
    EXPECT_EQ(statusText(0, 0, -1), "CHROMATIC   -   --");
    EXPECT_EQ(noteName(0), "C-1");
    EXPECT_EQ(noteName(11), "B-1");
    // The octave is note / 12 - 1: 127 / 12 gives 10, so octave 9, and the remainder 7 is G.
    EXPECT_EQ(noteName(127), "G9");
}

TEST(HarmonyScreenText, LevelBarsRunFromAStubAtMinus50ToFullAtMinus6)
{
    constexpr float t = 98.0f;
    EXPECT_FLOAT_EQ(levelBarHeight(-80.0f, t), 0.15f * t);
    EXPECT_FLOAT_EQ(levelBarHeight(-100.0f, t), 0.15f * t);
    EXPECT_FLOAT_EQ(levelBarHeight(-50.0f, t), 0.15f * t);
    // Halfway up the range: (-28 + 50) / 44 = 0.5, so the bar is 0.575 * 98 = 56.35 pixels.
    EXPECT_FLOAT_EQ(levelBarHeight(-28.0f, t), t * (0.15f + 0.85f * 0.5f));
    EXPECT_FLOAT_EQ(levelBarHeight(-6.0f, t), t);
    EXPECT_FLOAT_EQ(levelBarHeight(12.0f, t), t);
    EXPECT_FLOAT_EQ(levelBarHeight(std::numeric_limits<float>::quiet_NaN(), t), 0.15f * t);
}
} // namespace lume::screen

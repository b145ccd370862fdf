#include "KeyFinder.h"
#include "HeldNotes.h"
#include "SungMelody.h"

#include <gtest/gtest.h>

using namespace lume::cli;

namespace
{
KeyFinding findKeyOf(const std::vector<float>& melody)
{
    auto reader = lume::test::readerOver(melody, 48000.0);
    auto notes = trackHeldNotes(*reader);
    EXPECT_TRUE(notes.ok());
    return findKey(pitchClassHistogram(*notes));
}
} // namespace

// One sung melody per kind of scale, from the audio through the plug-in's
// tracker: the modal, pentatonic and blues scales must win over the major or
// minor key that shares most of their notes, and major and minor over them.
TEST(KeyFinder, NamesTheKeyAndScaleOfASungMelodyOfEachKind)
{
    struct Case
    {
        int key, scale;
        const char* text;
    };
    const Case cases[] = {{4, 1, "E major"},
                          {9, 2, "A minor"},
                          {2, 3, "D harmonic minor"},
                          {2, 4, "D dorian"},
                          {7, 5, "G mixolydian"},
                          {0, 6, "C major pentatonic"},
                          {6, 7, "F# minor pentatonic"},
                          {10, 8, "Bb blues"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        [&] // an ASSERT stops only this row
        {
            const auto found = findKeyOf(lume::test::sungMelody({c.key, c.scale, 3, 3, 48000.0}));
            ASSERT_TRUE(found.estimate.has_value()) << c.text << ": " << found.problem;
            EXPECT_EQ(keyText(found.estimate->key, found.estimate->scale), c.text);
            EXPECT_GT(found.estimate->confidence, weakestFit) << c.text;
            EXPECT_LE(found.estimate->confidence, 1.0) << c.text;
        }();
    }
}

TEST(KeyFinder, RefusesToGuessFromTooLittle)
{
    const auto check = [](const PitchClassHistogram& h, const char* expected)
    {
        const auto found = findKey(h);
        EXPECT_FALSE(found.estimate.has_value()) << expected;
        EXPECT_TRUE(found.problem.contains(expected)) << found.problem;
    };
    check({1.0, 0, 0.5, 0, 0.5, 0, 0, 0.5, 0, 0, 0, 0}, "only 2.5 s of held notes");
    check({3.0, 0, 0, 0, 0, 0, 0, 2.0, 0, 0, 0, 0}, "only 2 distinct notes");
    check({1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, "no key fits");
    // Whole-tone: six notes, evenly spread, fitting no scale of the plug-in.
    check({1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0}, "no key fits");

    // Two seconds of singing are too short, whatever the tune.
    auto melody = lume::test::sungMelody({0, 1, 1, 1, 48000.0});
    melody.resize(96000);
    const auto found = findKeyOf(melody);
    EXPECT_FALSE(found.estimate.has_value());
    EXPECT_TRUE(found.problem.contains("s of held notes")) << found.problem;
}

TEST(KeyFinder, ShortNotesDoNotCountAndTheRestCountByDuration)
{
    const std::vector<HeldNote> notes{{60, 0.0, 0.5}, {61, 0.5, 0.07}, {64, 0.57, 0.08}, {72, 0.65, 0.2}};
    const auto h = pitchClassHistogram(notes);
    EXPECT_DOUBLE_EQ(h[0], 0.7);
    EXPECT_DOUBLE_EQ(h[1], 0.0);
    EXPECT_DOUBLE_EQ(h[4], 0.08);
}

#include "KeyFinder.h"
#include "HeldNotes.h"
#include "SungMelody.h"

#include <gtest/gtest.h>

using namespace lume::cli;

namespace
{
std::vector<HeldNote> notesOf(const std::vector<float>& melody)
{
    auto reader = lume::test::readerOver(melody, 48000.0);
    auto notes = trackHeldNotes(*reader);
    EXPECT_TRUE(notes.ok());
    return notes.ok() ? *notes : std::vector<HeldNote>{};
}

KeyFinding keyOfMelody(const std::vector<float>& melody)
{
    return findKeyOf(notesOf(melody));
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
            const auto found = keyOfMelody(lume::test::sungMelody({c.key, c.scale, 3, 3, 48000.0}));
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
    const auto found = keyOfMelody(melody);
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

// D Dorian has the notes of C major and A minor, Eb major those of C minor:
// the melody's last held note decides which name a musician would give it.
TEST(KeyFinder, WhereScalesShareTheirNotesTheMelodysRestingNoteNamesTheKey)
{
    const auto notes = notesOf(lume::test::sungMelody({2, 4, 3, 3, 48000.0}));
    ASSERT_EQ(restingPitchClass(notes), std::optional<int>(2)) << "the sung melody ends on its tonic, D";
    const auto histogram = pitchClassHistogram(notes);
    auto longerOnC = histogram; // as if it had dwelt on C for two seconds more
    longerOnC[0] += 2.0;
    // Seconds per pitch class of a generated C minor melody whose phrases end
    // open: its long Eb alone makes it Eb major, its final C makes it C minor.
    const PitchClassHistogram cMinorOpen{2.9, 0.0, 2.5, 6.8, 0.0, 0.4, 0.0, 1.4, 0.6, 0.0, 1.0, 0.0};
    const struct
    {
        const char* name;
        const PitchClassHistogram& histogram;
        std::optional<int> restsOn;
        const char* text;
    } cases[] = {
        {"no resting note known", histogram, std::nullopt, "D dorian"},
        {"rests on the mode's tonic", histogram, 2, "D dorian"},
        {"rests on the relative minor's tonic", histogram, 9, "A minor"},
        {"rests on the major key's tonic", longerOnC, 0, "C major"},
        // Too little of C for C major to fit at all: the mode stays.
        {"rests on a tonic that hardly sounds", histogram, 0, "D dorian"},
        {"major, no resting note known", cMinorOpen, std::nullopt, "Eb major"},
        {"major, rests on its tonic", cMinorOpen, 3, "Eb major"},
        {"major, rests on the relative minor's tonic", cMinorOpen, 0, "C minor"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto found = findKey(c.histogram, c.restsOn);
        ASSERT_TRUE(found.estimate.has_value()) << found.problem;
        EXPECT_EQ(keyText(found.estimate->key, found.estimate->scale), c.text);
        EXPECT_GE(found.estimate->confidence, weakestFit);
    }

    EXPECT_EQ(restingPitchClass({{62, 0.0, 1.0}, {64, 1.0, 0.5}, {65, 1.5, 0.1}}), std::optional<int>(4));
    EXPECT_EQ(restingPitchClass({{62, 0.0, 0.1}}), std::nullopt);
}

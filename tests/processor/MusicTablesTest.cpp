/*
 * Checks the note arithmetic and naming of HarmonizerProcessor through static functions, so no
 * processor is built or prepared. Each harmony row gives a MIDI note, key, scale and degree with
 * the expected shift in semitones, not the resulting note. The other tests cover out-of-range
 * arguments, interval wording and the order of the editor's entries.
 */
#include "processor/HarmonizerProcessor.h"

#include <gtest/gtest.h>

namespace
{
// Passed on as plain ints, so the order is part of the test; it matches the "scale" choice list in
// the parameter tests.
enum Scale
{
    chromatic,
    major,
    minor,
    harmonicMinor,
    dorian,
    mixolydian,
    majorPentatonic,
    minorPentatonic,
    blues
};
// Numbered like the "deg1" choices: unison is 7, thirdUp 9, tenthUp 15. Moving an entry changes
// what the rows below ask for.
enum Degree
{
    octaveDown,
    seventhDown,
    sixthDown,
    fifthDown,
    fourthDown,
    thirdDown,
    secondDown,
    unison,
    secondUp,
    thirdUp,
    fourthUp,
    fifthUp,
    sixthUp,
    seventhUp,
    octaveUp,
    tenthUp
};
} // namespace

TEST(MusicTables, HarmonyShift)
{
    struct Case
    {
        int note, key, scale, degree, shift;
        const char* why;
    };
    // A note is matched to its nearest scale note, the lower one on a tie, then moved by scale
    // steps with octaves carried. B3 in C major has index 6; two steps give index 8, which wraps
    // to D an octave up: 14 - 11 = 3. C#4 takes the shift of C to E, 4, and lands on F. Shifts are
    // not clamped to the MIDI range: note 0 gets -10.
    const Case cases[] = {
        {64, 0, major, thirdUp, 3, "E4 third up in C is G"},
        {64, 0, major, fifthUp, 7, "E4 fifth up in C is B"},
        {64, 0, major, octaveDown, -12, "octave down"},
        {64, 0, major, octaveUp, 12, "octave up"},
        {64, 0, major, tenthUp, 15, "tenth: G an octave up"},
        {64, 0, major, unison, 0, "unison"},
        {60, 0, major, seventhDown, -10, "C4 seventh down is D3"},
        {61, 0, major, thirdUp, 4, "C#4 ties to C below, keeps its deviation"},
        {66, 0, major, thirdUp, 4, "F#4 ties to F below"},
        {59, 0, major, thirdUp, 3, "B3 to D4"},
        {69, 9, minor, thirdUp, 3, "A4 in A minor to C5"},
        {60, 0, majorPentatonic, seventhUp, 14, "six steps of five reach D an octave up"},
        {67, 7, blues, tenthUp, 17, "G blues tenth"},
        {62, 0, major, secondDown, -2, "D4 down a step to C"},
        {71, 0, major, secondUp, 1, "B4 up a step to C5"},
        {64, 0, harmonicMinor, thirdUp, 4, "E in C harmonic minor snaps to Eb, third up is G"},
        {62, 2, dorian, fifthUp, 7, "D dorian fifth"},
        {67, 7, mixolydian, seventhUp, 10, "G mixolydian seventh is F"},
        {57, 9, minorPentatonic, thirdUp, 5, "A minor pentatonic: A to D"},
        {0, 0, major, seventhDown, -10, "lowest note still resolves"},
        {127, 0, major, tenthUp, 16, "highest note still resolves"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HarmonizerProcessor::harmonyShift(c.note, c.key, c.scale, c.degree), c.shift) << c.why;
}

TEST(MusicTables, DegreesOutsideTheTableUseTheNearestEnd)
{
    // Below the table: 0 steps, no octave; above: 2 steps, no octave.
    EXPECT_EQ(HarmonizerProcessor::harmonyShift(64, 0, major, -3), 0);
    // Two steps from E reach G, 3 semitones; a real tenthUp adds an octave to that, 15.
    EXPECT_EQ(HarmonizerProcessor::harmonyShift(64, 0, major, 40), 3);
}

TEST(MusicTables, ScaleNotes)
{
    EXPECT_EQ(HarmonizerProcessor::scaleNotes(major), (std::vector<int>{0, 2, 4, 5, 7, 9, 11}));
    EXPECT_EQ(HarmonizerProcessor::scaleNotes(chromatic).size(), 12u);
    EXPECT_EQ(HarmonizerProcessor::scaleNotes(blues), (std::vector<int>{0, 3, 5, 6, 7, 10}));
    // Comparing addresses shows that a bad index returns the blues table itself, not an equal
    // copy.
    EXPECT_EQ(&HarmonizerProcessor::scaleNotes(-1), &HarmonizerProcessor::scaleNotes(blues));
    EXPECT_EQ(&HarmonizerProcessor::scaleNotes(9), &HarmonizerProcessor::scaleNotes(blues));
}

TEST(MusicTables, IntervalNamesAcrossTheRange)
{
    const char* names[] = {"Unison", "Minor 2nd", "Major 2nd", "Minor 3rd", "Major 3rd", "4th",   "Tritone",
                           "5th",    "Minor 6th", "Major 6th", "Minor 7th", "Major 7th", "Octave"};
    for (int s = -24; s <= 24; ++s)
    {
        const int a = std::abs(s);
        // 24 is a special case because names[24 - 12] would read "Octave +8ve"; 13 does use the
        // suffix, with names[1].
        juce::String name = a == 24 ? juce::String("2 Octaves")
                                    : (a > 12 ? juce::String(names[a - 12]) + " +8ve" : juce::String(names[a]));
        const juce::String expected = s > 0 ? "Up " + name : (s < 0 ? "Down " + name : name);
        EXPECT_EQ(HarmonizerProcessor::intervalName(s), expected) << s;
    }
    EXPECT_EQ(HarmonizerProcessor::intervalName(7), "Up 5th");
    EXPECT_EQ(HarmonizerProcessor::intervalName(-12), "Down Octave");
    EXPECT_EQ(HarmonizerProcessor::intervalName(13), "Up Minor 2nd +8ve");
    EXPECT_EQ(HarmonizerProcessor::intervalName(19), "Up 5th +8ve");
    EXPECT_EQ(HarmonizerProcessor::intervalName(-24), "Down 2 Octaves");
}

TEST(MusicTables, EditorLayoutList)
{
    EXPECT_EQ(HarmonizerProcessor::editorLayout(),
              juce::StringArray({"!bypass", "#Key",  "=key", "=scale", "=formant", "humanize", "#Voice 1",
                                 "on1",     "=deg1", "int1", "lvl1",   "pan1",     "#Voice 2", "on2",
                                 "=deg2",   "int2",  "lvl2", "pan2",   "#Output",  "dry",      "out"}));
}

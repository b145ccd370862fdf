/*
 * Holds the fixed musical data and turns a sung note into a shift in semitones. The display
 * strings sit in one flat array, and the name functions cut their part out by offset and count.
 * For a shift, harmonyShift takes a row from scaleNotes and a step count from degreeSteps, then
 * measures between two scale tones. Only the index ties a scale or degree name to its numbers, so
 * reordering one list means reordering the other.
 */
#include "processor/HarmonizerProcessor.h"

#include <cstdlib>

namespace
{
// One table of display strings: interval names, then the scale list, the
// degree list and the editor's layout list.
constexpr int intervalsAt = 0, intervalCount = 13;
constexpr int scalesAt = intervalsAt + intervalCount, scaleCount = 9;
constexpr int degreesAt = scalesAt + scaleCount, degreeCount = 16;
constexpr int layoutAt = degreesAt + degreeCount, layoutCount = 21;

const char* const* stringTable()
{
    static const char* const nm[] = {"Unison", "Minor 2nd", "Major 2nd", "Minor 3rd", "Major 3rd", "4th", "Tritone",
                                     "5th", "Minor 6th", "Major 6th", "Minor 7th", "Major 7th", "Octave",
                                     //
                                     "Chromatic", "Major", "Minor", "Harmonic Minor", "Dorian", "Mixolydian",
                                     "Major Pentatonic", "Minor Pentatonic", "Blues",
                                     //
                                     "-Octave", "-7th", "-6th", "-5th", "-4th", "-3rd", "-2nd", "Unison", "+2nd",
                                     "+3rd", "+4th", "+5th", "+6th", "+7th", "+Octave", "+10th",
                                     //
                                     "!bypass", "#Key", "=key", "=scale", "=formant", "humanize", "#Voice 1", "on1",
                                     "=deg1", "int1", "lvl1", "pan1", "#Voice 2", "on2", "=deg2", "int2", "lvl2",
                                     "pan2", "#Output", "dry", "out"};
    // The array's size is deduced, so this catches an entry added or dropped without its count;
    // two swapped entries still pass.
    static_assert(std::size(nm) == layoutAt + layoutCount);
    return nm;
}

juce::StringArray slice(int start, int count)
{
    return juce::StringArray(stringTable() + start, count);
}

struct DegreeSteps
{
    int steps;
    int octave;
};

// Steps count scale tones, not semitones. Whole octaves are kept apart as 12 semitones because
// seven steps make an octave only in a seven-note scale. Degree 15 is two steps plus 12: from C in
// C major, 4 + 12 = 16 semitones.
DegreeSteps degreeSteps(int degree)
{
    static const int st[16] = {0, -6, -5, -4, -3, -2, -1, 0, 1, 2, 3, 4, 5, 6, 0, 2};
    if (degree < 0)
        return {st[0], 0};
    if (degree > 15)
        return {st[15], 0};
    constexpr unsigned octaveMask = 0xC001; // "-Octave", "+Octave", "+10th"
    int octave = 0;
    if ((octaveMask >> degree) & 1u)
        octave = degree == 0 ? -12 : 12;
    return {st[degree], octave};
}

// Rounds toward minus infinity where C++ division rounds toward zero: -1 over 7 gives -1, not 0.
// Without it, toneAt would read before the start of the row for tones below the key.
int floorDiv(int a, int b)
{
    int q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}
} // namespace

const std::vector<int>& HarmonizerProcessor::scaleNotes(int scaleIndex)
{
    static const std::vector<int> sc[9] = {
        {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, // Chromatic
        {0, 2, 4, 5, 7, 9, 11},                 // Major
        {0, 2, 3, 5, 7, 8, 10},                 // Minor
        {0, 2, 3, 5, 7, 8, 11},                 // Harmonic Minor
        {0, 2, 3, 5, 7, 9, 10},                 // Dorian
        {0, 2, 4, 5, 7, 9, 10},                 // Mixolydian
        {0, 2, 4, 7, 9},                        // Major Pentatonic
        {0, 3, 5, 7, 10},                       // Minor Pentatonic
        {0, 3, 5, 6, 7, 10},                    // Blues
    };
    if (scaleIndex < 0 || scaleIndex > 8)
        scaleIndex = 8;
    return sc[scaleIndex];
}

int HarmonizerProcessor::harmonyShift(int note, int key, int scale, int degree)
{
    const auto& row = scaleNotes(scale);
    const int n = static_cast<int>(row.size());

    // Finds the scale tone nearest the note; a tie goes to the lower one, so 61 in C major snaps
    // to 60. Octaves -1 to 11 put candidates around every MIDI note in every key.
    int bestDistance = 99, best = 0;
    for (int o = -1; o <= 11; ++o)
        for (int j = 0; j < n; ++j)
        {
            const int c = key + 12 * o + row[static_cast<size_t>(j)];
            const int distance = std::abs(note - c);
            if (distance < bestDistance || (distance == bestDistance && c < note))
            {
                bestDistance = distance;
                // A flat index counts scale tones up from the key, so moving by a degree is plain
                // addition, even across octaves.
                best = j + n * o;
            }
        }

    auto toneAt = [&](int index)
    {
        const int octave = floorDiv(index, n);
        return key + row[static_cast<size_t>(index - n * octave)] + 12 * octave;
    };

    const auto degreeInfo = degreeSteps(degree);
    const int snapped = toneAt(best);
    const int target = toneAt(best + degreeInfo.steps) + degreeInfo.octave;
    // Measured from the snapped tone, so a note off the scale keeps its offset. Note 61 in C
    // major, degree 9: index 35 is 60, index 37 is 64, and the shift is 4.
    return target - snapped;
}

juce::String HarmonizerProcessor::intervalName(int semitones)
{
    const auto* nm = stringTable() + intervalsAt;
    const int a = std::abs(semitones);
    juce::String name;
    // Two octaves need their own case, or 24 would read "Octave +8ve". Between, 19 becomes nm[7],
    // "5th +8ve".
    if (a == 24)
        name = "2 Octaves";
    else if (a >= 13 && a <= 23)
        name = juce::String(nm[a - 12]) + " +8ve";
    else
        name = nm[juce::jlimit(0, 12, a)];

    if (semitones > 0)
        return "Up " + name;
    if (semitones < 0)
        return "Down " + name;
    return name;
}

const juce::StringArray& HarmonizerProcessor::keyNames()
{
    // The index is the key's distance from C in semitones, which harmonyShift adds directly.
    static const juce::StringArray names{"C", "C#", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B"};
    return names;
}

juce::StringArray HarmonizerProcessor::scaleNames()
{
    return slice(scalesAt, scaleCount);
}

juce::StringArray HarmonizerProcessor::degreeNames()
{
    return slice(degreesAt, degreeCount);
}

juce::StringArray HarmonizerProcessor::layoutEntries()
{
    return slice(layoutAt, layoutCount);
}

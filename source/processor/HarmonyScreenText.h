#pragma once

#include <juce_core/juce_core.h>

/** The texts and bar heights the harmony screen draws, as pure functions so
    that what the singer reads can be checked without painting. */
namespace lume::screen
{
/** "C" for a pan within ±5 of the centre, else "L" or "R" and the rounded
    amount ("L5", "R100"). */
juce::String panText(float pan);

/** What a voice sings: in a scale mode the degree's name and the shift it
    resolves to ("+3rd (+4)", "-Octave (-12)"); in Chromatic mode the interval
    ("Up Major 3rd"). */
juce::String voiceDescription(bool scaleMode, int degree, int shift);

/** The voice's line: "V1  +3rd (+4)  L50" while on, "V2  OFF" while off. */
juce::String voiceText(int voiceNumber, bool on, const juce::String& description, const juce::String& pan);

/** Key, scale and the held note: "C MAJOR   -   A3", "CHROMATIC   -   --".
    `scale` 0 is Chromatic; `note` is a MIDI note number, negative for none. */
juce::String statusText(int scale, int key, int note);

/** Note name with octave, MIDI 57 -> "A3", 0 -> "C-1"; "--" for no note. */
juce::String noteName(int note);

/** Height of a level bar for `db` in a grid `gridHeight` high: a 15 % stub at
    -50 dB and below (and for a level that is not a number), full at -6 dB
    and above, linear in dB between. */
float levelBarHeight(float db, float gridHeight);
} // namespace lume::screen

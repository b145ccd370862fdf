#pragma once

#include "Failure.h"
#include "KeyFinder.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <optional>
#include <vector>

namespace lume::cli
{
/** One stretch of input over which the tracker held the same note. */
struct HeldNote
{
    int note = -1; // MIDI
    double start = 0.0, seconds = 0.0;
};

/** Runs the plug-in's own pitch tracker over all of `reader`, on the mono
    sum the plug-in hears, and returns the stretches of held notes in order
    (silence and unvoiced stretches left out). */
Expected<std::vector<HeldNote>> trackHeldNotes(juce::AudioFormatReader& reader);

/** Seconds per pitch class over the notes held at least `shortest` seconds:
    shorter ones are mostly passing and ornamental notes and glides that
    crossed a boundary, which say little about the key. */
PitchClassHistogram pitchClassHistogram(const std::vector<HeldNote>& notes, double shortest = 0.08);

/** The pitch class of the last note held at least `shortest` seconds: where
    the melody comes to rest. None when no note is held that long. */
std::optional<int> restingPitchClass(const std::vector<HeldNote>& notes, double shortest = 0.25);

/** The key of the melody: its histogram and where it comes to rest. */
KeyFinding findKeyOf(const std::vector<HeldNote>& notes);
} // namespace lume::cli

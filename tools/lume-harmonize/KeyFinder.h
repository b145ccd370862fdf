#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <optional>

namespace lume::cli
{
/** Seconds of held notes per pitch class, C first. */
using PitchClassHistogram = std::array<double, 12>;

/** A key and one of the plug-in's scales, indexed like its scale parameter's choices (never Chromatic). */
struct KeyEstimate
{
    int key = 0;
    int scale = 1;
    /** The winning profile's correlation with the histogram, up to 1. */
    double confidence = 0.0;
};

/** The estimate, or why there is none. */
struct KeyFinding
{
    std::optional<KeyEstimate> estimate;
    juce::String problem;
};

/** Picks the key and scale that fit the histogram best. A scale's fit in a
    key is the correlation of the histogram with the scale's profile rotated
    to the key, less `outsidePenalty` times the share of time sung outside
    the scale's notes: the correlation alone hardly tells a scale from its
    neighbour one altered degree away, the notes actually sung outside it do.
    Major and minor use the Krumhansl-Kessler probe-tone profiles, tried in
    all 24 keys; the other scales use profiles adapted from those. One of the
    other scales wins only when it fits at least `modalMargin` better than the
    best major or minor key, so a melody that never sings the degrees that
    tell two scales apart stays major or minor. The confidence reported is
    the winner's plain correlation.

    A Dorian or Mixolydian winner has the notes of a major key and its
    relative minor, and musicians name the melody by those unless it rests on
    the mode's own tonic: given the pitch class the melody ends on
    (`restingPitchClass`), a mode whose tonic it is not gives way to that
    major or minor key (the one the melody ends on, else the better fit).
    Likewise a major key and its relative minor: the one whose tonic the
    melody ends on wins when it fits within `relativeMargin` of the other.

    No estimate when fewer than `minimumHeldSeconds` of notes are held, when
    fewer than three pitch classes carry a real share, or when the best
    correlation is below `weakestFit` (a flat or scattered histogram). */
KeyFinding findKey(const PitchClassHistogram& histogram, std::optional<int> restingPitchClass = std::nullopt);

/** The correlation of `histogram` with the profile of `scale` in `key`. */
double keyFit(const PitchClassHistogram& histogram, int key, int scale);

/** "E minor", "C major pentatonic": key and scale as a sentence would say them. */
juce::String keyText(int key, int scale);

constexpr double minimumHeldSeconds = 3.0;
constexpr double modalMargin = 0.03;
constexpr double relativeMargin = 0.1;
constexpr double outsidePenalty = 2.0;
constexpr double weakestFit = 0.5;
} // namespace lume::cli

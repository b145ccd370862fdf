#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <optional>

namespace lume::cli
{
/** Seconds of held notes per pitch class, C first. */
using PitchClassHistogram = std::array<double, 12>;

/** A key and one of the plug-in's scales (indexed like "scale", 1..8). */
struct KeyEstimate
{
    int key = 0;
    int scale = 1;
    /** The winning profile's correlation with the histogram, -1..1. */
    double confidence = 0.0;
};

/** The estimate, or why there is none. */
struct KeyFinding
{
    std::optional<KeyEstimate> estimate;
    juce::String problem;
};

/** Picks the key and scale whose tonal profile fits the histogram best.
    The key is the best of the 24 major and minor keys by correlation with
    the Krumhansl-Kessler probe-tone profiles. The other scales have profiles
    adapted from those to their notes; one of them replaces the major or minor
    key only when it fits clearly better: when its correlation, less twice the
    share of time sung outside its notes, beats the same measure of the major
    or minor key by at least `modalMargin`. So a melody that never touches
    the degrees that tell two scales apart stays major or minor.

    No estimate when fewer than `minimumHeldSeconds` of notes are held, when
    fewer than three pitch classes carry a real share, or when no profile fits
    (a flat histogram). */
KeyFinding findKey(const PitchClassHistogram& histogram);

/** The correlation of `histogram` with the profile of `scale` in `key`. */
double keyFit(const PitchClassHistogram& histogram, int key, int scale);

/** "E minor", "C major pentatonic": key and scale as a sentence would say them. */
juce::String keyText(int key, int scale);

constexpr double minimumHeldSeconds = 3.0;
constexpr double modalMargin = 0.03;
constexpr double outsidePenalty = 2.0;
constexpr double weakestFit = 0.5;
} // namespace lume::cli

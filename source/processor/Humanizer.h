#pragma once

#include <juce_core/juce_core.h>

#include <array>

namespace lume
{
/** Slow random pitch drift of the two voices: new targets in -1 ... 1 every
    0.4 s, followed with a 0.3 s time constant. */
class Humanizer
{
public:
    Humanizer() { random.setSeedRandomly(); }

    /** Zeroes the drifts and their targets; the sample counter runs on. */
    void reset() noexcept
    {
        drifts = {};
        targets = {};
    }

    /** Counts `numSamples` more samples, draws new targets when due and moves both drifts
        toward their targets. The engine calls it at its own fixed steps, never per host
        block, so the drift at any sample does not depend on how the host cuts the audio. */
    void advance(int numSamples, double sampleRate) noexcept
    {
        counter += numSamples;
        if (counter > static_cast<int>(0.4 * sampleRate))
        {
            counter = 0;
            targets[0] = 2.0f * random.nextFloat() - 1.0f;
            targets[1] = 2.0f * random.nextFloat() - 1.0f;
        }
        const float k = std::min(1.0f, static_cast<float>(numSamples / (0.3 * sampleRate)));
        for (size_t v = 0; v < drifts.size(); ++v)
            drifts[v] += k * (targets[v] - drifts[v]);
    }

    float drift(int voice) const noexcept { return drifts[static_cast<size_t>(voice)]; }

    /** Makes the drift reproducible (tests). */
    void setSeed(juce::int64 seed) noexcept { random.setSeed(seed); }

private:
    std::array<float, 2> drifts{};
    std::array<float, 2> targets{};
    int counter = 0;
    juce::Random random;
};
} // namespace lume

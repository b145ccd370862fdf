#pragma once

#include <juce_core/juce_core.h>

#include <array>

namespace lume
{
/** Slow random pitch drift of the two voices: new targets in -1 ... 1 every
    0.4 s, followed with a 0.3 s time constant per block. */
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

    /** Counts a block of n samples, draws new targets when due, and returns
        the block's follow factor. */
    float beginBlock(int numSamples, double sampleRate) noexcept
    {
        counter += numSamples;
        if (counter > static_cast<int>(0.4 * sampleRate))
        {
            counter = 0;
            targets[0] = 2.0f * random.nextFloat() - 1.0f;
            targets[1] = 2.0f * random.nextFloat() - 1.0f;
        }
        return std::min(1.0f, static_cast<float>(numSamples / (0.3 * sampleRate)));
    }

    /** Moves one voice's drift toward its target and returns it. */
    float follow(int voice, float k) noexcept
    {
        auto& d = drifts[static_cast<size_t>(voice)];
        d += k * (targets[static_cast<size_t>(voice)] - d);
        return d;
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

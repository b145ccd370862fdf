#pragma once

#include <vector>

namespace lume
{
/** Slowly brings a shifted voice to the loudness of the input it came from.

    The input is delayed by the shifter's latency so both envelopes (0.5 s
    one-pole mean squares) describe the same moment; the gain creeps toward
    their ratio, clamped to 0.25 ... 4.
*/
class LevelMatcher
{
public:
    /** Sizes the delay ring (max(1, latency) samples) and resets the gain to 1. */
    void prepare(int latency, double sampleRate);

    /** Scales `voice` in place; `mono` is the undelayed input of the same block. */
    void process(const float* mono, float* voice, int numSamples) noexcept;

    float gain() const noexcept { return currentGain; }

private:
    std::vector<float> ring;
    int index = 0;
    float inputEnvelope = 0.0f;
    float outputEnvelope = 0.0f;
    float currentGain = 1.0f;
    float coefficient = 0.0f;
};
} // namespace lume

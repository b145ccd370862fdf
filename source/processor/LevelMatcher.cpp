#include "processor/LevelMatcher.h"

#include <algorithm>
#include <cmath>

namespace lume
{
void LevelMatcher::prepare(int latency, double sampleRate)
{
    ring.assign(static_cast<size_t>(std::max(1, latency)), 0.0f);
    index = 0;
    inputEnvelope = 0.0f;
    outputEnvelope = 0.0f;
    currentGain = 1.0f;
    coefficient = static_cast<float>(1.0 - std::exp(-1.0 / (0.5 * sampleRate)));
}

void LevelMatcher::process(const float* mono, float* voice, int numSamples) noexcept
{
    const int size = static_cast<int>(ring.size());
    for (int i = 0; i < numSamples; ++i)
    {
        const float delayed = ring[static_cast<size_t>(index)];
        ring[static_cast<size_t>(index)] = mono[i];
        if (++index == size)
            index = 0;

        inputEnvelope += coefficient * (delayed * delayed - inputEnvelope);
        outputEnvelope += coefficient * (voice[i] * voice[i] - outputEnvelope);
        if (inputEnvelope > 1e-7f && outputEnvelope > 1e-9f)
        {
            const float ratio = std::clamp(std::sqrt(inputEnvelope / outputEnvelope), 0.25f, 4.0f);
            currentGain += (ratio - currentGain) * 0.0002f;
        }
        voice[i] *= currentGain;
    }

    // Envelopes are recursive: one non-finite sample would stick for ever.
    if (!std::isfinite(inputEnvelope) || !std::isfinite(outputEnvelope) || !std::isfinite(currentGain))
    {
        inputEnvelope = 0.0f;
        outputEnvelope = 0.0f;
        currentGain = 1.0f;
    }
}
} // namespace lume

#include "processor/LevelMatcher.h"

#include <algorithm>
#include <cmath>

namespace lume
{
namespace
{
// Blocks are worked through in pieces of this many samples, with the
// delayed input and its envelope on the stack.
constexpr int piece = 256;
} // namespace

void LevelMatcher::prepare(int latency, double sampleRate)
{
    ring.assign(static_cast<size_t>(std::max(1, latency)), 0.0f);
    index = 0;
    matches = {};
    coefficient = static_cast<float>(1.0 - std::exp(-1.0 / (0.5 * sampleRate)));
}

void LevelMatcher::process(const float* mono, float* voice1, float* voice2, int numSamples) noexcept
{
    float* voice[voices] = {voice1, voice2};
    float delayed[piece], envelopes[voices][piece];
    for (int start = 0; start < numSamples; start += piece)
    {
        const int n = std::min(piece, numSamples - start);
        delayInput(mono + start, delayed, n);
        const bool shared = matches[0].inputEnvelope == matches[1].inputEnvelope;
        followInput(delayed, matches[0].inputEnvelope, envelopes[0], n);
        if (!shared)
            followInput(delayed, matches[1].inputEnvelope, envelopes[1], n);
        for (size_t v = 0; v < voices; ++v)
        {
            const float* inputEnvelopes = shared ? envelopes[0] : envelopes[v];
            matches[v].inputEnvelope = inputEnvelopes[n - 1];
            matchVoice(matches[v], inputEnvelopes, voice[v] + start, n);
        }
    }

    // Envelopes are recursive: one non-finite sample would stick for ever.
    for (auto& m : matches)
        if (!std::isfinite(m.inputEnvelope) || !std::isfinite(m.outputEnvelope) || !std::isfinite(m.gain))
            m = {};
}

void LevelMatcher::delayInput(const float* mono, float* delayed, int n) noexcept
{
    const int size = static_cast<int>(ring.size());
    for (int done = 0; done < n;)
    {
        const int run = std::min(n - done, size - index);
        std::copy_n(ring.data() + index, run, delayed + done);
        std::copy_n(mono + done, run, ring.data() + index);
        done += run;
        index += run;
        if (index == size)
            index = 0;
    }
}

void LevelMatcher::followInput(const float* delayed, float envelope, float* envelopes, int n) const noexcept
{
    const float c = coefficient;
    for (int i = 0; i < n; ++i)
    {
        envelope += c * (delayed[i] * delayed[i] - envelope);
        envelopes[i] = envelope;
    }
}

void LevelMatcher::matchVoice(Match& match, const float* inputEnvelopes, float* voice, int n) const noexcept
{
    const float c = coefficient;
    float envelope = match.outputEnvelope, gain = match.gain;
    for (int i = 0; i < n; ++i)
    {
        const float x = voice[i];
        const float input = inputEnvelopes[i];
        envelope += c * (x * x - envelope);
        if (input > 1e-7f && envelope > 1e-9f)
        {
            const float ratio = std::clamp(std::sqrt(input / envelope), 0.25f, 4.0f);
            gain += (ratio - gain) * 0.0002f;
        }
        voice[i] = x * gain;
    }
    match.outputEnvelope = envelope;
    match.gain = gain;
}
} // namespace lume

#include "processor/LevelMatcher.h"

#include "processor/WideLoops.h"
#include "shifter/Lanes.h"

#include <algorithm>
#include <cmath>

namespace lume
{
namespace
{
using namespace wyvel::linear::lanes;

// Blocks are worked through in pieces of this many samples, with the delayed
// input on the stack.
constexpr int piece = 256;
constexpr float inputFloor = 1e-7f, outputFloor = 1e-9f, creep = 0.0002f;

// Lane-wise square root, correctly rounded like std::sqrt, on the lanes'
// own back end.
inline F4 squareRoot(F4 x) noexcept
{
#if defined(WYVEL_LANES_SSE)
    return {_mm_sqrt_ps(x.v)};
#elif defined(WYVEL_LANES_NEON) && defined(__aarch64__)
    return {vsqrtq_f32(x.v)};
#else
    float v[4];
    store(v, x);
    for (float& e : v)
        e = std::sqrt(e);
    return load(v);
#endif
}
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
    float delayed[piece];
    for (int start = 0; start < numSamples; start += piece)
    {
        const int n = std::min(piece, numSamples - start);
        delayInput(mono + start, delayed, n);
        int done = 0;
        if (matches[0].inputEnvelope == matches[1].inputEnvelope)
        {
#if LUME_WIDE_LOOPS
            if (wide::avx())
                done = matchTogetherAvx(delayed, voice1 + start, voice2 + start, n);
            else
#endif
                done = matchTogether(delayed, voice1 + start, voice2 + start, n);
        }
        for (size_t v = 0; v < voices; ++v)
            matchVoice(matches[v], delayed + done, voice[v] + start + done, n - done);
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

// Lanes: {voice 1, voice 2, input, input}. Every lane runs the same envelope
// step; the gains use the input lane's envelope against each voice's. Whole
// groups of four samples only; returns how many samples it matched.
[[gnu::always_inline]] inline int LevelMatcher::matchTogether(const float* delayed, float* voice1, float* voice2,
                                                              int n) noexcept
{
    const F4 c = splat(coefficient), k = splat(creep), low = splat(0.25f), high = splat(4.0f);
    const F4 inputAbove = splat(inputFloor), outputAbove = splat(outputFloor), zero = splat(0.0f);
    const float startEnvelopes[4] = {matches[0].outputEnvelope, matches[1].outputEnvelope, matches[0].inputEnvelope,
                                     matches[0].inputEnvelope};
    const float startGains[4] = {matches[0].gain, matches[1].gain, 1.0f, 1.0f};
    F4 envelope = load(startEnvelopes), gain = load(startGains);

    auto step = [&](F4 x) noexcept
    {
        envelope = envelope + c * (x * x - envelope);
        F4 unused, input;
        interleave(envelope, envelope, unused, input); // {in, in, in, in}
        const F4 ratio = min(high, max(low, squareRoot(input / envelope)));
        const F4 moving = select(less(outputAbove, envelope), less(inputAbove, input), zero);
        gain = select(moving, gain + (ratio - gain) * k, gain);
        return x * gain;
    };

    const int fours = n & ~3;
    for (int i = 0; i < fours; i += 4)
    {
        F4 s0 = load(voice1 + i), s1 = load(voice2 + i), s2 = load(delayed + i), s3 = s2;
        transpose(s0, s1, s2, s3); // sample by sample
        F4 y0 = step(s0), y1 = step(s1), y2 = step(s2), y3 = step(s3);
        transpose(y0, y1, y2, y3); // voice by voice
        store(voice1 + i, y0);
        store(voice2 + i, y1);
    }

    float e[4], g[4];
    store(e, envelope);
    store(g, gain);
    matches[0] = {e[2], e[0], g[0]};
    matches[1] = {e[2], e[1], g[1]};
    return fours;
}

#if LUME_WIDE_LOOPS
LUME_AVX_TARGET int LevelMatcher::matchTogetherAvx(const float* delayed, float* voice1, float* voice2, int n) noexcept
{
    return matchTogether(delayed, voice1, voice2, n);
}
#endif

void LevelMatcher::matchVoice(Match& match, const float* delayed, float* voice, int n) const noexcept
{
    const float c = coefficient;
    auto [input, output, gain] = match;
    for (int i = 0; i < n; ++i)
    {
        const float x = voice[i];
        input += c * (delayed[i] * delayed[i] - input);
        output += c * (x * x - output);
        if (input > inputFloor && output > outputFloor)
        {
            const float ratio = std::clamp(std::sqrt(input / output), 0.25f, 4.0f);
            gain += (ratio - gain) * creep;
        }
        voice[i] = x * gain;
    }
    match = {input, output, gain};
}
} // namespace lume

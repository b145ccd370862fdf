#include "processor/LowPassPair.h"

#include "processor/WideLoops.h"
#include "shifter/Lanes.h"

namespace lume
{
void LowPassPair::prepare(double sampleRate, float frequency, float q)
{
    const auto coefficients = juce::dsp::IIR::Coefficients<float>::makeLowPass(sampleRate, frequency, q);
    const float* c = coefficients->getRawCoefficients();
    b0 = c[0];
    b1 = c[1];
    b2 = c[2];
    a1 = c[3];
    a2 = c[4];
    reset();
}

void LowPassPair::reset() noexcept
{
    state1 = {};
    state2 = {};
}

void LowPassPair::process(const float* input, float* output, int numSamples) noexcept
{
#if LUME_WIDE_LOOPS
    if (wide::avx())
    {
        runAvx(input, output, numSamples);
        return;
    }
#endif
    run(input, output, numSamples);
}

[[gnu::always_inline]] inline void LowPassPair::run(const float* input, float* output, int numSamples) noexcept
{
    // The second section runs one sample behind the first, side by side in
    // two lanes: lane 0 takes input sample i, lane 1 the first section's
    // output i - 1.
    if (numSamples <= 0)
        return;
    using namespace wyvel::linear::lanes;
    auto first = [&](float x) noexcept
    {
        const float y = (x * b0) + state1[0];
        state1[0] = (x * b1) - (y * a1) + state1[1];
        state1[1] = (x * b2) - (y * a2);
        return y;
    };

    float y = first(input[0]);
    const float start1[4] = {state1[0], state2[0], 0.0f, 0.0f}, start2[4] = {state1[1], state2[1], 0.0f, 0.0f};
    F4 s1 = load(start1), s2 = load(start2), out = splat(y);
    const F4 c0 = splat(b0), c1 = splat(b1), c2 = splat(b2), d1 = splat(a1), d2 = splat(a2);
    for (int i = 1; i < numSamples; ++i)
    {
        const F4 u = shiftUp1(out, splat(input[i]));
        out = (u * c0) + s1;
        s1 = (u * c1) - (out * d1) + s2;
        s2 = (u * c2) - (out * d2);
        float lanes[4];
        store(lanes, out);
        output[i - 1] = lanes[1];
    }
    float lanes[4];
    store(lanes, out);
    y = lanes[0];
    store(lanes, s1);
    state1[0] = lanes[0];
    state2[0] = lanes[1];
    store(lanes, s2);
    state1[1] = lanes[0];
    state2[1] = lanes[1];

    const float z = (y * b0) + state2[0];
    state2[0] = (y * b1) - (z * a1) + state2[1];
    state2[1] = (y * b2) - (z * a2);
    output[numSamples - 1] = z;
}

void LowPassPair::settle() noexcept
{
    for (auto* state : {&state1, &state2})
        for (float& v : *state)
            juce::dsp::util::snapToZero(v);
}

#if LUME_WIDE_LOOPS
LUME_AVX_TARGET void LowPassPair::runAvx(const float* input, float* output, int numSamples) noexcept
{
    run(input, output, numSamples);
}
#endif
} // namespace lume

/*
 * Runs two identical low-pass sections through the engine table, with their coefficients and state
 * kept in `sections` between calls.
 */
#include "processor/LowPassPair.h"

#include "processor/EngineKernels.h"

namespace lume
{
void LowPassPair::prepare(double sampleRate, float frequency, float q)
{
    const auto coefficients = juce::dsp::IIR::Coefficients<float>::makeLowPass(sampleRate, frequency, q);
    const float* c = coefficients->getRawCoefficients();
    sections.b0 = c[0];
    sections.b1 = c[1];
    sections.b2 = c[2];
    sections.a1 = c[3];
    sections.a2 = c[4];
    reset();
}

void LowPassPair::reset() noexcept
{
    sections.state1 = {};
    sections.state2 = {};
}

void LowPassPair::process(const float* input, float* output, int numSamples) noexcept
{
    loops->lowPass(sections, input, output, numSamples);
}

// Since process() does not flush, its result cannot depend on how the signal is split; tiny values
// go only when this is called.
void LowPassPair::settle() noexcept
{
    for (auto* state : {&sections.state1, &sections.state2})
        for (float& v : *state)
            juce::dsp::util::snapToZero(v);
}
} // namespace lume

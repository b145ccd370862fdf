#pragma once

#include "processor/EngineKernels.h"

#include <juce_dsp/juce_dsp.h>

#include <array>

namespace lume
{
/** Two cascaded, identical second-order low-pass sections: the pitch
    tracker's anti-alias filter. Each section does the operations of
    juce::dsp::IIR::Filter (transposed direct form II) in the same order, and
    tiny state values are flushed at the end of every process() call as that
    filter does, so the two give the same samples; here the sections share one
    pass over the signal. */
class LowPassPair
{
public:
    /** JUCE's makeLowPass coefficients for both sections; clears the state. */
    void prepare(double sampleRate, float frequency, float q);

    void reset() noexcept;

    /** Filters numSamples samples; input and output may be the same array. Split into
        any calls, a signal gives the same samples. */
    void process(const float* input, float* output, int numSamples) noexcept;

    /** Clears state values too small to matter, so a decayed filter holds exact zeros. */
    void settle() noexcept;

    /** The engine table the filter runs from (the scalar one until told); every table gives
        the same samples. */
    void useKernels(const engine::Table& table) noexcept { loops = &table; }

private:
    engine::LowPassSections sections;
    const engine::Table* loops = engine::present().front();
};
} // namespace lume

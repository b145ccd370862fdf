#pragma once

#include "processor/EngineKernels.h"
#include "processor/SampleDelay.h"

#include <array>
#include <cstddef>

namespace lume
{
/** Slowly brings each of the two shifted voices to the loudness of the input
    they came from.

    The input is delayed by the shifter's latency so that the envelopes (0.5 s
    one-pole mean squares) of input and voice describe the same moment; each
    voice's gain creeps toward the ratio of the two, clamped to 0.25 ... 4.
    Both voices come from the same input, so they share its delay ring. While
    their copies of the input envelope agree (always, unless one voice had to
    recover from a non-finite value) the three envelopes and two gains run
    side by side in the lanes of one vector, with each voice's arithmetic
    unchanged.
*/
class LevelMatcher
{
public:
    static constexpr int voices = 2;

    /** Sizes the delay ring (max(1, latency) samples) and resets both gains to 1. */
    void prepare(int latency, double sampleRate);

    /** Scales both voices in place; `mono` is the undelayed input of the same block. */
    void process(const float* mono, float* voice1, float* voice2, int numSamples) noexcept;

    float gain(int voice) const noexcept { return matches[static_cast<size_t>(voice)].gain; }

    /** The engine table the two-voice pass runs from (the scalar one until told); every table
        gives the same samples. */
    void useKernels(const engine::Table& table) noexcept { loops = &table; }

private:
    struct Match
    {
        float inputEnvelope = 0.0f;
        float outputEnvelope = 0.0f;
        float gain = 1.0f;
    };

    void matchVoice(Match& match, const float* delayed, float* voice, int numSamples) const noexcept;

    SampleDelay inputDelay;
    float coefficient = 0.0f;
    std::array<Match, voices> matches{};
    const engine::Table* loops = engine::present().front();
};
} // namespace lume

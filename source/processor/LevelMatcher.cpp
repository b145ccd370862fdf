/*
 * Evens out loudness by following the mean squares of the delayed input and of each voice, and
 * scaling each voice by a creeping gain. Each piece goes through the table's two-voice pass first,
 * then matchVoice finishes what that pass left. Both work on the same `matches`, which carry
 * envelopes and gains across pieces and blocks, so prepare must run before process.
 */
#include "processor/LevelMatcher.h"

#include "processor/EngineKernels.h"
#include "processor/MatchStep.h"
#include "shifter/Lanes.h"

#include <algorithm>
#include <cmath>

namespace lume
{
namespace
{
// Blocks are worked through in pieces of this many samples, with the delayed
// input on the stack.
constexpr int piece = 256;
using engine::MatchPair;
} // namespace

void LevelMatcher::prepare(int latency, double sampleRate)
{
    inputDelay.prepare(latency);
    matches = {};
    // One-pole step for a 0.5 s time constant: at 48 kHz, 1 - exp(-1/24000), about 0.0000417 per
    // sample.
    coefficient = static_cast<float>(1.0 - std::exp(-1.0 / (0.5 * sampleRate)));
}

void LevelMatcher::process(const float* mono, float* voice1, float* voice2, int numSamples) noexcept
{
    float* voice[voices] = {voice1, voice2};
    float delayed[piece];
    for (int start = 0; start < numSamples; start += piece)
    {
        const int n = std::min(piece, numSamples - start);
        inputDelay.process(mono + start, delayed, n);
        int done = 0;
        if (matches[0].inputEnvelope == matches[1].inputEnvelope)
        {
            MatchPair pair{coefficient,
                           matches[0].inputEnvelope,
                           {matches[0].outputEnvelope, matches[1].outputEnvelope},
                           {matches[0].gain, matches[1].gain}};
            // Only whole groups of four are done here: a piece of 45 returns 44 and leaves one
            // sample per voice. When the input envelopes differ, `done` stays 0 and matchVoice
            // takes the whole piece.
            done = loops->matchTogether(pair, delayed, voice1 + start, voice2 + start, n);
            for (size_t v = 0; v < voices; ++v)
                matches[v] = {pair.inputEnvelope, pair.outputEnvelope[v], pair.gain[v]};
        }
        for (size_t v = 0; v < voices; ++v)
            matchVoice(matches[v], delayed + done, voice[v] + start + done, n - done);
    }

    // Envelopes are recursive: one non-finite sample would stick for ever.
    for (auto& m : matches)
        if (!std::isfinite(m.inputEnvelope) || !std::isfinite(m.outputEnvelope) || !std::isfinite(m.gain))
            m = {};
}

void LevelMatcher::matchVoice(Match& match, const float* delayed, float* voice, int n) const noexcept
{
    // One voice on one lane: the two-voice pass's step, so either gives the same samples.
    using namespace wyvel::linear::lanes::one;
    using engine::envelopeStep, engine::gainStep;
    const F1 c{coefficient};
    const engine::MatchConstants<F1> constants{{MatchPair::creep},       {0.25f}, {4.0f}, {MatchPair::inputFloor},
                                               {MatchPair::outputFloor}, {0.0f}};
    F1 input{match.inputEnvelope}, output{match.outputEnvelope}, gain{match.gain};
    for (int i = 0; i < n; ++i)
    {
        // Read before scaling, so the output envelope follows the unscaled voice and the gain
        // never feeds back into its own measurement.
        const F1 x{voice[i]};
        input = envelopeStep(input, F1{delayed[i]}, c);
        output = envelopeStep(output, x, c);
        gain = gainStep(gain, input, output, constants);
        voice[i] = (x * gain).v[0];
    }
    match = {input.v[0], output.v[0], gain.v[0]};
}
} // namespace lume

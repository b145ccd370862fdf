#pragma once

#include "processor/EngineKernels.h"
#include "processor/HumanizeLines.h"
#include "processor/RampBank.h"
#include "processor/SampleDelay.h"

#include <array>

namespace lume
{
/** The harmonizer's output stage: the latency-compensated dry input plus
    both voices, each through its humanize delay, level and constant-power
    pan, times the output gain, or the delayed dry signal alone in bypass.

    Nine linear ramps (dry gain; per voice level, left and right pan gain and
    humanize delay) move every parameter change over 50 ms and advance once
    per sample in every mode. The work runs in pieces of `piece` samples:
    the ramps' values for a piece are laid out once, then one mix loop runs
    four samples at a time and the piece's tail one at a time. The results
    are those of the plain per-sample mix, operation for operation.
*/
class VoiceMixer
{
public:
    /** Length of each humanize delay line; a delay is at most this minus 2. */
    static constexpr int delayLineSize = HumanizeLines::size;
    static constexpr int piece = 128;

    /** What the ramps move toward; set once per block. */
    struct Targets
    {
        bool dryOn = true;
        std::array<float, 2> level{}, panLeft{}, panRight{}, delay{};
    };

    /** Sizes the dry delay to max(1, latency) samples and clears it and the
        delay lines. Ramps last floor(0.05 x sampleRate) samples; levels and
        delays start at 0, pans at their targets, the dry gain at 1 or 0. */
    void prepare(double sampleRate, int latency, bool dryOn);

    void setTargets(const Targets& targets) noexcept;

    /** The engine table the mix runs from (the scalar one until told); every table gives the
        same samples. */
    void useKernels(const engine::Table& table) noexcept { loops = &table; }

    /** Mixes in place: `left` and `right` hold the block's input and receive
        the output. peaks = {output, voice 1, voice 2}, raised, never lowered. */
    void process(float* left, float* right, const float* voice1, const float* voice2, int numSamples, bool bypass,
                 float outputGain, std::array<float, 3>& peaks) noexcept;

private:
    enum Ramp
    {
        dryGain,
        level1,
        level2,
        panLeft1,
        panLeft2,
        panRight1,
        panRight2,
        delay1,
        delay2,
        rampCount
    };

    RampBank<rampCount, piece> ramps;
    SampleDelay dryDelay[2];
    alignas(16) std::array<float, piece> dry[2]{};
    HumanizeLines lines;
    int lineIndex = 0;
    const engine::Table* loops = engine::present().front();
};
} // namespace lume

#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstdint>
#include <vector>

namespace lume
{
/** The harmonizer's output stage: the latency-compensated dry input plus
    both voices, each through its humanize delay, level and constant-power
    pan, times the output gain, or the delayed dry signal alone in bypass.

    Nine linear ramps (dry gain; per voice level, left and right pan gain and
    humanize delay) move every parameter change over 50 ms and advance once
    per sample in every mode. The work runs in pieces of `piece` samples:
    each ramp's values for a piece are laid out once (a ramp at rest is a
    constant that stays laid out from piece to piece), then the mix runs four
    samples at a time. The results are those of the plain per-sample mix,
    operation for operation.
*/
class VoiceMixer
{
public:
    /** Length of each humanize delay line; a delay is at most this minus 2. */
    static constexpr int delayLineSize = 4096;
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

    struct Piece
    {
        const float* voice[2];
        float* outLeft;
        float* outRight;
        bool bypass;
        float outputGain;
    };

    void layOutRamps(int n) noexcept;
    void delayDry(const float* left, const float* right, int n) noexcept;
    void writeVoices(const float* const* voices, int n) noexcept;
    void mixFours(const Piece& p, int n, std::array<float, 3>& peaks) noexcept;
    void mixFoursAvx(const Piece& p, int n, std::array<float, 3>& peaks) noexcept;
    void mixSamples(const Piece& p, int from, int to, bool writeLines, std::array<float, 3>& peaks) noexcept;

    std::array<juce::SmoothedValue<float>, rampCount> ramps;
    // values[r][i]: ramp r's value at sample i of the current piece.
    alignas(16) std::array<std::array<float, piece>, rampCount> values{};
    // The bits of the constant a resting ramp's row holds, or none.
    std::array<std::uint64_t, rampCount> laidOut{};

    // Dry delay: two rings of max(1, latency) samples.
    std::vector<float> dryRing[2];
    int dryIndex = 0;
    alignas(16) std::array<float, piece> dry[2]{};

    // Humanize delay lines, each stored twice in a row (plus four values), so a
    // read at any position from -delayLineSize up needs no wrapping.
    std::vector<float> lines[2];
    int lineIndex = 0;
};
} // namespace lume

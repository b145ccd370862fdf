#pragma once

#include "Analysis.h"
#include "BlockTiming.h"
#include "ShiftRecords.h"
#include "Voice.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace wyvel::stretch
{
/** Spectral pitch shifter: every hop it analyses the newest window of input, moves the
    spectral peaks by the pitch ratio (optionally holding the spectral envelope in place),
    continues each output bin's phase in time and locks it to its neighbours in frequency,
    and overlap-adds the resynthesised frame. Input and output counts are equal in this
    system, so time is never stretched. It is one Analysis driving one Voice by the block
    timing; TwinStretch drives two voices from one analysis.

    Only the constructor, `configure` and the destructor allocate. Not thread-safe: one
    thread drives an instance at a time. Built for <float, void> only. */
template <typename Sample, typename Tag>
class WyvelStretch
{
public:
    using Band = stretch::Band;
    using Peak = stretch::Peak;
    using PitchMapPoint = stretch::PitchMapPoint;
    using BlockFlags = stretch::BlockFlags;

    /** Empty shifter; seeds its generator from the platform's random device. */
    WyvelStretch();

    /** Sizes every buffer for `channels` channels, a window of `windowLength` samples and a hop
        of `hopLength` (both ≥ 1). Allocates; leaves the shifter ready to process. */
    void configure(int channels, int windowLength, int hopLength, bool spreadWork);

    /** Clears all signal history; allocates nothing. */
    void restart() noexcept;

    /** Frequency multiplier (2 = an octave up), applied from the next block on. */
    void setPitchRatio(float ratio) noexcept { voice.setPitchRatio(ratio); }

    /** Formant shift (1 = none) and whether the spectral envelope stays in place while the pitch moves. */
    void setFormantRatio(float ratio, bool keep) noexcept { voice.setFormantRatio(ratio, keep); }

    /** Samples from the newest input sample back to the one under the analysis window's peak. */
    [[nodiscard]] int inputDelay() const noexcept
    {
        const auto& stft = analysis.transform();
        return static_cast<int>(stft.windowLength) - static_cast<int>(stft.inputWindowPeak);
    }

    /** Samples from a frame's write position to its synthesis window's peak. */
    [[nodiscard]] int outputDelay() const noexcept { return static_cast<int>(analysis.transform().outputWindowPeak); }

    /** Shifts `inputSamples` samples of every channel (inputs[c], a float pointer) into
        `outputSamples` samples (outputs[c]). Never allocates, locks or blocks.

        With equal counts the output does not depend on how the audio is cut into calls (see
        BlockTiming). The pitch and formant settings a block reads are those set before the call
        it starts in. */
    template <typename Inputs, typename Outputs>
    void process(const Inputs& inputs, int inputSamples, const Outputs& outputs, int outputSamples) noexcept;

    /** The kernel table every loop of the shifter runs, its transforms' included:
        kernels::active() unless set (tests run each table present on the machine). */
    void useKernels(const wyvel::kernels::Table& table) noexcept
    {
        analysis.useKernels(table);
        voice.useKernels(table);
    }

    /** Whether work whose result lies beyond the top of the spectrum is skipped (the default):
        the output bins a downward shift fills from beyond the top, which are zero, and the
        peaks an upward shift moves beyond the top after the first, which change no map entry.
        False computes them, for tests. */
    void allowSkippingBeyondTheSpectrum(bool allowed) noexcept { voice.allowSkippingBeyondTheSpectrum(allowed); }

    /** Replaces the generator state (reduced mod 2³¹ − 1, 0 becomes 1), for reproducible runs. */
    void seedRandom(std::uint64_t seed) noexcept { voice.seedRandom(seed); }

    /** The fourth `configure` argument; all of a block's work is done in the call it falls due in. */
    [[nodiscard]] bool spreadsWork() const noexcept { return spreadWork; }

    // Read-only views for tests and diagnostics.
    [[nodiscard]] const linear::DynamicSTFT<Sample, false, 1>& transform() const noexcept
    {
        return analysis.transform();
    }
    [[nodiscard]] const BlockFlags& lastBlock() const noexcept { return voice.lastBlock(); }
    [[nodiscard]] const std::vector<Peak>& peaks() const noexcept { return voice.pitchMap().peaks(); }
    [[nodiscard]] const std::vector<PitchMapPoint>& map() const noexcept { return voice.pitchMap().points(); }
    [[nodiscard]] const std::vector<Band>& bands() const noexcept { return voice.synthesis().bands(); }
    [[nodiscard]] std::uint32_t randomState() const noexcept { return voice.synthesis().randomState(); }
    [[nodiscard]] float harmonicSpacing() const noexcept { return voice.formantWork().spacing().spacing(); }

private:
    /** What the block timing does to this shifter's one voice. */
    template <typename Inputs, typename Outputs>
    struct OwnBlocks
    {
        WyvelStretch& shifter;
        const Inputs& inputs;
        const Outputs& outputs;

        void appendInput(const Inputs& in, int target, int& written) noexcept
        {
            shifter.analysis.transform().appendInput(in, target, written);
        }
        void startBlock(int inputInterval) noexcept { shifter.runBlock(inputInterval); }
        void takeOutputs(int index, std::size_t count) noexcept { shifter.voice.takeOutputs(outputs, index, count); }
        void copyThrough(int from, int to) noexcept
        {
            for (int c = 0; c < shifter.analysis.channelCount(); ++c)
                std::copy(inputs[c] + from, inputs[c] + to, outputs[c] + from);
        }
        void enterBypass() noexcept { shifter.enterBypass(); }
    };

    void runBlock(int inputInterval) noexcept;
    /** Forgets the blocks before a long silence; the next sound starts a block at once. */
    void enterBypass() noexcept;

    template <typename Inputs>
    float sumOfSquares(const Inputs& inputs, int samples) const noexcept
    {
        float total = 0.0f;
        for (int c = 0; c < analysis.channelCount(); ++c)
        {
            float a[4] = {0.0f, 0.0f, 0.0f, 0.0f};
            analysis.kernels().squaresInFours(inputs[c], static_cast<std::size_t>(std::max(samples, 0)), a);
            total += (a[0] + a[1]) + (a[2] + a[3]);
        }
        return total;
    }

    bool spreadWork = false;
    Analysis analysis;
    Voice voice;
    BlockTiming timing;
};

template <typename Sample, typename Tag>
template <typename Inputs, typename Outputs>
void WyvelStretch<Sample, Tag>::process(const Inputs& inputs, int inputSamples, const Outputs& outputs,
                                        int outputSamples) noexcept
{
    auto& stft = analysis.transform();
    if (stft.hop == 0)
        return;
    OwnBlocks<Inputs, Outputs> blocks{*this, inputs, outputs};
    if (inputSamples == outputSamples)
    {
        timing.processInStep(inputs, inputSamples, blocks);
        return;
    }

    // Stretching calls judge silence a call at a time: their input and output positions do
    // not line up sample for sample.
    const int channels = analysis.channelCount();
    bool loud = false;
    if (channels >= 1 && inputSamples >= 1)
    {
        const float energy = sumOfSquares(inputs, inputSamples);
        loud = energy >= 1e-15f || std::isnan(energy);
    }
    if (loud)
    {
        timing.quietSamples = 0;
        timing.quietPending = true;
    }
    else
    {
        if (timing.quietSamples >= timing.longSilence())
        {
            if (timing.quietPending)
            {
                timing.quietPending = false;
                enterBypass();
            }
            for (int c = 0; c < channels; ++c)
            {
                Sample* out = outputs[c];
                for (int i = 0; i < outputSamples; ++i)
                    out[i] = inputSamples < 1 ? Sample(0) : inputs[c][i % inputSamples];
            }
            int copied = 0;
            stft.appendInput(inputs, inputSamples, copied);
            return;
        }
        timing.quietSamples += static_cast<std::uint64_t>(std::max(inputSamples, 0));
    }

    int written = 0;
    timing.runBlocks(inputs, inputSamples, outputSamples, 0, outputSamples, written, blocks);
    stft.appendInput(inputs, inputSamples, written);
    timing.lastInputIndex -= inputSamples;
}

/** The shifter as the harmonizer uses it. */
using PitchShifter = WyvelStretch<float, void>;
} // namespace wyvel::stretch

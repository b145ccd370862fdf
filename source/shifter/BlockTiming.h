#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace wyvel::stretch
{
/** When blocks start and when a long silence bypasses them, for one input driving any number of
    voices. The driver passes what a block does to its voices as `Blocks`:
    - appendInput(inputs, target, written): feed the analysis input up to `target`;
    - startBlock(inputInterval): run one block;
    - takeOutputs(index, count): read `count` output samples of every voice from `index`;
    - copyThrough(from, to): copy the input to every voice's output over [from, to);
    - enterBypass(): forget the blocks before a long silence.

    Blocks start every hop samples of audio; a long silence (twice the window of samples whose
    summed square over the channels is below 1e-15) is copied through from the sample it
    becomes long until the next sound, which starts a block at once. With equal input and
    output counts both are judged sample by sample, so they fall on the same samples however
    the caller cuts the audio. */
class BlockTiming
{
public:
    void configure(std::size_t hopLength, std::size_t windowLength, int channelCount) noexcept
    {
        hop = hopLength;
        window = windowLength;
        channels = channelCount;
        samplesSinceBlock = ~std::uint64_t{0};
    }

    /** Forgets all timing but whether a quiet run is pending. */
    void restart() noexcept
    {
        lastInputIndex = -1;
        samplesSinceBlock = ~std::uint64_t{0};
        quietSamples = 0;
    }

    /** The next output sample starts a block. */
    void forgetBlocks() noexcept { samplesSinceBlock = ~std::uint64_t{0}; }

    [[nodiscard]] std::uint64_t longSilence() const noexcept { return 2 * static_cast<std::uint64_t>(window); }

    /** Shifts `samples` samples with equal input and output counts. */
    template <typename Inputs, typename Blocks>
    void processInStep(const Inputs& inputs, int samples, Blocks& blocks) noexcept;

    /** Runs blocks and output reads over output samples [from, to) of the current call. */
    template <typename Inputs, typename Blocks>
    void runBlocks(const Inputs& inputs, int inputSamples, int outputSamples, int from, int to, int& written,
                   Blocks& blocks) noexcept;

    /** Output samples since the last block started; all bits set: none has started yet. */
    std::uint64_t samplesSinceBlock = ~std::uint64_t{0};
    /** Quiet input samples in a row, and whether sound came since the last bypass began. */
    std::uint64_t quietSamples = 0;
    bool quietPending = false;
    /** Input index of the last block's start, relative to the current call. */
    int lastInputIndex = -1;

private:
    /** Counts the quiet run over samples [from, samples) and returns the first that the long
        silence bypasses, or `samples`. */
    template <typename Inputs>
    int silenceEnd(const Inputs& inputs, int from, int samples) noexcept;

    template <typename Inputs>
    bool loudAt(const Inputs& inputs, int index) const noexcept
    {
        float energy = 0.0f;
        for (int c = 0; c < channels; ++c)
            energy += inputs[c][index] * inputs[c][index];
        return !(energy < 1e-15f); // NaN counts as loud
    }

    std::size_t hop = 0, window = 0;
    int channels = 0;
};

template <typename Inputs, typename Blocks>
void BlockTiming::processInStep(const Inputs& inputs, int samples, Blocks& blocks) noexcept
{
    int written = 0;
    int i = 0;
    while (i < samples)
    {
        if (quietSamples > longSilence())
        {
            int loud = i;
            while (loud < samples && !loudAt(inputs, loud))
                ++loud;
            blocks.copyThrough(i, loud);
            quietSamples += static_cast<std::uint64_t>(loud - i);
            i = loud;
            if (loud < samples)
            {
                // The first sound after a long silence starts afresh, as after a restart.
                quietSamples = 0;
                quietPending = true;
                samplesSinceBlock = ~std::uint64_t{0};
                lastInputIndex = loud - 1;
            }
            continue;
        }
        const int end = silenceEnd(inputs, i, samples);
        runBlocks(inputs, samples, samples, i, end, written, blocks);
        if (end < samples)
        {
            quietPending = false;
            blocks.enterBypass();
        }
        i = end;
    }
    blocks.appendInput(inputs, samples, written);
    lastInputIndex -= samples;
}

template <typename Inputs>
int BlockTiming::silenceEnd(const Inputs& inputs, int from, int samples) noexcept
{
    // A sample is bypassed once it and the long silence before it are all quiet.
    const std::uint64_t bypassed = longSilence() + 1;
    if (quietSamples + static_cast<std::uint64_t>(samples - from) < bypassed)
    {
        // The bypass cannot begin in this stretch; only the quiet run at its end matters.
        int last = samples - 1;
        while (last >= from && !loudAt(inputs, last))
            --last;
        quietSamples = last >= from ? static_cast<std::uint64_t>(samples - 1 - last)
                                    : quietSamples + static_cast<std::uint64_t>(samples - from);
        if (last >= from)
            quietPending = true;
        return samples;
    }
    for (int k = from; k < samples; ++k)
    {
        if (loudAt(inputs, k))
        {
            quietSamples = 0;
            quietPending = true;
        }
        else if (++quietSamples >= bypassed)
            return k;
    }
    return samples;
}

template <typename Inputs, typename Blocks>
void BlockTiming::runBlocks(const Inputs& inputs, int inputSamples, int outputSamples, int from, int to, int& written,
                            Blocks& blocks) noexcept
{
    const std::uint64_t hopSamples = hop;
    int i = from;
    while (i < to)
    {
        if (samplesSinceBlock >= hopSamples)
        {
            samplesSinceBlock = 0;
            int inputIndex = i;
            if (inputSamples != outputSamples)
            {
                const float position =
                    static_cast<float>(i) * static_cast<float>(inputSamples) / static_cast<float>(outputSamples);
                inputIndex = static_cast<int>(position + std::copysign(0.49999997f, position));
            }
            const int inputInterval = inputIndex - lastInputIndex;
            lastInputIndex = inputIndex;
            blocks.appendInput(inputs, inputIndex, written);
            blocks.startBlock(inputInterval);
        }
        // Every sample up to the next block start is a plain read of the output ring.
        const auto run =
            static_cast<int>(std::min<std::uint64_t>(hopSamples - samplesSinceBlock, std::uint64_t(to - i)));
        samplesSinceBlock += static_cast<std::uint64_t>(run);
        blocks.takeOutputs(i, static_cast<std::size_t>(run));
        i += run;
    }
}
} // namespace wyvel::stretch

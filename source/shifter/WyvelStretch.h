#pragma once

#include "DynamicSTFT.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace wyvel::stretch
{
class TwinStretch;

/** Spectral pitch shifter: every hop it analyses the newest window of input, moves the
    spectral peaks by the pitch ratio (optionally holding the spectral envelope in place),
    continues each output bin's phase in time and locks it to its neighbours in frequency,
    and overlap-adds the resynthesised frame. Input and output counts are equal in this
    system, so time is never stretched.

    Only the constructor, `configure` and the destructor allocate. Not thread-safe: one
    thread drives an instance at a time. Built for <float, void> only. */
template <typename Sample, typename Tag>
class WyvelStretch
{
public:
    /** One output bin of one channel: first its prediction in time, then its final value.
        The input side of a bin (this block's and the previous block's spectrum and the power)
        lives in zero-padded rows of its own, which the lookups read without bounds tests. */
    struct Band
    {
        std::complex<Sample> result;
    };

    /** A spectral peak: where it is in input bins and where it goes in output bins. */
    struct Peak
    {
        Sample fromBin;
        Sample toBin;
    };

    /** Fractional input position feeding one output bin, and its derivative. */
    struct PitchMapPoint
    {
        Sample sourceBin;
        Sample slope;
    };

    /** What the most recent block did. */
    struct BlockFlags
    {
        bool freshInput = false;
        bool reanalyse = false;
        bool pitchMapping = false;
        bool formantWork = false;
        float timeRatio = 0.0f;
    };

    /** Empty shifter; seeds its generator from the platform's random device. */
    WyvelStretch();

    /** Sizes every buffer for `channels` channels, a window of `windowLength` samples and a hop
        of `hopLength` (both ≥ 1). Allocates; leaves the shifter ready to process. */
    void configure(int channels, int windowLength, int hopLength, bool spreadWork);

    /** Clears all signal history; allocates nothing. */
    void restart() noexcept;

    /** Frequency multiplier (2 = an octave up), applied from the next block on. */
    void setPitchRatio(float ratio) noexcept { pitchRatio = ratio; }

    /** Formant shift (1 = none) and whether the spectral envelope stays in place while the pitch moves. */
    void setFormantRatio(float ratio, bool keep) noexcept
    {
        formantRatio = ratio;
        inverseFormantRatio = 1.0f / (ratio + 1e-30f);
        keepFormants = keep;
    }

    /** Samples from the newest input sample back to the one under the analysis window's peak. */
    [[nodiscard]] int inputDelay() const noexcept
    {
        return static_cast<int>(stft.windowLength) - static_cast<int>(stft.inputWindowPeak);
    }

    /** Samples from a frame's write position to its synthesis window's peak. */
    [[nodiscard]] int outputDelay() const noexcept { return static_cast<int>(stft.outputWindowPeak); }

    /** Shifts `inputSamples` samples of every channel (inputs[c], a float pointer) into
        `outputSamples` samples (outputs[c]). Never allocates, locks or blocks.

        With equal counts the output does not depend on how the audio is cut into calls:
        blocks start every hop samples of audio, and a long silence (twice the window of
        samples whose summed square is below 1e-15) is copied through from the sample it
        becomes long until the next sound, which starts a block at once. The pitch and formant
        settings a block reads are those set before the call it starts in. */
    template <typename Inputs, typename Outputs>
    void process(const Inputs& inputs, int inputSamples, const Outputs& outputs, int outputSamples) noexcept;

    /** The kernel table the per-bin loops run: kernels::active() unless set (tests run each
        table present on the machine). */
    void useKernels(const wyvel::kernels::Table& table) noexcept { kernelTable = &table; }

    /** Whether work whose result lies beyond the top of the spectrum is skipped (the default):
        the output bins a downward shift fills from beyond the top, which are zero, and the
        peaks an upward shift moves beyond the top after the first, which change no map entry.
        False computes them, for tests. */
    void allowSkippingBeyondTheSpectrum(bool allowed) noexcept { skipBeyond = allowed; }

    /** Replaces the generator state (reduced mod 2³¹ − 1, 0 becomes 1), for reproducible runs. */
    void seedRandom(std::uint64_t seed) noexcept;

    /** The fourth `configure` argument; all of a block's work is done in the call it falls due in. */
    [[nodiscard]] bool spreadsWork() const noexcept { return spreadWork; }

    // Read-only views for tests and diagnostics.
    [[nodiscard]] const linear::DynamicSTFT<Sample, false, 1>& transform() const noexcept { return stft; }
    [[nodiscard]] const BlockFlags& lastBlock() const noexcept { return flags; }
    [[nodiscard]] const std::vector<Peak>& peaks() const noexcept { return peakList; }
    [[nodiscard]] const std::vector<PitchMapPoint>& map() const noexcept { return pitchMap; }
    [[nodiscard]] const std::vector<Band>& bands() const noexcept { return bandState; }
    [[nodiscard]] std::uint32_t randomState() const noexcept { return random; }
    [[nodiscard]] float harmonicSpacing() const noexcept { return baseBin; }

private:
    // Two voices of one input share this shifter's analysis and its block timing.
    friend class TwinStretch;

    /** What the block timing does to the voices it drives: this shifter alone here; TwinStretch
        drives two voices by the same timing. */
    template <typename Inputs, typename Outputs>
    struct OwnBlocks
    {
        WyvelStretch& shifter;
        const Inputs& inputs;
        const Outputs& outputs;

        void startBlock(int inputInterval) noexcept { shifter.startBlock(inputInterval); }
        void takeOutputs(int index, std::size_t count) noexcept { shifter.stft.takeOutputs(outputs, index, count); }
        void copyThrough(int from, int to) noexcept
        {
            for (int c = 0; c < shifter.channels; ++c)
                std::copy(inputs[c] + from, inputs[c] + to, outputs[c] + from);
        }
        void enterBypass() noexcept { shifter.enterBypass(); }
    };

    template <typename Inputs, typename Blocks>
    void processInStep(const Inputs& inputs, int samples, Blocks& blocks) noexcept;
    /** Runs blocks and output reads over output samples [from, to) of the current call. */
    template <typename Inputs, typename Blocks>
    void runBlocks(const Inputs& inputs, int inputSamples, int outputSamples, int from, int to, int& written,
                   Blocks& blocks) noexcept;
    /** Counts the quiet run over samples [from, samples) and returns the first that the long
        silence bypasses, or `samples`. */
    template <typename Inputs>
    int silenceEnd(const Inputs& inputs, int from, int samples) noexcept;
    [[nodiscard]] std::uint64_t longSilence() const noexcept
    {
        return 2 * static_cast<std::uint64_t>(stft.windowLength);
    }
    /** Forgets the blocks before a long silence; the next sound starts a block at once. */
    void enterBypass() noexcept
    {
        samplesSinceBlock = ~std::uint64_t{0};
        flags = {};
        lostHistory = false;
        clearBands();
    }
    template <typename Inputs>
    bool loudAt(const Inputs& inputs, int index) const noexcept
    {
        float energy = 0.0f;
        for (int c = 0; c < channels; ++c)
            energy += inputs[c][index] * inputs[c][index];
        return !(energy < 1e-15f); // NaN counts as loud
    }
    void startBlock(int inputInterval) noexcept;
    void setBlockFlags(int inputInterval) noexcept;
    void runBlock() noexcept;
    void analyse() noexcept;
    void buildPitchMap() noexcept;
    void smoothPowers() noexcept;
    void findPeaks() noexcept;
    /** Where the peak search may end for this shifter's ratio (see findPeaks). */
    [[nodiscard]] int peakSearchStop() const noexcept;
    /** How many peaks a frame's list holds at most. */
    [[nodiscard]] std::size_t peakRoom() const noexcept
    {
        return std::min(peakList.capacity(), stretchConstants.size() / 2);
    }
    /** The centres of the smoothed power's regions, as the first values of `room` pairs at
        `pairs`, up to the first region from `stop` on; returns how many. */
    std::size_t findPeakCentres(float* pairs, std::size_t room, int stop) const noexcept;
    /** Gives the `count` centres at `pairs` their targets for this ratio and makes them the
        peak list. */
    void placePeaks(float* pairs, std::size_t count) noexcept;
    void identityMap() noexcept;
    void fillPitchMap() noexcept;
    [[nodiscard]] std::size_t stretchRow() const noexcept { return static_cast<std::size_t>(bandCount) / 2 + 2; }
    void compensateFormants() noexcept;
    /** Finds the harmonic spacing and closes the envelope over the unscaled power into `env`. */
    void closeEnvelope(float* env) noexcept;
    void predict() noexcept;
    void clearNeighbourFactors(std::size_t from, std::size_t to) noexcept;
    std::size_t predictBlocks(std::size_t channel, bool rotateResults, bool prepareNeighbours, float u,
                              float farOffset) noexcept;
    void phasePass() noexcept;
    /** The rows of `neighbourPairs`, as the phase kernels take them. */
    [[nodiscard]] wyvel::kernels::NeighbourPairs pairRows() noexcept
    {
        const std::size_t span = 2 * (static_cast<std::size_t>(bandCount) + 2);
        float* p = neighbourPairs.data();
        return {p, p + span, p + 2 * span, p + 3 * span, p + 4 * span};
    }
    void phasePassSingle() noexcept;
    void phasePassGeneral() noexcept;
    void phasePassRandom() noexcept;
    void holdEnvelope(const float* in, float* out, int bands, float factor, float& carry, bool holdPeaks,
                      bool downward) noexcept;
    void findLargestMaxima(const float* env, int& a1, int& a2, int& a3) const noexcept;
    void scaleByEnvelope(const float* env, float move) noexcept;
    int neighbourStep() const noexcept;
    void synthesise() noexcept;
    void clearBands() noexcept;
    float nextRandom() noexcept;

    template <typename Inputs>
    static float sumOfSquares(const Inputs& inputs, int channelCount, int samples) noexcept
    {
        float total = 0.0f;
        const auto& loops = wyvel::kernels::active();
        for (int c = 0; c < channelCount; ++c)
        {
            float a[4] = {0.0f, 0.0f, 0.0f, 0.0f};
            loops.squaresInFours(inputs[c], static_cast<std::size_t>(std::max(samples, 0)), a);
            total += (a[0] + a[1]) + (a[2] + a[3]);
        }
        return total;
    }

    bool spreadWork = false;
    std::uint64_t samplesSinceBlock = ~std::uint64_t{0};
    BlockFlags flags;
    std::uint64_t quietSamples = 0;
    bool quietPending = false;
    float pitchRatio = 1.0f;
    bool keepFormants = false;
    float formantRatio = 1.0f;
    float inverseFormantRatio = 1.0f;
    linear::DynamicSTFT<Sample, false, 1> stft;
    int channels = 0;
    int bandCount = 0;
    int lastInputIndex = -1;
    std::vector<Band> bandState;
    std::vector<Peak> peakList;
    std::vector<Sample> powerSum, powerSmooth;
    const Sample* summedPower = nullptr; // powerSum, or the one channel's power row
    float loudestSum = 0.0f;             // the largest summed power, found by the last smoothing pass
    float mapTop = 0.0f;                 // the map's largest source position, when a fill found it
    std::vector<PitchMapPoint> pitchMap;
    /** Pitch-map scratch: one bit per bin above its smoothed power; for the fill, how many map
        stretches begin at each bin (whole numbers, as floats the fill sums in lanes) and five
        rows of per-stretch constants. */
    std::vector<std::uint64_t> aboveBits;
    std::vector<float> stretchStarts;
    std::vector<Sample> stretchConstants;
    /** Per channel and output bin: the predicted power and the input spectrum at the map's source. */
    std::vector<Sample> predictedPower;
    std::vector<std::complex<Sample>> predictedSource;
    std::uint32_t random = 1;
    float smoothCarry = 0.0f;
    /** Output bins below this may read input; those above read beyond the spectrum, so
        their predictions and results are zero (set by predict() for the block). */
    int readBands = 0;
    bool skipBeyond = true;
    /** From these bins up, the results, predictions and (for the kernels in use) the phase
        pass's factors hold zeros: blocks clear only what an earlier one wrote above that. */
    std::size_t zeroFrom = 0, factorsZeroFrom = 0;
    float baseSum = 0.0f, baseWeight = 0.0f, baseBin = 0.0f;
    std::vector<Sample> envelope;
    /** e^(i·2π·hop·(b + ½)/N), the bin-centre advance over one hop, built by an incremental
        product from bin 0 and continued into `lookupPad` entries on both sides, so that any
        padded lookup position finds the advance of the bin below it. */
    std::vector<std::complex<Sample>> rotation;
    /** The advance between bin centres is 2π·hop/N per bin; a fraction f of it is e^(i·x·2^k)
        with x = f·`turnStep` ≤ 0.7, a short series squared `turnSquarings` = k times. */
    float turnStep = 0.0f;
    int turnSquarings = 0;
    /** The input side of every bin, one row per channel with `lookupPad` zeros on both sides
        for branch-free interpolation: this block's spectrum, the previous one and the power
        |current|² (corrected for formants). */
    std::vector<std::complex<Sample>> paddedCurrent, paddedPrevious;
    std::vector<Sample> paddedPower;
    /** The rows this block reads: the shifter's own, or, for the second voice of a pair, the
        first voice's analysis (and its own rows where formant work scaled a copy). */
    const std::complex<Sample>* currentRows = nullptr;
    std::complex<Sample>* previousRows = nullptr;
    Sample* powerRows = nullptr;
    /** Whether another voice reads these rows or this voice reads another's: an overflow
        then forgets this voice's history through `lostHistory` instead of clearing the rows. */
    bool historyShared = false;
    /** An overflow cleared this voice's phase memory: its next block continues from a
        previous frame of zeros, as a shifter of its own would after clearing its rows. */
    bool lostHistory = false;
    /** The random-offset phase pass's terms that do not depend on bins already finished. */
    std::vector<std::complex<Sample>> lowerNear, lowerFar, upperTerms;
    std::vector<float> offsetDraws; // the random pass's offsets, lower then upper
    /** The fixed-offset pass's lower terms and the predicted power, as kernels::NeighbourPairs. */
    std::vector<Sample> neighbourPairs;
    const wyvel::kernels::Table* kernelTable = &wyvel::kernels::active();
};

template <typename Sample, typename Tag>
template <typename Inputs, typename Outputs>
void WyvelStretch<Sample, Tag>::process(const Inputs& inputs, int inputSamples, const Outputs& outputs,
                                        int outputSamples) noexcept
{
    if (stft.hop == 0)
        return;
    OwnBlocks<Inputs, Outputs> blocks{*this, inputs, outputs};
    if (inputSamples == outputSamples)
    {
        processInStep(inputs, inputSamples, blocks);
        return;
    }

    // Stretching calls judge silence a call at a time: their input and output positions do
    // not line up sample for sample.
    bool loud = false;
    if (channels >= 1 && inputSamples >= 1)
    {
        const float energy = sumOfSquares(inputs, channels, inputSamples);
        loud = energy >= 1e-15f || std::isnan(energy);
    }
    if (loud)
    {
        quietSamples = 0;
        quietPending = true;
    }
    else
    {
        if (quietSamples >= longSilence())
        {
            if (quietPending)
            {
                quietPending = false;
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
        quietSamples += static_cast<std::uint64_t>(std::max(inputSamples, 0));
    }

    int written = 0;
    runBlocks(inputs, inputSamples, outputSamples, 0, outputSamples, written, blocks);
    stft.appendInput(inputs, inputSamples, written);
    lastInputIndex -= inputSamples;
}

template <typename Sample, typename Tag>
template <typename Inputs, typename Blocks>
void WyvelStretch<Sample, Tag>::processInStep(const Inputs& inputs, int samples, Blocks& blocks) noexcept
{
    // Silence is judged sample by sample here, so the bypass begins and ends at the same
    // places in the audio, and blocks start at the same samples, however the caller cuts it.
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
    stft.appendInput(inputs, samples, written);
    lastInputIndex -= samples;
}

template <typename Sample, typename Tag>
template <typename Inputs>
int WyvelStretch<Sample, Tag>::silenceEnd(const Inputs& inputs, int from, int samples) noexcept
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

template <typename Sample, typename Tag>
template <typename Inputs, typename Blocks>
void WyvelStretch<Sample, Tag>::runBlocks(const Inputs& inputs, int inputSamples, int outputSamples, int from, int to,
                                          int& written, Blocks& blocks) noexcept
{
    const std::uint64_t hop = stft.hop;
    int i = from;
    while (i < to)
    {
        if (samplesSinceBlock >= hop)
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
            stft.appendInput(inputs, inputIndex, written);
            blocks.startBlock(inputInterval);
        }
        // Every sample up to the next block start is a plain read of the output ring.
        const auto run = static_cast<int>(std::min<std::uint64_t>(hop - samplesSinceBlock, std::uint64_t(to - i)));
        samplesSinceBlock += static_cast<std::uint64_t>(run);
        blocks.takeOutputs(i, static_cast<std::size_t>(run));
        i += run;
    }
}

/** The shifter as the harmonizer uses it. */
using PitchShifter = WyvelStretch<float, void>;
} // namespace wyvel::stretch

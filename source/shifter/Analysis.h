#pragma once

#include "DynamicSTFT.h"
#include "Kernels.h"

#include <complex>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace wyvel::stretch
{
class SpectralEnvelope;

/** What a voice reads of one hop's analysis: per channel, a row of this block's spectrum, one
    of the previous block's and one of the power |current|², each `stride` values apart with
    `detail::lookupPad` zeros on both sides of its bins (the row pointers point at those zeros);
    and the bin-centre advance over one hop, as `turns` (padded alike, at bin 0) and as the
    series step of its fractions (see detail::fractionalTurn). */
struct AnalysisRows
{
    const std::complex<float>* current = nullptr;
    const std::complex<float>* previous = nullptr;
    const float* power = nullptr;
    const std::complex<float>* turns = nullptr;
    std::size_t stride = 0;
    float turnStep = 0.0f;
    int turnSquarings = 0;
};

/** The input side of every hop, which depends on the input alone and so serves any number of
    voices: the analysis window and transform, the power of each bin and its smoothing, the
    centres of the spectral peaks, and the spectral envelope while the voices' spacing
    estimates agree. The voices read its rows and never write them.

    The kernel table it is given (the probe's choice unless set) is the one the whole shifter
    runs: the drivers hand it on to every voice. Only `configure` allocates. */
class Analysis
{
public:
    /** Takes the table the CPU probe chose; the one place that asks the probe. */
    Analysis();

    /** Sizes the input transform and every row for `channels` channels, a window of
        `windowLength` samples and a hop of `hopLength` (both ≥ 1). */
    void configure(int channels, int windowLength, int hopLength);

    /** Clears the input history and the spectra; allocates nothing. */
    void restart() noexcept;

    /** Forgets this and the previous block's spectra and the power (the next block continuing
        from them finds zeros). */
    void clearSpectra() noexcept;

    /** The table every loop of the shifter runs from; the transform takes it at once. */
    void useKernels(const kernels::Table& table) noexcept;
    [[nodiscard]] const kernels::Table& kernels() const noexcept { return *loops; }

    /** Analyses the newest window into the rows: with `freshInput` this block's spectrum (and,
        with `reanalyse`, the previous one a hop before it); without, the last block's again. */
    void analyse(bool freshInput, bool reanalyse) noexcept;

    /** The power summed over the channels, smoothed for the peak search, and the bins above the
        smoothed power marked. */
    void smoothPowers() noexcept;

    /** The centres of the smoothed power's regions up to the first region starting from `stop`
        on, at most peakRoom(), as the first values of pairs at peakCentres(); returns how many.
        Needs smoothPowers() first. */
    std::size_t findPeakCentres(int stop) noexcept;
    [[nodiscard]] const float* peakCentres() const noexcept { return centres.data(); }
    /** How many peaks a frame can have at most. */
    [[nodiscard]] std::size_t peakRoom() const noexcept { return static_cast<std::size_t>(bandCount) / 2; }

    /** Updates `spacing` from the power summed over the channels and closes the envelope over
        it into `env` (bandCount + 18 floats, the last 18 left zero). */
    void closeEnvelope(SpectralEnvelope& spacing, float* env) const noexcept;
    /** The envelope the voices share while their spacing estimates agree. */
    [[nodiscard]] float* sharedEnvelope() noexcept { return envelope.data(); }

    [[nodiscard]] AnalysisRows rows() const noexcept;

    /** The input transform: its rings, windows and sizes. */
    [[nodiscard]] linear::DynamicSTFT<float, false, 1>& transform() noexcept { return stft; }
    [[nodiscard]] const linear::DynamicSTFT<float, false, 1>& transform() const noexcept { return stft; }

    [[nodiscard]] int channelCount() const noexcept { return channels; }
    [[nodiscard]] int bands() const noexcept { return bandCount; }

private:
    linear::DynamicSTFT<float, false, 1> stft;
    int channels = 0;
    int bandCount = 0;
    /** Per channel, this block's spectrum, the previous one and the power, padded (see AnalysisRows). */
    std::vector<std::complex<float>> paddedCurrent, paddedPrevious;
    std::vector<float> paddedPower;
    /** e^(i·2π·hop·(b + ½)/N), the bin-centre advance over one hop, built by an incremental
        product from bin 0 and continued into `lookupPad` entries on both sides, so that any
        padded lookup position finds the advance of the bin below it. */
    std::vector<std::complex<float>> rotation;
    /** The advance between bin centres is 2π·hop/N per bin; a fraction f of it is e^(i·x·2^k)
        with x = f·`turnStep` ≤ 0.7, a short series squared `turnSquarings` = k times. */
    float turnStep = 0.0f;
    int turnSquarings = 0;
    std::vector<float> powerSum, powerSmooth;
    const float* summedPower = nullptr; // powerSum, or the one channel's power row
    float loudestSum = 0.0f;            // the largest summed power, found by the last smoothing
    float smoothCarry = 0.0f;
    /** One bit per bin above its smoothed power. */
    std::vector<std::uint64_t> aboveBits;
    /** The peak centres, as (fromBin, toBin) pairs whose targets each voice fills in. */
    std::vector<float> centres;
    std::vector<float> envelope;
    const kernels::Table* loops;
};
} // namespace wyvel::stretch

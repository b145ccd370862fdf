// The input side of a hop: transform, powers, smoothing, peak centres and the shared envelope.
#include "Analysis.h"

#include "PeakSearch.h"
#include "SpectralEnvelope.h"
#include "SpectralMath.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace wyvel::stretch
{
using namespace detail;

Analysis::Analysis() : loops(&kernels::active()) {}

void Analysis::configure(int channelCount, int windowLength, int hopLength)
{
    channels = std::max(channelCount, 0);
    const auto c = static_cast<std::size_t>(channels);
    const auto length = static_cast<std::size_t>(std::max(windowLength, 1));
    const auto hop = static_cast<std::size_t>(std::max(hopLength, 1));
    // Only the input side: each voice resynthesises through a transform of its own.
    stft.setup(c, 0, length, length + hop + 1, *loops);
    stft.setInterval(hop, linear::WindowShape::kaiser);
    stft.reset(0.1f);
    bandCount = static_cast<int>(stft.binCount);
    const auto bands = stft.binCount;

    powerSum.assign(bands, 0.0f);
    powerSmooth.assign(bands, 0.0f);
    aboveBits.assign(bands / 64 + 1, 0);
    centres.assign(2 * peakRoom(), 0.0f);
    envelope.assign(bands + 2 + 16, 0.0f); // zeros above the spectrum; the wide kernels read 16 at once

    const auto n = static_cast<float>(stft.fftLength);
    const auto twoPiHop = static_cast<float>(2.0 * std::numbers::pi * static_cast<double>(hop));
    const float start = twoPiHop * 0.5f / n, step = twoPiHop / n;
    const Complex first{std::cos(start), std::sin(start)};
    const Complex w{std::cos(step), std::sin(step)};
    rotation.resize(bands + 2 * lookupPad);
    Complex* turns = rotation.data() + lookupPad;
    Complex z = first;
    for (int b = 0; b < bandCount + lookupPad; ++b)
    {
        turns[b] = z;
        z = mul(z, w);
    }
    z = first;
    for (int b = -1; b >= -lookupPad; --b)
    {
        z = mulConj(z, w);
        turns[b] = z;
    }
    turnSquarings = 0;
    double reduced = 2.0 * std::numbers::pi * static_cast<double>(hop) / static_cast<double>(stft.fftLength);
    while (reduced > 0.7)
    {
        reduced *= 0.5;
        ++turnSquarings;
    }
    turnStep = static_cast<float>(reduced);
    const std::size_t padded = c * (bands + 2 * lookupPad);
    paddedCurrent.assign(padded, {});
    paddedPrevious.assign(padded, {});
    paddedPower.assign(padded, 0.0f);
}

void Analysis::restart() noexcept
{
    stft.reset(0.1f);
    clearSpectra();
}

void Analysis::clearSpectra() noexcept
{
    std::fill(paddedCurrent.begin(), paddedCurrent.end(), Complex{});
    std::fill(paddedPrevious.begin(), paddedPrevious.end(), Complex{});
    // A block without fresh input reads the power of the spectrum it continues from.
    std::fill(paddedPower.begin(), paddedPower.end(), 0.0f);
}

void Analysis::useKernels(const kernels::Table& table) noexcept
{
    loops = &table;
    stft.useKernels(table);
}

AnalysisRows Analysis::rows() const noexcept
{
    return {paddedCurrent.data(),
            paddedPrevious.data(),
            paddedPower.data(),
            rotation.data() + lookupPad,
            static_cast<std::size_t>(bandCount) + 2 * lookupPad,
            turnStep,
            turnSquarings};
}

void Analysis::analyse(bool freshInput, bool reanalyse) noexcept
{
    const auto bands = static_cast<std::size_t>(bandCount);
    const std::size_t stride = bands + 2 * lookupPad;
    // The handover of the last fresh block (previous = current) happens here: without a
    // re-analysis the rows simply trade places, and the new spectrum overwrites the old one.
    if (freshInput && !reanalyse)
        paddedPrevious.swap(paddedCurrent);
    for (std::size_t c = 0; c < static_cast<std::size_t>(channels); ++c)
    {
        Complex* current = paddedCurrent.data() + c * stride + lookupPad;
        Complex* previous = paddedPrevious.data() + c * stride + lookupPad;
        if (freshInput)
        {
            // Straight into the padded rows, whose padding the transform leaves alone, with
            // the powers formed as the bins come out. The previous frame stays as analysed:
            // the prediction rotates it after interpolating, by the advance of the exact
            // position it reads.
            if (reanalyse)
                stft.analyseStep(c, stft.hop, previous);
            stft.analyseStep(c, 0, current, paddedPower.data() + c * stride + lookupPad);
            continue;
        }
        // The same input again: the last block's handover left previous equal to current, and
        // the power row still holds its power (the voices scale copies of it).
        std::copy(current, current + bands, previous);
    }
}

void Analysis::smoothPowers() noexcept
{
    const auto bands = static_cast<std::size_t>(bandCount);
    const std::size_t stride = bands + 2 * lookupPad;
    const float* power = paddedPower.data() + lookupPad;
    // One channel's power is its own sum, read where it lies; the smoothing's first pass
    // writes the smoothed copy.
    summedPower = power;
    if (channels > 1)
    {
        std::copy(power, power + bands, powerSum.data());
        for (std::size_t c = 1; c < static_cast<std::size_t>(channels); ++c)
            for (std::size_t b = 0; b < bands; ++b)
                powerSum[b] += power[c * stride + b];
        summedPower = powerSum.data();
    }
    const float k = 1.0f / (0.5f * (static_cast<float>(stft.fftLength) / static_cast<float>(stft.hop)) + 1.0f);
    float carry = 0.0f;
    float* x = powerSmooth.data();
    loops->smooth(summedPower, x, bandCount, k, carry, true);
    loops->smooth(x, x, bandCount, k, carry, false);
    loops->smooth(x, x, bandCount, k, carry, true);
    // The last pass also marks the bins above it, for the peak search.
    loudestSum = loops->smoothUpAndMark(x, bandCount, k, carry, summedPower, aboveBits.data());
    smoothCarry = carry;
}

std::size_t Analysis::findPeakCentres(int stop) noexcept
{
    // One bit per bin above its smoothed power: the regions are then runs of set bits, found
    // a word at a time, and only their own bins are visited.
    // Peaks more than 60 dB below the frame's loudest bin are noise whose exact place no one
    // hears; their centroid is good enough and saves three logarithms each.
    const float audible = loudestSum * 1e-6f;
    return search::findPeaks(summedPower, aboveBits.data(), bandCount, audible, centres.data(), peakRoom(), stop);
}

void Analysis::closeEnvelope(SpectralEnvelope& spacing, float* env) const noexcept
{
    const auto ub = static_cast<std::size_t>(bandCount);
    const std::size_t stride = ub + 2 * lookupPad;
    const float* power = paddedPower.data() + lookupPad;
    // The envelope starts as the power summed over channels; one channel's power is read in
    // place, and the first holding pass makes the copy.
    const float* sum = power;
    if (channels > 1)
    {
        for (std::size_t b = 0; b < ub; ++b)
            env[b] = power[b];
        for (std::size_t c = 1; c < static_cast<std::size_t>(channels); ++c)
            for (std::size_t b = 0; b < ub; ++b)
                env[b] += power[c * stride + b];
        sum = env;
    }
    spacing.close(sum, bandCount, env, *loops);
}
} // namespace wyvel::stretch

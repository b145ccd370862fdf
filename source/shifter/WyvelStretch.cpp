// Lifecycle, block timing, analysis and resynthesis; the spectral stages live beside it.
#include "WyvelStretch.h"

#include "Lanes.h"
#include "SpectralMath.h"

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <limits>
#include <numbers>
#include <random>

namespace wyvel::stretch
{
using namespace detail;

namespace
{
std::uint32_t reduceSeed(std::uint64_t value) noexcept
{
    const auto s = static_cast<std::uint32_t>(value % 2147483647u);
    return s == 0 ? 1u : s;
}

std::uint64_t deviceSeed() noexcept
{
    try
    {
        std::random_device device("/dev/urandom");
        return (static_cast<std::uint64_t>(device()) << 32) ^ device();
    }
    catch (...)
    {
        // No random device: the clock still differs between instances and runs.
        return static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    }
}
} // namespace

template <typename Sample, typename Tag>
WyvelStretch<Sample, Tag>::WyvelStretch()
{
    static_assert(std::is_same_v<Sample, float> && std::is_void_v<Tag>, "built for <float, void> only");
    random = reduceSeed(deviceSeed());
}

template <typename Sample, typename Tag>
void WyvelStretch<Sample, Tag>::seedRandom(std::uint64_t seed) noexcept
{
    random = reduceSeed(seed);
}

template <typename Sample, typename Tag>
void WyvelStretch<Sample, Tag>::configure(int channelCount, int windowLength, int hopLength, bool spread)
{
    spreadWork = spread;
    channels = std::max(channelCount, 0);
    const auto c = static_cast<std::size_t>(channels);
    const auto length = static_cast<std::size_t>(std::max(windowLength, 1));
    const auto hop = static_cast<std::size_t>(std::max(hopLength, 1));
    stft.setup(c, c, length, length + hop + 1);
    stft.setInterval(hop, linear::WindowShape::kaiser);
    stft.reset(0.1f);
    bandCount = static_cast<int>(stft.binCount);
    const auto bands = stft.binCount;

    bandState.assign(c * bands, Band{});
    peakList.clear();
    peakList.reserve(bands / 2);
    powerSum.assign(bands, 0.0f);
    powerSmooth.assign(bands, 0.0f);
    pitchMap.assign(bands, PitchMapPoint{});
    aboveBits.assign(bands / 64 + 1, 0);
    stretchStarts.assign(bands + 1, 0.0f);
    stretchConstants.assign(5 * stretchRow() + 8, 0.0f); // the fill reads up to 8 constants at once
    predictedPower.assign(c * bands, 0.0f);
    predictedSource.assign(c * bands, {});
    samplesSinceBlock = ~std::uint64_t{0};
    flags = {};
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
    currentRows = paddedCurrent.data();
    previousRows = paddedPrevious.data();
    powerRows = paddedPower.data();
    lowerNear.assign(bands, {});
    lowerFar.assign(bands, {});
    neighbourPairs.assign(10 * (bands + 2), 0.0f);
    upperTerms.assign(bands, {});
    offsetDraws.assign(2 * bands, 0.0f);
}

template <typename Sample, typename Tag>
void WyvelStretch<Sample, Tag>::restart() noexcept
{
    stft.reset(0.1f);
    lastInputIndex = -1;
    clearBands();
    samplesSinceBlock = ~std::uint64_t{0};
    flags = {};
    quietSamples = 0;
    lostHistory = false;
    baseSum = baseWeight = 0.0f;
}

template <typename Sample, typename Tag>
void WyvelStretch<Sample, Tag>::clearBands() noexcept
{
    std::fill(bandState.begin(), bandState.end(), Band{});
    std::fill(paddedCurrent.begin(), paddedCurrent.end(), Complex{});
    std::fill(paddedPrevious.begin(), paddedPrevious.end(), Complex{});
}

template <typename Sample, typename Tag>
float WyvelStretch<Sample, Tag>::nextRandom() noexcept
{
    // x mod (2³¹ − 1) by folding the bits above 31 back in, without a division.
    const std::uint64_t x = 48271u * static_cast<std::uint64_t>(random);
    std::uint64_t folded = (x & 2147483647u) + (x >> 31);
    if (folded >= 2147483647u)
        folded -= 2147483647u;
    random = static_cast<std::uint32_t>(folded);
    return static_cast<float>(random - 1) * (1.0f / 2147483648.0f);
}

template <typename Sample, typename Tag>
void WyvelStretch<Sample, Tag>::startBlock(int inputInterval) noexcept
{
    setBlockFlags(inputInterval);
    runBlock();
}

template <typename Sample, typename Tag>
void WyvelStretch<Sample, Tag>::setBlockFlags(int inputInterval) noexcept
{
    const auto hop = static_cast<int>(stft.hop);
    flags.freshInput = inputInterval > 0;
    flags.reanalyse = flags.freshInput && std::abs(hop - inputInterval) >= 2;
    flags.pitchMapping = pitchRatio != 1.0f;
    flags.formantWork = formantRatio != 1.0f || (flags.pitchMapping && keepFormants);
    flags.timeRatio = static_cast<float>(hop) / static_cast<float>(std::max(inputInterval, 1));
    mapTop = std::numeric_limits<float>::infinity(); // unknown unless a fill finds it
}

template <typename Sample, typename Tag>
void WyvelStretch<Sample, Tag>::runBlock() noexcept
{
    analyse();
    if (flags.pitchMapping)
        buildPitchMap();
    else
        identityMap();
    if (flags.formantWork)
        compensateFormants();
    predict();
    phasePass();
    synthesise();
}

template <typename Sample, typename Tag>
void WyvelStretch<Sample, Tag>::identityMap() noexcept
{
    for (int b = 0; b < bandCount; ++b)
        pitchMap[static_cast<std::size_t>(b)] = {static_cast<float>(b), 1.0f};
}

template <typename Sample, typename Tag>
void WyvelStretch<Sample, Tag>::analyse() noexcept
{
    using namespace linear::lanes;
    const auto bands = static_cast<std::size_t>(bandCount);
    const std::size_t stride = bands + 2 * lookupPad;
    // The handover of the last fresh block (previous = current) happens here: without a
    // re-analysis the rows simply trade places, and the new spectrum overwrites the old one.
    if (flags.freshInput && !flags.reanalyse)
        paddedPrevious.swap(paddedCurrent);
    currentRows = paddedCurrent.data();
    previousRows = paddedPrevious.data();
    powerRows = paddedPower.data();
    for (std::size_t c = 0; c < static_cast<std::size_t>(channels); ++c)
    {
        Complex* current = paddedCurrent.data() + c * stride + lookupPad;
        Complex* previous = paddedPrevious.data() + c * stride + lookupPad;
        float* power = paddedPower.data() + c * stride + lookupPad;
        if (flags.freshInput)
        {
            // Straight into the padded rows, whose padding the transform leaves alone, with
            // the powers formed as the bins come out. The previous frame stays as analysed:
            // the prediction rotates it after interpolating, by the advance of the exact
            // position it reads.
            if (flags.reanalyse)
                stft.analyseStep(c, stft.hop, previous);
            stft.analyseStep(c, 0, current, power);
            continue;
        }
        // The same input again: the last block's handover left previous equal to current.
        std::copy(current, current + bands, previous);
        const auto* in = reinterpret_cast<const float*>(current);
        // Its power again, since formant work may have scaled the last block's.
        std::size_t b = 0;
        for (; b + 4 <= bands; b += 4)
        {
            F4 sr, si;
            deinterleave(load(in + 2 * b), load(in + 2 * b + 4), sr, si);
            store(power + b, sr * sr + si * si);
        }
        for (; b < bands; ++b)
            power[b] = norm(current[b]);
    }
}

template <typename Sample, typename Tag>
void WyvelStretch<Sample, Tag>::synthesise() noexcept
{
    const auto ub = static_cast<std::size_t>(bandCount);
    bool finite = true;
    for (std::size_t c = 0; c < static_cast<std::size_t>(channels); ++c)
    {
        const auto* band = reinterpret_cast<const float*>(bandState.data() + c * ub);
        finite &= stft.loops->allFinite(band, 2 * ub);
    }
    if (!finite)
    {
        // An overflow reached the phase memory: drop this frame and start the memory afresh.
        if (historyShared)
        {
            // The other voice still continues from these rows: only this voice forgets them.
            std::fill(bandState.begin(), bandState.end(), Band{});
            lostHistory = true;
        }
        else
            clearBands();
        std::fill(predictedPower.begin(), predictedPower.end(), 0.0f);
        std::fill(predictedSource.begin(), predictedSource.end(), Complex{});
        baseSum = baseWeight = 0.0f;
    }
    // The transform reads the results where they are (cleared, after an overflow), rather than
    // from a copy in its own spectrum.
    static_assert(sizeof(Band) == sizeof(Complex), "the bands are read as an array of their results");
    for (std::size_t c = 0; c < static_cast<std::size_t>(channels); ++c)
        stft.addFrame(c, reinterpret_cast<const Complex*>(bandState.data() + c * ub));
}

template class WyvelStretch<float, void>;
} // namespace wyvel::stretch

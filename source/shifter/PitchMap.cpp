// Where the spectral peaks are and where each output bin reads its input.
#include "WyvelStretch.h"

#include "Kernels.h"
#include "PeakSearch.h"
#include "SpectralMath.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace wyvel::stretch
{
using namespace detail;

namespace
{
// Natural logarithm of a positive finite float to about 1e-7, without a library call: the
// exponent comes from the bits, the mantissa m in [√½, √2) from 2·atanh((m − 1)/(m + 1)).
inline float quickLog(float x) noexcept
{
    std::uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    // Shifting by the bits of √½ puts the mantissa in [√½, √2) and the exponent beside it.
    const std::uint32_t shifted = bits - 0x3f3504f3u;
    const auto exponent = static_cast<float>(static_cast<std::int32_t>(shifted) >> 23);
    bits = (shifted & 0x007fffffu) + 0x3f3504f3u;
    float m;
    std::memcpy(&m, &bits, sizeof m);
    const float z = (m - 1.0f) / (m + 1.0f), z2 = z * z;
    const float series = z * (2.0f + z2 * (2.0f / 3.0f + z2 * (2.0f / 5.0f + z2 * (2.0f / 7.0f))));
    return exponent * 0.69314718f + series;
}

// Output bins within this distance of a peak's target keep that peak's own offset before
// the blend towards the next peak begins (less where two targets are closer than twice
// this). The core of a moved lobe then keeps one phase advance, which is what sets its
// pitch; a blend starting right at the target tilted the lobe and pulled its pitch.
constexpr float heldBins = 2.0f;
} // namespace

namespace search
{
// Where a peak's lobe is centred. A region's power centroid is biased by up to a tenth of
// a bin, because the region's ends fall on whole bins and cut the lobe unevenly; the error
// is scaled by (1 − ratio) when the peak moves, and leaves octave-down voices several
// cents flat. The analysis window's lobe is close to a Gaussian in power, so a parabola
// through the logarithms of the strongest bin and its two neighbours finds its centre
// within a few thousandths of a bin. Where no such parabola peaks (a region at the edge
// of the spectrum or without a proper maximum), the centroid stands.
float peakCentre(const float* power, int bands, int top, float centroid) noexcept
{
    if (top < 1 || top + 1 >= bands)
        return centroid;
    const float below = quickLog(power[top - 1] + 1e-30f), at = quickLog(power[top] + 1e-30f);
    const float above = quickLog(power[top + 1] + 1e-30f);
    const float tilt = below - above, curvature = below - 2.0f * at + above;
    if (!(curvature < 0.0f))
        return centroid;
    return static_cast<float>(top) + std::clamp(0.5f * tilt / curvature, -0.5f, 0.5f);
}

// Without a library call.
int ceilingBin(float x, int bands) noexcept
{
    if (!(x > 0.0f))
        return 0;
    if (!(x < static_cast<float>(bands)))
        return bands;
    const auto whole = static_cast<int>(x);
    return whole + static_cast<int>(static_cast<float>(whole) < x);
}

std::size_t findPeaks(const float* sum, const std::uint64_t* bits, int bands, float audible, float* pairs,
                      std::size_t room, int stop) noexcept
{
    std::size_t count = 0;
    // Most regions are a few bins of noise floor, so the per-region overhead is what counts.
    const auto region = [&](int first, int end)
    {
        // The sums start from zero, as the first bin's terms are added to it.
        float index = static_cast<float>(first), strongest = sum[first];
        float weighted = 0.0f + index * strongest, total = 0.0f + strongest;
        for (int b = first + 1; b < end; ++b)
        {
            index += 1.0f;
            const float s = sum[b];
            weighted += index * s;
            total += s;
            strongest = s > strongest ? s : strongest;
        }
        float centre = weighted / (total + 1e-30f);
        if (strongest >= audible)
        {
            // The strongest bin is the first to reach the maximum; none before it equals it.
            int top = first;
            while (!(sum[top] == strongest))
                ++top;
            centre = peakCentre(sum, bands, top, centre);
        }
        if (count < room)
            pairs[2 * count++] = centre;
    };
    // A region starts where a bit is set above a clear one and ends at the next clear bit
    // above a set one (which is not examined again), so both are the set bits of
    // w ^ (w << 1), alternately starts and ends; the top bit of the word below carries in.
    const int words = (bands + 63) / 64;
    std::uint64_t below = 0;
    int first = 0;
    bool open = false;
    for (int word = 0; word < words; ++word)
    {
        const std::uint64_t w = bits[word];
        std::uint64_t edges = w ^ ((w << 1) | below);
        below = w >> 63;
        const int base = word * 64;
        if (open)
        {
            if (edges == 0)
                continue;
            region(first, base + std::countr_zero(edges));
            if (first >= stop)
                return count;
            edges &= edges - 1;
            open = false;
        }
        while (edges != 0)
        {
            first = base + std::countr_zero(edges);
            edges &= edges - 1;
            if (edges == 0)
            {
                open = true;
                break;
            }
            region(first, base + std::countr_zero(edges));
            if (first >= stop)
                return count;
            edges &= edges - 1;
        }
    }
    if (open)
        region(first, bands);
    return count;
}

} // namespace search

template <typename Sample, typename Tag>
void WyvelStretch<Sample, Tag>::buildPitchMap() noexcept
{
    const auto bands = static_cast<std::size_t>(bandCount);
    const std::size_t stride = bands + 2 * lookupPad;
    const float* power = powerRows + lookupPad;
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
    smoothCarry = 0.0f;
    smoothPowers();
    findPeaks();
    fillPitchMap();
}

template <typename Sample, typename Tag>
void WyvelStretch<Sample, Tag>::smoothPowers() noexcept
{
    const float k = 1.0f / (0.5f * (static_cast<float>(stft.fftLength) / static_cast<float>(stft.hop)) + 1.0f);
    float carry = smoothCarry;
    float* x = powerSmooth.data();
    const kernels::Table& loops = *stft.loops;
    loops.smooth(summedPower, x, bandCount, k, carry, true);
    loops.smooth(x, x, bandCount, k, carry, false);
    loops.smooth(x, x, bandCount, k, carry, true);
    // The last pass also marks the bins above it, for findPeaks.
    loudestSum = loops.smoothUpAndMark(x, bandCount, k, carry, summedPower, aboveBits.data());
    smoothCarry = carry;
}

template <typename Sample, typename Tag>
int WyvelStretch<Sample, Tag>::peakSearchStop() const noexcept
{
    // An upward shift moves the top input bins beyond the spectrum. The map ends at the first
    // peak whose target lies at or beyond the top (those above would start no stretch, and it
    // has no stretch above it), so the search ends after the first region starting where any
    // centre's target is surely beyond the top, and the list after that first peak.
    if (!(skipBeyond && pitchRatio > 1.0f))
        return std::numeric_limits<int>::max();
    const int bands = bandCount;
    const float edge = (static_cast<float>(bands) + 1.5f) / pitchRatio + 1.0f;
    return edge < static_cast<float>(bands) ? static_cast<int>(edge) + 1 : bands;
}

template <typename Sample, typename Tag>
std::size_t WyvelStretch<Sample, Tag>::findPeakCentres(float* pairs, std::size_t room, int stop) const noexcept
{
    // One bit per bin above its smoothed power: the regions are then runs of set bits, found
    // a word at a time, and only their own bins are visited.
    // Peaks more than 60 dB below the frame's loudest bin are noise whose exact place no one
    // hears; their centroid is good enough and saves three logarithms each.
    const float audible = loudestSum * 1e-6f;
    return search::findPeaks(summedPower, aboveBits.data(), bandCount, audible, pairs, room, stop);
}

template <typename Sample, typename Tag>
void WyvelStretch<Sample, Tag>::placePeaks(float* pairs, std::size_t count) noexcept
{
    stft.loops->peakTargets(pairs, count, pitchRatio, static_cast<float>(stft.fftLength));
    // Targets rise with the centres, which rise from region to region. A search that went on
    // past this ratio's stop found only peaks beyond the first one beyond the top.
    while (skipBeyond && count > 1 && pairs[2 * (count - 2) + 1] >= static_cast<float>(bandCount))
        --count;
    static_assert(sizeof(Peak) == 2 * sizeof(float));
    peakList.resize(count);
    std::memcpy(static_cast<void*>(peakList.data()), pairs, count * sizeof(Peak));
}

template <typename Sample, typename Tag>
void WyvelStretch<Sample, Tag>::findPeaks() noexcept
{
    // The peaks go to the map fill's constant rows first, which are free until the fill and
    // hold more than the ⌈bands / 2⌉ regions a frame can have, and are then copied into the
    // list in one go: a list written in place would need resizing to its full room, which
    // clears it, every frame.
    float* pairs = stretchConstants.data();
    placePeaks(pairs, findPeakCentres(pairs, peakRoom(), peakSearchStop()));
}

// The map in one pass over all bins: each stretch's constants go into a table, a count of the
// stretches beginning at every bin gives each bin its stretch by a running sum, and the bins
// then look their constants up a vector at a time. Stretch 0 lies below the first peak,
// stretch j (0 < j < peaks) between peaks j − 1 and j, and the last one above the last peak.
template <typename Sample, typename Tag>
void WyvelStretch<Sample, Tag>::fillPitchMap() noexcept
{
    const int bands = bandCount;
    const auto peaks = static_cast<int>(peakList.size());
    const std::size_t row = stretchRow();
    float* constants = stretchConstants.data();
    // All zero between blocks: the fill consumes the counts as it reads them.
    float* starts = stretchStarts.data();
    const auto flat = [constants, row](int s, float offset)
    {
        const auto at = static_cast<std::size_t>(s);
        constants[at] = offset;
        for (std::size_t r = 1; r < 5; ++r)
            constants[r * row + at] = 0.0f;
    };
    const kernels::Table& loops = *stft.loops;
    // Without peaks every bin reads itself: one flat stretch of offset 0.
    flat(0, peaks == 0 ? 0.0f : peakList.front().fromBin - peakList.front().toBin);
    if (peaks > 0)
    {
        starts[search::ceilingBin(peakList.front().toBin, bands)] += 1.0f;
        loops.stretchConstants(reinterpret_cast<const float*>(peakList.data()), peaks, bands, heldBins, constants, row,
                               starts);
        flat(peaks, peakList.back().fromBin - peakList.back().toBin);
    }
    mapTop = loops.fillStretches(reinterpret_cast<float*>(pitchMap.data()), bands, starts, constants, row);
    starts[bands] = 0.0f; // peaks at or beyond the top of the spectrum start no stretch
    if (peaks == 0)
        return;
    // The last stretch begins at the truncated target, one bin before the rounded-up one.
    const float lastTarget = peakList.back().toBin;
    const int lastStart = clampedBin(lastTarget, 0, bands);
    if (lastStart < search::ceilingBin(lastTarget, bands))
    {
        const float source = static_cast<float>(lastStart) + constants[peaks];
        pitchMap[static_cast<std::size_t>(lastStart)] = {source, 1.0f};
        mapTop = source > mapTop ? source : mapTop;
    }
}

template void WyvelStretch<float, void>::buildPitchMap() noexcept;
template void WyvelStretch<float, void>::smoothPowers() noexcept;
template int WyvelStretch<float, void>::peakSearchStop() const noexcept;
template std::size_t WyvelStretch<float, void>::findPeakCentres(float*, std::size_t, int) const noexcept;
template void WyvelStretch<float, void>::placePeaks(float*, std::size_t) noexcept;
template void WyvelStretch<float, void>::fillPitchMap() noexcept;
} // namespace wyvel::stretch

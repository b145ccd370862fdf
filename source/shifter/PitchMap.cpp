// Where the spectral peaks are and where each output bin reads its input.
#include "WyvelStretch.h"

#include "Recursions.h"
#include "SpectralMath.h"

#include <algorithm>
#include <cmath>

namespace wyvel::stretch
{
using namespace detail;

template <typename Sample, typename Tag>
void WyvelStretch<Sample, Tag>::buildPitchMap() noexcept
{
    const auto bands = static_cast<std::size_t>(bandCount);
    const std::size_t stride = bands + 2 * lookupPad;
    const float* power = paddedPower.data() + lookupPad;
    std::copy(power, power + bands, powerSum.data());
    for (std::size_t c = 1; c < static_cast<std::size_t>(channels); ++c)
        for (std::size_t b = 0; b < bands; ++b)
            powerSum[b] += power[c * stride + b];
    std::copy(powerSum.begin(), powerSum.end(), powerSmooth.begin());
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
    for (int run = 0; run < 2; ++run)
    {
        recursions::smooth(x, bandCount, k, carry, true);
        recursions::smooth(x, bandCount, k, carry, false);
    }
    smoothCarry = carry;
}

template <typename Sample, typename Tag>
void WyvelStretch<Sample, Tag>::findPeaks() noexcept
{
    peakList.clear();
    const int bands = bandCount;
    const auto n = static_cast<float>(stft.fftLength);
    int b = 0;
    while (b < bands)
    {
        if (!(powerSum[static_cast<std::size_t>(b)] > powerSmooth[static_cast<std::size_t>(b)]))
        {
            ++b;
            continue;
        }
        float weighted = 0.0f, total = 0.0f;
        while (b < bands && powerSum[static_cast<std::size_t>(b)] > powerSmooth[static_cast<std::size_t>(b)])
        {
            weighted += static_cast<float>(b) * powerSum[static_cast<std::size_t>(b)];
            total += powerSum[static_cast<std::size_t>(b)];
            ++b;
        }
        const float centre = weighted / (total + 1e-30f);
        if (peakList.size() < peakList.capacity())
            peakList.push_back({centre, n * (pitchRatio * (centre + 0.5f) / n) - 0.5f});
        ++b; // the bin that ended the region is not examined again
    }
}

template <typename Sample, typename Tag>
void WyvelStretch<Sample, Tag>::fillPitchMap() noexcept
{
    const int bands = bandCount;
    PitchMapPoint* map = pitchMap.data();
    if (peakList.empty())
    {
        for (int b = 0; b < bands; ++b)
            map[b] = {static_cast<float>(b), 1.0f};
        return;
    }
    const Peak& first = peakList.front();
    const float firstOffset = first.fromBin - first.toBin;
    for (int b = 0, end = ceilBin(first.toBin, 0, bands); b < end; ++b)
        map[b] = {static_cast<float>(b) + firstOffset, 1.0f};
    for (std::size_t j = 1; j < peakList.size(); ++j)
    {
        const Peak& p = peakList[j - 1];
        const Peak& q = peakList[j];
        const float span = q.toBin - p.toBin;
        const float inverseSpan = 1.0f / (span + 1e-30f);
        const float o0 = p.fromBin - p.toBin;
        const float delta = (q.fromBin - q.toBin) - o0;
        for (int b = ceilBin(p.toBin, 0, bands), end = ceilBin(q.toBin, 0, bands); b < end; ++b)
        {
            const float t = (static_cast<float>(b) - p.toBin) * inverseSpan;
            map[b] = {static_cast<float>(b) + o0 + delta * t * t * (3.0f - 2.0f * t),
                      1.0f + delta * 6.0f * t * (1.0f - t) * inverseSpan};
        }
    }
    const Peak& last = peakList.back();
    const float lastOffset = last.fromBin - last.toBin;
    for (int b = clampedBin(std::trunc(last.toBin), 0, bands); b < bands; ++b)
        map[b] = {static_cast<float>(b) + lastOffset, 1.0f};
}

template void WyvelStretch<float, void>::buildPitchMap() noexcept;
} // namespace wyvel::stretch

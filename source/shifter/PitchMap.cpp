// Where the spectral peaks are and where each output bin reads its input.
#include "WyvelStretch.h"

#include "Recursions.h"
#include "SpectralMath.h"

#include <algorithm>
#include <cmath>

namespace wyvel::stretch
{
using namespace detail;

namespace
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
    const float below = std::log(power[top - 1] + 1e-30f), at = std::log(power[top] + 1e-30f);
    const float above = std::log(power[top + 1] + 1e-30f);
    const float curvature = below - 2.0f * at + above;
    if (!(curvature < 0.0f))
        return centroid;
    return static_cast<float>(top) + std::clamp(0.5f * (below - above) / curvature, -0.5f, 0.5f);
}

// Output bins within this distance of a peak's target keep that peak's own offset before
// the blend towards the next peak begins (less where two targets are closer than twice
// this). The core of a moved lobe then keeps one phase advance, which is what sets its
// pitch; a blend starting right at the target tilted the lobe and pulled its pitch.
constexpr float heldBins = 2.0f;
} // namespace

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
        int top = b;
        float weighted = 0.0f, total = 0.0f;
        while (b < bands && powerSum[static_cast<std::size_t>(b)] > powerSmooth[static_cast<std::size_t>(b)])
        {
            weighted += static_cast<float>(b) * powerSum[static_cast<std::size_t>(b)];
            total += powerSum[static_cast<std::size_t>(b)];
            if (powerSum[static_cast<std::size_t>(b)] > powerSum[static_cast<std::size_t>(top)])
                top = b;
            ++b;
        }
        const float centre = peakCentre(powerSum.data(), bands, top, weighted / (total + 1e-30f));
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
        const float held = std::min(heldBins, 0.5f * (q.toBin - p.toBin));
        const float from = p.toBin + held, span = q.toBin - held - from;
        const float inverseSpan = 1.0f / (span + 1e-30f);
        const float o0 = p.fromBin - p.toBin;
        const float delta = (q.fromBin - q.toBin) - o0;
        for (int b = ceilBin(p.toBin, 0, bands), end = ceilBin(q.toBin, 0, bands); b < end; ++b)
        {
            // Two targets at most twice the held distance apart meet at their midpoint.
            const float x = static_cast<float>(b) - from;
            const float t = span > 1e-6f ? std::clamp(x * inverseSpan, 0.0f, 1.0f) : (x >= 0.0f ? 1.0f : 0.0f);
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

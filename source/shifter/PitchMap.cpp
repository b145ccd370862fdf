// Where the spectral peaks are and where each output bin reads its input.
#include "WyvelStretch.h"

#include "Lanes.h"
#include "Recursions.h"
#include "SpectralMath.h"
#include "WidePitchMap.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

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

// ⌈x⌉ clamped to [0, bands], NaN giving 0, with no library call.
inline int ceilingBin(float x, int bands) noexcept
{
    if (!(x > 0.0f))
        return 0;
    if (!(x < static_cast<float>(bands)))
        return bands;
    const auto whole = static_cast<int>(x);
    return whole + static_cast<int>(static_cast<float>(whole) < x);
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
        for (const bool downward : {true, false})
        {
            if (wideKernels)
                wide::smoothPass(x, bandCount, k, carry, downward);
            else
                recursions::smooth(x, bandCount, k, carry, downward);
        }
    smoothCarry = carry;
}

template <typename Sample, typename Tag>
void WyvelStretch<Sample, Tag>::findPeaks() noexcept
{
    peakList.clear();
    const int bands = bandCount;
    const auto n = static_cast<float>(stft.fftLength);
    const float* sum = powerSum.data();
    const float* smooth = powerSmooth.data();
    // One flag per bin, formed in a loop the compiler turns into vector compares, lets the
    // scan skip the bins between peaks eight at a time. The map is filled from scratch after
    // the peaks are found, so its storage holds the flags until then.
    auto* above = reinterpret_cast<unsigned char*>(pitchMap.data());
    for (int b = 0; b < bands; ++b)
        above[b] = static_cast<unsigned char>(sum[b] > smooth[b]);
    float loudest = 0.0f;
    {
        using namespace linear::lanes;
        F4 top4 = splat(0.0f);
        int b = 0;
        for (; b + 4 <= bands; b += 4)
            top4 = max(top4, load(sum + b));
        float lanes[4];
        store(lanes, top4);
        for (const float v : lanes)
            loudest = std::max(loudest, v);
        for (; b < bands; ++b)
            loudest = std::max(loudest, sum[b]);
    }
    // Peaks more than 60 dB below the frame's loudest bin are noise whose exact place no one
    // hears; their centroid is good enough and saves three logarithms each.
    const float audible = loudest * 1e-6f;
    int b = 0;
    while (true)
    {
        for (std::uint64_t eight = 0; b + 8 <= bands; b += 8)
        {
            std::memcpy(&eight, above + b, sizeof eight);
            if (eight != 0)
                break;
        }
        while (b < bands && above[b] == 0)
            ++b;
        if (b >= bands)
            break;
        int top = b;
        float weighted = 0.0f, total = 0.0f;
        for (; b < bands && above[b] != 0; ++b)
        {
            weighted += static_cast<float>(b) * sum[b];
            total += sum[b];
            top = sum[b] > sum[top] ? b : top;
        }
        const float centroid = weighted / (total + 1e-30f);
        const float centre = sum[top] >= audible ? peakCentre(sum, bands, top, centroid) : centroid;
        if (peakList.size() < peakList.capacity())
            peakList.push_back({centre, n * (pitchRatio * (centre + 0.5f) / n) - 0.5f});
        ++b; // the bin that ended the region is not examined again
    }
}

// One stretch of the map: bins [begin, end) read at offset o0 + delta·smoothstep(t), with
// t = (b − from)·tScale clamped to [0, 1]; the slope is the position's derivative. A flat
// stretch is delta = 0. Four bins at a time; a last group may run past `end` into bins a
// later stretch rewrites, but never past `bands`.
template <typename Point>
[[gnu::always_inline]] inline void fillStretch(Point* map, int begin, int end, int bands, float o0, float delta,
                                               float from, float tScale, float slopeScale) noexcept
{
    using namespace linear::lanes;
    static_assert(sizeof(Point) == 2 * sizeof(float));
    int b = begin;
    if (b < end)
    {
        const float ramp[4] = {0.0f, 1.0f, 2.0f, 3.0f};
        const F4 zero = splat(0.0f), one = splat(1.0f), three = splat(3.0f), two = splat(2.0f);
        const F4 vo0 = splat(o0), vdelta = splat(delta), vfrom = splat(from), vt = splat(tScale);
        const F4 vslope = splat(6.0f * delta * slopeScale);
        F4 index = splat(static_cast<float>(b)) + load(ramp);
        for (; b < end && b + 4 <= bands; b += 4, index = index + splat(4.0f))
        {
            const F4 t = min(max((index - vfrom) * vt, zero), one);
            const F4 source = index + vo0 + vdelta * t * t * (three - two * t);
            const F4 slope = one + vslope * t * (one - t);
            F4 lo, hi;
            interleave(source, slope, lo, hi);
            auto* out = reinterpret_cast<float*>(map + b);
            store(out, lo);
            store(out + 4, hi);
        }
    }
    for (; b < end; ++b)
    {
        const auto index = static_cast<float>(b);
        const float t = std::min(std::max((index - from) * tScale, 0.0f), 1.0f);
        map[b] = {index + o0 + delta * t * t * (3.0f - 2.0f * t), 1.0f + 6.0f * delta * slopeScale * t * (1.0f - t)};
    }
}

template <typename Sample, typename Tag>
void WyvelStretch<Sample, Tag>::fillPitchMap() noexcept
{
    const int bands = bandCount;
    PitchMapPoint* map = pitchMap.data();
    if (peakList.empty())
    {
        fillStretch(map, 0, bands, bands, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
        return;
    }
    const Peak& first = peakList.front();
    int begin = ceilingBin(first.toBin, bands);
    fillStretch(map, 0, begin, bands, first.fromBin - first.toBin, 0.0f, 0.0f, 0.0f, 0.0f);
    for (std::size_t j = 1; j < peakList.size(); ++j)
    {
        const Peak& p = peakList[j - 1];
        const Peak& q = peakList[j];
        const float held = std::min(heldBins, 0.5f * (q.toBin - p.toBin));
        const float from = p.toBin + held, span = q.toBin - held - from;
        // Two targets at most twice the held distance apart meet at their midpoint.
        const bool jump = !(span > 1e-3f);
        const float inverseSpan = jump ? 0.0f : 1.0f / span;
        const float o0 = p.fromBin - p.toBin;
        const int end = ceilingBin(q.toBin, bands);
        fillStretch(map, begin, end, bands, o0, (q.fromBin - q.toBin) - o0, from, jump ? 1e30f : inverseSpan,
                    inverseSpan);
        begin = end;
    }
    const Peak& last = peakList.back();
    fillStretch(map, clampedBin(last.toBin, 0, bands), bands, bands, last.fromBin - last.toBin, 0.0f, 0.0f, 0.0f, 0.0f);
}

template void WyvelStretch<float, void>::buildPitchMap() noexcept;
} // namespace wyvel::stretch

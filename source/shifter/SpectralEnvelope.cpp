// The harmonic spacing and the spectral envelope closed over it.
#include "SpectralEnvelope.h"

#include "PeakSearch.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

namespace wyvel::stretch
{
namespace
{
/** Frequency of the maximum at bin b (≥ 1, below the top bin) in bins from the bottom edge of
    bin 0, from the log-parabola through its power and its neighbours' powers (a harmonic's lobe
    is close to a parabola there, so this is good to a fraction of a bin). */
float refinedFrequency(const float* power, int b) noexcept
{
    float offset = 0.0f;
    search::logParabolaVertex(
        power, b, [](float x) { return std::log(x); }, offset);
    return static_cast<float>(b) + 0.5f + offset;
}

/** The largest spacing of which the maxima at `peaks` (the first the strongest) are whole
    multiples, each within what its refined frequency and the spacing's own error allow,
    or 0 when none of at least three bins fits. */
float spacingOfMaxima(const float* power, const int* peaks, int count) noexcept
{
    float at[3];
    for (int i = 0; i < count; ++i)
        at[i] = refinedFrequency(power, peaks[i]);
    for (int first = 1;; ++first)
    {
        const float spacing = at[0] / static_cast<float>(first);
        if (spacing < 3.0f)
            return 0.0f;
        float weighted = at[0] * static_cast<float>(first);
        float norm = static_cast<float>(first * first);
        bool fits = true;
        for (int i = 1; i < count && fits; ++i)
        {
            const float multiple = std::round(at[i] / spacing);
            // A third of a bin at each maximum, and the first one's error scaled to this multiple.
            const float tolerance = 0.35f * (1.0f + multiple / static_cast<float>(first));
            fits = multiple >= 1.0f && std::abs(at[i] - multiple * spacing) <= tolerance && tolerance < 0.25f * spacing;
            weighted += at[i] * multiple;
            norm += multiple * multiple;
        }
        if (fits)
            return weighted / norm;
    }
}
} // namespace

bool SpectralEnvelope::agreesWith(const SpectralEnvelope& other) const noexcept
{
    const auto same = [](float a, float b)
    { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); };
    return same(baseSum, other.baseSum) && same(baseWeight, other.baseWeight);
}

void SpectralEnvelope::close(const float* sum, int bands, float* env, const kernels::Table& loops) noexcept
{
    // F1: the three largest local maxima give the harmonic spacing.
    int a1 = 0, a2 = 0, a3 = 0;
    findLargestMaxima(sum, bands, a1, a2, a3, loops);
    const float top = sum[a1];
    int k = a1;
    const auto reduce = [&k](int other)
    {
        const int d = std::abs(other - k);
        if (d > k / 8 && d < (7 * k) / 8)
            k %= d;
    };
    if (static_cast<double>(sum[a2]) > 0.1 * static_cast<double>(top))
    {
        reduce(a2);
        if (static_cast<double>(sum[a3]) > 0.01 * static_cast<double>(top))
            reduce(a3);
    }
    // The remainder of whole-bin positions goes astray when the maxima are neighbouring
    // harmonics (k is then a multiple of d, give or take the rounding, so k mod d is about 0
    // or a few bins), and a lone strong maximum gives its own position, a multiple of the
    // spacing. Too small a spacing leaves valleys between the harmonics in the closed envelope,
    // too large one lets a formant's skirt cover the weaker harmonics beside it; a shift that
    // reads the envelope between the harmonics (an octave down reads it halfway) then loses
    // or gains whole harmonics. Where the spacing that the maxima's refined frequencies share
    // disagrees with k, it is taken instead.
    float spacing = static_cast<float>(k);
    int peaks[3] = {a1, 0, 0};
    int count = 1;
    for (const int other : {a2, a3})
        if (other > 0 && other != a1 && static_cast<double>(sum[other]) > 0.01 * static_cast<double>(top))
            peaks[count++] = other;
    if (a1 > 0 && count > 1)
    {
        const float shared = spacingOfMaxima(sum, peaks, count);
        if (shared > 0.0f && std::abs(shared - spacing) > std::max(1.5f, 0.08f * shared))
            spacing = shared;
    }
    baseSum += (spacing * top - baseSum) * 0.25f;
    baseWeight += (top - baseWeight) * 0.25f;
    baseBin = baseSum / (baseWeight + 1e-30f);

    // F2: close the envelope over the gaps between harmonics, peaks first, then valleys.
    // Peak holding down and up leaves every bin at least q times each neighbour, so a second
    // round of it changes nothing, and neither does valley holding by 1/q: it could only lower
    // a bin to 1/q times a neighbour, which is never below the bin. That holds while the valley
    // factor is 1/q; with q = 0 (no spacing yet) the factor is 1e30 instead, and a zero bin
    // still pulls its neighbours down, so only then do the valley passes run.
    const float q = 1.0f - 1.0f / (0.5f * baseBin + 1.0f);
    const float inverseQ = 1.0f / (q + 1e-30f);
    float s = 0.0f;
    loops.holdPeaks(sum, env, bands, q, s, true);
    loops.holdPeaks(env, env, bands, q, s, false);
    if (!(q > 0.0f))
    {
        loops.holdValleys(env, env, bands, inverseQ, s, true);
        loops.holdValleys(env, env, bands, inverseQ, s, false);
    }
}

void SpectralEnvelope::findLargestMaxima(const float* env, int bands, int& a1, int& a2, int& a3,
                                         const kernels::Table& loops) noexcept
{
    const int end = bands - 1;
    // The candidates: local maxima above the third largest so far (a rising threshold).
    const auto next = [&](int from) { return loops.nextLocalMaximum(env, from, end, env[a3]); };
    for (int b = next(1); b < end; b = next(b + 1))
    {
        const float v = env[b];
        if (v <= env[a2])
            a3 = b;
        else if (v <= env[a1])
        {
            a3 = a2;
            a2 = b;
        }
        else
        {
            a3 = a2;
            a2 = a1;
            a1 = b;
        }
    }
}
} // namespace wyvel::stretch

// Holds the spectral envelope in place (or moves it by the formant ratio) while the harmonics move.
#include "WyvelStretch.h"

#include "Kernels.h"
#include "Lanes.h"
#include "SpectralMath.h"

#include <algorithm>
#include <cmath>

namespace wyvel::stretch
{
using namespace detail;

namespace
{
/** Frequency of the maximum at bin b (≥ 1, below the top bin) in bins from the bottom edge of
    bin 0, from a parabola through the logarithms of its power and its neighbours' powers
    (a harmonic's lobe is close to a parabola there, so this is good to a fraction of a bin). */
float refinedFrequency(const float* power, int b) noexcept
{
    const float left = std::log(power[b - 1] + 1e-30f), centre = std::log(power[b] + 1e-30f);
    const float right = std::log(power[b + 1] + 1e-30f);
    const float curve = left - 2.0f * centre + right;
    const float offset = curve < 0.0f ? std::clamp(0.5f * (left - right) / curve, -0.5f, 0.5f) : 0.0f;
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

template <typename Sample, typename Tag>
void WyvelStretch<Sample, Tag>::compensateFormants() noexcept
{
    closeEnvelope(envelope.data());
    // F3: scale each bin's power by the envelope where it will sound over the envelope where it is.
    scaleByEnvelope(envelope.data(), (keepFormants ? pitchRatio : 1.0f) * inverseFormantRatio);
}

template <typename Sample, typename Tag>
void WyvelStretch<Sample, Tag>::closeEnvelope(float* env) noexcept
{
    const int bands = bandCount;
    const auto ub = static_cast<std::size_t>(bands);
    const std::size_t stride = ub + 2 * lookupPad;
    const float* power = powerRows + lookupPad;
    // The envelope starts as the power summed over channels; one channel's power is read in
    // place, and the first holding pass below makes the copy.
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

    // F1: the three largest local maxima give the harmonic spacing.
    int a1 = 0, a2 = 0, a3 = 0;
    findLargestMaxima(sum, a1, a2, a3);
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
    holdEnvelope(sum, env, bands, q, s, true, true);
    holdEnvelope(env, env, bands, q, s, true, false);
    if (!(q > 0.0f))
    {
        holdEnvelope(env, env, bands, inverseQ, s, false, true);
        holdEnvelope(env, env, bands, inverseQ, s, false, false);
    }
}

template <typename Sample, typename Tag>
void WyvelStretch<Sample, Tag>::findLargestMaxima(const float* env, int& a1, int& a2, int& a3) const noexcept
{
    const int end = bandCount - 1;
    const auto& kernels = *kernelTable;
    // The candidates: local maxima above the third largest so far (a rising threshold).
    const auto next = [&](int from) { return kernels.nextLocalMaximum(env, from, end, env[a3]); };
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

template <typename Sample, typename Tag>
void WyvelStretch<Sample, Tag>::holdEnvelope(const float* in, float* out, int bands, float factor, float& carry,
                                             bool holdPeaks, bool downward) noexcept
{
    const auto& kernels = *kernelTable;
    (holdPeaks ? kernels.holdPeaks : kernels.holdValleys)(in, out, bands, factor, carry, downward);
}

template <typename Sample, typename Tag>
void WyvelStretch<Sample, Tag>::scaleByEnvelope(const float* env, float move) noexcept
{
    const int bands = bandCount;
    const auto ub = static_cast<std::size_t>(bands);
    const std::size_t stride = ub + 2 * lookupPad;
    // The scaled rows are this voice's own. A voice reading another's analysis scales a copy
    // of what it reads, which the other voice still reads unscaled.
    float* power = paddedPower.data() + lookupPad;
    const float* powerIn = powerRows + lookupPad;
    float* factors = powerSmooth.data(); // free once the peaks are found
    // Only bins the prediction may read need their power: below the map's top source
    // position, whose bin and the one above it the lookups read (an upward shift reads
    // only the lower part of the input).
    // Whole groups of eight, so that every bin gets the arithmetic it gets when all are scaled.
    int count = bands;
    if (skipBeyond && mapTop < static_cast<float>(bands) - 2.0f)
        count = std::min(bands, (std::max(0, static_cast<int>(mapTop) + 2) + 7) / 8 * 8);
    // The prediction continues each output bin by the phase advance current·conj(previous),
    // divided by the corrected power; the product's size is the uncorrected power. Scaling the
    // previous frame by the same factor makes the two agree, so the continuation keeps the
    // output bin's size wherever the factor is far from 1 (an octave down reads the first
    // formant's level from far above it, a factor of 20 dB or more). Without this the
    // continuation shrinks there by the factor, the frequency neighbours alone set the phases,
    // and the lobes smear into the gaps between the harmonics. The previous frame is read by
    // nothing else, and the next block takes its own from this block's uncorrected spectrum.
    for (std::size_t c = 0; c < static_cast<std::size_t>(channels); ++c)
    {
        const kernels::EnvelopeRows rows{powerIn + c * stride, power + c * stride,
                                         reinterpret_cast<const float*>(previousRows + c * stride + lookupPad),
                                         reinterpret_cast<float*>(paddedPrevious.data() + c * stride + lookupPad)};
        if (c == 0)
        {
            kernelTable->envelopeFactors(env, bands, count, move, factors, rows);
            continue;
        }
        for (std::size_t j = 0; j < static_cast<std::size_t>(count); ++j)
        {
            rows.power[j] = rows.powerIn[j] * factors[j];
            rows.previous[2 * j] = rows.previousIn[2 * j] * factors[j];
            rows.previous[2 * j + 1] = rows.previousIn[2 * j + 1] * factors[j];
        }
    }
    // Bins from `count` up are never read (see above), so the copies need not hold them.
    powerRows = paddedPower.data();
    previousRows = paddedPrevious.data();
}

template void WyvelStretch<float, void>::compensateFormants() noexcept;
template void WyvelStretch<float, void>::closeEnvelope(float*) noexcept;
template void WyvelStretch<float, void>::scaleByEnvelope(const float*, float) noexcept;
} // namespace wyvel::stretch

// The pitch map's fill with eight lanes: the map's stretch numbers are a running sum over the
// bins (three shift-and-add steps a block), and each bin's stretch constants a permute or a
// gather away. Everything but the entry points stays in the anonymous namespace with the
// target attribute, apart from the portable build. (The smoothing, the marking and the peak
// targets are kernel-table entries, Kernels.h.)
#include "WidePitchMap.h"

#if WYVEL_WIDE_KERNELS

#include <immintrin.h>

#define WYVEL_WIDE __attribute__((target("avx2,fma")))

namespace wyvel::stretch::wide
{
namespace
{
using V = __m256;

// The largest of the eight lanes and `floor` (NaN lanes lose).
WYVEL_WIDE inline float largestLane(V x, float floor) noexcept
{
    float lanes[8];
    _mm256_storeu_ps(lanes, x);
    float largest = floor;
    for (const float v : lanes)
        largest = v > largest ? v : largest;
    return largest;
}

WYVEL_WIDE float fillStretchesImpl(float* map, int n, std::int32_t* starts, const float* constants,
                                   std::size_t row) noexcept
{
    const float* offset = constants;
    const float* delta = offset + row;
    const float* from = delta + row;
    const float* tScale = from + row;
    const float* slopeScale = tScale + row;
    const __m256i zeroI = _mm256_setzero_si256(), last = _mm256_set1_epi32(7);
    const __m256i by1 = _mm256_setr_epi32(7, 0, 1, 2, 3, 4, 5, 6), by2 = _mm256_setr_epi32(6, 7, 0, 1, 2, 3, 4, 5);
    const V zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1.0f), two = _mm256_set1_ps(2.0f);
    const V three = _mm256_set1_ps(3.0f), eight = _mm256_set1_ps(8.0f);
    V index = _mm256_setr_ps(0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f);
    __m256i carried = zeroI;
    // The largest source position (NaN ones lose: the lookups clamp them below the spectrum).
    V highest = _mm256_set1_ps(-1e30f);
    int b = 0;
    for (; b + 8 <= n; b += 8, index = _mm256_add_ps(index, eight))
    {
        // Running count of stretch starts: the stretch each of the eight bins lies in.
        __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(starts + b));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(starts + b), zeroI);
        s = _mm256_add_epi32(s, _mm256_blend_epi32(_mm256_permutevar8x32_epi32(s, by1), zeroI, 0x01));
        s = _mm256_add_epi32(s, _mm256_blend_epi32(_mm256_permutevar8x32_epi32(s, by2), zeroI, 0x03));
        s = _mm256_add_epi32(s, _mm256_permute2x128_si256(s, s, 0x08));
        s = _mm256_add_epi32(s, carried);
        carried = _mm256_permutevar8x32_epi32(s, last);

        // The eight bins span few stretches, numbered upwards: their constants are one load
        // and a permute away, which is far cheaper than a gather. Runs of empty stretches
        // can spread them wider; those groups gather.
        V o, d, f, k, g;
        const int first = _mm256_cvtsi256_si32(s);
        if (_mm256_extract_epi32(s, 7) - first < 8)
        {
            const __m256i lane = _mm256_sub_epi32(s, _mm256_set1_epi32(first));
            const auto pick = [first, lane](const float* constant) WYVEL_WIDE
            { return _mm256_permutevar8x32_ps(_mm256_loadu_ps(constant + first), lane); };
            o = pick(offset);
            d = pick(delta);
            f = pick(from);
            k = pick(tScale);
            g = pick(slopeScale);
        }
        else
        {
            o = _mm256_i32gather_ps(offset, s, 4);
            d = _mm256_i32gather_ps(delta, s, 4);
            f = _mm256_i32gather_ps(from, s, 4);
            k = _mm256_i32gather_ps(tScale, s, 4);
            g = _mm256_i32gather_ps(slopeScale, s, 4);
        }
        const V t = _mm256_min_ps(_mm256_max_ps(_mm256_mul_ps(_mm256_sub_ps(index, f), k), zero), one);
        const V tt = _mm256_mul_ps(d, _mm256_mul_ps(t, t));
        const V source = _mm256_fmadd_ps(tt, _mm256_fnmadd_ps(two, t, three), _mm256_add_ps(index, o));
        const V slope = _mm256_fmadd_ps(_mm256_mul_ps(g, t), _mm256_sub_ps(one, t), one);
        highest = _mm256_max_ps(source, highest);
        const V lo = _mm256_unpacklo_ps(source, slope), hi = _mm256_unpackhi_ps(source, slope);
        _mm256_storeu_ps(map + 2 * b, _mm256_permute2f128_ps(lo, hi, 0x20));
        _mm256_storeu_ps(map + 2 * b + 8, _mm256_permute2f128_ps(lo, hi, 0x31));
    }
    int stretch = _mm256_cvtsi256_si32(carried);
    for (; b < n; ++b)
    {
        stretch += starts[b];
        starts[b] = 0;
        const auto s = static_cast<std::size_t>(stretch);
        const auto x = static_cast<float>(b);
        float t = (x - from[s]) * tScale[s];
        t = t > 0.0f ? (t < 1.0f ? t : 1.0f) : 0.0f;
        map[2 * b] = x + offset[s] + delta[s] * t * t * (3.0f - 2.0f * t);
        map[2 * b + 1] = 1.0f + slopeScale[s] * t * (1.0f - t);
        highest = _mm256_max_ps(_mm256_set1_ps(map[2 * b]), highest);
    }
    return largestLane(highest, -1e30f);
}

// Peaks j − 1 and j for eight j: the pairs are split into fromBin and toBin rows, and a
// 64-bit permute puts the lanes back in order after the in-lane shuffle.
struct PeakRows
{
    V from, to;
};

WYVEL_WIDE V inOrder(V v) noexcept
{
    return _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(v), 0xD8));
}

WYVEL_WIDE PeakRows loadPeaks(const float* pairs) noexcept
{
    const V a = _mm256_loadu_ps(pairs), b = _mm256_loadu_ps(pairs + 8);
    return {inOrder(_mm256_shuffle_ps(a, b, 0x88)), inOrder(_mm256_shuffle_ps(a, b, 0xDD))};
}

WYVEL_WIDE int stretchConstantsImpl(const float* peaks, int count, int n, float heldBins, float* constants,
                                    std::size_t row, std::int32_t* starts) noexcept
{
    float* offset = constants;
    float* delta = offset + row;
    float* from = delta + row;
    float* tScale = from + row;
    float* slopeScale = tScale + row;
    const V zero = _mm256_setzero_ps(), half = _mm256_set1_ps(0.5f), held = _mm256_set1_ps(heldBins);
    const V tiny = _mm256_set1_ps(1e-3f), one = _mm256_set1_ps(1.0f), huge = _mm256_set1_ps(1e30f);
    const V six = _mm256_set1_ps(6.0f), top = _mm256_set1_ps(static_cast<float>(n));
    const __m256i topI = _mm256_set1_epi32(n);
    int j = 1;
    for (; j + 8 <= count; j += 8)
    {
        const PeakRows p = loadPeaks(peaks + 2 * (j - 1)), q = loadPeaks(peaks + 2 * j);
        // ⌈toBin⌉ clamped to [0, n], NaN giving 0, as the portable ceilingBin.
        const __m256i whole = _mm256_cvttps_epi32(q.to);
        const __m256i up = _mm256_castps_si256(_mm256_cmp_ps(_mm256_cvtepi32_ps(whole), q.to, _CMP_LT_OQ));
        __m256i bin = _mm256_sub_epi32(whole, up);
        bin = _mm256_blendv_epi8(topI, bin, _mm256_castps_si256(_mm256_cmp_ps(q.to, top, _CMP_LT_OQ)));
        bin = _mm256_and_si256(bin, _mm256_castps_si256(_mm256_cmp_ps(q.to, zero, _CMP_GT_OQ)));
        alignas(32) std::int32_t bins[8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(bins), bin);
        for (const std::int32_t b : bins)
            ++starts[b];

        const V h = _mm256_min_ps(_mm256_mul_ps(half, _mm256_sub_ps(q.to, p.to)), held);
        const V f = _mm256_add_ps(p.to, h);
        const V span = _mm256_sub_ps(_mm256_sub_ps(q.to, h), f);
        const V moving = _mm256_cmp_ps(span, tiny, _CMP_GT_OQ);
        const V inverseSpan = _mm256_and_ps(moving, _mm256_div_ps(one, span));
        const V o = _mm256_sub_ps(p.from, p.to);
        const V d = _mm256_sub_ps(_mm256_sub_ps(q.from, q.to), o);
        _mm256_storeu_ps(offset + j, o);
        _mm256_storeu_ps(delta + j, d);
        _mm256_storeu_ps(from + j, f);
        _mm256_storeu_ps(tScale + j, _mm256_blendv_ps(huge, inverseSpan, moving));
        _mm256_storeu_ps(slopeScale + j, _mm256_mul_ps(_mm256_mul_ps(six, d), inverseSpan));
    }
    return j;
}
} // namespace

float fillStretches(float* map, int n, std::int32_t* starts, const float* constants, std::size_t row) noexcept
{
    return fillStretchesImpl(map, n, starts, constants, row);
}

int stretchConstants(const float* peaks, int count, int n, float heldBins, float* constants, std::size_t row,
                     std::int32_t* starts) noexcept
{
    return stretchConstantsImpl(peaks, count, n, heldBins, constants, row, starts);
}
} // namespace wyvel::stretch::wide

#endif

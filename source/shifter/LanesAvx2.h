#pragma once

// The eight-lane AVX2 back end beside the four-lane ones in Lanes.h, with the same operations
// and meanings (min and max let the second operand win ties and NaN, as Lanes.h says). It is
// included only by the translation units CMake compiles for AVX2 + FMA (KernelsAvx2.cpp and
// its like), never by portable code, so none of its inline functions can reach a machine
// without AVX2. For the same reason it includes no portable header with inline functions of
// its own: the plain lanes and the SSE back end it builds on are included inside its own
// namespace, so their copies compiled here stay this back end's.

#if !defined(__AVX2__) || !defined(__FMA__)
#error "LanesAvx2.h belongs only to sources compiled with -mavx2 -mfma"
#endif

#include <immintrin.h>

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace wyvel::linear::lanes::avx2
{
// The one lane of this table's loop tails, its own copy (see LanesPlain.h).
#include "LanesPlain.h"

/** Four lanes, for the kernels that keep four lanes whatever their width (squaresInFours'
    sums, the phase pass's chain): the SSE back end with AVX's encodings, its own copy, whose
    multiply-adds fuse, as the phase pass on this table does throughout. */
namespace four
{
#define WYVEL_FOUR_LANES_FUSE 1
#include "LanesSse.h"
#undef WYVEL_FOUR_LANES_FUSE
} // namespace four
using four::F4, four::load4, four::splat4, four::pair, four::loadPair;

/** Eight single-precision lanes. Loads and stores need no alignment. */
struct F8
{
    __m256 v;
    static constexpr int width = 8;
};

inline F8 load(const float* p) noexcept
{
    return {_mm256_loadu_ps(p)};
}
inline void store(float* p, F8 a) noexcept
{
    _mm256_storeu_ps(p, a.v);
}
inline F8 splat(float x) noexcept
{
    return {_mm256_set1_ps(x)};
}
inline F8 operator+(F8 a, F8 b) noexcept
{
    return {_mm256_add_ps(a.v, b.v)};
}
inline F8 operator-(F8 a, F8 b) noexcept
{
    return {_mm256_sub_ps(a.v, b.v)};
}
inline F8 operator*(F8 a, F8 b) noexcept
{
    return {_mm256_mul_ps(a.v, b.v)};
}
inline F8 operator/(F8 a, F8 b) noexcept
{
    return {_mm256_div_ps(a.v, b.v)};
}
inline F8 min(F8 a, F8 b) noexcept
{
    return {_mm256_min_ps(a.v, b.v)};
}
inline F8 max(F8 a, F8 b) noexcept
{
    return {_mm256_max_ps(a.v, b.v)};
}
/** Lane-wise mask: all bits set where a < b. */
inline F8 less(F8 a, F8 b) noexcept
{
    return {_mm256_cmp_ps(a.v, b.v, _CMP_LT_OQ)};
}
/** Lane-wise mask: all bits set where a ≤ b (false with a NaN). */
inline F8 lessEqual(F8 a, F8 b) noexcept
{
    return {_mm256_cmp_ps(a.v, b.v, _CMP_LE_OQ)};
}
/** Bit i set where lane i of a mask is. */
inline int laneBits(F8 mask) noexcept
{
    return _mm256_movemask_ps(mask.v);
}
/** Lane-wise select: mask ? a : b. */
inline F8 select(F8 mask, F8 a, F8 b) noexcept
{
    return {_mm256_blendv_ps(b.v, a.v, mask.v)};
}
/** Lanes in reverse order. */
inline F8 reverse(F8 a) noexcept
{
    return {_mm256_permutevar8x32_ps(a.v, _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0))};
}
/** {f, a0, …, a6} for a splat `fill` of f: lanes move up by one. */
inline F8 shiftUp1(F8 a, F8 fill) noexcept
{
    return {_mm256_blend_ps(_mm256_permutevar8x32_ps(a.v, _mm256_setr_epi32(0, 0, 1, 2, 3, 4, 5, 6)), fill.v, 0x01)};
}
/** {f, f, a0, …, a5}. */
inline F8 shiftUp2(F8 a, F8 fill) noexcept
{
    return {_mm256_blend_ps(_mm256_permutevar8x32_ps(a.v, _mm256_setr_epi32(0, 0, 0, 1, 2, 3, 4, 5)), fill.v, 0x03)};
}
/** {f, f, f, f, a0, …, a3}. */
inline F8 shiftUp4(F8 a, F8 fill) noexcept
{
    return {_mm256_permute2f128_ps(a.v, fill.v, 0x02)};
}
/** {a1, …, a7, f}: lanes move down by one. */
inline F8 shiftDown1(F8 a, F8 fill) noexcept
{
    return {_mm256_blend_ps(_mm256_permutevar8x32_ps(a.v, _mm256_setr_epi32(1, 2, 3, 4, 5, 6, 7, 7)), fill.v, 0x80)};
}
/** {a2, …, a7, f, f}. */
inline F8 shiftDown2(F8 a, F8 fill) noexcept
{
    return {_mm256_blend_ps(_mm256_permutevar8x32_ps(a.v, _mm256_setr_epi32(2, 3, 4, 5, 6, 7, 7, 7)), fill.v, 0xC0)};
}
/** {a4, …, a7, f, f, f, f}. */
inline F8 shiftDown4(F8 a, F8 fill) noexcept
{
    return {_mm256_permute2f128_ps(a.v, fill.v, 0x31)};
}
/** The lowest lane in every lane. */
inline F8 broadcastFirst(F8 a) noexcept
{
    return {_mm256_broadcastss_ps(_mm256_castps256_ps128(a.v))};
}
/** Lanes rotated up (lane i to lane i + k mod 8) or down by one and two, and by four. */
inline F8 rotateUp1(F8 a) noexcept
{
    return {_mm256_permutevar8x32_ps(a.v, _mm256_setr_epi32(7, 0, 1, 2, 3, 4, 5, 6))};
}
inline F8 rotateUp2(F8 a) noexcept
{
    return {_mm256_permutevar8x32_ps(a.v, _mm256_setr_epi32(6, 7, 0, 1, 2, 3, 4, 5))};
}
inline F8 rotateDown1(F8 a) noexcept
{
    return {_mm256_permutevar8x32_ps(a.v, _mm256_setr_epi32(1, 2, 3, 4, 5, 6, 7, 0))};
}
inline F8 rotateDown2(F8 a) noexcept
{
    return {_mm256_permutevar8x32_ps(a.v, _mm256_setr_epi32(2, 3, 4, 5, 6, 7, 0, 1))};
}
inline F8 rotate4(F8 a) noexcept
{
    return {_mm256_permute2f128_ps(a.v, a.v, 0x01)};
}
/** The highest lane in every lane. */
inline F8 broadcastLast(F8 a) noexcept
{
    return {_mm256_permutevar8x32_ps(a.v, _mm256_set1_epi32(7))};
}
/** a·b + c, a·b − c and c − a·b, each rounded once: the operations here that fuse (see Lanes.h). */
inline F8 mulAdd(F8 a, F8 b, F8 c) noexcept
{
    return {_mm256_fmadd_ps(a.v, b.v, c.v)};
}
inline F8 mulSub(F8 a, F8 b, F8 c) noexcept
{
    return {_mm256_fmsub_ps(a.v, b.v, c.v)};
}
inline F8 negMulAdd(F8 a, F8 b, F8 c) noexcept
{
    return {_mm256_fnmadd_ps(a.v, b.v, c.v)};
}
/** The same as load (the four-lane back ends fold aligned loads into arithmetic; AVX folds any). */
inline F8 loadAligned(const float* p) noexcept
{
    return load(p);
}
/** Eight interleaved (re, im) pairs at p as split lanes in natural order, and back. */
inline void loadPairs(const float* p, F8& re, F8& im) noexcept
{
    const __m256 a = _mm256_loadu_ps(p), b = _mm256_loadu_ps(p + 8);
    // The in-lane shuffles leave pairs of lanes in the order 0 2 1 3; one permute restores it.
    re.v = _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(_mm256_shuffle_ps(a, b, 0x88)), 0xD8));
    im.v = _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(_mm256_shuffle_ps(a, b, 0xDD)), 0xD8));
}
inline void storePairs(float* p, F8 re, F8 im) noexcept
{
    const __m256 lo = _mm256_unpacklo_ps(re.v, im.v), hi = _mm256_unpackhi_ps(re.v, im.v);
    _mm256_storeu_ps(p, _mm256_permute2f128_ps(lo, hi, 0x20));
    _mm256_storeu_ps(p + 8, _mm256_permute2f128_ps(lo, hi, 0x31));
}
/** Real and imaginary parts of the complex values at complex indices 0, step, …, 7·step of
    interleaved (re, im) data, and back. */
inline void loadComplexStrided(const float* base, std::size_t step, F8& re, F8& im) noexcept
{
    const auto pair = [base, step](std::size_t j) { return reinterpret_cast<const __m64*>(base + 2 * step * j); };
    const __m128 a = _mm_loadh_pi(_mm_loadl_pi(_mm_setzero_ps(), pair(0)), pair(1));
    const __m128 b = _mm_loadh_pi(_mm_loadl_pi(_mm_setzero_ps(), pair(2)), pair(3));
    const __m128 c = _mm_loadh_pi(_mm_loadl_pi(_mm_setzero_ps(), pair(4)), pair(5));
    const __m128 d = _mm_loadh_pi(_mm_loadl_pi(_mm_setzero_ps(), pair(6)), pair(7));
    const __m256 lo = _mm256_insertf128_ps(_mm256_castps128_ps256(a), c, 1);
    const __m256 hi = _mm256_insertf128_ps(_mm256_castps128_ps256(b), d, 1);
    re.v = _mm256_shuffle_ps(lo, hi, 0x88);
    im.v = _mm256_shuffle_ps(lo, hi, 0xDD);
}
inline void storeComplexStrided(float* base, std::size_t step, F8 re, F8 im) noexcept
{
    const auto pair = [base, step](std::size_t j) { return reinterpret_cast<__m64*>(base + 2 * step * j); };
    const __m256 lo = _mm256_unpacklo_ps(re.v, im.v), hi = _mm256_unpackhi_ps(re.v, im.v);
    const __m128 lo0 = _mm256_castps256_ps128(lo), hi0 = _mm256_castps256_ps128(hi);
    const __m128 lo1 = _mm256_extractf128_ps(lo, 1), hi1 = _mm256_extractf128_ps(hi, 1);
    _mm_storel_pi(pair(0), lo0);
    _mm_storeh_pi(pair(1), lo0);
    _mm_storel_pi(pair(2), hi0);
    _mm_storeh_pi(pair(3), hi0);
    _mm_storel_pi(pair(4), lo1);
    _mm_storeh_pi(pair(5), lo1);
    _mm_storel_pi(pair(6), hi1);
    _mm_storeh_pi(pair(7), hi1);
}
/** Lanes 4j..4j+3 from p + j·step: four floats from each of two places. */
inline F8 loadFours(const float* p, std::size_t step) noexcept
{
    return {_mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(p)), _mm_loadu_ps(p + step), 1)};
}
/** Lane i of v_q = p[4i + q]: eight groups of four consecutive floats as one vector per place. */
inline void deinterleave4(const float* p, F8& v0, F8& v1, F8& v2, F8& v3) noexcept
{
    const __m256 r0 = _mm256_loadu_ps(p), r1 = _mm256_loadu_ps(p + 8);
    const __m256 r2 = _mm256_loadu_ps(p + 16), r3 = _mm256_loadu_ps(p + 24);
    // Groups j and 4 + j side by side, then a 4 × 4 transpose within each half.
    const __m256 a0 = _mm256_permute2f128_ps(r0, r2, 0x20), a1 = _mm256_permute2f128_ps(r0, r2, 0x31);
    const __m256 a2 = _mm256_permute2f128_ps(r1, r3, 0x20), a3 = _mm256_permute2f128_ps(r1, r3, 0x31);
    const __m256 t0 = _mm256_unpacklo_ps(a0, a1), t1 = _mm256_unpackhi_ps(a0, a1);
    const __m256 t2 = _mm256_unpacklo_ps(a2, a3), t3 = _mm256_unpackhi_ps(a2, a3);
    v0.v = _mm256_shuffle_ps(t0, t2, 0x44);
    v1.v = _mm256_shuffle_ps(t0, t2, 0xEE);
    v2.v = _mm256_shuffle_ps(t1, t3, 0x44);
    v3.v = _mm256_shuffle_ps(t1, t3, 0xEE);
}

/** a·b − c in even lanes, a·b + c in odd ones, rounded once. */
inline F8 mulAddSub(F8 a, F8 b, F8 c) noexcept
{
    return {_mm256_fmaddsub_ps(a.v, b.v, c.v)};
}
/** a·b + c in even lanes, a·b − c in odd ones, rounded once. */
inline F8 mulSubAdd(F8 a, F8 b, F8 c) noexcept
{
    return {_mm256_fmsubadd_ps(a.v, b.v, c.v)};
}
/** Lanes swapped within each pair: a complex value's parts exchanged. */
inline F8 swapPairs(F8 a) noexcept
{
    return {_mm256_permute_ps(a.v, 0xB1)};
}
/** Lanes 0–3 and 4–7. */
inline F4 lowHalf(F8 a) noexcept
{
    return {_mm256_castps256_ps128(a.v)};
}
inline F4 highHalf(F8 a) noexcept
{
    return {_mm256_extractf128_ps(a.v, 1)};
}

// Split lanes: eight interleaved complex values split with in-lane shuffles, which leaves the
// lanes in the order 0 1 4 5 2 3 6 7; storeSplit's unpacks undo exactly that, and plain rows
// read or written alongside are permuted the same way (the order is its own inverse).
inline __m256i splitOrder() noexcept
{
    return _mm256_setr_epi32(0, 1, 4, 5, 2, 3, 6, 7);
}
inline void loadSplit(const float* p, F8& re, F8& im) noexcept
{
    const __m256 a = _mm256_loadu_ps(p), b = _mm256_loadu_ps(p + 8);
    re.v = _mm256_shuffle_ps(a, b, 0x88);
    im.v = _mm256_shuffle_ps(a, b, 0xDD);
}
inline void storeSplit(float* p, F8 re, F8 im) noexcept
{
    _mm256_storeu_ps(p, _mm256_unpacklo_ps(re.v, im.v));
    _mm256_storeu_ps(p + 8, _mm256_unpackhi_ps(re.v, im.v));
}
inline F8 loadInSplitOrder(const float* p) noexcept
{
    return {_mm256_permutevar8x32_ps(_mm256_loadu_ps(p), splitOrder())};
}
inline void storeInSplitOrder(float* p, F8 a) noexcept
{
    _mm256_storeu_ps(p, _mm256_permutevar8x32_ps(a.v, splitOrder()));
}

/** Whole bin numbers in lanes, for lookups. */
struct Bins
{
    __m256i v;
};
/** ⌊p⌋ into `lo`, and p − ⌊p⌋ (|p| < 2³¹). */
inline F8 floorBins(F8 p, Bins& lo) noexcept
{
    const __m256 whole = _mm256_floor_ps(p.v);
    lo.v = _mm256_cvttps_epi32(whole);
    return {_mm256_sub_ps(p.v, whole)};
}
/** max(lo − k, lowest) in every lane. */
inline Bins lowered(const Bins& lo, int k, int lowest) noexcept
{
    return {_mm256_max_epi32(_mm256_sub_epi32(lo.v, _mm256_set1_epi32(k)), _mm256_set1_epi32(lowest))};
}

// Lookups read one 16-byte (or 8-byte) load per lane: gathers are slow on processors with
// the gather-sampling mitigation.

/** Two floats at p into lanes 0 and 1, the others zero: one 8-byte load. Through the integer
    load, whose pointer type may be unaligned; loading them as a double that p does not align
    would be undefined behaviour (and UBSan reports it). */
inline __m128d loadTwoFloats(const float* p) noexcept
{
    return _mm_castsi128_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
}
/** Complex values of interleaved data at bins lo and lo + 1. */
inline void gatherComplexPairs(const float* base, const Bins& lo, F8& ar, F8& ai, F8& br, F8& bi) noexcept
{
    alignas(32) std::int32_t at[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(at), _mm256_add_epi32(lo.v, lo.v));
    const auto row = [base, &at](int i, int j)
    { return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(base + at[i])), _mm_loadu_ps(base + at[j]), 1); };
    const __m256 r04 = row(0, 4), r15 = row(1, 5), r26 = row(2, 6), r37 = row(3, 7);
    const __m256 t0 = _mm256_unpacklo_ps(r04, r15), t1 = _mm256_unpacklo_ps(r26, r37);
    const __m256 t2 = _mm256_unpackhi_ps(r04, r15), t3 = _mm256_unpackhi_ps(r26, r37);
    ar.v = _mm256_shuffle_ps(t0, t1, 0x44);
    ai.v = _mm256_shuffle_ps(t0, t1, 0xEE);
    br.v = _mm256_shuffle_ps(t2, t3, 0x44);
    bi.v = _mm256_shuffle_ps(t2, t3, 0xEE);
}
/** Complex values at bins lo. */
inline void gatherComplex(const float* base, const Bins& lo, F8& re, F8& im) noexcept
{
    F8 unusedRe, unusedIm;
    gatherComplexPairs(base, lo, re, im, unusedRe, unusedIm);
}
/** Floats at bins lo, gathered. */
inline F8 gather(const float* base, const Bins& lo) noexcept
{
    return {_mm256_i32gather_ps(base, lo.v, 4)};
}
/** Floats at bins lo and lo + 1, one 8-byte load per lane. */
inline void gatherPairs(const float* base, const Bins& lo, F8& a, F8& b) noexcept
{
    alignas(32) std::int32_t at[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(at), lo.v);
    const auto two = [base, &at](int i, int j)
    {
        const __m128 q = _mm_castpd_ps(loadTwoFloats(base + at[i]));
        return _mm_castpd_ps(_mm_loadh_pd(_mm_castps_pd(q), reinterpret_cast<const double*>(base + at[j])));
    };
    // Lanes (a0 b0 a1 b1 | a4 b4 a5 b5) and (a2 b2 a3 b3 | a6 b6 a7 b7): even floats are a, odd b.
    const __m256 x = _mm256_insertf128_ps(_mm256_castps128_ps256(two(0, 1)), two(4, 5), 1);
    const __m256 y = _mm256_insertf128_ps(_mm256_castps128_ps256(two(2, 3)), two(6, 7), 1);
    a.v = _mm256_shuffle_ps(x, y, 0x88);
    b.v = _mm256_shuffle_ps(x, y, 0xDD);
}
/** Floats at bins lo and lo + 1 for bins that rise across the lanes: within sixteen of the
    first lane's (steps up to about two), two loads and permutes each; else gathers. Reads up
    to seventeen floats from the first lane's bin. */
inline void gatherRising(const float* base, const Bins& lo, F8& a, F8& b) noexcept
{
    const int first = _mm256_cvtsi256_si32(lo.v);
    if (_mm256_extract_epi32(lo.v, 7) - first < 16)
    {
        const __m256i lane = _mm256_sub_epi32(lo.v, _mm256_set1_epi32(first));
        const __m256 upperHalf = _mm256_castsi256_ps(_mm256_cmpgt_epi32(lane, _mm256_set1_epi32(7)));
        const float* p = base + first;
        a.v = _mm256_blendv_ps(_mm256_permutevar8x32_ps(_mm256_loadu_ps(p), lane),
                               _mm256_permutevar8x32_ps(_mm256_loadu_ps(p + 8), lane), upperHalf);
        b.v = _mm256_blendv_ps(_mm256_permutevar8x32_ps(_mm256_loadu_ps(p + 1), lane),
                               _mm256_permutevar8x32_ps(_mm256_loadu_ps(p + 9), lane), upperHalf);
    }
    else
    {
        a.v = _mm256_i32gather_ps(base, lo.v, 4);
        b.v = _mm256_i32gather_ps(base + 1, lo.v, 4);
    }
}

/** Where split lanes' bins lie within eight of the first lane's (every whole-bin stretch, and
    the blends of an upward shift), a row is read with one contiguous load per eight values and
    a permute: one 16-byte load per lane costs several times more. */
struct Window
{
    int base;
    __m256i complexIndex, floatIndex; // lane k's bin within the window, for split or plain lanes
};
/** True, with `w` set, when the bins `lo` (split lanes) lie within eight of the first lane's
    and that one lies in [lowestBase, highestBase]. */
inline bool windowOf(const Bins& lo, int lowestBase, int highestBase, Window& w) noexcept
{
    const int base = _mm256_cvtsi256_si32(lo.v);
    const __m256i lane = _mm256_sub_epi32(lo.v, _mm256_set1_epi32(base));
    if (!(_mm256_testz_si256(lane, _mm256_set1_epi32(~7)) && base >= lowestBase && base <= highestBase))
        return false;
    w = {base, _mm256_permutevar8x32_epi32(splitOrder(), lane), lane};
    return true;
}
/** The complex row at the window's bins + offset, as split lanes. */
inline void pickComplex(const float* row, const Window& w, int offset, F8& re, F8& im) noexcept
{
    F8 r, i;
    loadSplit(row + 2 * static_cast<std::ptrdiff_t>(w.base + offset), r, i);
    re.v = _mm256_permutevar8x32_ps(r.v, w.complexIndex);
    im.v = _mm256_permutevar8x32_ps(i.v, w.complexIndex);
}
/** The float row at the window's bins + offset, in split order. */
inline F8 pickFloat(const float* row, const Window& w, int offset) noexcept
{
    return {_mm256_permutevar8x32_ps(_mm256_loadu_ps(row + w.base + offset), w.floatIndex)};
}

} // namespace wyvel::linear::lanes::avx2

#pragma once

// The eight-lane AVX2 back end beside the four-lane ones in Lanes.h, with the same operations
// and meanings (min and max let the second operand win ties and NaN, as Lanes.h says). It is
// included only by the translation units CMake compiles for AVX2 + FMA (KernelsAvx2.cpp and
// its like), never by portable code, so none of its inline functions can reach a machine
// without AVX2. It includes nothing from the portable headers for the same reason.

#if !defined(__AVX2__) || !defined(__FMA__)
#error "LanesAvx2.h belongs only to sources compiled with -mavx2 -mfma"
#endif

#include <immintrin.h>

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace wyvel::linear::lanes::avx2
{
/** Four lanes, for the kernels that keep four sums whatever their width. */
struct F4
{
    __m128 v;
    static constexpr int width = 4;
};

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
inline F8 abs(F8 a) noexcept
{
    return {_mm256_andnot_ps(_mm256_set1_ps(-0.0f), a.v)};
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
/** Lanes set in both masks. */
inline F8 operator&(F8 a, F8 b) noexcept
{
    return {_mm256_and_ps(a.v, b.v)};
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
/** True when every lane compares equal to zero (a NaN lane does not). */
inline bool allZero(F8 a) noexcept
{
    return _mm256_movemask_ps(_mm256_cmp_ps(a.v, _mm256_setzero_ps(), _CMP_NEQ_UQ)) == 0;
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

inline F4 load4(const float* p) noexcept
{
    return {_mm_loadu_ps(p)};
}
inline void store(float* p, F4 a) noexcept
{
    _mm_storeu_ps(p, a.v);
}
inline F4 operator+(F4 a, F4 b) noexcept
{
    return {_mm_add_ps(a.v, b.v)};
}
/** sum + lanes 0–3 of a, then + lanes 4–7. */
inline F4 addInFours(F4 sum, F8 a) noexcept
{
    return sum + F4{_mm256_castps256_ps128(a.v)} + F4{_mm256_extractf128_ps(a.v, 1)};
}
} // namespace wyvel::linear::lanes::avx2

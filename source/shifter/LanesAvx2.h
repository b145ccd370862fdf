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
/** a·b + c rounded once: the one operation here that fuses (see Lanes.h). */
inline F8 mulAdd(F8 a, F8 b, F8 c) noexcept
{
    return {_mm256_fmadd_ps(a.v, b.v, c.v)};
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

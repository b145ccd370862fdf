// The SSE four-lane back end: F4 and its operations, included inside a namespace after
// <emmintrin.h>: by Lanes.h as its "sse" back end, and by the AVX2 translation units for the
// loops that are four lanes wide by nature, where the same operations compile with AVX's
// encodings in a namespace of their own (the shifter's with WYVEL_FOUR_LANES_FUSE defined:
// its multiply-adds then fuse). No include guard on purpose.

/** Four single-precision lanes. Loads and stores need no alignment. */
struct F4
{
    __m128 v;
    static constexpr int width = 4;
};

inline F4 load(const float* p) noexcept
{
    return {_mm_loadu_ps(p)};
}
inline void store(float* p, F4 a) noexcept
{
    _mm_storeu_ps(p, a.v);
}
inline F4 splat(float x) noexcept
{
    return {_mm_set1_ps(x)};
}
inline F4 operator+(F4 a, F4 b) noexcept
{
    return {_mm_add_ps(a.v, b.v)};
}
inline F4 operator-(F4 a, F4 b) noexcept
{
    return {_mm_sub_ps(a.v, b.v)};
}
inline F4 operator*(F4 a, F4 b) noexcept
{
    return {_mm_mul_ps(a.v, b.v)};
}
inline F4 min(F4 a, F4 b) noexcept
{
    return {_mm_min_ps(a.v, b.v)};
}
inline F4 max(F4 a, F4 b) noexcept
{
    return {_mm_max_ps(a.v, b.v)};
}

/** Lanes in reverse order: {d, c, b, a} from {a, b, c, d}. */
inline F4 reverse(F4 a) noexcept
{
    return {_mm_shuffle_ps(a.v, a.v, _MM_SHUFFLE(0, 1, 2, 3))};
}

/** Splits eight interleaved values {a0 b0 a1 b1 | a2 b2 a3 b3} into {a0..a3} and {b0..b3}. */
inline void deinterleave(F4 lo, F4 hi, F4& a, F4& b) noexcept
{
    a.v = _mm_shuffle_ps(lo.v, hi.v, _MM_SHUFFLE(2, 0, 2, 0));
    b.v = _mm_shuffle_ps(lo.v, hi.v, _MM_SHUFFLE(3, 1, 3, 1));
}

/** Inverse of deinterleave: {a0 b0 a1 b1} and {a2 b2 a3 b3}. */
inline void interleave(F4 a, F4 b, F4& lo, F4& hi) noexcept
{
    lo.v = _mm_unpacklo_ps(a.v, b.v);
    hi.v = _mm_unpackhi_ps(a.v, b.v);
}

/** Transposes a 4 × 4 block held in four rows. */
inline void transpose(F4& r0, F4& r1, F4& r2, F4& r3) noexcept
{
    _MM_TRANSPOSE4_PS(r0.v, r1.v, r2.v, r3.v);
}

/** Lane-wise mask: all bits set where a < b. */
inline F4 less(F4 a, F4 b) noexcept
{
    return {_mm_cmplt_ps(a.v, b.v)};
}

/** {f, a0, a1, a2} for a splat `fill` of f: lanes move up by one. */
inline F4 shiftUp1(F4 a, F4 fill) noexcept
{
    return {_mm_move_ss(_mm_shuffle_ps(a.v, a.v, _MM_SHUFFLE(2, 1, 0, 0)), fill.v)};
}

/** {f, f, a0, a1} for a splat `fill` of f. */
inline F4 shiftUp2(F4 a, F4 fill) noexcept
{
    return {_mm_movelh_ps(fill.v, a.v)};
}

/** {a1, a2, a3, f} for a splat `fill` of f: lanes move down by one. */
inline F4 shiftDown1(F4 a, F4 fill) noexcept
{
    const __m128 t = _mm_move_ss(a.v, fill.v);
    return {_mm_shuffle_ps(t, t, _MM_SHUFFLE(0, 3, 2, 1))};
}

/** {a2, a3, f, f}. */
inline F4 shiftDown2(F4 a, F4 fill) noexcept
{
    return {_mm_movehl_ps(fill.v, a.v)};
}

/** The lowest lane in every lane. */
inline F4 broadcastFirst(F4 a) noexcept
{
    return {_mm_shuffle_ps(a.v, a.v, _MM_SHUFFLE(0, 0, 0, 0))};
}

/** {a3, a0, a1, a2}, {a2, a3, a0, a1}: lanes rotated up by one and two. */
inline F4 rotateUp1(F4 a) noexcept
{
    return {_mm_shuffle_ps(a.v, a.v, _MM_SHUFFLE(2, 1, 0, 3))};
}
inline F4 rotateUp2(F4 a) noexcept
{
    return {_mm_shuffle_ps(a.v, a.v, _MM_SHUFFLE(1, 0, 3, 2))};
}
/** {a1, a2, a3, a0}: lanes rotated down by one (by two is rotateUp2). */
inline F4 rotateDown1(F4 a) noexcept
{
    return {_mm_shuffle_ps(a.v, a.v, _MM_SHUFFLE(0, 3, 2, 1))};
}

/** The highest lane in every lane. */
inline F4 broadcastLast(F4 a) noexcept
{
    return {_mm_shuffle_ps(a.v, a.v, _MM_SHUFFLE(3, 3, 3, 3))};
}

inline F4 operator/(F4 a, F4 b) noexcept
{
    return {_mm_div_ps(a.v, b.v)};
}

/** Writes ⌊p⌋ of each lane (|p| < 2³¹) to `lo` and returns p − ⌊p⌋. */
inline F4 floorParts(F4 p, std::int32_t* lo) noexcept
{
    __m128i t = _mm_cvttps_epi32(p.v);
    const __m128 back = _mm_cvtepi32_ps(t);
    // Truncation rounds negative values up; step those lanes down by one (the mask is −1).
    t = _mm_add_epi32(t, _mm_castps_si128(_mm_cmpgt_ps(back, p.v)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lo), t);
    return {_mm_sub_ps(p.v, _mm_cvtepi32_ps(t))};
}

/** {base[i0], base[i1], base[i2], base[i3]}. */
inline F4 gather(const float* base, const std::int32_t* i) noexcept
{
    return {_mm_setr_ps(base[i[0]], base[i[1]], base[i[2]], base[i[3]])};
}

/** Real and imaginary parts of four complex values at complex indices i[0..3] of interleaved data. */
inline void gatherComplex(const float* base, const std::int32_t* i, F4& re, F4& im) noexcept
{
    const __m64* p = reinterpret_cast<const __m64*>(base);
    const __m128 a = _mm_loadh_pi(_mm_loadl_pi(_mm_setzero_ps(), p + i[0]), p + i[1]);
    const __m128 b = _mm_loadh_pi(_mm_loadl_pi(_mm_setzero_ps(), p + i[2]), p + i[3]);
    re.v = _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
    im.v = _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
}

/** Lane-wise select: mask ? a : b. */
inline F4 select(F4 mask, F4 a, F4 b) noexcept
{
    return {_mm_or_ps(_mm_and_ps(mask.v, a.v), _mm_andnot_ps(mask.v, b.v))};
}

/** Like load, but `p` must be 16-byte aligned; lets SSE fold the load into arithmetic. */
inline F4 loadAligned(const float* p) noexcept
{
    return {_mm_load_ps(p)};
}

/** Real and imaginary parts of the complex values at complex indices 0, step, 2·step and
    3·step of interleaved (re, im) data. */
inline void loadComplexStrided(const float* base, std::size_t step, F4& re, F4& im) noexcept
{
    const __m64* p = reinterpret_cast<const __m64*>(base);
    const __m128 a = _mm_loadh_pi(_mm_loadl_pi(_mm_setzero_ps(), p), p + step);
    const __m128 b = _mm_loadh_pi(_mm_loadl_pi(_mm_setzero_ps(), p + 2 * step), p + 3 * step);
    re.v = _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
    im.v = _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
}

/** Inverse of loadComplexStrided: writes complex values j = 0..3 to complex index j·step. */
inline void storeComplexStrided(float* base, std::size_t step, F4 re, F4 im) noexcept
{
    __m64* p = reinterpret_cast<__m64*>(base);
    const __m128 lo = _mm_unpacklo_ps(re.v, im.v), hi = _mm_unpackhi_ps(re.v, im.v);
    _mm_storel_pi(p, lo);
    _mm_storeh_pi(p + step, lo);
    _mm_storel_pi(p + 2 * step, hi);
    _mm_storeh_pi(p + 3 * step, hi);
}
/** Lanes swapped within each pair, {a1, a0, a3, a2}: a complex value's parts exchanged. */
inline F4 swapPairs(F4 a) noexcept
{
    return {_mm_shuffle_ps(a.v, a.v, _MM_SHUFFLE(2, 3, 0, 1))};
}
inline F4 sqrt(F4 a) noexcept
{
    return {_mm_sqrt_ps(a.v)};
}
inline float lane0(F4 a) noexcept
{
    return _mm_cvtss_f32(a.v);
}
/** One complex value in lanes 0 and 1, the others zero, and the same loaded from p (one 8-byte
    load, through the integer load, whose pointer need not be aligned). */
inline F4 pair(float re, float im) noexcept
{
    return {_mm_setr_ps(re, im, 0.0f, 0.0f)};
}
inline F4 loadPair(const float* p) noexcept
{
    return {_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)))};
}

#if defined(WYVEL_FOUR_LANES_FUSE)
/** a·b + c, a·b − c, c − a·b, and a·b ∓ c in even and odd lanes, each rounded once: the
    eight-lane table's four lanes (see LanesAvx2.h). */
inline F4 mulAdd(F4 a, F4 b, F4 c) noexcept
{
    return {_mm_fmadd_ps(a.v, b.v, c.v)};
}
inline F4 mulSub(F4 a, F4 b, F4 c) noexcept
{
    return {_mm_fmsub_ps(a.v, b.v, c.v)};
}
inline F4 negMulAdd(F4 a, F4 b, F4 c) noexcept
{
    return {_mm_fnmadd_ps(a.v, b.v, c.v)};
}
inline F4 mulAddSub(F4 a, F4 b, F4 c) noexcept
{
    return {_mm_fmaddsub_ps(a.v, b.v, c.v)};
}
inline F4 mulSubAdd(F4 a, F4 b, F4 c) noexcept
{
    return {_mm_fmsubadd_ps(a.v, b.v, c.v)};
}
#endif
#include "LanesFourForms.h"
/** Lane-wise mask: all bits set where a ≤ b (an ordered comparison: false with a NaN). */
inline F4 lessEqual(F4 a, F4 b) noexcept
{
    return {_mm_cmple_ps(a.v, b.v)};
}
/** Bit i set where lane i of a mask is. */
inline int laneBits(F4 mask) noexcept
{
    return _mm_movemask_ps(mask.v);
}

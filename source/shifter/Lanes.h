#pragma once

// Float lanes behind small types, so every kernel is written once over a lane type (see
// Kernels.h): four lanes here, SSE on x86-64, NEON on ARM and plain arrays everywhere (the
// scalar back end, also the reference the others are tested against); eight lanes for AVX2 in
// LanesAvx2.h. Every operation is lane-wise IEEE single precision, so the back ends give
// identical results.
//
// Fused multiply-add: never implicit. Every shifter and engine source is compiled with
// -ffp-contract=off, so a·b + c rounds twice on every target, and these operations never
// fuse. A kernel fuses only where it calls the multiply-add operations (mulAdd: a·b + c,
// mulSub: a·b − c, negMulAdd: c − a·b) of a back end that fuses them (LanesAvx2.h; the
// four-lane forms round twice); those kernels are tested against the scalar table with a
// tolerance.
//
// min(a, b) is a < b ? a : b and max(a, b) is a > b ? a : b in every lane, as SSE's
// minps and maxps define them: the second operand wins ties (so −0 against +0) and
// whenever either is NaN. Callers rely on that to let a NaN candidate lose; NEON's own
// vminq and vmaxq return the NaN instead, so the NEON back end compares and selects.
//
// The operations are those more than one kernel uses, and the few one kernel alone needs that
// no combination of the others gives at the same cost: lessEqual (nextLocalMaximum: ordered,
// so a NaN neighbour fails it, which less cannot say), the shifts down (smooth downwards) and
// the rotations (the holds; a rotation saves the blend a shift costs), swapPairs, mulAddSub and
// mulSubAdd (the phase pass: one shuffle, one fused instruction on eight lanes), and lane0 and
// the pair forms (the phase pass too: built from the others, its chain's loop compiled to 1.3 %
// more instructions on eight lanes).

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#define WYVEL_LANES_HAVE_SSE 1
#include <emmintrin.h>
#elif defined(__aarch64__) && defined(__ARM_NEON)
// 64-bit ARM only, whose NEON divides and takes square roots; 32-bit ARM runs the plain lanes.
#define WYVEL_LANES_HAVE_NEON 1
#include <arm_neon.h>
#endif

// The build's own four-lane back end; WYVEL_SCALAR_LANES makes it the plain arrays.
#if defined(WYVEL_SCALAR_LANES)
#define WYVEL_LANES_SCALAR 1
#elif defined(WYVEL_LANES_HAVE_SSE)
#define WYVEL_LANES_SSE 1
#elif defined(WYVEL_LANES_HAVE_NEON)
#define WYVEL_LANES_NEON 1
#else
#define WYVEL_LANES_SCALAR 1
#endif

#include "ComplexForms.h"

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace wyvel::linear::lanes
{
#if defined(WYVEL_LANES_HAVE_SSE)
namespace sse
{
#include "LanesSse.h"
} // namespace sse
#endif

#if defined(WYVEL_LANES_HAVE_NEON)
namespace neon
{
/** Four single-precision lanes. Loads and stores need no alignment. */
struct F4
{
    float32x4_t v;
    static constexpr int width = 4;
};

inline F4 load(const float* p) noexcept
{
    return {vld1q_f32(p)};
}
inline void store(float* p, F4 a) noexcept
{
    vst1q_f32(p, a.v);
}
inline F4 splat(float x) noexcept
{
    return {vdupq_n_f32(x)};
}
inline F4 operator+(F4 a, F4 b) noexcept
{
    return {vaddq_f32(a.v, b.v)};
}
inline F4 operator-(F4 a, F4 b) noexcept
{
    return {vsubq_f32(a.v, b.v)};
}
inline F4 operator*(F4 a, F4 b) noexcept
{
    return {vmulq_f32(a.v, b.v)};
}
inline F4 min(F4 a, F4 b) noexcept
{
    return {vbslq_f32(vcltq_f32(a.v, b.v), a.v, b.v)};
}
inline F4 max(F4 a, F4 b) noexcept
{
    return {vbslq_f32(vcgtq_f32(a.v, b.v), a.v, b.v)};
}

inline F4 reverse(F4 a) noexcept
{
    const float32x4_t r = vrev64q_f32(a.v);
    return {vcombine_f32(vget_high_f32(r), vget_low_f32(r))};
}

inline void deinterleave(F4 lo, F4 hi, F4& a, F4& b) noexcept
{
    const float32x4x2_t u = vuzpq_f32(lo.v, hi.v);
    a.v = u.val[0];
    b.v = u.val[1];
}

inline void interleave(F4 a, F4 b, F4& lo, F4& hi) noexcept
{
    const float32x4x2_t z = vzipq_f32(a.v, b.v);
    lo.v = z.val[0];
    hi.v = z.val[1];
}

inline void transpose(F4& r0, F4& r1, F4& r2, F4& r3) noexcept
{
    const float32x4x2_t a = vtrnq_f32(r0.v, r1.v);
    const float32x4x2_t b = vtrnq_f32(r2.v, r3.v);
    r0.v = vcombine_f32(vget_low_f32(a.val[0]), vget_low_f32(b.val[0]));
    r1.v = vcombine_f32(vget_low_f32(a.val[1]), vget_low_f32(b.val[1]));
    r2.v = vcombine_f32(vget_high_f32(a.val[0]), vget_high_f32(b.val[0]));
    r3.v = vcombine_f32(vget_high_f32(a.val[1]), vget_high_f32(b.val[1]));
}

inline F4 less(F4 a, F4 b) noexcept
{
    return {vreinterpretq_f32_u32(vcltq_f32(a.v, b.v))};
}

inline F4 shiftUp1(F4 a, F4 fill) noexcept
{
    return {vextq_f32(fill.v, a.v, 3)};
}

inline F4 shiftUp2(F4 a, F4 fill) noexcept
{
    return {vextq_f32(fill.v, a.v, 2)};
}

inline F4 shiftDown1(F4 a, F4 fill) noexcept
{
    return {vextq_f32(a.v, fill.v, 1)};
}

inline F4 shiftDown2(F4 a, F4 fill) noexcept
{
    return {vextq_f32(a.v, fill.v, 2)};
}

inline F4 broadcastFirst(F4 a) noexcept
{
    return {vdupq_lane_f32(vget_low_f32(a.v), 0)};
}

inline F4 rotateUp1(F4 a) noexcept
{
    return {vextq_f32(a.v, a.v, 3)};
}
inline F4 rotateUp2(F4 a) noexcept
{
    return {vextq_f32(a.v, a.v, 2)};
}
inline F4 rotateDown1(F4 a) noexcept
{
    return {vextq_f32(a.v, a.v, 1)};
}

inline F4 broadcastLast(F4 a) noexcept
{
    return {vdupq_lane_f32(vget_high_f32(a.v), 1)};
}

inline F4 operator/(F4 a, F4 b) noexcept
{
    return {vdivq_f32(a.v, b.v)};
}

inline F4 floorParts(F4 p, std::int32_t* lo) noexcept
{
    int32x4_t t = vcvtq_s32_f32(p.v);
    const uint32x4_t down = vcgtq_f32(vcvtq_f32_s32(t), p.v);
    t = vaddq_s32(t, vreinterpretq_s32_u32(down));
    vst1q_s32(lo, t);
    return {vsubq_f32(p.v, vcvtq_f32_s32(t))};
}

inline F4 gather(const float* base, const std::int32_t* i) noexcept
{
    const float v[4] = {base[i[0]], base[i[1]], base[i[2]], base[i[3]]};
    return {vld1q_f32(v)};
}

inline void gatherComplex(const float* base, const std::int32_t* i, F4& re, F4& im) noexcept
{
    const float32x4_t a = vcombine_f32(vld1_f32(base + 2 * i[0]), vld1_f32(base + 2 * i[1]));
    const float32x4_t b = vcombine_f32(vld1_f32(base + 2 * i[2]), vld1_f32(base + 2 * i[3]));
    const float32x4x2_t u = vuzpq_f32(a, b);
    re.v = u.val[0];
    im.v = u.val[1];
}

inline F4 select(F4 mask, F4 a, F4 b) noexcept
{
    return {vbslq_f32(vreinterpretq_u32_f32(mask.v), a.v, b.v)};
}

/** Like load, but `p` must be 16-byte aligned; lets SSE fold the load into arithmetic. */
inline F4 loadAligned(const float* p) noexcept
{
    return load(p);
}

/** Real and imaginary parts of the complex values at complex indices 0, step, 2·step and
    3·step of interleaved (re, im) data. */
inline void loadComplexStrided(const float* base, std::size_t step, F4& re, F4& im) noexcept
{
    const float32x4_t a = vcombine_f32(vld1_f32(base), vld1_f32(base + 2 * step));
    const float32x4_t b = vcombine_f32(vld1_f32(base + 4 * step), vld1_f32(base + 6 * step));
    const float32x4x2_t u = vuzpq_f32(a, b);
    re.v = u.val[0];
    im.v = u.val[1];
}

/** Inverse of loadComplexStrided: writes complex values j = 0..3 to complex index j·step. */
inline void storeComplexStrided(float* base, std::size_t step, F4 re, F4 im) noexcept
{
    const float32x4x2_t z = vzipq_f32(re.v, im.v);
    vst1_f32(base, vget_low_f32(z.val[0]));
    vst1_f32(base + 2 * step, vget_high_f32(z.val[0]));
    vst1_f32(base + 4 * step, vget_low_f32(z.val[1]));
    vst1_f32(base + 6 * step, vget_high_f32(z.val[1]));
}
inline F4 swapPairs(F4 a) noexcept
{
    return {vrev64q_f32(a.v)};
}
inline F4 sqrt(F4 a) noexcept
{
    return {vsqrtq_f32(a.v)};
}
inline float lane0(F4 a) noexcept
{
    return vgetq_lane_f32(a.v, 0);
}
/** One complex value in lanes 0 and 1, the others zero, and the same loaded from p. */
inline F4 pair(float re, float im) noexcept
{
    return {vcombine_f32(vset_lane_f32(im, vdup_n_f32(re), 1), vdup_n_f32(0.0f))};
}
inline F4 loadPair(const float* p) noexcept
{
    return {vcombine_f32(vld1_f32(p), vdup_n_f32(0.0f))};
}

#include "LanesFourForms.h"
inline F4 lessEqual(F4 a, F4 b) noexcept
{
    return {vreinterpretq_f32_u32(vcleq_f32(a.v, b.v))};
}
inline int laneBits(F4 mask) noexcept
{
    std::uint32_t m[4];
    vst1q_u32(m, vreinterpretq_u32_f32(mask.v));
    return static_cast<int>((m[0] & 1u) | (m[1] & 2u) | (m[2] & 4u) | (m[3] & 8u));
}
} // namespace neon
#endif

#include "LanesPlain.h"

namespace scalar
{
using F4 = plain::Lanes<4>;
inline F4 load(const float* p) noexcept
{
    return plain::load<4>(p);
}
/** Like load, but `p` must be 16-byte aligned; lets SSE fold the load into arithmetic. */
inline F4 loadAligned(const float* p) noexcept
{
    return load(p);
}
inline F4 splat(float x) noexcept
{
    return plain::splat<4>(x);
}
inline F4 gather(const float* base, const std::int32_t* i) noexcept
{
    return plain::gather<4>(base, i);
}
/** One complex value in lanes 0 and 1, the others zero, and the same loaded from p. */
inline F4 pair(float re, float im) noexcept
{
    return {{re, im, 0.0f, 0.0f}};
}
inline F4 loadPair(const float* p) noexcept
{
    return pair(p[0], p[1]);
}
using plain::store;
#include "LanesFourForms.h"
} // namespace scalar

// The build's own back end is the one unqualified names (lanes::F4, lanes::load) reach.
#if defined(WYVEL_LANES_SSE)
using namespace sse;
/** Name of the build's own back end: "sse", "neon" or "scalar". */
inline constexpr const char* backendName = "sse";
#elif defined(WYVEL_LANES_NEON)
using namespace neon;
inline constexpr const char* backendName = "neon";
#else
using namespace scalar;
inline constexpr const char* backendName = "scalar";
#endif
} // namespace wyvel::linear::lanes

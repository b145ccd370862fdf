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
// mulSubAdd (the phase pass: one shuffle, one fused instruction on eight lanes), and upperPair,
// lane0 and the pair forms (the phase pass too: built from the others, its chain's loop
// compiled to 1.3 % more instructions on eight lanes).

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#define WYVEL_LANES_HAVE_SSE 1
#include <emmintrin.h>
#elif defined(__ARM_NEON) || defined(__ARM_NEON__)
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
    float x[4], y[4];
    vst1q_f32(x, a.v);
    vst1q_f32(y, b.v);
    for (int i = 0; i < 4; ++i)
        x[i] /= y[i];
    return {vld1q_f32(x)};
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
inline F4 upperPair(F4 a) noexcept
{
    return {vcombine_f32(vget_high_f32(a.v), vget_high_f32(a.v))};
}
inline F4 sqrt(F4 a) noexcept
{
#if defined(__aarch64__)
    return {vsqrtq_f32(a.v)};
#else
    float x[4];
    vst1q_f32(x, a.v);
    for (float& v : x)
        v = std::sqrt(v);
    return {vld1q_f32(x)};
#endif
}
inline float lane0(F4 a) noexcept
{
    return vgetq_lane_f32(a.v, 0);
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

/** N single-precision lanes as a plain array, with the vector back ends' meanings: the
    portable four-lane back end (scalar::F4, also the reference the others are tested against)
    and the one lane a loop's tail runs its body on (one::F1), so no loop needs a scalar copy of
    itself. A mask lane has every bit set, as the vector back ends' masks do. */
namespace plain
{
template <int N>
struct Lanes
{
    float v[N];
    static constexpr int width = N;
};

/** The lanes {at(0), …, at(N − 1)}: every operation below is one such map. */
template <int N, typename At>
inline Lanes<N> lanes(const At& at) noexcept
{
    Lanes<N> r;
    for (int i = 0; i < N; ++i)
        r.v[i] = at(i);
    return r;
}
template <int N>
inline Lanes<N> load(const float* p) noexcept
{
    return lanes<N>([p](int i) { return p[i]; });
}
template <int N>
inline void store(float* p, Lanes<N> a) noexcept
{
    for (int i = 0; i < N; ++i)
        p[i] = a.v[i];
}
template <int N>
inline Lanes<N> splat(float x) noexcept
{
    return lanes<N>([x](int) { return x; });
}
template <int N>
inline Lanes<N> gather(const float* base, const std::int32_t* at) noexcept
{
    return lanes<N>([=](int i) { return base[at[i]]; });
}

inline float maskLane(bool set) noexcept
{
    return std::bit_cast<float>(set ? ~0u : 0u);
}
inline bool isSet(float mask) noexcept
{
    return std::bit_cast<std::uint32_t>(mask) != 0;
}

template <int N>
inline Lanes<N> operator+(Lanes<N> a, Lanes<N> b) noexcept
{
    return lanes<N>([&](int i) { return a.v[i] + b.v[i]; });
}
template <int N>
inline Lanes<N> operator-(Lanes<N> a, Lanes<N> b) noexcept
{
    return lanes<N>([&](int i) { return a.v[i] - b.v[i]; });
}
template <int N>
inline Lanes<N> operator*(Lanes<N> a, Lanes<N> b) noexcept
{
    return lanes<N>([&](int i) { return a.v[i] * b.v[i]; });
}
template <int N>
inline Lanes<N> operator/(Lanes<N> a, Lanes<N> b) noexcept
{
    return lanes<N>([&](int i) { return a.v[i] / b.v[i]; });
}
/** a·b + c, a·b − c and c − a·b, rounded twice (the four-lane forms for scalar::F4 say the
    same; these reach one::F1 and the forms written for any lane type). */
template <int N>
inline Lanes<N> mulAdd(Lanes<N> a, Lanes<N> b, Lanes<N> c) noexcept
{
    return a * b + c;
}
template <int N>
inline Lanes<N> mulSub(Lanes<N> a, Lanes<N> b, Lanes<N> c) noexcept
{
    return a * b - c;
}
template <int N>
inline Lanes<N> negMulAdd(Lanes<N> a, Lanes<N> b, Lanes<N> c) noexcept
{
    return c - a * b;
}
template <int N>
inline Lanes<N> min(Lanes<N> a, Lanes<N> b) noexcept
{
    return lanes<N>([&](int i) { return a.v[i] < b.v[i] ? a.v[i] : b.v[i]; });
}
template <int N>
inline Lanes<N> max(Lanes<N> a, Lanes<N> b) noexcept
{
    return lanes<N>([&](int i) { return a.v[i] > b.v[i] ? a.v[i] : b.v[i]; });
}
template <int N>
inline Lanes<N> sqrt(Lanes<N> a) noexcept
{
    return lanes<N>([&](int i) { return std::sqrt(a.v[i]); });
}
template <int N>
inline Lanes<N> less(Lanes<N> a, Lanes<N> b) noexcept
{
    return lanes<N>([&](int i) { return maskLane(a.v[i] < b.v[i]); });
}
template <int N>
inline Lanes<N> lessEqual(Lanes<N> a, Lanes<N> b) noexcept
{
    return lanes<N>([&](int i) { return maskLane(a.v[i] <= b.v[i]); });
}
template <int N>
inline Lanes<N> select(Lanes<N> mask, Lanes<N> a, Lanes<N> b) noexcept
{
    return lanes<N>([&](int i) { return isSet(mask.v[i]) ? a.v[i] : b.v[i]; });
}
template <int N>
inline int laneBits(Lanes<N> mask) noexcept
{
    int bits = 0;
    for (int i = 0; i < N; ++i)
        bits |= isSet(mask.v[i]) ? 1 << i : 0;
    return bits;
}
template <int N>
inline Lanes<N> floorParts(Lanes<N> p, std::int32_t* lo) noexcept
{
    return lanes<N>(
        [&](int i)
        {
            auto t = static_cast<std::int32_t>(p.v[i]);
            if (static_cast<float>(t) > p.v[i])
                --t;
            lo[i] = t;
            return p.v[i] - static_cast<float>(t);
        });
}
template <int N>
inline void gatherComplex(const float* base, const std::int32_t* at, Lanes<N>& re, Lanes<N>& im) noexcept
{
    re = lanes<N>([=](int i) { return base[2 * at[i]]; });
    im = lanes<N>([=](int i) { return base[2 * at[i] + 1]; });
}
template <int N>
inline void loadComplexStrided(const float* base, std::size_t step, Lanes<N>& re, Lanes<N>& im) noexcept
{
    re = lanes<N>([=](int i) { return base[2 * step * static_cast<std::size_t>(i)]; });
    im = lanes<N>([=](int i) { return base[2 * step * static_cast<std::size_t>(i) + 1]; });
}
template <int N>
inline void storeComplexStrided(float* base, std::size_t step, Lanes<N> re, Lanes<N> im) noexcept
{
    for (std::size_t j = 0; j < static_cast<std::size_t>(N); ++j)
    {
        base[2 * step * j] = re.v[j];
        base[2 * step * j + 1] = im.v[j];
    }
}

// Lanes moved within the vector; `fill` is a splat.
template <int N>
inline Lanes<N> reverse(Lanes<N> a) noexcept
{
    return lanes<N>([&](int i) { return a.v[N - 1 - i]; });
}
template <int N>
inline Lanes<N> shiftUp1(Lanes<N> a, Lanes<N> fill) noexcept
{
    return lanes<N>([&](int i) { return i >= 1 ? a.v[i - 1] : fill.v[i]; });
}
template <int N>
inline Lanes<N> shiftUp2(Lanes<N> a, Lanes<N> fill) noexcept
{
    return lanes<N>([&](int i) { return i >= 2 ? a.v[i - 2] : fill.v[i]; });
}
template <int N>
inline Lanes<N> shiftDown1(Lanes<N> a, Lanes<N> fill) noexcept
{
    return lanes<N>([&](int i) { return i + 1 < N ? a.v[i + 1] : fill.v[i]; });
}
template <int N>
inline Lanes<N> shiftDown2(Lanes<N> a, Lanes<N> fill) noexcept
{
    return lanes<N>([&](int i) { return i + 2 < N ? a.v[i + 2] : fill.v[i]; });
}
template <int N>
inline Lanes<N> rotateUp1(Lanes<N> a) noexcept
{
    return lanes<N>([&](int i) { return a.v[(i + N - 1) % N]; });
}
template <int N>
inline Lanes<N> rotateUp2(Lanes<N> a) noexcept
{
    return lanes<N>([&](int i) { return a.v[(i + N - 2) % N]; });
}
template <int N>
inline Lanes<N> rotateDown1(Lanes<N> a) noexcept
{
    return lanes<N>([&](int i) { return a.v[(i + 1) % N]; });
}
template <int N>
inline Lanes<N> broadcastFirst(Lanes<N> a) noexcept
{
    return splat<N>(a.v[0]);
}
template <int N>
inline Lanes<N> broadcastLast(Lanes<N> a) noexcept
{
    return splat<N>(a.v[N - 1]);
}
template <int N>
inline Lanes<N> swapPairs(Lanes<N> a) noexcept
{
    return lanes<N>([&](int i) { return a.v[i ^ 1]; });
}
template <int N>
inline Lanes<N> upperPair(Lanes<N> a) noexcept
{
    return lanes<N>([&](int i) { return a.v[N - 2 + (i & 1)]; });
}
template <int N>
inline float lane0(Lanes<N> a) noexcept
{
    return a.v[0];
}
template <int N>
inline void deinterleave(Lanes<N> lo, Lanes<N> hi, Lanes<N>& a, Lanes<N>& b) noexcept
{
    const auto at = [&](int j) { return j < N ? lo.v[j] : hi.v[j - N]; };
    a = lanes<N>([&](int i) { return at(2 * i); });
    b = lanes<N>([&](int i) { return at(2 * i + 1); });
}
template <int N>
inline void interleave(Lanes<N> a, Lanes<N> b, Lanes<N>& lo, Lanes<N>& hi) noexcept
{
    const auto at = [&](int j) { return (j & 1) != 0 ? b.v[j / 2] : a.v[j / 2]; };
    lo = lanes<N>([&](int i) { return at(i); });
    hi = lanes<N>([&](int i) { return at(N + i); });
}
inline void transpose(Lanes<4>& r0, Lanes<4>& r1, Lanes<4>& r2, Lanes<4>& r3) noexcept
{
    const Lanes<4> rows[4] = {r0, r1, r2, r3};
    Lanes<4>* out[4] = {&r0, &r1, &r2, &r3};
    for (int j = 0; j < 4; ++j)
        *out[j] = lanes<4>([&](int i) { return rows[i].v[j]; });
}
} // namespace plain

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
using plain::store;
#include "LanesFourForms.h"
} // namespace scalar

namespace one
{
using F1 = plain::Lanes<1>;
inline F1 load(const float* p) noexcept
{
    return plain::load<1>(p);
}
inline F1 splat(float x) noexcept
{
    return plain::splat<1>(x);
}
inline F1 gather(const float* base, const std::int32_t* i) noexcept
{
    return plain::gather<1>(base, i);
}
using plain::store;
} // namespace one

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

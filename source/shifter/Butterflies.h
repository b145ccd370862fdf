#pragma once

// Radix kernels of the short transforms, the staged passes and the odd-factor columns, written
// once for anything with +, − and * (plain floats, or a lane type): the short transforms and the
// plan's own steps run them on floats and the build's four lanes, every kernel table's passes
// (FftBodies.h) on its lanes. The twiddle is ComplexForms.h's product, whose multiply-adds fuse
// where the lanes do.

#include "ComplexForms.h"

namespace wyvel::linear::kernels
{
/** (r + i·im) times w, or times conj(w) when `inverse`. */
template <bool inverse, typename T>
inline void twiddle(T& r, T& im, T wr, T wi) noexcept
{
    complexProduct<inverse>(r, im, wr, wi, r, im);
}

/** a − i·b forward, a + i·b inverse: b turned by the 4-point DFT's root (−i, or +i) and added. */
template <bool inverse, typename T>
inline void quarterTurnAdd(T ar, T ai, T br, T bi, T& outR, T& outI) noexcept
{
    if constexpr (inverse)
    {
        outR = ar - bi;
        outI = ai + br;
    }
    else
    {
        outR = ar + bi;
        outI = ai - br;
    }
}

/** 4-point DFT in place: forward uses e^(−2πi/4) = −i, inverse +i. */
template <bool inverse, typename T>
inline void dft4(T& r0, T& i0, T& r1, T& i1, T& r2, T& i2, T& r3, T& i3) noexcept
{
    const T b0r = r0 + r2, b0i = i0 + i2;
    const T b1r = r0 - r2, b1i = i0 - i2;
    const T b2r = r1 + r3, b2i = i1 + i3;
    const T b3r = r1 - r3, b3i = i1 - i3;
    r0 = b0r + b2r;
    i0 = b0i + b2i;
    r2 = b0r - b2r;
    i2 = b0i - b2i;
    quarterTurnAdd<inverse>(b1r, b1i, b3r, b3i, r1, i1);
    quarterTurnAdd<!inverse>(b1r, b1i, b3r, b3i, r3, i3);
}

/** The outputs k and n − k of a short DFT from their common part a and the part b the imaginary
    unit turns: a − i·b and a + i·b forward, the other way round for the inverse. */
template <bool inverse, typename T>
inline void conjugatePair(T ar, T ai, T br, T bi, T& kr, T& ki, T& nr, T& ni) noexcept
{
    if constexpr (inverse)
    {
        kr = ar - bi;
        ki = ai + br;
        nr = ar + bi;
        ni = ai - br;
    }
    else
    {
        kr = ar + bi;
        ki = ai - br;
        nr = ar - bi;
        ni = ai + br;
    }
}

/** 3-point DFT in place; `s3` = √3/2. */
template <bool inverse, typename T>
inline void dft3(T& r0, T& i0, T& r1, T& i1, T& r2, T& i2, T half, T s3) noexcept
{
    const T t1r = r1 + r2, t1i = i1 + i2;
    const T t2r = (r1 - r2) * s3, t2i = (i1 - i2) * s3;
    const T mr = r0 - t1r * half, mi = i0 - t1i * half;
    r0 = r0 + t1r;
    i0 = i0 + t1i;
    conjugatePair<inverse>(mr, mi, t2r, t2i, r1, i1, r2, i2);
}

/** 5-point DFT in place; c1 = cos(2π/5), c2 = −cos(π/5), s1 = sin(2π/5), s2 = sin(π/5). */
template <bool inverse, typename T>
inline void dft5(T& r0, T& i0, T& r1, T& i1, T& r2, T& i2, T& r3, T& i3, T& r4, T& i4, T c1, T c2, T s1, T s2) noexcept
{
    const T t1r = r1 + r4, t1i = i1 + i4;
    const T t2r = r2 + r3, t2i = i2 + i3;
    const T t3r = r1 - r4, t3i = i1 - i4;
    const T t4r = r2 - r3, t4i = i2 - i3;
    const T a1r = r0 + t1r * c1 + t2r * c2, a1i = i0 + t1i * c1 + t2i * c2;
    const T a2r = r0 + t1r * c2 + t2r * c1, a2i = i0 + t1i * c2 + t2i * c1;
    const T b1r = t3r * s1 + t4r * s2, b1i = t3i * s1 + t4i * s2;
    const T b2r = t3r * s2 - t4r * s1, b2i = t3i * s2 - t4i * s1;
    r0 = r0 + t1r + t2r;
    i0 = i0 + t1i + t2i;
    conjugatePair<inverse>(a1r, a1i, b1r, b1i, r1, i1, r4, i4);
    conjugatePair<inverse>(a2r, a2i, b2r, b2i, r2, i2, r3, i3);
}
} // namespace wyvel::linear::kernels

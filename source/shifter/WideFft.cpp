// AVX2 + FMA versions of the staged FFT passes (see WideFft.h). Every helper sits in the
// anonymous namespace and carries the target attribute itself, and nothing from the shared
// headers is used inside, so the only AVX2 code that leaves this file is the entry points,
// which the transforms call only after `enabled()` said yes.
#include "WideFft.h"

#include <atomic>

#if WYVEL_WIDE_FFT

#include <immintrin.h>

#define WYVEL_WIDE_FFT_TARGET __attribute__((target("avx2,fma")))

namespace wyvel::linear::wide
{
namespace
{
using V = __m256;

std::atomic<bool> allowed{true};

struct Complex
{
    V re, im;
};

WYVEL_WIDE_FFT_TARGET inline Complex load(const float* re, const float* im) noexcept
{
    return {_mm256_loadu_ps(re), _mm256_loadu_ps(im)};
}

WYVEL_WIDE_FFT_TARGET inline void store(float* re, float* im, Complex z) noexcept
{
    _mm256_storeu_ps(re, z.re);
    _mm256_storeu_ps(im, z.im);
}

/** z·w, or z·conj(w) when `inverse`. */
template <bool inverse>
WYVEL_WIDE_FFT_TARGET inline Complex twiddle(Complex z, V wr, V wi) noexcept
{
    if constexpr (inverse)
        return {_mm256_fmadd_ps(z.re, wr, _mm256_mul_ps(z.im, wi)), _mm256_fmsub_ps(z.im, wr, _mm256_mul_ps(z.re, wi))};
    else
        return {_mm256_fmsub_ps(z.re, wr, _mm256_mul_ps(z.im, wi)), _mm256_fmadd_ps(z.re, wi, _mm256_mul_ps(z.im, wr))};
}

WYVEL_WIDE_FFT_TARGET inline Complex operator+(Complex a, Complex b) noexcept
{
    return {_mm256_add_ps(a.re, b.re), _mm256_add_ps(a.im, b.im)};
}

WYVEL_WIDE_FFT_TARGET inline Complex operator-(Complex a, Complex b) noexcept
{
    return {_mm256_sub_ps(a.re, b.re), _mm256_sub_ps(a.im, b.im)};
}

/** a − i·b forward, a + i·b inverse: the odd outputs of a 4-point DFT. */
template <bool inverse>
WYVEL_WIDE_FFT_TARGET inline Complex minusIRotated(Complex a, Complex b) noexcept
{
    if constexpr (inverse)
        return {_mm256_sub_ps(a.re, b.im), _mm256_add_ps(a.im, b.re)};
    else
        return {_mm256_add_ps(a.re, b.im), _mm256_sub_ps(a.im, b.re)};
}

/** 4-point DFT in place (forward e^(−2πi/4) = −i). */
template <bool inverse>
WYVEL_WIDE_FFT_TARGET inline void dft4(Complex& x0, Complex& x1, Complex& x2, Complex& x3) noexcept
{
    const Complex b0 = x0 + x2, b1 = x0 - x2, b2 = x1 + x3, b3 = x1 - x3;
    x0 = b0 + b2;
    x2 = b0 - b2;
    x1 = minusIRotated<inverse>(b1, b3);
    x3 = minusIRotated<!inverse>(b1, b3);
}

template <bool inverse, bool twiddled>
WYVEL_WIDE_FFT_TARGET void middleBin(std::size_t stride, std::size_t outStep, const float* w, const float* ir,
                                     const float* ii, float* orr, float* oi) noexcept
{
    V w1r{}, w1i{}, w2r{}, w2i{}, w3r{}, w3i{};
    if constexpr (twiddled)
    {
        w1r = _mm256_broadcast_ss(w);
        w1i = _mm256_broadcast_ss(w + 4);
        w2r = _mm256_broadcast_ss(w + 8);
        w2i = _mm256_broadcast_ss(w + 12);
        w3r = _mm256_broadcast_ss(w + 16);
        w3i = _mm256_broadcast_ss(w + 20);
    }
    for (std::size_t s = 0; s < stride; s += 8)
    {
        Complex x0 = load(ir + s, ii + s);
        Complex x1 = load(ir + s + stride, ii + s + stride);
        Complex x2 = load(ir + s + 2 * stride, ii + s + 2 * stride);
        Complex x3 = load(ir + s + 3 * stride, ii + s + 3 * stride);
        if constexpr (twiddled)
        {
            x1 = twiddle<inverse>(x1, w1r, w1i);
            x2 = twiddle<inverse>(x2, w2r, w2i);
            x3 = twiddle<inverse>(x3, w3r, w3i);
        }
        dft4<inverse>(x0, x1, x2, x3);
        store(orr + s, oi + s, x0);
        store(orr + s + outStep, oi + s + outStep, x1);
        store(orr + s + 2 * outStep, oi + s + 2 * outStep, x2);
        store(orr + s + 3 * outStep, oi + s + 3 * outStep, x3);
    }
}

template <bool inverse>
WYVEL_WIDE_FFT_TARGET void middle(std::size_t quarter, std::size_t stride, const float* twiddles, const float* inReal,
                                  const float* inImag, float* outReal, float* outImag) noexcept
{
    const std::size_t outStep = stride * quarter;
    middleBin<inverse, false>(stride, outStep, nullptr, inReal, inImag, outReal, outImag);
    for (std::size_t k = 1; k < quarter; ++k)
        middleBin<inverse, true>(stride, outStep, twiddles + 24 * (k - 1), inReal + stride * 4 * k,
                                 inImag + stride * 4 * k, outReal + stride * k, outImag + stride * k);
}
} // namespace

bool enabled() noexcept
{
    static const bool supported = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    return supported && allowed.load(std::memory_order_relaxed);
}

void allow(bool allowedNow) noexcept
{
    allowed.store(allowedNow, std::memory_order_relaxed);
}

void middlePass(bool inverse, std::size_t quarter, std::size_t stride, const float* twiddles, const float* inReal,
                const float* inImag, float* outReal, float* outImag) noexcept
{
    if (inverse)
        middle<true>(quarter, stride, twiddles, inReal, inImag, outReal, outImag);
    else
        middle<false>(quarter, stride, twiddles, inReal, inImag, outReal, outImag);
}
} // namespace wyvel::linear::wide

#else

namespace wyvel::linear::wide
{
bool enabled() noexcept
{
    return false;
}

void allow(bool) noexcept {}

void middlePass(bool, std::size_t, std::size_t, const float*, const float*, const float*, float*, float*) noexcept {}
} // namespace wyvel::linear::wide

#endif

// AVX2 + FMA versions of the staged FFT passes (see WideFft.h). Every helper sits in the
// anonymous namespace and carries the target attribute itself, and nothing from the shared
// headers is used inside, so the only AVX2 code that leaves this file is the entry points,
// which the transforms call only after `enabled()` said yes.
#include "WideFft.h"

#include "Kernels.h"

#include <atomic>

#if WYVEL_WIDE_KERNELS

#include <immintrin.h>

// Lets single functions use AVX2 and FMA while the rest of the file keeps the build's baseline. A
// new helper that uses these intrinsics needs it too, or it will not compile on a baseline without
// them.
#define WYVEL_WIDE_FFT_TARGET __attribute__((target("avx2,fma")))

namespace wyvel::linear::wide
{
namespace
{
using V = __m256;

// A run-time switch on top of the processor check, on by default.
std::atomic<bool> allowed{true};

// Eight complex numbers, real parts in one register and imaginary parts in the other, so sums and
// products need no shuffling.
struct Complex
{
    V re, im;
};

// Loads and stores use the unaligned forms, so the arrays need no 32-byte alignment.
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
    // One product is rounded and the other fused into the sum, so the last bits can differ from
    // code that rounds both. Check: z = 1 + 2i, w = −i gives 2 − i forward and −2 + i inverse.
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
    // −i·(x + iy) = y − ix: the rotation swaps the parts and flips one sign, so no multiplication
    // is needed.
    if constexpr (inverse)
        return {_mm256_sub_ps(a.re, b.im), _mm256_add_ps(a.im, b.re)};
    else
        return {_mm256_add_ps(a.re, b.im), _mm256_sub_ps(a.im, b.re)};
}

/** 4-point DFT in place (forward e^(−2πi/4) = −i). */
template <bool inverse>
WYVEL_WIDE_FFT_TARGET inline void dft4(Complex& x0, Complex& x1, Complex& x2, Complex& x3) noexcept
{
    // All four sums are formed before x0 is overwritten. Forward, the input 0, 1, 0, 0 gives 1,
    // −i, −1, i.
    const Complex b0 = x0 + x2, b1 = x0 - x2, b2 = x1 + x3, b3 = x1 - x3;
    x0 = b0 + b2;
    x2 = b0 - b2;
    x1 = minusIRotated<inverse>(b1, b3);
    // Output 3 differs from output 1 only in the sign of the rotation, which is what the opposite
    // direction computes.
    x3 = minusIRotated<!inverse>(b1, b3);
}

// Runs the `stride` transforms that share one bin's three twiddles; inputs lie `stride` apart and
// outputs `outStep` apart. It steps by eight without a tail, so stride must be a multiple of 8.
template <bool inverse, bool twiddled>
WYVEL_WIDE_FFT_TARGET void middleBin(std::size_t stride, std::size_t outStep, const float* w, const float* ir,
                                     const float* ii, float* orr, float* oi) noexcept
{
    V w1r{}, w1i{}, w2r{}, w2i{}, w3r{}, w3i{};
    if constexpr (twiddled)
    {
        // A block holds 24 floats: for each of the three roots, four copies of the real part and
        // then four of the imaginary part. One copy is enough here; middleStride4 loads all four.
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

// Bin k reads a block of 4·stride values and spreads its results over the four quarters of the
// output. With quarter = 4, stride = 16, bin 1 reads 64 to 127 and writes from 16, 80, 144 and
// 208. Those places hold inputs of other bins, so the output must not share memory with the input.
template <bool inverse>
WYVEL_WIDE_FFT_TARGET void middle(std::size_t quarter, std::size_t stride, const float* twiddles, const float* inReal,
                                  const float* inImag, float* outReal, float* outImag) noexcept
{
    const std::size_t outStep = stride * quarter;
    // Bin 0 has twiddles of 1 and no block in the table, which therefore starts with bin 1.
    middleBin<inverse, false>(stride, outStep, nullptr, inReal, inImag, outReal, outImag);
    for (std::size_t k = 1; k < quarter; ++k)
        middleBin<inverse, true>(stride, outStep, twiddles + 24 * (k - 1), inReal + stride * 4 * k,
                                 inImag + stride * 4 * k, outReal + stride * k, outImag + stride * k);
}

// Source for `first`, which is written once and takes the way its points are read as a functor.
struct SplitIn
{
    const float* real;
    const float* imag;

    WYVEL_WIDE_FFT_TARGET Complex operator()(std::size_t n) const noexcept { return load(real + n, imag + n); }
};

// Reads eight neighbouring points and applies their factors during the load, which saves a
// separate pass over the data.
struct ModulatedPairs
{
    const float* pairs;
    const float* factorReal;
    const float* factorImag;

    WYVEL_WIDE_FFT_TARGET Complex operator()(std::size_t n) const noexcept
    {
        // Counted from n, a holds points 0–3 and b points 4–7. Shuffle 0x88 yields the real parts
        // as 0 1 4 5 | 2 3 6 7, 0xDD the imaginary parts likewise, and swapping the two middle
        // 64-bit pairs gives 0 to 7.
        const V a = _mm256_loadu_ps(pairs + 2 * n), b = _mm256_loadu_ps(pairs + 2 * n + 8);
        // The in-lane shuffles leave pairs of lanes in the order 0 2 1 3; one permute restores it.
        const V re = _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(_mm256_shuffle_ps(a, b, 0x88)), 0xD8));
        const V im = _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(_mm256_shuffle_ps(a, b, 0xDD)), 0xD8));
        // The factor is applied unconjugated whatever the direction of the pass.
        return twiddle<false>({re, im}, _mm256_loadu_ps(factorReal + n), _mm256_loadu_ps(factorImag + n));
    }
};

/** 8-point DFT in place: two 4-point DFTs of the even and odd points joined by the eighth
    roots of unity w^k, w = e^(∓iπ/4) = (1 ∓ i)·√½, w² = ∓i, w³ = (−1 ∓ i)·√½. */
template <bool inverse>
WYVEL_WIDE_FFT_TARGET inline void dft8(Complex* x) noexcept
{
    Complex e0 = x[0], e1 = x[2], e2 = x[4], e3 = x[6];
    Complex o0 = x[1], o1 = x[3], o2 = x[5], o3 = x[7];
    dft4<inverse>(e0, e1, e2, e3);
    dft4<inverse>(o0, o1, o2, o3);
    // The parts of w and w³ all have size √½, so each product takes one sum, one difference and
    // two multiplications. Both directions share these four values; only signs and places change.
    const V sqrtHalf = _mm256_set1_ps(0.70710678118654752f);
    const V sum1 = _mm256_mul_ps(_mm256_add_ps(o1.re, o1.im), sqrtHalf);
    const V dif1 = _mm256_mul_ps(_mm256_sub_ps(o1.re, o1.im), sqrtHalf);
    const V sum3 = _mm256_mul_ps(_mm256_add_ps(o3.re, o3.im), sqrtHalf);
    const V dif3 = _mm256_mul_ps(_mm256_sub_ps(o3.re, o3.im), sqrtHalf);
    // Outputs k and k + 4 are e + w^k·o and e − w^k·o, so each product serves twice.
    x[0] = e0 + o0;
    x[4] = e0 - o0;
    x[2] = minusIRotated<inverse>(e2, o2);
    x[6] = minusIRotated<!inverse>(e2, o2);
    if constexpr (inverse)
    {
        // w·o1 = (dif1, sum1), w³·o3 = (−sum3, dif3).
        x[1] = e1 + Complex{dif1, sum1};
        x[5] = e1 - Complex{dif1, sum1};
        x[3] = {_mm256_sub_ps(e3.re, sum3), _mm256_add_ps(e3.im, dif3)};
        x[7] = {_mm256_add_ps(e3.re, sum3), _mm256_sub_ps(e3.im, dif3)};
    }
    else
    {
        // w·o1 = (sum1, −dif1), w³·o3 = (−dif3, −sum3).
        x[1] = {_mm256_add_ps(e1.re, sum1), _mm256_sub_ps(e1.im, dif1)};
        x[5] = {_mm256_sub_ps(e1.re, sum1), _mm256_add_ps(e1.im, dif1)};
        // Both parts of w³·o3 are negative, so adding it means subtracting (dif3, sum3); output 7
        // does the reverse.
        x[3] = e3 - Complex{dif3, sum3};
        x[7] = e3 + Complex{dif3, sum3};
    }
}

// The points of one small transform lie length / radix apart, and the results go to the same
// offsets. With no tail, length / radix must be a multiple of 8, so at least 32 points for radix 4
// and 64 for radix 8. Bin n ends up at n·stride, just where a middle pass with quarter = radix and
// a quarter of this stride reads it.
template <bool inverse, std::size_t radix, typename In>
WYVEL_WIDE_FFT_TARGET void first(std::size_t length, In in, float* outReal, float* outImag) noexcept
{
    const std::size_t stride = length / radix;
    for (std::size_t s = 0; s < stride; s += 8)
    {
        Complex x[radix];
        for (std::size_t n = 0; n < radix; ++n)
            x[n] = in(s + n * stride);
        if constexpr (radix == 8)
            dft8<inverse>(x);
        else
            dft4<inverse>(x[0], x[1], x[2], x[3]);
        for (std::size_t n = 0; n < radix; ++n)
            store(outReal + s + n * stride, outImag + s + n * stride, x[n]);
    }
}

// Turns the run-time direction and radix into template arguments. Any radix other than 8 runs as
// radix 4.
template <typename In>
WYVEL_WIDE_FFT_TARGET void firstFrom(bool inverse, std::size_t length, std::size_t radix, In in, float* outReal,
                                     float* outImag) noexcept
{
    if (radix == 8)
        inverse ? first<true, 8>(length, in, outReal, outImag) : first<false, 8>(length, in, outReal, outImag);
    else
        inverse ? first<true, 4>(length, in, outReal, outImag) : first<false, 4>(length, in, outReal, outImag);
}

/** Four floats from each of two places, side by side. */
WYVEL_WIDE_FFT_TARGET inline V loadHalves(const float* low, const float* high) noexcept
{
    // The cast leaves the upper half undefined; the insert then fills it.
    return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(low)), _mm_loadu_ps(high), 1);
}

/** A twiddle block for bin 0: w^0 = 1 for all three roots. */
alignas(32) constexpr float identityBlock[24] = {1, 1, 1, 1, 0, 0, 0, 0, 1, 1, 1, 1,
                                                 0, 0, 0, 0, 1, 1, 1, 1, 0, 0, 0, 0};

// With stride 4 a bin has only four transforms, half a register, so two bins run together. quarter
// must be even, or the last round would go past the end of the table and the data.
template <bool inverse>
WYVEL_WIDE_FFT_TARGET void middleStride4(std::size_t quarter, const float* twiddles, const float* ir, const float* ii,
                                         float* orr, float* oi) noexcept
{
    // Lanes 0–3 are the four transforms of bin k, lanes 4–7 those of bin k + 1.
    const std::size_t outStep = 4 * quarter;
    for (std::size_t k = 0; k < quarter; k += 2)
    {
        // The table starts at bin 1, so bin k + 1 sits at 24·k. At k = 0 the first bin has no
        // block and takes the identity; at k = 2 the two blocks start at 24 and 48.
        const float* a = k == 0 ? identityBlock : twiddles + 24 * (k - 1);
        const float* b = twiddles + 24 * k;
        const float* in0 = ir + 16 * k;
        const float* in1 = ii + 16 * k;
        Complex x[4];
        for (std::size_t q = 0; q < 4; ++q)
            x[q] = {loadHalves(in0 + 4 * q, in0 + 16 + 4 * q), loadHalves(in1 + 4 * q, in1 + 16 + 4 * q)};
        for (std::size_t q = 1; q < 4; ++q)
            x[q] = twiddle<inverse>(x[q], loadHalves(a + 8 * (q - 1), b + 8 * (q - 1)),
                                    loadHalves(a + 8 * (q - 1) + 4, b + 8 * (q - 1) + 4));
        dft4<inverse>(x[0], x[1], x[2], x[3]);
        // One store covers both bins: in each quarter of the output, 4·k to 4·k + 3 belong to bin
        // k and the next four to bin k + 1.
        for (std::size_t q = 0; q < 4; ++q)
            store(orr + 4 * k + q * outStep, oi + 4 * k + q * outStep, x[q]);
    }
}

/** Rows of a 4 × 8 block: eight bins of four interleaved values each, as one vector per value. */
WYVEL_WIDE_FFT_TARGET inline void splitFour(const float* p, V& v0, V& v1, V& v2, V& v3) noexcept
{
    const V r0 = _mm256_loadu_ps(p), r1 = _mm256_loadu_ps(p + 8);
    const V r2 = _mm256_loadu_ps(p + 16), r3 = _mm256_loadu_ps(p + 24);
    // Bins k + j and k + 4 + j side by side, then a 4 × 4 transpose within each half.
    const V a0 = _mm256_permute2f128_ps(r0, r2, 0x20), a1 = _mm256_permute2f128_ps(r0, r2, 0x31);
    const V a2 = _mm256_permute2f128_ps(r1, r3, 0x20), a3 = _mm256_permute2f128_ps(r1, r3, 0x31);
    // Now a0 to a3 hold bins 0|4, 1|5, 2|6 and 3|7. t0 starts with value 0 of bins 0 and 1, t2
    // with value 0 of bins 2 and 3, and 0x44 joins these pairs into v0. The upper pairs hold value
    // 1, which 0xEE joins into v1.
    const V t0 = _mm256_unpacklo_ps(a0, a1), t1 = _mm256_unpackhi_ps(a0, a1);
    const V t2 = _mm256_unpacklo_ps(a2, a3), t3 = _mm256_unpackhi_ps(a2, a3);
    v0 = _mm256_shuffle_ps(t0, t2, 0x44);
    v1 = _mm256_shuffle_ps(t0, t2, 0xEE);
    v2 = _mm256_shuffle_ps(t1, t3, 0x44);
    v3 = _mm256_shuffle_ps(t1, t3, 0xEE);
}

struct SplitOut
{
    float* real;
    float* imag;

    WYVEL_WIDE_FFT_TARGET void operator()(std::size_t n, Complex z) const noexcept { store(real + n, imag + n, z); }
};

// Sink for `last` that multiplies by the conjugate factor in either direction and writes
// interleaved pairs.
struct ConjugateModulatedPairs
{
    float* pairs;
    const float* factorReal;
    const float* factorImag;

    WYVEL_WIDE_FFT_TARGET void operator()(std::size_t n, Complex z) const noexcept
    {
        const Complex y = twiddle<true>(z, _mm256_loadu_ps(factorReal + n), _mm256_loadu_ps(factorImag + n));
        // Unpacking works within each half, so lo holds points 0 1 | 4 5 and hi 2 3 | 6 7.
        // Selector 0x20 joins the low halves into points 0–3, and 0x31 the high halves into 4–7.
        const V lo = _mm256_unpacklo_ps(y.re, y.im), hi = _mm256_unpackhi_ps(y.re, y.im);
        _mm256_storeu_ps(pairs + 2 * n, _mm256_permute2f128_ps(lo, hi, 0x20));
        _mm256_storeu_ps(pairs + 2 * n + 8, _mm256_permute2f128_ps(lo, hi, 0x31));
    }
};

// The stride is down to 1: a bin's four values are neighbours, so splitFour first turns eight bins
// into lanes. quarter must be a multiple of 8. Result q of bin k goes to k + q·quarter.
template <bool inverse, typename Out>
WYVEL_WIDE_FFT_TARGET void last(std::size_t quarter, const float* tw, const float* ir, const float* ii,
                                Out out) noexcept
{
    for (std::size_t k = 0; k < quarter; k += 8)
    {
        Complex x[4];
        splitFour(ir + 4 * k, x[0].re, x[1].re, x[2].re, x[3].re);
        splitFour(ii + 4 * k, x[0].im, x[1].im, x[2].im, x[3].im);
        // These twiddles are six runs of `quarter` floats, real and imaginary by turns, with bin 0
        // included, unlike the 24-float blocks of the middle passes. With quarter = 64, q = 2, k =
        // 8 the loads start at 136 and 200.
        for (std::size_t q = 1; q < 4; ++q)
            x[q] = twiddle<inverse>(x[q], _mm256_loadu_ps(tw + (2 * q - 2) * quarter + k),
                                    _mm256_loadu_ps(tw + (2 * q - 1) * quarter + k));
        dft4<inverse>(x[0], x[1], x[2], x[3]);
        for (std::size_t q = 0; q < 4; ++q)
            out(k + q * quarter, x[q]);
    }
}

/** Lanes in reverse order. */
WYVEL_WIDE_FFT_TARGET inline V reverse(V x) noexcept
{
    return _mm256_permutevar8x32_ps(x, _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0));
}

/** Eight interleaved complex values as split lanes in natural order. */
WYVEL_WIDE_FFT_TARGET inline Complex loadPairs(const float* p) noexcept
{
    const V a = _mm256_loadu_ps(p), b = _mm256_loadu_ps(p + 8);
    // The in-lane shuffles leave pairs of lanes in the order 0 2 1 3; one permute restores it.
    return {_mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(_mm256_shuffle_ps(a, b, 0x88)), 0xD8)),
            _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(_mm256_shuffle_ps(a, b, 0xDD)), 0xD8))};
}

WYVEL_WIDE_FFT_TARGET inline void storePairs(float* p, V re, V im) noexcept
{
    const V lo = _mm256_unpacklo_ps(re, im), hi = _mm256_unpackhi_ps(re, im);
    _mm256_storeu_ps(p, _mm256_permute2f128_ps(lo, hi, 0x20));
    _mm256_storeu_ps(p + 8, _mm256_permute2f128_ps(lo, hi, 0x31));
}

// re² + im² with both squares rounded before the sum, as the portable code forms it: the
// empty asm statements keep the compiler from fusing a square into the add.
WYVEL_WIDE_FFT_TARGET inline V squares(V re, V im) noexcept
{
    V a = _mm256_mul_ps(re, re), b = _mm256_mul_ps(im, im);
    // The "+x" constraint declares the register as read and changed, so the compiler can no longer
    // treat it as a known product.
    __asm__("" : "+x"(a));
    __asm__("" : "+x"(b));
    return _mm256_add_ps(a, b);
}

// Works from both ends inwards, pairing bin j with h − 1 − j. For spectrum Z and factor w, e and o
// are half the sum and half the difference of Z[j] and conj(Z[h−1−j]); bin j becomes e + w·o and
// its partner conj(e − w·o). The return value j is the number of bins done at each end, so bins j
// to h − 1 − j remain for the caller. Below h = 16 it returns 0 and writes nothing.
WYVEL_WIDE_FFT_TARGET std::size_t unpack(std::size_t h, const float* sr, const float* si, const float* twr,
                                         const float* twi, float* out, float* power) noexcept
{
    const V half = _mm256_set1_ps(0.5f);
    const std::size_t last = h / 2;
    std::size_t j = 0;
    // With h = 24 one round does bins 0–7 and 16–23, then 8 + 7 > 12 ends the loop and 8 is
    // returned. With h = 64 four rounds do all the bins and 32 is returned.
    for (; h >= 16 && j + 7 <= last; j += 8)
    {
        const std::size_t m = h - 8 - j;
        const V ar = _mm256_loadu_ps(sr + j), ai = _mm256_loadu_ps(si + j);
        // Once reversed, lane i holds value h − 1 − j − i, the partner of lane i in ar and ai.
        const V br = reverse(_mm256_loadu_ps(sr + m)), bi = reverse(_mm256_loadu_ps(si + m));
        const V er = _mm256_mul_ps(_mm256_add_ps(ar, br), half), ei = _mm256_mul_ps(_mm256_sub_ps(ai, bi), half);
        const Complex odd{_mm256_mul_ps(_mm256_sub_ps(ar, br), half), _mm256_mul_ps(_mm256_add_ps(ai, bi), half)};
        const Complex t = twiddle<false>(odd, _mm256_loadu_ps(twr + j), _mm256_loadu_ps(twi + j));
        const V lowRe = _mm256_add_ps(er, t.re), lowIm = _mm256_add_ps(ei, t.im);
        // The upper bin is a conjugate, hence t.im − ei rather than ei − t.im. The second reversal
        // puts the lanes back in ascending order for the store.
        const V highRe = reverse(_mm256_sub_ps(er, t.re)), highIm = reverse(_mm256_sub_ps(t.im, ei));
        storePairs(out + 2 * j, lowRe, lowIm);
        storePairs(out + 2 * m, highRe, highIm);
        if (power != nullptr)
        {
            _mm256_storeu_ps(power + j, squares(lowRe, lowIm));
            _mm256_storeu_ps(power + m, squares(highRe, highIm));
        }
    }
    return j;
}

// Undoes `unpack`: with a and b the bins j and h − 1 − j, the two outputs are (a + conj b) +
// conj(w)·(a − conj b) and the conjugate of the matching difference. Nothing is halved, so with
// factors of length 1 `unpack` followed by `pack` gives twice the spectrum. Loop bound and return
// value are those of `unpack`.
WYVEL_WIDE_FFT_TARGET std::size_t pack(std::size_t h, const float* in, const float* twr, const float* twi, float* sr,
                                       float* si) noexcept
{
    const std::size_t last = h / 2;
    std::size_t j = 0;
    for (; h >= 16 && j + 7 <= last; j += 8)
    {
        const std::size_t m = h - 8 - j;
        const Complex a = loadPairs(in + 2 * j), mirrored = loadPairs(in + 2 * m);
        const V br = reverse(mirrored.re), bi = reverse(mirrored.im);
        const V c = _mm256_loadu_ps(twr + j), s = _mm256_loadu_ps(twi + j);
        const V sumRe = _mm256_add_ps(a.re, br), difRe = _mm256_sub_ps(a.re, br);
        const V sumIm = _mm256_add_ps(a.im, bi), difIm = _mm256_sub_ps(a.im, bi);
        // u + i·v is (difRe + i·sumIm)·conj(c + i·s), written out in parts.
        const V u = _mm256_fmadd_ps(difRe, c, _mm256_mul_ps(s, sumIm));
        const V v = _mm256_fmsub_ps(sumIm, c, _mm256_mul_ps(difRe, s));
        _mm256_storeu_ps(sr + j, _mm256_add_ps(sumRe, u));
        _mm256_storeu_ps(si + j, _mm256_add_ps(difIm, v));
        _mm256_storeu_ps(sr + m, reverse(_mm256_sub_ps(sumRe, u)));
        _mm256_storeu_ps(si + m, reverse(_mm256_sub_ps(v, difIm)));
    }
    return j;
}
} // namespace

bool enabled() noexcept
{
    // Relaxed order is enough, as the flag guards no other data.
    return wyvel::kernels::eightLanes() && allowed.load(std::memory_order_relaxed);
}

// Takes effect at the next enabled() call. Passing true cannot override a processor check that
// says no.
void allow(bool allowedNow) noexcept
{
    allowed.store(allowedNow, std::memory_order_relaxed);
}

// stride must be a multiple of 8; stride 4 has its own entry point.
void middlePass(bool inverse, std::size_t quarter, std::size_t stride, const float* twiddles, const float* inReal,
                const float* inImag, float* outReal, float* outImag) noexcept
{
    if (inverse)
        middle<true>(quarter, stride, twiddles, inReal, inImag, outReal, outImag);
    else
        middle<false>(quarter, stride, twiddles, inReal, inImag, outReal, outImag);
}

void firstPass(bool inverse, std::size_t length, std::size_t radix, const float* inReal, const float* inImag,
               float* outReal, float* outImag) noexcept
{
    // The functor carries only pointers, so no 256-bit value passes from baseline code to an AVX2
    // function.
    firstFrom(inverse, length, radix, SplitIn{inReal, inImag}, outReal, outImag);
}

void firstPassFromPairs(bool inverse, std::size_t length, std::size_t radix, const float* pairs,
                        const float* factorReal, const float* factorImag, float* outReal, float* outImag) noexcept
{
    firstFrom(inverse, length, radix, ModulatedPairs{pairs, factorReal, factorImag}, outReal, outImag);
}

// bins takes 2·h floats and power h floats, or null when no powers are wanted. The caller must
// carry on from the returned index.
std::size_t unpackBins(std::size_t h, const float* spectrumReal, const float* spectrumImag, const float* twistReal,
                       const float* twistImag, float* bins, float* power) noexcept
{
    return unpack(h, spectrumReal, spectrumImag, twistReal, twistImag, bins, power);
}

// Pass the twist tables as given to unpackBins; the conjugation happens inside.
std::size_t packBins(std::size_t h, const float* bins, const float* twistReal, const float* twistImag,
                     float* spectrumReal, float* spectrumImag) noexcept
{
    return pack(h, bins, twistReal, twistImag, spectrumReal, spectrumImag);
}

// quarter must be even, and the twiddles are the same 24-float blocks that middlePass reads.
void middlePassStride4(bool inverse, std::size_t quarter, const float* twiddles, const float* inReal,
                       const float* inImag, float* outReal, float* outImag) noexcept
{
    if (inverse)
        middleStride4<true>(quarter, twiddles, inReal, inImag, outReal, outImag);
    else
        middleStride4<false>(quarter, twiddles, inReal, inImag, outReal, outImag);
}

// quarter must be a multiple of 8. The twiddles are in six runs, so a middle pass's table does not
// fit here.
void lastPass(bool inverse, std::size_t quarter, const float* twiddles, const float* inReal, const float* inImag,
              float* outReal, float* outImag) noexcept
{
    if (inverse)
        last<true>(quarter, twiddles, inReal, inImag, SplitOut{outReal, outImag});
    else
        last<false>(quarter, twiddles, inReal, inImag, SplitOut{outReal, outImag});
}

// `inverse` sets only the direction of the transform; the factors are conjugated either way. pairs
// receives 8·quarter floats.
void lastPassToPairs(bool inverse, std::size_t quarter, const float* twiddles, const float* inReal, const float* inImag,
                     const float* factorReal, const float* factorImag, float* pairs) noexcept
{
    const ConjugateModulatedPairs out{pairs, factorReal, factorImag};
    if (inverse)
        last<true>(quarter, twiddles, inReal, inImag, out);
    else
        last<false>(quarter, twiddles, inReal, inImag, out);
}
} // namespace wyvel::linear::wide

#else

// Without the kernels nothing but the switch itself exists.
namespace wyvel::linear::wide
{
// A constant no, which keeps callers on their own passes; the pass functions are not defined in
// this branch.
bool enabled() noexcept
{
    return false;
}

// Accepts and ignores the setting, so code that uses the switch builds in either configuration.
void allow(bool) noexcept {}
} // namespace wyvel::linear::wide

#endif

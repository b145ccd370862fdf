#pragma once

// AVX2 + FMA versions of the staged FFT passes (see SimpleFFT::staged), eight lanes wide,
// chosen at run time when the processor has them. Only declarations live here: the passes
// are compiled for AVX2 in their own file, inside an anonymous namespace apart from these
// entry points, so no inline function built for AVX2 can be picked by the linker for the
// portable code. Arrays are split (real parts and imaginary parts apart) unless named pairs.

#include "WideSwitch.h"

#include <cstddef>

namespace wyvel::linear::wide
{
/** True when the wide passes are compiled in, the processor runs AVX2 and FMA, and they
    have not been switched off. Transforms decide in `resize`. */
bool enabled() noexcept;

/** Switches the wide passes off or back on for transforms resized afterwards, so the tests
    check the portable passes on processors that have AVX2 too. */
void allow(bool allowed) noexcept;

#if WYVEL_WIDE_KERNELS

/** The first pass: length/radix interleaved `radix`-point DFTs (radix 4 or 8, stride =
    length/radix ≥ 8): element n of transform s is input s + stride·n, bin j goes to s + stride·j. */
void firstPass(bool inverse, std::size_t length, std::size_t radix, const float* inReal, const float* inImag,
               float* outReal, float* outImag) noexcept;

/** firstPass reading input n from interleaved pairs, multiplied by factor n (split tables). */
void firstPassFromPairs(bool inverse, std::size_t length, std::size_t radix, const float* pairs,
                        const float* factorReal, const float* factorImag, float* outReal, float* outImag) noexcept;

/** A radix-4 middle pass (SimpleFFT::combine4 with stride ≥ 8): `quarter` bins k, each joining
    four inputs `stride` apart; `twiddles` holds, for k ≥ 1, blocks of 24 floats whose every
    fourth entry is Re w^k, Im w^k, Re w^2k, Im w^2k, Re w^3k, Im w^3k. */
void middlePass(bool inverse, std::size_t quarter, std::size_t stride, const float* twiddles, const float* inReal,
                const float* inImag, float* outReal, float* outImag) noexcept;
/** The radix-4 middle pass with stride 4 (quarter ≥ 2 even), two bins per eight lanes; the
    twiddle blocks as for middlePass. */
void middlePassStride4(bool inverse, std::size_t quarter, const float* twiddles, const float* inReal,
                       const float* inImag, float* outReal, float* outImag) noexcept;

/** The last radix-4 pass (combine4 at stride 1) of P = 4·quarter points (quarter ≥ 8): the
    inputs of bin k are 4k..4k+3; `twiddles` is six rows of `quarter` floats, Re and Im of w^k,
    w^2k and w^3k. Bin k + j·quarter goes to outReal, outImag. */
void lastPass(bool inverse, std::size_t quarter, const float* twiddles, const float* inReal, const float* inImag,
              float* outReal, float* outImag) noexcept;

/** lastPass writing bin n times the conjugate of factor n (split tables) as interleaved pairs. */
void lastPassToPairs(bool inverse, std::size_t quarter, const float* twiddles, const float* inReal, const float* inImag,
                     const float* factorReal, const float* factorImag, float* pairs) noexcept;
/** The real forward transform's unpacking (RealFFT::unpack) of the half transform's split
    spectrum into interleaved bins, for blocks of eight bins j and their mirrors h − 1 − j from
    j = 0 while j + 7 ≤ h/2; returns the first j it left for the caller's loop. With `power`,
    also each bin's re² + im² there. */
std::size_t unpackBins(std::size_t h, const float* spectrumReal, const float* spectrumImag, const float* twistReal,
                       const float* twistImag, float* bins, float* power) noexcept;

/** The real inverse transform's packing of interleaved bins into the half transform's split
    spectrum, over the same blocks as unpackBins; returns the first j left. */
std::size_t packBins(std::size_t h, const float* bins, const float* twistReal, const float* twistImag,
                     float* spectrumReal, float* spectrumImag) noexcept;
#endif
} // namespace wyvel::linear::wide

#pragma once

// AVX2 + FMA versions of the pitch map's loops, chosen at run time like the kernels in
// WideKernels.h (same conditions, same `wide::available()` check).

#include "WideKernels.h"

#include <cstddef>
#include <cstdint>

#if WYVEL_WIDE_KERNELS
namespace wyvel::stretch::wide
{
/** One pass of carry += (in[b] − carry)·k, x[b] = carry, over b upwards (or downwards); `x`
    may be `in`. */
void smoothPass(const float* in, float* x, int n, float k, float& carry, bool downward) noexcept;

/** smoothPass upwards in place over x, then markAbove(sum, x, n, bits), in one loop; returns
    the largest sum. */
float smoothUpAndMark(float* x, int n, float k, float& carry, const float* sum, std::uint64_t* bits) noexcept;

/** Sets bit b of bits[b / 64] where sum[b] > smooth[b], clears the others (bits past `n`
    included) and returns the largest sum. */
float markAbove(const float* sum, const float* smooth, int n, std::uint64_t* bits) noexcept;

/** portable::peakTargets for the pairs in whole groups of eight, with the same float
    operations; returns the first pair left for the portable loop. */
std::size_t peakTargets(float* pairs, std::size_t count, float ratio, float fftLength) noexcept;

/** Fills `n` map points (sourceBin, slope) as pairs of floats. starts[b] counts the stretches
    that begin at bin b (entries 0..n−1 are read, and left zero for the next block); bin b
    belongs to stretch s = starts[0] + … + starts[b]. `constants` holds five rows of `row` floats indexed by s: offset,
   delta, from, tScale and slopeScale, giving t = clamp((b − from)·tScale, 0, 1), sourceBin = b + offset + delta·t²(3 −
   2t) and slope = 1 + slopeScale·t(1 − t). Returns the largest sourceBin written, NaN ones left out. */
float fillStretches(float* map, int n, std::int32_t* starts, const float* constants, std::size_t row) noexcept;

/** The constants of stretches j = 1, 2, … between peaks j − 1 and j (`peaks` holds `count`
    (fromBin, toBin) pairs), eight at a time with the portable loop's float operations in its
    order, into the rows of `constants` (as for `fillStretches`), and ++starts[⌈toBin⌉ clamped to
    [0, n]] for each of those peaks j. Returns the first j left for the portable loop. */
int stretchConstants(const float* peaks, int count, int n, float heldBins, float* constants, std::size_t row,
                     std::int32_t* starts) noexcept;
} // namespace wyvel::stretch::wide
#endif

#pragma once

// AVX2 + FMA versions of the pitch map's loops, run where kernels::eightLanes() holds.

#include "WideSwitch.h"

#include <cstddef>
#include <cstdint>

#if WYVEL_WIDE_KERNELS
namespace wyvel::stretch::wide
{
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

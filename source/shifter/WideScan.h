#pragma once

// The lane set-up shared by the eight-lane first-order scans (peak holding, smoothing): a
// block of eight bins is solved in three shift steps, then the carried-in value enters scaled
// by the factor's powers. Included only by the AVX2 files, after they define WYVEL_WIDE; all
// of it has internal linkage there.

#include <immintrin.h>

namespace wyvel::stretch::wide
{
namespace
{
/** Rotations by one and two lanes towards the scan's direction, each step's factor with the
    lanes rotated in from the block's far end zeroed, the carry's powers per lane, and the
    index of the lane that carries into the next block. */
struct ScanSteps
{
    __m256 q1, q2, q4, carried;
    __m256i by1, by2, last;
};

template <bool downward>
WYVEL_WIDE ScanSteps scanSteps(float factor) noexcept
{
    float powers[8];
    powers[0] = factor;
    for (int k = 1; k < 8; ++k)
        powers[k] = powers[k - 1] * factor;
    const __m256 zero = _mm256_setzero_ps();
    const __m256 qa = _mm256_set1_ps(powers[0]), qb = _mm256_set1_ps(powers[1]), qd = _mm256_set1_ps(powers[3]);
    if constexpr (downward)
        return {_mm256_blend_ps(qa, zero, 0x80),
                _mm256_blend_ps(qb, zero, 0xC0),
                _mm256_blend_ps(qd, zero, 0xF0),
                _mm256_setr_ps(powers[7], powers[6], powers[5], powers[4], powers[3], powers[2], powers[1], powers[0]),
                _mm256_setr_epi32(1, 2, 3, 4, 5, 6, 7, 0),
                _mm256_setr_epi32(2, 3, 4, 5, 6, 7, 0, 1),
                _mm256_setzero_si256()};
    else
        return {_mm256_blend_ps(qa, zero, 0x01),
                _mm256_blend_ps(qb, zero, 0x03),
                _mm256_blend_ps(qd, zero, 0x0F),
                _mm256_loadu_ps(powers),
                _mm256_setr_epi32(7, 0, 1, 2, 3, 4, 5, 6),
                _mm256_setr_epi32(6, 7, 0, 1, 2, 3, 4, 5),
                _mm256_set1_epi32(7)};
}
} // namespace
} // namespace wyvel::stretch::wide

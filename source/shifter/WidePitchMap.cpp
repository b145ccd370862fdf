// The pitch map's smoothing with eight lanes. y[b] = a·y[b−1] + k·x[b] (a = 1 − k) is solved
// eight bins at a time: three shift-and-add steps make each block's own recursion, and the
// carried value enters scaled by a, a², …, a⁸. Everything but the entry point stays in the
// anonymous namespace with the target attribute, apart from the portable build.
#include "WidePitchMap.h"

#if WYVEL_WIDE_KERNELS

#include <immintrin.h>

#define WYVEL_WIDE __attribute__((target("avx2,fma")))

namespace wyvel::stretch::wide
{
namespace
{
using V = __m256;

struct SmoothBlock
{
    V gain, q1, q2, q4, carried;
    __m256i by1, by2, last;

    WYVEL_WIDE V run(float* p, V c) const noexcept
    {
        V z = _mm256_mul_ps(gain, _mm256_loadu_ps(p));
        z = _mm256_fmadd_ps(q1, _mm256_permutevar8x32_ps(z, by1), z);
        z = _mm256_fmadd_ps(q2, _mm256_permutevar8x32_ps(z, by2), z);
        z = _mm256_fmadd_ps(q4, _mm256_permute2f128_ps(z, z, 0x01), z);
        const V y = _mm256_fmadd_ps(carried, c, z);
        _mm256_storeu_ps(p, y);
        return _mm256_permutevar8x32_ps(y, last);
    }
};

template <bool downward>
WYVEL_WIDE void smoothBlocks(float* x, int n, float k, float& carry) noexcept
{
    const float a = 1.0f - k;
    float powers[8];
    powers[0] = a;
    for (int i = 1; i < 8; ++i)
        powers[i] = powers[i - 1] * a;
    const V zero = _mm256_setzero_ps(), gain = _mm256_set1_ps(k);
    const V a1 = _mm256_set1_ps(powers[0]), a2 = _mm256_set1_ps(powers[1]), a4 = _mm256_set1_ps(powers[3]);
    // A lane rotated in from the far end of the block is multiplied by zero.
    __m256i by1, by2, last;
    V q1, q2, q4, carried;
    if constexpr (downward)
    {
        by1 = _mm256_setr_epi32(1, 2, 3, 4, 5, 6, 7, 0);
        by2 = _mm256_setr_epi32(2, 3, 4, 5, 6, 7, 0, 1);
        last = _mm256_setzero_si256();
        q1 = _mm256_blend_ps(a1, zero, 0x80);
        q2 = _mm256_blend_ps(a2, zero, 0xC0);
        q4 = _mm256_blend_ps(a4, zero, 0xF0);
        carried =
            _mm256_setr_ps(powers[7], powers[6], powers[5], powers[4], powers[3], powers[2], powers[1], powers[0]);
    }
    else
    {
        by1 = _mm256_setr_epi32(7, 0, 1, 2, 3, 4, 5, 6);
        by2 = _mm256_setr_epi32(6, 7, 0, 1, 2, 3, 4, 5);
        last = _mm256_set1_epi32(7);
        q1 = _mm256_blend_ps(a1, zero, 0x01);
        q2 = _mm256_blend_ps(a2, zero, 0x03);
        q4 = _mm256_blend_ps(a4, zero, 0x0F);
        carried = _mm256_loadu_ps(powers);
    }
    V c = _mm256_set1_ps(carry);
    const SmoothBlock block{gain, q1, q2, q4, carried, by1, by2, last};
    if constexpr (downward)
    {
        int top = n;
        for (; top >= 8; top -= 8)
            c = block.run(x + top - 8, c);
        carry = _mm256_cvtss_f32(c);
        for (int b = top - 1; b >= 0; --b)
            x[b] = carry = a * carry + k * x[b];
    }
    else
    {
        int b = 0;
        for (; b + 8 <= n; b += 8)
            c = block.run(x + b, c);
        carry = _mm256_cvtss_f32(c);
        for (; b < n; ++b)
            x[b] = carry = a * carry + k * x[b];
    }
}
} // namespace

void smoothPass(float* x, int n, float k, float& carry, bool downward) noexcept
{
    if (downward)
        smoothBlocks<true>(x, n, k, carry);
    else
        smoothBlocks<false>(x, n, k, carry);
}
} // namespace wyvel::stretch::wide

#endif

// The AVX2 four-lag difference sums (see WideLagDifferences.h). Nothing from
// the shared headers is used inside, so the only AVX2 code that leaves this
// file is the entry point, which is called only after wide::avx2() said yes.
#include "processor/WideLagDifferences.h"

#if LUME_WIDE_LOOPS

#include <immintrin.h>

namespace lume::wide
{
__attribute__((target("avx2"))) void fourLags(const float* frame, int window, const float* lagged, double* out) noexcept
{
    __m256 sums[4] = {_mm256_setzero_ps(), _mm256_setzero_ps(), _mm256_setzero_ps(), _mm256_setzero_ps()};
    for (int k = 0; k < window; k += 8)
    {
        const __m256 a = _mm256_loadu_ps(frame + k);
        for (int t = 0; t < 4; ++t)
        {
            const __m256 d = _mm256_sub_ps(a, _mm256_loadu_ps(lagged + k + t));
            sums[t] = _mm256_add_ps(sums[t], _mm256_mul_ps(d, d));
        }
    }
    for (int t = 0; t < 4; ++t)
    {
        float s[8];
        _mm256_storeu_ps(s, sums[t]);
        out[t] = ((static_cast<double>(s[0]) + s[1]) + (static_cast<double>(s[2]) + s[3])) +
                 ((static_cast<double>(s[4]) + s[5]) + (static_cast<double>(s[6]) + s[7]));
    }
}
} // namespace lume::wide

#else

namespace lume::wide
{
void fourLags(const float*, int, const float*, double*) noexcept {}
} // namespace lume::wide

#endif

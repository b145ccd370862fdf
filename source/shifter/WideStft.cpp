// AVX2 versions of the short-time transform's per-sample loops (see WideStft.h). Every helper
// sits in the anonymous namespace and carries the target attribute itself, and nothing from the
// shared headers is used inside. The target leaves out FMA on purpose: a fused multiply-add
// rounds once where the portable loops round twice, and these results must match theirs exactly.
#include "WideStft.h"

#if WYVEL_WIDE_KERNELS

#include <immintrin.h>

#include <cfloat>
#include <cmath>

#define WYVEL_WIDE_STFT __attribute__((target("avx2")))

namespace wyvel::linear::wide
{
namespace
{
using V = __m256;

// Calls step(i) for i = 0, 8, 16, … while eight values remain, four at a time where it can, so
// the loop's own count and branch are spread over 32 values; returns the first i left.
template <typename Step>
WYVEL_WIDE_STFT inline std::size_t blocks(std::size_t count, const Step& step) noexcept
{
    std::size_t i = 0;
    for (; i + 32 <= count; i += 32)
    {
        step(i);
        step(i + 8);
        step(i + 16);
        step(i + 24);
    }
    for (; i + 8 <= count; i += 8)
        step(i);
    return i;
}

// The steps are structures rather than lambdas, whose bodies would not carry the target.
struct Multiply
{
    const float *w, *x;
    float* out;
    WYVEL_WIDE_STFT void operator()(std::size_t i) const noexcept
    {
        _mm256_storeu_ps(out + i, _mm256_mul_ps(_mm256_loadu_ps(w + i), _mm256_loadu_ps(x + i)));
    }
};

template <bool subtract>
struct AccumulateProduct
{
    const float *w, *x;
    float* out;
    WYVEL_WIDE_STFT void operator()(std::size_t i) const noexcept
    {
        const V p = _mm256_mul_ps(_mm256_loadu_ps(w + i), _mm256_loadu_ps(x + i));
        const V o = _mm256_loadu_ps(out + i);
        _mm256_storeu_ps(out + i, subtract ? _mm256_sub_ps(o, p) : _mm256_add_ps(o, p));
    }
};

struct Add
{
    const float* x;
    float* out;
    WYVEL_WIDE_STFT void operator()(std::size_t i) const noexcept
    {
        _mm256_storeu_ps(out + i, _mm256_add_ps(_mm256_loadu_ps(out + i), _mm256_loadu_ps(x + i)));
    }
};

struct Divide
{
    const float *x, *d;
    float* out;
    WYVEL_WIDE_STFT void operator()(std::size_t i) const noexcept
    {
        _mm256_storeu_ps(out + i, _mm256_div_ps(_mm256_loadu_ps(x + i), _mm256_loadu_ps(d + i)));
    }
};

struct Fill
{
    float* out;
    float value;
    WYVEL_WIDE_STFT void operator()(std::size_t i) const noexcept { _mm256_storeu_ps(out + i, _mm256_set1_ps(value)); }
};

struct FiniteOrZero
{
    const float* x;
    float* out;
    WYVEL_WIDE_STFT void operator()(std::size_t i) const noexcept
    {
        // |x| ≤ FLT_MAX is false for infinities and (as an ordered comparison) for NaN.
        const V v = _mm256_loadu_ps(x + i);
        const V magnitude = _mm256_and_ps(v, _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff)));
        _mm256_storeu_ps(out + i, _mm256_and_ps(v, _mm256_cmp_ps(magnitude, _mm256_set1_ps(FLT_MAX), _CMP_LE_OQ)));
    }
};

WYVEL_WIDE_STFT void multiplyImpl(const float* w, const float* x, float* out, std::size_t count) noexcept
{
    for (std::size_t i = blocks(count, Multiply{w, x, out}); i < count; ++i)
        out[i] = w[i] * x[i];
}

template <bool subtract>
WYVEL_WIDE_STFT void accumulateProductImpl(const float* w, const float* x, float* out, std::size_t count) noexcept
{
    for (std::size_t i = blocks(count, AccumulateProduct<subtract>{w, x, out}); i < count; ++i)
    {
        if constexpr (subtract)
            out[i] -= w[i] * x[i];
        else
            out[i] += w[i] * x[i];
    }
}

WYVEL_WIDE_STFT void addImpl(const float* x, float* out, std::size_t count) noexcept
{
    for (std::size_t i = blocks(count, Add{x, out}); i < count; ++i)
        out[i] += x[i];
}

WYVEL_WIDE_STFT void divideImpl(const float* x, const float* d, float* out, std::size_t count) noexcept
{
    for (std::size_t i = blocks(count, Divide{x, d, out}); i < count; ++i)
        out[i] = x[i] / d[i];
}

WYVEL_WIDE_STFT void fillImpl(float* out, std::size_t count, float value) noexcept
{
    for (std::size_t i = blocks(count, Fill{out, value}); i < count; ++i)
        out[i] = value;
}

WYVEL_WIDE_STFT void finiteOrZeroImpl(const float* x, float* out, std::size_t count) noexcept
{
    for (std::size_t i = blocks(count, FiniteOrZero{x, out}); i < count; ++i)
        out[i] = std::abs(x[i]) <= FLT_MAX ? x[i] : 0.0f;
}

WYVEL_WIDE_STFT inline V zeroTimes(const float* x) noexcept
{
    return _mm256_mul_ps(_mm256_loadu_ps(x), _mm256_setzero_ps());
}

WYVEL_WIDE_STFT bool allFiniteImpl(const float* x, std::size_t count) noexcept
{
    // 0·x is ±0 for every finite x and NaN for an infinity or NaN, and a NaN stays in a sum.
    // Four sums, as their order does not matter here, so the adds need not wait for each other.
    V a = _mm256_setzero_ps(), b = a, c = a, d = a;
    std::size_t i = 0;
    for (; i + 32 <= count; i += 32)
    {
        a = _mm256_add_ps(a, zeroTimes(x + i));
        b = _mm256_add_ps(b, zeroTimes(x + i + 8));
        c = _mm256_add_ps(c, zeroTimes(x + i + 16));
        d = _mm256_add_ps(d, zeroTimes(x + i + 24));
    }
    for (; i + 8 <= count; i += 8)
        a = _mm256_add_ps(a, zeroTimes(x + i));
    const V check = _mm256_add_ps(_mm256_add_ps(a, b), _mm256_add_ps(c, d));
    bool finite = _mm256_movemask_ps(_mm256_cmp_ps(check, _mm256_setzero_ps(), _CMP_NEQ_UQ)) == 0;
    for (; i < count; ++i)
        finite &= x[i] * 0.0f == 0.0f;
    return finite;
}

struct Squares
{
    const float* x;
    __m128& sums;
    WYVEL_WIDE_STFT void operator()(std::size_t i) const noexcept
    {
        const V v = _mm256_loadu_ps(x + i);
        const V s = _mm256_mul_ps(v, v);
        sums = _mm_add_ps(sums, _mm256_castps256_ps128(s));
        sums = _mm_add_ps(sums, _mm256_extractf128_ps(s, 1));
    }
};

WYVEL_WIDE_STFT std::size_t accumulateSquaresImpl(const float* x, std::size_t count, float* sums) noexcept
{
    // Four lanes of sums, as the portable loop keeps them: the upper half of each block of eight
    // squares is added after the lower one, so every sum takes its terms in the same order.
    __m128 a = _mm_loadu_ps(sums);
    const std::size_t i = blocks(count, Squares{x, a});
    _mm_storeu_ps(sums, a);
    return i;
}
} // namespace

// The entry points carry no target attribute of their own (their declarations have none).
void multiply(const float* w, const float* x, float* out, std::size_t count) noexcept
{
    multiplyImpl(w, x, out, count);
}

void accumulateProduct(const float* w, const float* x, float* out, std::size_t count, bool subtract) noexcept
{
    if (subtract)
        accumulateProductImpl<true>(w, x, out, count);
    else
        accumulateProductImpl<false>(w, x, out, count);
}

void add(const float* x, float* out, std::size_t count) noexcept
{
    addImpl(x, out, count);
}

void divide(const float* x, const float* d, float* out, std::size_t count) noexcept
{
    divideImpl(x, d, out, count);
}

void fill(float* out, std::size_t count, float value) noexcept
{
    fillImpl(out, count, value);
}

void finiteOrZero(const float* x, float* out, std::size_t count) noexcept
{
    finiteOrZeroImpl(x, out, count);
}

bool allFinite(const float* x, std::size_t count) noexcept
{
    return allFiniteImpl(x, count);
}

std::size_t accumulateSquares(const float* x, std::size_t count, float* sums) noexcept
{
    return accumulateSquaresImpl(x, count, sums);
}
} // namespace wyvel::linear::wide

#endif

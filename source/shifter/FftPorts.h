#pragma once

// Where a staged complex transform reads its input and writes its output, four
// consecutive elements at a time. Reading and writing through these lets the real
// transform's packing, modulation and regrouping ride along with the first and last
// radix passes instead of costing full passes over memory of their own.

#include "Lanes.h"

#include <cstddef>

namespace wyvel::linear::ports
{
/** Split arrays: element i at real[i], imag[i]. */
struct SplitSource
{
    const float* real;
    const float* imag;

    void load(std::size_t i, lanes::F4& re, lanes::F4& im) const noexcept
    {
        re = lanes::load(real + i);
        im = lanes::load(imag + i);
    }
};

/** Interleaved (re, im) pairs, element i at pair step·i; when `modulated`, each element is
    multiplied by factor i of a split table (16-byte aligned, a multiple of four entries). */
template <std::size_t step, bool modulated>
struct InterleavedSource
{
    const float* pairs;
    const float* factorReal = nullptr;
    const float* factorImag = nullptr;

    void load(std::size_t i, lanes::F4& re, lanes::F4& im) const noexcept
    {
        using namespace lanes;
        const float* p = pairs + 2 * step * i;
        if constexpr (step == 1)
            deinterleave(lanes::load(p), lanes::load(p + 4), re, im);
        else
            loadComplexStrided(p, step, re, im);
        if constexpr (modulated)
        {
            const F4 a = re, b = im;
            complexMultiply(a, b, loadAligned(factorReal + i), loadAligned(factorImag + i), re, im);
        }
    }
};

/** Split arrays: element i to real[i], imag[i]. */
struct SplitSink
{
    float* real;
    float* imag;

    void store(std::size_t i, lanes::F4 re, lanes::F4 im) const noexcept
    {
        lanes::store(real + i, re);
        lanes::store(imag + i, im);
    }
};

/** Interleaved (re, im) pairs, element i to pair step·i; when `modulated`, each element is
    first multiplied by the conjugate of factor i of a split table (16-byte aligned). */
template <std::size_t step, bool modulated>
struct InterleavedSink
{
    float* pairs;
    const float* factorReal = nullptr;
    const float* factorImag = nullptr;

    void store(std::size_t i, lanes::F4 re, lanes::F4 im) const noexcept
    {
        using namespace lanes;
        if constexpr (modulated)
        {
            const F4 a = re, b = im;
            complexMultiplyConj(a, b, loadAligned(factorReal + i), loadAligned(factorImag + i), re, im);
        }
        float* p = pairs + 2 * step * i;
        if constexpr (step == 1)
        {
            F4 lo, hi;
            interleave(re, im, lo, hi);
            lanes::store(p, lo);
            lanes::store(p + 4, hi);
        }
        else
            storeComplexStrided(p, step, re, im);
    }
};
} // namespace wyvel::linear::ports

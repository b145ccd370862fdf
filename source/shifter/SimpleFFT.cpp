/*
 * Computes unscaled complex transforms of power-of-two length on split arrays, by one of two
 * routes. From 16 points up, the kernel table's passes run in a row over two internal buffers,
 * with twiddles laid out beforehand for each pass; shorter lengths go through a small recursion
 * that reads the plain root table. Planning fills the tables in exactly the order the passes later
 * consume them, so the two loops over stage sizes must stay in step. Scratch and stage buffers are
 * shared by all calls on an instance.
 */
#include "SimpleFFT.h"

#include "Butterflies.h"

#include <cmath>
#include <numbers>
#include <utility>

namespace wyvel::linear
{
namespace
{
// e^(−2πi·k/n), with the angle worked out in double and rounded to float only before the sine and
// cosine. Only the forward sign is tabulated; the inverse flag passed to the kernels accounts for
// the other direction.
std::complex<float> unitRoot(std::size_t k, std::size_t n)
{
    const auto angle = static_cast<float>(-2.0 * std::numbers::pi * static_cast<double>(k) / static_cast<double>(n));
    return {std::cos(angle), std::sin(angle)};
}

bool hasOddLog2(std::size_t size)
{
    // Each halving flips the flag: 8 takes three halvings and gives true, 16 takes four and gives
    // false. Sizes 0 and 1 give false.
    bool odd = false;
    for (; size > 1; size /= 2)
        odd = !odd;
    return odd;
}

/** Radix of the staged first pass: 8 when log2 P is odd, so every later pass is radix 4. */
std::size_t firstRadix(std::size_t size)
{
    return hasOddLog2(size) ? 8 : 4;
}
} // namespace

template <typename Sample>
void SimpleFFT<Sample>::resize(std::size_t size, const wyvel::kernels::Table& table)
{
    static_assert(std::is_same_v<Sample, float>, "the transforms are built for float only");
    length = size;
    // The highest index read is 3·(P/4 − 1), since each use multiplies a bin below a quarter by at
    // most 3, so three quarters of the circle are enough.
    twiddleTable.resize(size == 2 ? 1 : 3 * size / 4);
    for (std::size_t k = 0; k < twiddleTable.size(); ++k)
        twiddleTable[k] = unitRoot(k, size);
    scratch.assign(size, {});

    const std::size_t quarter = size >= 16 ? size / 4 : 0;
    topTwiddles.assign(6 * quarter, 0.0f);
    for (std::size_t k = 0; k < quarter; ++k)
        for (std::size_t q = 1; q <= 3; ++q)
        {
            const auto w = twiddleTable[q * k];
            // Rows alternate real and imaginary for w^k, w^2k and w^3k. With P = 16, q = 2 and k =
            // 1, the real part of root 2 goes to row 2, index 2·4 + 1 = 9.
            topTwiddles[(2 * (q - 1)) * quarter + k] = w.real();
            topTwiddles[(2 * (q - 1) + 1) * quarter + k] = w.imag();
        }

    middleTwiddles.clear();
    stageBuffers.clear();
    passes = &table;
    if (!hasStages())
        return;
    stageBuffers.assign(4 * size, 0.0f);
    // Lists the sizes strictly between the first and the last pass. P = 64 starts with radix 4 and
    // has one middle size, 16; P = 32 starts with radix 8 and has none, as 4·8 is already the last
    // pass.
    for (std::size_t stage = 4 * firstRadix(size); stage < size; stage *= 4)
        for (std::size_t k = 0; k < stage / 4; ++k)
            for (std::size_t q = 1; q <= 3; ++q)
            {
                const auto w = twiddleTable[(size / stage) * q * k];
                // Each bin k appends 3·2·4 = 24 floats. staged() moves on by fftTwiddleBlock per
                // bin, so this layout and that constant have to agree.
                middleTwiddles.insert(middleTwiddles.end(), 4, w.real());
                middleTwiddles.insert(middleTwiddles.end(), 4, w.imag());
            }
}

template <typename Sample>
template <bool inverse>
void SimpleFFT<Sample>::transform(const Sample* inReal, const Sample* inImag, Sample* outReal, Sample* outImag) noexcept
{
    if (length <= 1)
    {
        if (length == 1)
        {
            outReal[0] = inReal[0];
            outImag[0] = inImag[0];
        }
        return;
    }
    if (hasStages())
    {
        staged<inverse>({.real = inReal, .imag = inImag}, {.real = outReal, .imag = outImag});
        return;
    }
    auto* s = reinterpret_cast<Sample*>(scratch.data());
    fftPass<inverse>(length, 1, inReal, inImag, outReal, outImag, s, s + length);
}

template <typename Sample>
template <bool inverse>
void SimpleFFT<Sample>::staged(const wyvel::kernels::FftSource& source, const wyvel::kernels::FftSink& sink) noexcept
{
    const std::size_t p = length;
    Sample* a = stageBuffers.data();
    Sample* b = a + 2 * p;
    const std::size_t radix = firstRadix(p);
    passes->fftFirstPass(inverse, p, radix, source, a, a + p);
    const Sample* twiddles = middleTwiddles.data();
    // `a` holds the newest result and `b` receives the next one; the swap after each pass keeps
    // this true, so the last pass reads `a` whether the number of middle passes was even or odd.
    for (std::size_t size = 4 * radix; size < p; size *= 4)
    {
        passes->fftMiddlePass(inverse, size, p, twiddles, a, a + p, b, b + p);
        twiddles += wyvel::kernels::fftTwiddleBlock * (size / 4);
        std::swap(a, b);
    }
    passes->fftLastPass(inverse, p, topTwiddles.data(), a, a + p, sink);
}

template <typename Sample>
template <bool inverse>
void SimpleFFT<Sample>::fftPass(std::size_t size, std::size_t stride, const Sample* inReal, const Sample* inImag,
                                Sample* outReal, Sample* outImag, Sample* scratchReal,
                                Sample* scratchImag) const noexcept
{
    if (size >= 8)
    {
        // The output array serves as scratch for the quarter-length transforms and the scratch
        // array receives their result, so that combine4() can write to the output without
        // overlapping its input. The roles alternate at each depth, and the caller's input is only
        // read.
        fftPass<inverse>(size / 4, stride * 4, inReal, inImag, scratchReal, scratchImag, outReal, outImag);
        combine4<inverse>(size, stride, scratchReal, scratchImag, outReal, outImag);
        return;
    }
    if (size == 4)
    {
        combine4<inverse>(4, stride, inReal, inImag, outReal, outImag);
        return;
    }
    // Two-point transforms, reached when log2 of the length is odd. Their only root is −1, the
    // same in both directions, so `inverse` plays no part.
    for (std::size_t s = 0; s < stride; ++s)
    {
        const Sample ar = inReal[s], ai = inImag[s], br = inReal[s + stride], bi = inImag[s + stride];
        outReal[s] = ar + br;
        outImag[s] = ai + bi;
        outReal[s + stride] = ar - br;
        outImag[s + stride] = ai - bi;
    }
}

template <typename Sample>
template <bool inverse>
void SimpleFFT<Sample>::combine4(std::size_t size, std::size_t stride, const Sample* inReal, const Sample* inImag,
                                 Sample* outReal, Sample* outImag) const noexcept
{
    // `t` converts a root of this stage into an index of the full-length table, as e^(−2πi/size)
    // is entry P/size.
    const std::size_t quarter = size / 4, t = length / size;
    for (std::size_t k = 0; k < quarter; ++k)
        for (std::size_t s = 0; s < stride; ++s)
        {
            Sample r[4], im[4];
            for (std::size_t q = 0; q < 4; ++q)
            {
                // Bin k of quarter transform q sits at 4k + q, and the joined bin goes to k +
                // q·quarter. With size 8 and stride 1, k = 1 and q = 3 read index 7, use root 3
                // and write index 7. For k = 0 or q = 0 the root is 1, so the multiplication is
                // skipped.
                r[q] = inReal[s + stride * (4 * k + q)];
                im[q] = inImag[s + stride * (4 * k + q)];
                if (q > 0 && k > 0)
                {
                    const auto w = twiddleTable[t * q * k];
                    kernels::twiddle<inverse>(r[q], im[q], w.real(), w.imag());
                }
            }
            kernels::dft4<inverse>(r[0], im[0], r[1], im[1], r[2], im[2], r[3], im[3]);
            for (std::size_t q = 0; q < 4; ++q)
            {
                outReal[s + stride * (k + q * quarter)] = r[q];
                outImag[s + stride * (k + q * quarter)] = im[q];
            }
        }
}

// Instantiating the class leaves out its member templates, so those below are instantiated
// separately for each direction to be callable from other source files.
template class SimpleFFT<float>;
template void SimpleFFT<float>::staged<false>(const wyvel::kernels::FftSource&,
                                              const wyvel::kernels::FftSink&) noexcept;
template void SimpleFFT<float>::staged<true>(const wyvel::kernels::FftSource&, const wyvel::kernels::FftSink&) noexcept;
template void SimpleFFT<float>::transform<false>(const float*, const float*, float*, float*) noexcept;
template void SimpleFFT<float>::transform<true>(const float*, const float*, float*, float*) noexcept;
template void SimpleFFT<float>::fftPass<false>(std::size_t, std::size_t, const float*, const float*, float*, float*,
                                               float*, float*) const noexcept;
template void SimpleFFT<float>::fftPass<true>(std::size_t, std::size_t, const float*, const float*, float*, float*,
                                              float*, float*) const noexcept;
} // namespace wyvel::linear

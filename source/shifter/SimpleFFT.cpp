#include "SimpleFFT.h"

#include "Butterflies.h"
#include "FftPorts.h"
#include "Lanes.h"
#include "WideFft.h"

#include <cmath>
#include <numbers>
#include <utility>

namespace wyvel::linear
{
namespace
{
std::complex<float> unitRoot(std::size_t k, std::size_t n)
{
    const auto angle = static_cast<float>(-2.0 * std::numbers::pi * static_cast<double>(k) / static_cast<double>(n));
    return {std::cos(angle), std::sin(angle)};
}

bool hasOddLog2(std::size_t size)
{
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

#if WYVEL_WIDE_KERNELS
/** The AVX2 last pass, for the sinks it has one for; false leaves the pass to the portable code. */
bool wideLastPass(bool inverse, std::size_t quarter, const float* twiddles, const float* inReal, const float* inImag,
                  const ports::SplitSink& sink)
{
    wide::lastPass(inverse, quarter, twiddles, inReal, inImag, sink.real, sink.imag);
    return true;
}

bool wideLastPass(bool inverse, std::size_t quarter, const float* twiddles, const float* inReal, const float* inImag,
                  const ports::InterleavedSink<1, true>& sink)
{
    wide::lastPassToPairs(inverse, quarter, twiddles, inReal, inImag, sink.factorReal, sink.factorImag, sink.pairs);
    return true;
}

/** The AVX2 first pass, for the sources it has one for. */
bool wideFirstPass(bool inverse, std::size_t length, std::size_t radix, const ports::SplitSource& source,
                   float* outReal, float* outImag)
{
    wide::firstPass(inverse, length, radix, source.real, source.imag, outReal, outImag);
    return true;
}

bool wideFirstPass(bool inverse, std::size_t length, std::size_t radix, const ports::InterleavedSource<1, true>& source,
                   float* outReal, float* outImag)
{
    wide::firstPassFromPairs(inverse, length, radix, source.pairs, source.factorReal, source.factorImag, outReal,
                             outImag);
    return true;
}
#endif

template <typename Source>
bool wideFirstPass(bool, std::size_t, std::size_t, const Source&, float*, float*)
{
    return false;
}

template <typename Sink>
bool wideLastPass(bool, std::size_t, const float*, const float*, const float*, const Sink&)
{
    return false;
}

/** Floats of middle-pass twiddles per bin k: three roots, two parts, four lanes. */
constexpr std::size_t twiddleBlock = 24;

/** One bin k of a radix-4 pass with a stride of at least four: `stride` transforms, four
    inputs each at stride apart, the outputs `outStep` apart; twiddled by the block `w`. */
template <bool inverse, bool twiddled>
void radix4Columns(std::size_t stride, std::size_t outStep, const float* w, const float* ir, const float* ii,
                   float* orr, float* oi) noexcept
{
    using namespace lanes;
    for (std::size_t s = 0; s < stride; s += 4)
    {
        F4 r0 = load(ir + s), i0 = load(ii + s);
        F4 r1 = load(ir + s + stride), i1 = load(ii + s + stride);
        F4 r2 = load(ir + s + 2 * stride), i2 = load(ii + s + 2 * stride);
        F4 r3 = load(ir + s + 3 * stride), i3 = load(ii + s + 3 * stride);
        if constexpr (twiddled)
        {
            kernels::twiddle<inverse>(r1, i1, loadAligned(w), loadAligned(w + 4));
            kernels::twiddle<inverse>(r2, i2, loadAligned(w + 8), loadAligned(w + 12));
            kernels::twiddle<inverse>(r3, i3, loadAligned(w + 16), loadAligned(w + 20));
        }
        kernels::dft4<inverse>(r0, i0, r1, i1, r2, i2, r3, i3);
        store(orr + s, r0);
        store(oi + s, i0);
        store(orr + s + outStep, r1);
        store(oi + s + outStep, i1);
        store(orr + s + 2 * outStep, r2);
        store(oi + s + 2 * outStep, i2);
        store(orr + s + 3 * outStep, r3);
        store(oi + s + 3 * outStep, i3);
    }
}
} // namespace

template <typename Sample>
void SimpleFFT<Sample>::resize(std::size_t size)
{
    static_assert(std::is_same_v<Sample, float>, "the transforms are built for float only");
    length = size;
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
            topTwiddles[(2 * (q - 1)) * quarter + k] = w.real();
            topTwiddles[(2 * (q - 1) + 1) * quarter + k] = w.imag();
        }

    middleTwiddles.clear();
    stageBuffers.clear();
    wide = wide::enabled();
    if (!hasStages())
        return;
    stageBuffers.assign(4 * size, 0.0f);
    for (std::size_t stage = 4 * firstRadix(size); stage < size; stage *= 4)
        for (std::size_t k = 1; k < stage / 4; ++k)
            for (std::size_t q = 1; q <= 3; ++q)
            {
                const auto w = twiddleTable[(size / stage) * q * k];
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
        staged<inverse>(ports::SplitSource{inReal, inImag}, ports::SplitSink{outReal, outImag});
        return;
    }
    auto* s = reinterpret_cast<Sample*>(scratch.data());
    fftPass<inverse>(length, 1, inReal, inImag, outReal, outImag, s, s + length);
}

template <typename Sample>
template <bool inverse, typename Source, typename Sink>
void SimpleFFT<Sample>::staged(const Source& source, const Sink& sink) noexcept
{
    const std::size_t p = length;
    Sample* a = stageBuffers.data();
    Sample* b = a + 2 * p;
    const std::size_t radix = firstRadix(p);
    if (!(wide && p / radix >= 8 && wideFirstPass(inverse, p, radix, source, a, a + p)))
        firstStage<inverse>(source, a, a + p);
    const Sample* twiddles = middleTwiddles.data();
    for (std::size_t size = 4 * radix; size < p; size *= 4)
    {
#if WYVEL_WIDE_KERNELS
        if (wide && p / size >= 8)
            wide::middlePass(inverse, size / 4, p / size, twiddles, a, a + p, b, b + p);
        else if (wide)
            wide::middlePassStride4(inverse, size / 4, twiddles, a, a + p, b, b + p);
        else
#endif
            middleStage<inverse>(size, twiddles, a, a + p, b, b + p);
        twiddles += twiddleBlock * (size / 4 - 1);
        std::swap(a, b);
    }
    if (!(wide && p >= 32 && wideLastPass(inverse, p / 4, topTwiddles.data(), a, a + p, sink)))
        lastStage<inverse>(a, a + p, sink);
}

template <typename Sample>
template <bool inverse, typename Source>
void SimpleFFT<Sample>::firstStage(const Source& source, Sample* outReal, Sample* outImag) const noexcept
{
    // P/radix interleaved transforms of `radix` points each: element n of transform s is
    // input s + stride·n, and its bin j goes to s + stride·j.
    using namespace lanes;
    if (hasOddLog2(length))
    {
        const std::size_t stride = length / 8;
        const F4 sqrtHalf = splat(static_cast<Sample>(std::numbers::sqrt2 / 2.0));
        for (std::size_t s = 0; s < stride; s += 4)
        {
            F4 r[8], im[8];
            for (std::size_t n = 0; n < 8; ++n)
                source.load(s + n * stride, r[n], im[n]);
            kernels::dft8<inverse>(r, im, sqrtHalf);
            for (std::size_t n = 0; n < 8; ++n)
            {
                store(outReal + s + n * stride, r[n]);
                store(outImag + s + n * stride, im[n]);
            }
        }
        return;
    }
    const std::size_t stride = length / 4;
    for (std::size_t s = 0; s < stride; s += 4)
    {
        F4 r0, i0, r1, i1, r2, i2, r3, i3;
        source.load(s, r0, i0);
        source.load(s + stride, r1, i1);
        source.load(s + 2 * stride, r2, i2);
        source.load(s + 3 * stride, r3, i3);
        kernels::dft4<inverse>(r0, i0, r1, i1, r2, i2, r3, i3);
        store(outReal + s, r0);
        store(outImag + s, i0);
        store(outReal + s + stride, r1);
        store(outImag + s + stride, i1);
        store(outReal + s + 2 * stride, r2);
        store(outImag + s + 2 * stride, i2);
        store(outReal + s + 3 * stride, r3);
        store(outImag + s + 3 * stride, i3);
    }
}

template <typename Sample>
template <bool inverse>
void SimpleFFT<Sample>::middleStage(std::size_t size, const Sample* twiddles, const Sample* inReal,
                                    const Sample* inImag, Sample* outReal, Sample* outImag) const noexcept
{
    // combine4 for a stride of at least four, with the twiddles read from their own table.
    const std::size_t quarter = size / 4, stride = length / size;
    radix4Columns<inverse, false>(stride, stride * quarter, nullptr, inReal, inImag, outReal, outImag);
    for (std::size_t k = 1; k < quarter; ++k)
        radix4Columns<inverse, true>(stride, stride * quarter, twiddles + twiddleBlock * (k - 1),
                                     inReal + stride * 4 * k, inImag + stride * 4 * k, outReal + stride * k,
                                     outImag + stride * k);
}

template <typename Sample>
template <bool inverse, typename Sink>
void SimpleFFT<Sample>::lastStage(const Sample* inReal, const Sample* inImag, const Sink& sink) const noexcept
{
    // combine4Top, writing through the sink.
    using namespace lanes;
    const std::size_t quarter = length / 4;
    const Sample* tw = topTwiddles.data();
    for (std::size_t k = 0; k < quarter; k += 4)
    {
        F4 r0 = load(inReal + 4 * k), r1 = load(inReal + 4 * k + 4);
        F4 r2 = load(inReal + 4 * k + 8), r3 = load(inReal + 4 * k + 12);
        F4 i0 = load(inImag + 4 * k), i1 = load(inImag + 4 * k + 4);
        F4 i2 = load(inImag + 4 * k + 8), i3 = load(inImag + 4 * k + 12);
        transpose(r0, r1, r2, r3);
        transpose(i0, i1, i2, i3);
        kernels::twiddle<inverse>(r1, i1, loadAligned(tw + k), loadAligned(tw + quarter + k));
        kernels::twiddle<inverse>(r2, i2, loadAligned(tw + 2 * quarter + k), loadAligned(tw + 3 * quarter + k));
        kernels::twiddle<inverse>(r3, i3, loadAligned(tw + 4 * quarter + k), loadAligned(tw + 5 * quarter + k));
        kernels::dft4<inverse>(r0, i0, r1, i1, r2, i2, r3, i3);
        sink.store(k, r0, i0);
        sink.store(k + quarter, r1, i1);
        sink.store(k + 2 * quarter, r2, i2);
        sink.store(k + 3 * quarter, r3, i3);
    }
}

template <typename Sample>
template <bool inverse>
void SimpleFFT<Sample>::fftPass(std::size_t size, std::size_t stride, const Sample* inReal, const Sample* inImag,
                                Sample* outReal, Sample* outImag, Sample* scratchReal,
                                Sample* scratchImag) const noexcept
{
    if (size >= 8)
    {
        fftPass<inverse>(size / 4, stride * 4, inReal, inImag, scratchReal, scratchImag, outReal, outImag);
        combine4<inverse>(size, stride, scratchReal, scratchImag, outReal, outImag);
        return;
    }
    if (size == 4)
    {
        combine4<inverse>(4, stride, inReal, inImag, outReal, outImag);
        return;
    }
    std::size_t s = 0;
    if (stride % 4 == 0)
    {
        using namespace lanes;
        for (; s < stride; s += 4)
        {
            const F4 ar = load(inReal + s), ai = load(inImag + s);
            const F4 br = load(inReal + s + stride), bi = load(inImag + s + stride);
            store(outReal + s, ar + br);
            store(outImag + s, ai + bi);
            store(outReal + s + stride, ar - br);
            store(outImag + s + stride, ai - bi);
        }
    }
    for (; s < stride; ++s)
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
    if (stride % 4 == 0)
        combine4Strided<inverse>(size, stride, inReal, inImag, outReal, outImag);
    else if (stride == 1 && size >= 16 && size == length)
        combine4Top<inverse>(inReal, inImag, outReal, outImag);
    else
        combine4Scalar<inverse>(size, stride, inReal, inImag, outReal, outImag);
}

template <typename Sample>
template <bool inverse>
void SimpleFFT<Sample>::combine4Scalar(std::size_t size, std::size_t stride, const Sample* inReal, const Sample* inImag,
                                       Sample* outReal, Sample* outImag) const noexcept
{
    const std::size_t quarter = size / 4, t = length / size;
    for (std::size_t k = 0; k < quarter; ++k)
        for (std::size_t s = 0; s < stride; ++s)
        {
            Sample r[4], im[4];
            for (std::size_t q = 0; q < 4; ++q)
            {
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

template <typename Sample>
template <bool inverse>
void SimpleFFT<Sample>::combine4Strided(std::size_t size, std::size_t stride, const Sample* inReal,
                                        const Sample* inImag, Sample* outReal, Sample* outImag) const noexcept
{
    using namespace lanes;
    const std::size_t quarter = size / 4, t = length / size;
    for (std::size_t k = 0; k < quarter; ++k)
    {
        const Sample* ir = inReal + stride * 4 * k;
        const Sample* ii = inImag + stride * 4 * k;
        Sample* orr = outReal + stride * k;
        Sample* oi = outImag + stride * k;
        const std::size_t outStep = stride * quarter;
        if (k == 0)
        {
            for (std::size_t s = 0; s < stride; s += 4)
            {
                F4 r0 = load(ir + s), i0 = load(ii + s);
                F4 r1 = load(ir + s + stride), i1 = load(ii + s + stride);
                F4 r2 = load(ir + s + 2 * stride), i2 = load(ii + s + 2 * stride);
                F4 r3 = load(ir + s + 3 * stride), i3 = load(ii + s + 3 * stride);
                kernels::dft4<inverse>(r0, i0, r1, i1, r2, i2, r3, i3);
                store(orr + s, r0);
                store(oi + s, i0);
                store(orr + s + outStep, r1);
                store(oi + s + outStep, i1);
                store(orr + s + 2 * outStep, r2);
                store(oi + s + 2 * outStep, i2);
                store(orr + s + 3 * outStep, r3);
                store(oi + s + 3 * outStep, i3);
            }
            continue;
        }
        const auto w1 = twiddleTable[t * k], w2 = twiddleTable[2 * t * k], w3 = twiddleTable[3 * t * k];
        const F4 w1r = splat(w1.real()), w1i = splat(w1.imag());
        const F4 w2r = splat(w2.real()), w2i = splat(w2.imag());
        const F4 w3r = splat(w3.real()), w3i = splat(w3.imag());
        for (std::size_t s = 0; s < stride; s += 4)
        {
            F4 r0 = load(ir + s), i0 = load(ii + s);
            F4 r1 = load(ir + s + stride), i1 = load(ii + s + stride);
            F4 r2 = load(ir + s + 2 * stride), i2 = load(ii + s + 2 * stride);
            F4 r3 = load(ir + s + 3 * stride), i3 = load(ii + s + 3 * stride);
            kernels::twiddle<inverse>(r1, i1, w1r, w1i);
            kernels::twiddle<inverse>(r2, i2, w2r, w2i);
            kernels::twiddle<inverse>(r3, i3, w3r, w3i);
            kernels::dft4<inverse>(r0, i0, r1, i1, r2, i2, r3, i3);
            store(orr + s, r0);
            store(oi + s, i0);
            store(orr + s + outStep, r1);
            store(oi + s + outStep, i1);
            store(orr + s + 2 * outStep, r2);
            store(oi + s + 2 * outStep, i2);
            store(orr + s + 3 * outStep, r3);
            store(oi + s + 3 * outStep, i3);
        }
    }
}

template <typename Sample>
template <bool inverse>
void SimpleFFT<Sample>::combine4Top(const Sample* inReal, const Sample* inImag, Sample* outReal,
                                    Sample* outImag) const noexcept
{
    using namespace lanes;
    const std::size_t quarter = length / 4;
    const Sample* tw = topTwiddles.data();
    for (std::size_t k = 0; k < quarter; k += 4)
    {
        // Sixteen consecutive inputs hold sub-transforms 0..3 of bins k..k+3; a
        // transpose turns them into one vector per sub-transform.
        F4 r0 = load(inReal + 4 * k), r1 = load(inReal + 4 * k + 4);
        F4 r2 = load(inReal + 4 * k + 8), r3 = load(inReal + 4 * k + 12);
        F4 i0 = load(inImag + 4 * k), i1 = load(inImag + 4 * k + 4);
        F4 i2 = load(inImag + 4 * k + 8), i3 = load(inImag + 4 * k + 12);
        transpose(r0, r1, r2, r3);
        transpose(i0, i1, i2, i3);
        kernels::twiddle<inverse>(r1, i1, load(tw + k), load(tw + quarter + k));
        kernels::twiddle<inverse>(r2, i2, load(tw + 2 * quarter + k), load(tw + 3 * quarter + k));
        kernels::twiddle<inverse>(r3, i3, load(tw + 4 * quarter + k), load(tw + 5 * quarter + k));
        kernels::dft4<inverse>(r0, i0, r1, i1, r2, i2, r3, i3);
        store(outReal + k, r0);
        store(outImag + k, i0);
        store(outReal + k + quarter, r1);
        store(outImag + k + quarter, i1);
        store(outReal + k + 2 * quarter, r2);
        store(outImag + k + 2 * quarter, i2);
        store(outReal + k + 3 * quarter, r3);
        store(outImag + k + 3 * quarter, i3);
    }
}

template class SimpleFFT<float>;
// The port pairs the transforms use: the real transform's packing and unpacking for each
// odd factor, and plain split arrays.
template void SimpleFFT<float>::staged<false>(const ports::SplitSource&, const ports::SplitSink&) noexcept;
template void SimpleFFT<float>::staged<true>(const ports::SplitSource&, const ports::SplitSink&) noexcept;
template void SimpleFFT<float>::staged<false>(const ports::InterleavedSource<1, true>&,
                                              const ports::SplitSink&) noexcept;
template void SimpleFFT<float>::staged<false>(const ports::InterleavedSource<3, true>&,
                                              const ports::SplitSink&) noexcept;
template void SimpleFFT<float>::staged<false>(const ports::InterleavedSource<5, true>&,
                                              const ports::SplitSink&) noexcept;
template void SimpleFFT<float>::staged<true>(const ports::SplitSource&,
                                             const ports::InterleavedSink<1, true>&) noexcept;
template void SimpleFFT<float>::staged<true>(const ports::SplitSource&,
                                             const ports::InterleavedSink<3, true>&) noexcept;
template void SimpleFFT<float>::staged<true>(const ports::SplitSource&,
                                             const ports::InterleavedSink<5, true>&) noexcept;
template void SimpleFFT<float>::transform<false>(const float*, const float*, float*, float*) noexcept;
template void SimpleFFT<float>::transform<true>(const float*, const float*, float*, float*) noexcept;
template void SimpleFFT<float>::fftPass<false>(std::size_t, std::size_t, const float*, const float*, float*, float*,
                                               float*, float*) const noexcept;
template void SimpleFFT<float>::fftPass<true>(std::size_t, std::size_t, const float*, const float*, float*, float*,
                                              float*, float*) const noexcept;
} // namespace wyvel::linear

#include "RealFFT.h"

#include "Lanes.h"
#include "WideFft.h"

#include <cmath>
#include <numbers>

namespace wyvel::linear
{
template <typename Sample, bool splitVariant, bool halfBins>
void RealFFT<Sample, splitVariant, halfBins>::resize(std::size_t n)
{
    static_assert(halfBins, "only the half-bin form is built");
    length = n >= 2 ? n : 0;
    wide = wide::enabled();
    const std::size_t h = length / 2;
    halfFft.resize(h);
    packedTime.assign(h, {});
    packedSpectrum.assign(h, {});

    unpackTwists.assign(length == 0 ? 0 : length / 4 + 1, {});
    for (std::size_t j = 0; j < unpackTwists.size(); ++j)
    {
        const double theta = (static_cast<double>(j) + 0.5) * (-2.0 * std::numbers::pi / static_cast<double>(length)) -
                             std::numbers::pi / 2.0;
        const auto t = static_cast<float>(theta);
        unpackTwists[j] = {std::cos(t), std::sin(t)};
    }
    modulation.assign(h, {});
    for (std::size_t k = 0; k < h; ++k)
    {
        const auto a =
            static_cast<float>(-2.0 * std::numbers::pi * static_cast<double>(k) / static_cast<double>(length));
        modulation[k] = {std::cos(a), std::sin(a)};
    }
    twistReal.resize(unpackTwists.size());
    twistImag.resize(unpackTwists.size());
    for (std::size_t j = 0; j < unpackTwists.size(); ++j)
    {
        twistReal[j] = unpackTwists[j].real();
        twistImag[j] = unpackTwists[j].imag();
    }
    modulationReal.resize(h);
    modulationImag.resize(h);
    for (std::size_t k = 0; k < h; ++k)
    {
        modulationReal[k] = modulation[k].real();
        modulationImag[k] = modulation[k].imag();
    }
    const std::size_t p = halfFft.powerOfTwo(), q = halfFft.odd();
    modulationRowsReal.resize(h);
    modulationRowsImag.resize(h);
    for (std::size_t o = 0; o < q && h > 0; ++o)
        for (std::size_t m = 0; m < p; ++m)
        {
            modulationRowsReal[o * p + m] = modulationReal[q * m + o];
            modulationRowsImag[o * p + m] = modulationImag[q * m + o];
        }
}

template <typename Sample, bool splitVariant, bool halfBins>
void RealFFT<Sample, splitVariant, halfBins>::forward(const Sample* time, std::complex<Sample>* bins,
                                                      Sample* power) noexcept
{
    const std::size_t h = length / 2;
    if (h == 0)
        return;
    auto* sr = reinterpret_cast<Sample*>(packedSpectrum.data());
    auto* si = sr + h;
    if (halfFft.hasModulatedPaths())
        halfFft.forwardModulated(time, modulationRowsReal.data(), modulationRowsImag.data(), sr, si);
    else
        packAndTransform(time, sr, si);
    unpack(sr, si, bins, power);
}

template <typename Sample, bool splitVariant, bool halfBins>
void RealFFT<Sample, splitVariant, halfBins>::packAndTransform(const Sample* time, Sample* sr, Sample* si) noexcept
{
    using namespace lanes;
    const std::size_t h = length / 2;
    auto* zr = reinterpret_cast<Sample*>(packedTime.data());
    auto* zi = zr + h;
    const Sample* mr = modulationReal.data();
    const Sample* mi = modulationImag.data();

    std::size_t n = 0;
    for (; n + 4 <= h; n += 4)
    {
        F4 a, b;
        deinterleave(load(time + 2 * n), load(time + 2 * n + 4), a, b);
        F4 r, i;
        complexMultiply(a, b, load(mr + n), load(mi + n), r, i);
        store(zr + n, r);
        store(zi + n, i);
    }
    for (; n < h; ++n)
    {
        const Sample a = time[2 * n], b = time[2 * n + 1];
        zr[n] = a * mr[n] - b * mi[n];
        zi[n] = a * mi[n] + b * mr[n];
    }
    halfFft.template transform<false>(zr, zi, sr, si);
}

template <typename Sample, bool splitVariant, bool halfBins>
void RealFFT<Sample, splitVariant, halfBins>::unpack(const Sample* sr, const Sample* si, std::complex<Sample>* bins,
                                                     Sample* power) const noexcept
{
    using namespace lanes;
    const std::size_t h = length / 2;
    auto* out = reinterpret_cast<Sample*>(bins);
    const std::size_t last = h / 2;
    const F4 half = splat(0.5f);
    std::size_t j = 0;
#if WYVEL_WIDE_KERNELS
    if (wide)
        j = wide::unpackBins(h, sr, si, twistReal.data(), twistImag.data(), out, power);
#endif
    for (; j + 3 <= last && h >= 8; j += 4)
    {
        const std::size_t m = h - 4 - j;
        const F4 ar = load(sr + j), ai = load(si + j);
        const F4 br = reverse(load(sr + m)), bi = reverse(load(si + m));
        const F4 er = (ar + br) * half, ei = (ai - bi) * half;
        const F4 orr = (ar - br) * half, oi = (ai + bi) * half;
        F4 tr, ti;
        complexMultiply(load(twistReal.data() + j), load(twistImag.data() + j), orr, oi, tr, ti);
        const F4 lowRe = er + tr, lowIm = ei + ti, highRe = reverse(er - tr), highIm = reverse(ti - ei);
        F4 lo, hi;
        interleave(lowRe, lowIm, lo, hi);
        store(out + 2 * j, lo);
        store(out + 2 * j + 4, hi);
        interleave(highRe, highIm, lo, hi);
        store(out + 2 * m, lo);
        store(out + 2 * m + 4, hi);
        if (power != nullptr)
        {
            store(power + j, lowRe * lowRe + lowIm * lowIm);
            store(power + m, highRe * highRe + highIm * highIm);
        }
    }
    for (; j <= last; ++j)
    {
        const std::size_t m = h - 1 - j;
        const Sample er = (sr[j] + sr[m]) * 0.5f, ei = (si[j] - si[m]) * 0.5f;
        const Sample orr = (sr[j] - sr[m]) * 0.5f, oi = (si[j] + si[m]) * 0.5f;
        const Sample br = twistReal[j], bi = twistImag[j];
        const Sample tr = br * orr - bi * oi, ti = br * oi + bi * orr;
        out[2 * j] = er + tr;
        out[2 * j + 1] = ei + ti;
        out[2 * m] = er - tr;
        out[2 * m + 1] = ti - ei;
        if (power != nullptr)
        {
            power[j] = out[2 * j] * out[2 * j] + out[2 * j + 1] * out[2 * j + 1];
            power[m] = out[2 * m] * out[2 * m] + out[2 * m + 1] * out[2 * m + 1];
        }
    }
}

template <typename Sample, bool splitVariant, bool halfBins>
void RealFFT<Sample, splitVariant, halfBins>::inverse(const std::complex<Sample>* bins, Sample* time) noexcept
{
    using namespace lanes;
    const std::size_t h = length / 2;
    if (h == 0)
        return;
    const auto* in = reinterpret_cast<const Sample*>(bins);
    auto* sr = reinterpret_cast<Sample*>(packedSpectrum.data());
    auto* si = sr + h;
    const std::size_t last = h / 2;
    std::size_t j = 0;
#if WYVEL_WIDE_KERNELS
    if (wide)
        j = wide::packBins(h, in, twistReal.data(), twistImag.data(), sr, si);
#endif
    for (; j + 3 <= last && h >= 8; j += 4)
    {
        const std::size_t m = h - 4 - j;
        F4 ar, ai, br, bi;
        deinterleave(load(in + 2 * j), load(in + 2 * j + 4), ar, ai);
        deinterleave(load(in + 2 * m), load(in + 2 * m + 4), br, bi);
        br = reverse(br);
        bi = reverse(bi);
        const F4 c = load(twistReal.data() + j), s = load(twistImag.data() + j);
        const F4 sumRe = ar + br, difRe = ar - br, sumIm = ai + bi, difIm = ai - bi;
        const F4 u = difRe * c + s * sumIm, v = sumIm * c - difRe * s;
        store(sr + j, sumRe + u);
        store(si + j, difIm + v);
        store(sr + m, reverse(sumRe - u));
        store(si + m, reverse(v - difIm));
    }
    for (; j <= last; ++j)
    {
        const std::size_t m = h - 1 - j;
        const Sample ar = in[2 * j], ai = in[2 * j + 1], br = in[2 * m], bi = in[2 * m + 1];
        const Sample c = twistReal[j], s = twistImag[j];
        const Sample sumRe = ar + br, difRe = ar - br, sumIm = ai + bi, difIm = ai - bi;
        const Sample u = difRe * c + s * sumIm, v = sumIm * c - difRe * s;
        sr[j] = sumRe + u;
        si[j] = difIm + v;
        sr[m] = sumRe - u;
        si[m] = v - difIm;
    }

    if (halfFft.hasModulatedPaths())
    {
        halfFft.inverseModulated(sr, si, modulationRowsReal.data(), modulationRowsImag.data(), time);
        return;
    }
    auto* zr = reinterpret_cast<Sample*>(packedTime.data());
    auto* zi = zr + h;
    halfFft.template transform<true>(sr, si, zr, zi);

    const Sample* mr = modulationReal.data();
    const Sample* mi = modulationImag.data();
    std::size_t n = 0;
    for (; n + 4 <= h; n += 4)
    {
        F4 r, i;
        complexMultiplyConj(load(zr + n), load(zi + n), load(mr + n), load(mi + n), r, i);
        F4 lo, hi;
        interleave(r, i, lo, hi);
        store(time + 2 * n, lo);
        store(time + 2 * n + 4, hi);
    }
    for (; n < h; ++n)
    {
        time[2 * n] = zr[n] * mr[n] + zi[n] * mi[n];
        time[2 * n + 1] = zi[n] * mr[n] - zr[n] * mi[n];
    }
}

template class RealFFT<float, false, true>;
} // namespace wyvel::linear

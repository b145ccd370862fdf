/*
 * Computes a real transform with half-integer bins through a complex transform of half the length.
 * The forward direction reads sample pairs as complex values, turns pair n by e^(−2πi·n/N) so that
 * the complex bins land on k + ½, transforms them and then separates the even-sample and
 * odd-sample parts. The inverse runs these steps backwards with conjugate factors. Both directions
 * overwrite the same packed buffers, whose contents therefore mean nothing between calls.
 */
#include "RealFFT.h"

#include <cmath>
#include <numbers>

namespace wyvel::linear
{
template <typename Sample, bool splitVariant, bool halfBins>
void RealFFT<Sample, splitVariant, halfBins>::resize(std::size_t n, const wyvel::kernels::Table& table)
{
    static_assert(halfBins, "only the half-bin form is built");
    // A length below 2 is stored as 0, which leaves the tables empty and makes forward() and
    // inverse() return without writing their outputs.
    length = n >= 2 ? n : 0;
    passes = &table;
    const std::size_t h = length / 2;
    halfFft.resize(h, table);
    packedTime.assign(h, {});
    packedSpectrum.assign(h, {});

    unpackTwists.assign(length == 0 ? 0 : length / 4 + 1, {});
    for (std::size_t j = 0; j < unpackTwists.size(); ++j)
    {
        // Bin j is E + e^(−2πi·(j + ½)/N)·O, with E and O the sums over even and odd samples. O
        // comes out of the complex bins multiplied by i, and the extra −π/2 folds the division by
        // i into the twist. For N = 8, entry 0 has θ = −π/8 − π/2.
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
    // Valid only after halfFft.resize() above. Row o gathers the pairs whose index leaves
    // remainder o modulo q: with p = 4 and q = 3, pair 5 = 3·1 + 2 goes to row 2, column 1, which
    // is index 9.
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
    // The h complex entries serve as 2h plain samples, real parts in the first half and imaginary
    // parts in the second, not as interleaved pairs.
    auto* sr = reinterpret_cast<Sample*>(packedSpectrum.data());
    auto* si = sr + h;
    if (halfFft.hasModulatedPaths())
        halfFft.forwardModulated(time, modulationRowsReal.data(), modulationRowsImag.data(), sr, si);
    else
        packAndTransform(time, sr, si);
    passes->realUnpack(h, sr, si, twistReal.data(), twistImag.data(), reinterpret_cast<Sample*>(bins), power);
}

template <typename Sample, bool splitVariant, bool halfBins>
void RealFFT<Sample, splitVariant, halfBins>::packAndTransform(const Sample* time, Sample* sr, Sample* si) noexcept
{
    const std::size_t h = length / 2;
    auto* zr = reinterpret_cast<Sample*>(packedTime.data());
    auto* zi = zr + h;
    const Sample* mr = modulationReal.data();
    const Sample* mi = modulationImag.data();

    // The shifter never picks a length without fused paths (short, or an odd factor above 5).
    for (std::size_t n = 0; n < h; ++n)
    {
        const Sample a = time[2 * n], b = time[2 * n + 1];
        zr[n] = a * mr[n] - b * mi[n];
        zi[n] = a * mi[n] + b * mr[n];
    }
    halfFft.template transform<false>(zr, zi, sr, si);
}

template <typename Sample, bool splitVariant, bool halfBins>
void RealFFT<Sample, splitVariant, halfBins>::inverse(const std::complex<Sample>* bins, Sample* time) noexcept
{
    const std::size_t h = length / 2;
    if (h == 0)
        return;
    const auto* in = reinterpret_cast<const Sample*>(bins);
    auto* sr = reinterpret_cast<Sample*>(packedSpectrum.data());
    auto* si = sr + h;
    passes->realPack(h, in, twistReal.data(), twistImag.data(), sr, si);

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
    for (std::size_t n = 0; n < h; ++n)
    {
        // Multiplies by the conjugate of the modulation, undoing the half-bin turn; the real part
        // is then the even sample and the imaginary part the odd one.
        time[2 * n] = zr[n] * mr[n] + zi[n] * mi[n];
        time[2 * n + 1] = zi[n] * mr[n] - zr[n] * mi[n];
    }
}

// The member definitions live in this source file, so another combination of parameters needs its
// own instantiation here to link.
template class RealFFT<float, false, true>;
} // namespace wyvel::linear

#pragma once

// Direct half-bin DFT in extended precision: the yardstick for the float transforms.

#include <cmath>
#include <complex>
#include <cstddef>
#include <limits>
#include <numbers>
#include <type_traits>
#include <vector>

namespace wyvel::test
{
/** long double where the processor has it (x87's 64-bit mantissa); double where long double
    is a 128-bit type done in software (aarch64), which takes minutes for these sums under an
    emulator. Either is many orders of magnitude finer than the float results it judges. */
using LongReal = std::conditional_t<std::numeric_limits<long double>::digits <= 64, long double, double>;
using LongComplex = std::complex<LongReal>;

/** e^(−πi·j/N) for j = 0..2N−1: every angle a half-bin transform of length N needs. */
inline std::vector<LongComplex> halfBinRoots(std::size_t n)
{
    std::vector<LongComplex> roots(2 * n);
    for (std::size_t j = 0; j < 2 * n; ++j)
    {
        const LongReal angle = -std::numbers::pi_v<LongReal> * static_cast<LongReal>(j) / static_cast<LongReal>(n);
        roots[j] = {std::cos(angle), std::sin(angle)};
    }
    return roots;
}

/** X[k] = Σ_m x[m]·e^(−2πi·(k + ½)·m/N). */
inline std::vector<LongComplex> referenceForward(const std::vector<float>& x)
{
    const std::size_t n = x.size(), h = n / 2;
    const auto roots = halfBinRoots(n);
    std::vector<LongComplex> out(h);
    for (std::size_t k = 0; k < h; ++k)
    {
        LongReal re = 0, im = 0;
        std::size_t index = 0;
        const std::size_t advance = 2 * k + 1;
        for (std::size_t m = 0; m < n; ++m)
        {
            re += x[m] * roots[index].real();
            im += x[m] * roots[index].imag();
            index += advance;
            if (index >= 2 * n)
                index -= 2 * n;
        }
        out[k] = {re, im};
    }
    return out;
}

/** y[m] = 2·Re(Σ_k X[k]·e^(+2πi·(k + ½)·m/N)). */
inline std::vector<LongReal> referenceInverse(const std::vector<std::complex<float>>& bins)
{
    const std::size_t h = bins.size(), n = 2 * h;
    const auto roots = halfBinRoots(n);
    std::vector<LongReal> out(n);
    for (std::size_t m = 0; m < n; ++m)
    {
        LongReal sum = 0;
        std::size_t index = m % (2 * n);
        const std::size_t advance = (2 * m) % (2 * n);
        for (std::size_t k = 0; k < h; ++k)
        {
            // Re(X·conj(root)) with root = e^(−πi·(2k+1)·m/N).
            sum += bins[k].real() * roots[index].real() + bins[k].imag() * roots[index].imag();
            index += advance;
            if (index >= 2 * n)
                index -= 2 * n;
        }
        out[m] = 2 * sum;
    }
    return out;
}
} // namespace wyvel::test

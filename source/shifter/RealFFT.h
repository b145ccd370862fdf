#pragma once

#include "SplitFFT.h"

#include <complex>
#include <cstddef>
#include <vector>

namespace wyvel::linear
{
/** Real transform of even length N into N/2 half-integer bins.

    forward: X[k] = Σ_m x[m]·e^(−2πi·(k + ½)·m/N), k = 0..N/2−1 (bin k centred on (k + ½)/N
    cycles per sample; there is no DC or Nyquist bin).
    inverse: y[m] = 2·Re(Σ_k X[k]·e^(+2πi·(k + ½)·m/N)), so inverse(forward(x)) = N·x.

    The N reals are packed into N/2 modulated complex values, transformed by a SplitFFT
    and unpacked. Only `resize` allocates; one instance serves one thread at a time.
    Built for <float, false, true> only (the half-bin form). */
template <typename Sample, bool splitVariant, bool halfBins>
class RealFFT
{
public:
    /** Plans length N (even); N < 2 plans nothing. May allocate. The passes run from `table`. */
    void resize(std::size_t n, const wyvel::kernels::Table& table);

    /** The table the passes run from, from now on (every table plans alike); allocates nothing. */
    void useKernels(const wyvel::kernels::Table& table) noexcept
    {
        passes = &table;
        halfFft.useKernels(table);
    }

    /** Transform length N. */
    [[nodiscard]] std::size_t size() const noexcept { return length; }

    /** N real samples in, N/2 complex bins out; with `power`, also each bin's |X[k]|² there
        (re² + im², as from the bins), formed while the bins are still in registers. */
    void forward(const Sample* time, std::complex<Sample>* bins, Sample* power = nullptr) noexcept;

    /** N/2 complex bins in, N real samples out (scaled by N relative to forward's input). */
    void inverse(const std::complex<Sample>* bins, Sample* time) noexcept;

    /** The complex transform of length N/2 inside. */
    [[nodiscard]] const SplitFFT<Sample, splitVariant>& half() const noexcept { return halfFft; }

private:
    /** Packing as a pass of its own, for the lengths the half transform has no fused paths for. */
    void packAndTransform(const Sample* time, Sample* spectrumReal, Sample* spectrumImag) noexcept;

    SplitFFT<Sample, splitVariant> halfFft;
    std::size_t length = 0;
    std::vector<std::complex<Sample>> packedTime, packedSpectrum;
    /** Entry j = e^(iθ), θ = (j + ½)·(−2π/N) − π/2, N/4 + 1 entries. */
    std::vector<std::complex<Sample>> unpackTwists;
    /** Entry n = e^(−2πi·n/N), N/2 entries. */
    std::vector<std::complex<Sample>> modulation;
    std::vector<Sample> twistReal, twistImag, modulationReal, modulationImag;
    /** The modulation in the half transform's row order (see SplitFFT::forwardModulated), for
        its passes to apply while reading the packed samples and writing the time samples. */
    std::vector<Sample> modulationRowsReal, modulationRowsImag;
    /** The kernel table the passes, the unpacking and the packing run from. */
    const wyvel::kernels::Table* passes = &wyvel::kernels::scalar::table;
};
} // namespace wyvel::linear

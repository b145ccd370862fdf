#pragma once

#include "SimpleFFT.h"

#include <complex>
#include <cstddef>
#include <vector>

namespace wyvel::linear
{
/** Complex FFT of length h = P·Q (P a power of two, Q odd) on split arrays: Q power-of-two
    row transforms, a twiddle pass and Q-point column transforms, run from a prepared plan.
    Q = 3 and 5 have dedicated kernels; any other odd Q uses a plain Q-point DFT.

    Unscaled both ways. Only `resize` allocates. One instance serves one thread at a time. */
template <typename Sample, bool unused>
class SplitFFT
{
public:
    /** One entry of the plan; `start` counts complex elements. */
    struct Step
    {
        int kind = 0;
        std::size_t start = 0;
    };

    /** Plans for h complex points; h = 0 plans nothing. */
    void resize(std::size_t h);

    /** Transform length h. */
    [[nodiscard]] std::size_t size() const noexcept { return powerOfTwoSize * oddFactor; }
    /** The power-of-two factor P and the odd factor Q of the length. */
    [[nodiscard]] std::size_t powerOfTwo() const noexcept { return powerOfTwoSize; }
    [[nodiscard]] std::size_t odd() const noexcept { return oddFactor; }
    /** The prepared plan. */
    [[nodiscard]] const std::vector<Step>& plan() const noexcept { return stepList; }

    /** Transforms h split points; input and output must not overlap. */
    template <bool inverse>
    void transform(const Sample* inReal, const Sample* inImag, Sample* outReal, Sample* outImag) noexcept;

private:
    template <bool inverse>
    void oddColumns(Sample* real, Sample* imag) noexcept;

    SimpleFFT<Sample> innerFft;
    std::size_t powerOfTwoSize = 0;
    std::size_t oddFactor = 0;
    std::vector<std::complex<Sample>> reordered;
    std::vector<std::complex<Sample>> rowTwiddles;
    std::vector<Sample> rowTwiddleReal, rowTwiddleImag;
    std::vector<std::complex<Sample>> oddRoots, oddScratch;
    std::vector<Step> stepList;
};
} // namespace wyvel::linear

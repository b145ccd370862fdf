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

    /** Plans for h complex points; h = 0 plans nothing. The power-of-two transforms' staged
        passes run from `table`. */
    void resize(std::size_t h, const wyvel::kernels::Table& table);

    /** The table the passes run from, from now on (every table plans alike); allocates nothing. */
    void useKernels(const wyvel::kernels::Table& table) noexcept
    {
        columns = &table;
        innerFft.useKernels(table);
    }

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

    /** True when forwardModulated and inverseModulated can run: P ≥ 16 and Q is 1, 3 or 5. */
    [[nodiscard]] bool hasModulatedPaths() const noexcept;

    /** Forward transform of h points read as interleaved (re, im) pairs, point n multiplied
        by a factor first; output split. The factors are split tables in row order: the factor
        of point Q·m + o at o·P + m (plain order when Q = 1), 16-byte aligned. The plan runs
        as built, with the regrouping done by the rows' reads and the twiddles by the columns. */
    void forwardModulated(const Sample* pairs, const Sample* factorReal, const Sample* factorImag, Sample* outReal,
                          Sample* outImag) noexcept;

    /** Inverse transform of h split points, output point n multiplied by the conjugate of its
        factor (row order as above) and written as interleaved pairs. Runs the plan backwards,
        as the inverse of a product of passes is the product of inverse passes reversed:
        columns, twiddles, rows, and the regrouping done by the rows' writes. */
    void inverseModulated(const Sample* inReal, const Sample* inImag, const Sample* factorReal,
                          const Sample* factorImag, Sample* pairs) noexcept;

private:
    template <bool inverse>
    void oddColumns(Sample* real, Sample* imag) noexcept;
    template <bool inverse>
    void twiddledColumns(const Sample* inReal, const Sample* inImag, Sample* outReal, Sample* outImag) const noexcept;
    template <std::size_t q>
    void forwardRows(const Step& step, const Sample* pairs, const Sample* factorReal, const Sample* factorImag,
                     Sample* rowsReal, Sample* rowsImag) noexcept;
    template <std::size_t q>
    void inverseRows(const Step& step, const Sample* rowsReal, const Sample* rowsImag, const Sample* factorReal,
                     const Sample* factorImag, Sample* pairs) noexcept;

    SimpleFFT<Sample> innerFft;
    std::size_t powerOfTwoSize = 0;
    std::size_t oddFactor = 0;
    std::vector<std::complex<Sample>> reordered;
    std::vector<std::complex<Sample>> rowTwiddles;
    std::vector<Sample> rowTwiddleReal, rowTwiddleImag;
    std::vector<std::complex<Sample>> oddRoots, oddScratch;
    std::vector<Step> stepList;
    /** The kernel table the odd-factor columns run from. */
    const wyvel::kernels::Table* columns = &wyvel::kernels::scalar::table;
};
} // namespace wyvel::linear

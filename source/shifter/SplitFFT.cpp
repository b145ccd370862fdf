/*
 * Computes complex transforms of length h = P·Q, with P a power of two and Q odd, by walking a
 * list of steps that `resize` prepares. The plain `transform` regroups the input into Q rows,
 * transforms each row, multiplies by twiddles and then combines the rows column by column in the
 * output. The modulated pair walks the same list, forwards or backwards, but folds regrouping into
 * the row passes and twiddles into the column pass. All of them share the `reordered` scratch, so
 * `resize` must come first and calls on one instance must not overlap.
 */
#include "SplitFFT.h"

#include "Butterflies.h"

#include <cmath>
#include <numbers>

namespace wyvel::linear
{
template <typename Sample, bool unused>
void SplitFFT<Sample, unused>::resize(std::size_t h, const wyvel::kernels::Table& table)
{
    std::size_t p = 1, q = h;
    // Zero is even and stays zero when halved, so without this guard h = 0 would loop forever. For
    // h = 48 the loop ends with p = 16 and q = 3; h = 0 leaves p = 1 and q = 0, a size of 0.
    if (h >= 1)
        while (q % 2 == 0)
        {
            p *= 2;
            q /= 2;
        }
    powerOfTwoSize = p;
    oddFactor = q;
    // Only the pointer is kept, so the table must outlive its use here.
    columns = &table;
    stepList.clear();
    oddRoots.clear();
    oddScratch.clear();

    reordered.assign(h, {});
    innerFft.resize(h == 0 ? 0 : p, table);
    // q is 0 when h is 0, and the unsigned subtraction would wrap. Row 0 gets no table entries
    // because its twiddles are all one, hence the o − 1 in the index below.
    const std::size_t rows = q >= 1 ? q - 1 : 0;
    rowTwiddles.assign(p * rows, {});
    rowTwiddleReal.assign(p * rows, 0.0f);
    rowTwiddleImag.assign(p * rows, 0.0f);
    for (std::size_t o = 1; o <= rows; ++o)
        for (std::size_t k = 0; k < p; ++k)
        {
            // The angle is −2π·k·o / h, worked out in double and narrowed only at the end. With p
            // = 4 and q = 3, row o = 2 at k = 1 gets −2π·2/12 = −π/3, stored at index 1 + 4·1 = 5.
            const double angle = ((-2.0 * std::numbers::pi * static_cast<double>(k)) / static_cast<double>(p)) *
                                 static_cast<double>(o) / static_cast<double>(q);
            const auto a = static_cast<float>(angle);
            const std::size_t index = k + p * (o - 1);
            rowTwiddles[index] = {std::cos(a), std::sin(a)};
            rowTwiddleReal[index] = rowTwiddles[index].real();
            rowTwiddleImag[index] = rowTwiddles[index].imag();
        }

    if (h == 0)
        return;
    // A pure power of two needs one step, straight from input to output without the scratch.
    if (q <= 1)
    {
        stepList.push_back({0, 0});
        return;
    }
    // The kind encodes the odd factor: 2 for Q = 3, 4 for Q = 5 and 5 for any larger Q. The column
    // step adds 8, giving 10, 12 or 13, so a kind of 9 or more means columns. For h = 48 the kinds
    // run 2, 6, 7, 7, 8, 10, with the rows starting at 0, 16 and 32.
    const int regroupKind = q <= 5 ? static_cast<int>(q) - 1 : 5;
    stepList.push_back({regroupKind, 0});
    stepList.push_back({6, 0});
    for (std::size_t o = 1; o < q; ++o)
        stepList.push_back({7, o * p});
    stepList.push_back({8, 0});
    stepList.push_back({regroupKind + 8, 0});
    if (q > 5)
    {
        oddRoots.resize(q);
        for (std::size_t j = 0; j < q; ++j)
        {
            const auto a =
                static_cast<float>(-2.0 * std::numbers::pi * static_cast<double>(j) / static_cast<double>(q));
            oddRoots[j] = {std::cos(a), std::sin(a)};
        }
        // Sized here so that the column pass can run without allocating.
        oddScratch.resize(q);
    }
}

template <typename Sample, bool unused>
template <bool inverse>
void SplitFFT<Sample, unused>::transform(const Sample* inReal, const Sample* inImag, Sample* outReal,
                                         Sample* outImag) noexcept
{
    const std::size_t p = powerOfTwoSize, q = oddFactor, h = p * q;
    // The scratch of h complex values is used as 2h plain samples: h real parts, then h imaginary
    // parts.
    auto* rr = reinterpret_cast<Sample*>(reordered.data());
    auto* ri = rr + h;
    for (const Step& step : stepList)
    {
        switch (step.kind)
        {
            case 0:
                innerFft.template transform<inverse>(inReal, inImag, outReal, outImag);
                break;
            case 1:
            case 2:
            case 3:
            case 4:
            case 5:
                for (std::size_t o = 0; o < q; ++o)
                    for (std::size_t m = 0; m < p; ++m)
                    {
                        // Row o gathers every q-th point from o on: with q = 3, row 1 holds points
                        // 1, 4, 7 and so on.
                        rr[o * p + m] = inReal[q * m + o];
                        ri[o * p + m] = inImag[q * m + o];
                    }
                break;
            case 6:
            case 7:
                innerFft.template transform<inverse>(rr + step.start, ri + step.start, outReal + step.start,
                                                     outImag + step.start);
                break;
            case 8:
            {
                // Works in place on the rows already in the output, starting at row 1 to match the
                // tables.
                const Sample* wr = rowTwiddleReal.data();
                const Sample* wi = rowTwiddleImag.data();
                Sample* r = outReal + p;
                Sample* im = outImag + p;
                for (std::size_t i = 0; i < p * (q - 1); ++i)
                    kernels::twiddle<inverse>(r[i], im[i], wr[i], wi[i]);
                break;
            }
            default:
                oddColumns<inverse>(outReal, outImag);
                break;
        }
    }
}

template <typename Sample, bool unused>
template <bool inverse>
void SplitFFT<Sample, unused>::oddColumns(Sample* real, Sample* imag) noexcept
{
    const std::size_t p = powerOfTwoSize, q = oddFactor;
    std::size_t k = 0;
    // The table's pass returns the first column it left undone, and the scalar loop continues from
    // there. It gets null twiddles because step 8 has already applied them.
    if (q == 3 || q == 5)
    {
        // Whole vectors of columns from the table, the last few here.
        k = columns->fftOddColumns(inverse, q, p, nullptr, nullptr, real, imag, real, imag);
        Sample* r[5];
        Sample* im[5];
        for (std::size_t o = 0; o < q; ++o)
        {
            r[o] = real + o * p;
            im[o] = imag + o * p;
        }
        const auto c1 = static_cast<Sample>(std::cos(2.0 * std::numbers::pi / 5.0));
        // This is cos(4π/5), about −0.809, written as −cos(π/5); likewise s2 equals sin(4π/5).
        const auto c2 = static_cast<Sample>(-std::cos(std::numbers::pi / 5.0));
        const auto s1 = static_cast<Sample>(std::sin(2.0 * std::numbers::pi / 5.0));
        const auto s2 = static_cast<Sample>(std::sin(std::numbers::pi / 5.0));
        const auto s3 = static_cast<Sample>(std::numbers::sqrt3 / 2.0);
        for (; k < p; ++k)
            if (q == 3)
                kernels::dft3<inverse>(r[0][k], im[0][k], r[1][k], im[1][k], r[2][k], im[2][k], Sample(0.5), s3);
            else
                kernels::dft5<inverse>(r[0][k], im[0][k], r[1][k], im[1][k], r[2][k], im[2][k], r[3][k], im[3][k],
                                       r[4][k], im[4][k], c1, c2, s1, s2);
        return;
    }
    // Plain Q-point DFT for any other odd factor.
    for (; k < p; ++k)
    {
        for (std::size_t t = 0; t < q; ++t)
        {
            std::complex<Sample> sum{};
            for (std::size_t o = 0; o < q; ++o)
            {
                // Roots repeat after q, so the exponent is reduced: q = 7, o = 3, t = 5 gives 15
                // mod 7 = 1.
                const auto w = oddRoots[(o * t) % q];
                const std::complex<Sample> x{real[k + o * p], imag[k + o * p]};
                sum += x * (inverse ? std::conj(w) : w);
            }
            oddScratch[t] = sum;
        }
        // Written back only after all q sums are done, since each sum reads the whole column being
        // overwritten.
        for (std::size_t t = 0; t < q; ++t)
        {
            real[k + t * p] = oddScratch[t].real();
            imag[k + t * p] = oddScratch[t].imag();
        }
    }
}

template <typename Sample, bool unused>
bool SplitFFT<Sample, unused>::hasModulatedPaths() const noexcept
{
    // Check this before the modulated calls: they treat any row step whose Q is not 3 as Q = 5.
    return innerFft.hasStages() && (oddFactor == 1 || oddFactor == 3 || oddFactor == 5);
}

template <typename Sample, bool unused>
void SplitFFT<Sample, unused>::forwardModulated(const Sample* pairs, const Sample* factorReal, const Sample* factorImag,
                                                Sample* outReal, Sample* outImag) noexcept
{
    // Rows land in the scratch, not the output, because the column pass then reads from there and
    // writes to the output.
    auto* rr = reinterpret_cast<Sample*>(reordered.data());
    auto* ri = rr + size();
    for (const Step& step : stepList)
    {
        if (step.kind == 0)
            innerFft.template staged<false>(
                {.pairs = pairs, .step = 1, .factorReal = factorReal, .factorImag = factorImag},
                {.real = outReal, .imag = outImag});
        else if (step.kind == 6 || step.kind == 7)
        {
            if (oddFactor == 3)
                forwardRows<3>(step, pairs, factorReal, factorImag, rr, ri);
            else
                forwardRows<5>(step, pairs, factorReal, factorImag, rr, ri);
        }
        else if (step.kind >= 9)
        {
            twiddledColumns<false>(rr, ri, outReal, outImag);
        }
        // Regrouping (1–5) happens in the rows' strided reads, the twiddles (8) in the columns.
    }
}

template <typename Sample, bool unused>
void SplitFFT<Sample, unused>::inverseModulated(const Sample* inReal, const Sample* inImag, const Sample* factorReal,
                                                const Sample* factorImag, Sample* pairs) noexcept
{
    auto* rr = reinterpret_cast<Sample*>(reordered.data());
    auto* ri = rr + size();
    // Backwards, the column step comes first and fills the scratch that the row steps read. The
    // rows may run in any order, as each writes its own interleaved points.
    for (auto step = stepList.rbegin(); step != stepList.rend(); ++step)
    {
        if (step->kind == 0)
            innerFft.template staged<true>(
                {.real = inReal, .imag = inImag},
                {.pairs = pairs, .step = 1, .factorReal = factorReal, .factorImag = factorImag});
        else if (step->kind == 6 || step->kind == 7)
        {
            if (oddFactor == 3)
                inverseRows<3>(*step, rr, ri, factorReal, factorImag, pairs);
            else
                inverseRows<5>(*step, rr, ri, factorReal, factorImag, pairs);
        }
        else if (step->kind >= 9)
        {
            twiddledColumns<true>(inReal, inImag, rr, ri);
        }
        // The twiddles (8) are applied by the columns, the regrouping (1–5) by the rows' strided writes.
    }
}

template <typename Sample, bool unused>
template <std::size_t q>
void SplitFFT<Sample, unused>::forwardRows(const Step& step, const Sample* pairs, const Sample* factorReal,
                                           const Sample* factorImag, Sample* rowsReal, Sample* rowsImag) noexcept
{
    // Row o holds points Q·m + o; its factors start at o·P in the row-order tables.
    const std::size_t start = step.start, o = start / powerOfTwoSize;
    // The offset is 2·o because a pair takes two samples, while the step counts pairs. With q = 3,
    // row 1 reads pairs 1, 4, 7, which begin at samples 2, 8, 14.
    innerFft.template staged<false>(
        {.pairs = pairs + 2 * o, .step = q, .factorReal = factorReal + start, .factorImag = factorImag + start},
        {.real = rowsReal + start, .imag = rowsImag + start});
}

template <typename Sample, bool unused>
template <std::size_t q>
void SplitFFT<Sample, unused>::inverseRows(const Step& step, const Sample* rowsReal, const Sample* rowsImag,
                                           const Sample* factorReal, const Sample* factorImag, Sample* pairs) noexcept
{
    const std::size_t start = step.start, o = start / powerOfTwoSize;
    innerFft.template staged<true>(
        {.real = rowsReal + start, .imag = rowsImag + start},
        {.pairs = pairs + 2 * o, .step = q, .factorReal = factorReal + start, .factorImag = factorImag + start});
}

template <typename Sample, bool unused>
template <bool inverse>
void SplitFFT<Sample, unused>::twiddledColumns(const Sample* inReal, const Sample* inImag, Sample* outReal,
                                               Sample* outImag) const noexcept
{
    // P ≥ 16 here, a whole number of vectors on every table.
    columns->fftOddColumns(inverse, oddFactor, powerOfTwoSize, rowTwiddleReal.data(), rowTwiddleImag.data(), inReal,
                           inImag, outReal, outImag);
}

// The definitions live in this source file, so only the forms instantiated here can be linked
// elsewhere. Instantiating the class does not instantiate its member templates, so each direction
// of `transform` needs its own line.
template class SplitFFT<float, false>;
template void SplitFFT<float, false>::transform<false>(const float*, const float*, float*, float*) noexcept;
template void SplitFFT<float, false>::transform<true>(const float*, const float*, float*, float*) noexcept;
} // namespace wyvel::linear

#pragma once

#include "Kernels.h"

#include <complex>
#include <cstddef>
#include <vector>

namespace wyvel::linear
{
/** Complex FFT of a power-of-two length P on split arrays (all real parts, then all
    imaginary parts), radix 4 with one radix-2 stage when log2 P is odd.

    Unscaled both ways: X[k] = Σ x[n]·e^(∓2πi·nk/P), forward with the minus sign.
    `resize` allocates and computes every table; `transform` only does arithmetic in
    its own scratch, so one instance serves one thread at a time. Built for float only. */
template <typename Sample>
class SimpleFFT
{
public:
    /** Builds the twiddle tables and scratch for length `size` (a power of two, or 0); the
        staged passes run from `table`. */
    void resize(std::size_t size, const wyvel::kernels::Table& table);

    /** The table the passes run from, from now on (every table plans alike); allocates nothing. */
    void useKernels(const wyvel::kernels::Table& table) noexcept { passes = &table; }

    /** Transform length P. */
    [[nodiscard]] std::size_t size() const noexcept { return length; }

    /** One transform of P points; input and output must not overlap. */
    template <bool inverse>
    void transform(const Sample* inReal, const Sample* inImag, Sample* outReal, Sample* outImag) noexcept;

    /** True when `staged` can run: P ≥ 16. */
    [[nodiscard]] bool hasStages() const noexcept { return length >= 16; }

    /** One transform of P points read from `source` and written to `sink`, through the
        transform's own buffers: a radix-4 or radix-8 first pass, radix-4 passes with
        precomputed twiddles, and a last radix-4 pass over contiguous bins (the table's fft…
        entries). Reading and writing through the ports lets the real transform's packing,
        modulation and regrouping ride along with the first and last passes instead of costing
        passes over memory of their own. Only when hasStages(). */
    template <bool inverse>
    void staged(const wyvel::kernels::FftSource& source, const wyvel::kernels::FftSink& sink) noexcept;

    /** `stride` interleaved transforms of `size` points: element n of transform s is read
        at s + stride·n and bin j written at s + stride·j. Ping-pongs through `scratch`. */
    template <bool inverse>
    void fftPass(std::size_t size, std::size_t stride, const Sample* inReal, const Sample* inImag, Sample* outReal,
                 Sample* outImag, Sample* scratchReal, Sample* scratchImag) const noexcept;

    /** One radix-4 decimation-in-time stage joining four interleaved quarter-length transforms
        (the short transforms' stages; the staged passes are the table's). */
    template <bool inverse>
    void combine4(std::size_t size, std::size_t stride, const Sample* inReal, const Sample* inImag, Sample* outReal,
                  Sample* outImag) const noexcept;

private:
    std::size_t length = 0;
    /** Entry k = e^(−2πi·k/P), 3P/4 entries. */
    std::vector<std::complex<Sample>> twiddleTable;
    /** P entries, used as a real half and an imaginary half of P values each. */
    std::vector<std::complex<Sample>> scratch;
    /** The outermost stage's twiddles w^k, w^2k, w^3k as six contiguous split rows of P/4. */
    std::vector<Sample> topTwiddles;
    /** Twiddles of the staged middle passes, smallest size first: for each bin k of a pass,
        w^k, w^2k, w^3k as real and imaginary parts, each repeated in four lanes. */
    std::vector<Sample> middleTwiddles;
    /** Two split buffers of P complex values each, for the staged passes to ping-pong through. */
    std::vector<Sample> stageBuffers;
    /** The kernel table the staged passes run from. */
    const wyvel::kernels::Table* passes = &wyvel::kernels::scalar::table;
};
} // namespace wyvel::linear

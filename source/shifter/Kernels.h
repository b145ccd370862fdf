#pragma once

// The loops every target runs, written once over a lane type (KernelBodies.h), compiled once
// per target in its own namespace and translation unit, and gathered into one table per
// target: "scalar" (the plain-array lanes, the reference), the build's own four lanes ("sse"
// or "neon"; on a scalar-lane build the same as "scalar") and, on x86-64, "avx2" (eight lanes,
// compiled with -mavx2 -mfma by CMake). One CPU probe, `active()`, picks the table for the
// shifter and the engine alike; the rest of the build never asks the processor itself.
//
// Every kernel gives the scalar table's result bit for bit unless its comment says otherwise.

#include "WideSwitch.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace wyvel::kernels
{
/** Where a staged FFT's first pass reads its input: split arrays (`real`, `imag`), or, when
    `pairs` is set, interleaved (re, im) pairs with element i at pair step·i, each multiplied
    by factor i of the split tables `factorReal`, `factorImag` (16-byte aligned). */
struct FftSource
{
    const float* real = nullptr;
    const float* imag = nullptr;
    const float* pairs = nullptr;
    std::size_t step = 1;
    const float* factorReal = nullptr;
    const float* factorImag = nullptr;
};

/** Where a staged FFT's last pass writes its output: as FftSource, each element multiplied by
    the conjugate of its factor on the way out. */
struct FftSink
{
    float* real = nullptr;
    float* imag = nullptr;
    float* pairs = nullptr;
    std::size_t step = 1;
    const float* factorReal = nullptr;
    const float* factorImag = nullptr;
};

/** Floats of middle-pass twiddles per bin k of a pass: Re w^k, Im w^k, Re w^2k, Im w^2k,
    Re w^3k, Im w^3k, each repeated in four lanes (bin 0's block is the identity). */
inline constexpr std::size_t fftTwiddleBlock = 24;

/** The single-channel phase pass's input-side factors, as predict() writes them and
    phasePassSingle() reads them: for bin j, the pair (x, x) at 2j of one row each, every row
    2·(bands + 2) floats long, so its last bin has a spare one above it. */
struct NeighbourPairs
{
    float* nearRe = nullptr;
    float* nearIm = nullptr;
    float* farRe = nullptr;
    float* farIm = nullptr;
    float* power = nullptr; // the predicted power
};

/** One channel's output bins predicted from its input rows (see WyvelStretch::predict).
    Complex rows are interleaved floats (re, im); "padded" rows hold bins from `low` to
    `high` + 1 around bin 0, at which they are passed. */
struct PredictJob
{
    const float* map = nullptr;       // pairs (sourceBin, slope)
    const float* power = nullptr;     // padded
    const float* current = nullptr;   // padded, complex
    const float* previous = nullptr;  // padded, complex
    const float* turns = nullptr;     // bin-centre advances, padded, complex
    float* result = nullptr;          // complex, the last output in, the prediction out
    float* predictedPower = nullptr;  // the last block's prediction in, this block's out
    float* predictedSource = nullptr; // complex out
    NeighbourPairs pairs;             // written when `neighbours`
    int bands = 0;                    // the rows' length
    int reading = 0;                  // the bins wanted; whole vectors of them are computed
    float low = 0.0f, high = 0.0f;    // the clamp keeping lookups inside the padding
    float nearOffset = 0.0f, farOffset = 0.0f;
    float turnStep = 0.0f;
    int turnSquarings = 0;
    bool rotateResults = false, neighbours = false;
};

/** The rows envelopeFactors scales by its factors, bin by bin: power[b] = powerIn[b]·factor and
    the complex (re, im) previous[b] = previousIn[b]·factor. An input may be its output, and
    a null previous row is left out. */
struct EnvelopeRows
{
    const float* powerIn = nullptr;
    float* power = nullptr;
    const float* previousIn = nullptr;
    float* previous = nullptr;
};

/** The random-offset phase pass's terms of the bins whose neighbours all exist (see
    PhaseSynthesis): for bin i, with complex rows as interleaved floats and `current` the padded
    row at bin 0 read at positions clamped to [low, high],
    near[i] = source[i]·conj(current(map[i] − lower[i])),
    far[i] = source[i]·conj(current(map[i] − lower[i]·step)),
    upper[i] = out[i + 1]·current(map[i + 1] − upper[i])·conj(source[i + 1])
             + out[i + step]·current(map[i + step] − upper[i]·step)·conj(source[i + step]). */
struct RandomPassJob
{
    const float* map = nullptr; // pairs (sourceBin, slope)
    const float* current = nullptr;
    const float* sources = nullptr;
    const float* out = nullptr;
    const float* lowerOffsets = nullptr;
    const float* upperOffsets = nullptr;
    float* near = nullptr;
    float* far = nullptr;
    float* upper = nullptr;
    int step = 1;
    int first = 0, end = 0; // the bins [first, end) whose neighbours all exist
    float low = 0.0f, high = 0.0f;
};

struct Table
{
    const char* name;

    /** out[i] = w[i]·x[i]. */
    void (*multiply)(const float* w, const float* x, float* out, std::size_t count) noexcept;
    /** out[i] += w[i]·x[i]. */
    void (*addProduct)(const float* w, const float* x, float* out, std::size_t count) noexcept;
    /** out[i] −= w[i]·x[i]. */
    void (*subtractProduct)(const float* w, const float* x, float* out, std::size_t count) noexcept;
    /** out[i] += x[i]. */
    void (*add)(const float* x, float* out, std::size_t count) noexcept;
    /** out[i] = x[i] / d[i]. */
    void (*divide)(const float* x, const float* d, float* out, std::size_t count) noexcept;
    /** out[i] = value. */
    void (*fill)(float* out, std::size_t count, float value) noexcept;
    /** out[i] = x[i] when finite, else 0 (out may be x). */
    void (*finiteOrZero)(const float* x, float* out, std::size_t count) noexcept;
    /** True when no x[i] is infinite or NaN. */
    bool (*allFinite)(const float* x, std::size_t count) noexcept;
    /** Adds x[i + j]² to sums[j] (j = 0..3) for i = 0, 4, 8, … in that order while four values
        remain, then each remaining square to sums[0]. */
    void (*squaresInFours)(const float* x, std::size_t count, float* sums) noexcept;
    /** out[t] for t = 0..count − 1: the sum over k < window (a multiple of 8) of
        (frame[k] − lagged[k + t])², kept in eight partial sums per lag (k mod 8) added in pairs,
        in double, at the end. */
    void (*squaredDifferences)(const float* frame, int window, const float* lagged, int count, double* out) noexcept;

    /** Peak holding: s = max(in[b], s·factor), out[b] = s, over b upwards (or downwards) from
        s = carry, which is left at the last s; `out` may be `in`. Values must be ≥ 0, and so
        must the factor. Down and then up it gives max over j of factor^|b−j|·in[j] (with
        factor ≤ 1), which a second round cannot raise. The lane blocks scale the carry by the
        factor's powers, so tables of other widths agree only to rounding, unless the products
        are exact. */
    void (*holdPeaks)(const float* in, float* out, int n, float factor, float& carry, bool downward) noexcept;
    /** Valley holding: the same with s = min(in[b], s·factor). */
    void (*holdValleys)(const float* in, float* out, int n, float factor, float& carry, bool downward) noexcept;

    /** First b in [from, end) with env[b−1] ≤ env[b] > env[b+1] and env[b] > threshold, else
        end. Reads env[from − 1 .. end]. */
    int (*nextLocalMaximum)(const float* env, int from, int end, float threshold) noexcept;

    /** The pitch map's smoothing: carry += (in[b] − carry)·k, out[b] = carry, over b upwards (or
        downwards), i.e. y[b] = (1 − k)·y[b−1] + k·x[b]; `out` may be `in`. The lane blocks scale
        the carry by (1 − k)'s powers and the eight-lane table fuses their multiply-adds, so
        tables of other widths agree only to rounding. */
    void (*smooth)(const float* in, float* out, int n, float k, float& carry, bool downward) noexcept;
    /** smooth upwards in place over x, then markAbove(sum, x, n, bits), in one loop, with the
        same results as the two apart. */
    float (*smoothUpAndMark)(float* x, int n, float k, float& carry, const float* sum, std::uint64_t* bits) noexcept;
    /** Sets bit b of bits[b / 64] where sum[b] > smooth[b], clears the others (bits past `n`
        in the last word included) and returns the largest sum (at least 0, NaN left out). */
    float (*markAbove)(const float* sum, const float* smooth, int n, std::uint64_t* bits) noexcept;
    /** Each of `count` (fromBin, toBin) pairs' toBin = fftLength·(ratio·(fromBin + ½) / fftLength) − ½. */
    void (*peakTargets)(float* pairs, std::size_t count, float ratio, float fftLength) noexcept;
    /** The pitch map's constants of stretches j = 1 … count − 1, between peaks j − 1 and j
        (`pairs` holds `count` (fromBin, toBin) pairs), into five rows of `row` floats at
        `constants`: offset, delta, from, tScale and slopeScale (see fillStretches); and for each
        of those peaks j, starts[⌈toBin⌉ clamped to [0, n], NaN giving 0] += 1. */
    void (*stretchConstants)(const float* pairs, int count, int n, float heldBins, float* constants, std::size_t row,
                             float* starts) noexcept;
    /** Fills `n` map points (sourceBin, slope) as pairs of floats. starts[b] counts the stretches
        that begin at bin b (entries 0..n−1 are read, and left zero for the next block); bin b
        belongs to stretch s = starts[0] + … + starts[b], and with its constants (as
        stretchConstants writes them; rows hold eight readable floats beyond any stretch),
        t = clamp((b − from)·tScale, 0, 1), sourceBin = b + offset + delta·t²·(3 − 2t) and
        slope = 1 + slopeScale·t·(1 − t). Returns the largest sourceBin, NaN ones left out. The
        positions take mulAdd (fused on eight lanes), so tables of other widths agree only to
        rounding. */
    float (*fillStretches)(float* map, int n, float* starts, const float* constants, std::size_t row) noexcept;

    /** The staged complex FFT of P = `length` points (SimpleFFT::staged), unscaled, forward
        with e^(−2πi/P) or `inverse`; P ≥ 16. Its passes fuse their multiply-adds where the
        lanes do (FftBodies.h), so tables of other widths agree only to rounding.
        The first pass: P/radix interleaved `radix`-point DFTs (radix 4 or 8): element n of
        transform s is input s + (P/radix)·n, its bin j goes to s + (P/radix)·j. */
    void (*fftFirstPass)(bool inverse, std::size_t length, std::size_t radix, const FftSource& in, float* outReal,
                         float* outImag) noexcept;
    /** A radix-4 middle pass joining interleaved transforms of size/4 points into ones of
        `size` (P/size of them, P/size ≥ 4); `twiddles` holds the pass's size/4 blocks
        (fftTwiddleBlock). Input and output must not overlap. */
    void (*fftMiddlePass)(bool inverse, std::size_t size, std::size_t length, const float* twiddles,
                          const float* inReal, const float* inImag, float* outReal, float* outImag) noexcept;
    /** The last radix-4 pass (stride 1): the inputs of bin k are 4k..4k+3; `twiddles` is six
        rows of P/4 floats (Re and Im of w^k, w^2k, w^3k), 16-byte aligned. */
    void (*fftLastPass)(bool inverse, std::size_t length, const float* twiddles, const float* inReal,
                        const float* inImag, const FftSink& out) noexcept;
    /** The odd-factor columns of a transform of length p·q (q = 3 or 5): q split rows of p,
        each column's q values replaced by their q-point DFT, row t becoming bin k + p·t. Forward,
        rows j ≥ 1 are first multiplied by their twiddles (q − 1 rows of p at `twiddleReal`,
        `twiddleImag`, 16-byte aligned); inverse, the conjugate DFT is followed by the conjugate
        twiddles; with null twiddles, the DFT alone. May run in place. Whole vectors of columns:
        returns the first column left to the caller. The twiddles fuse where the lanes do. */
    std::size_t (*fftOddColumns)(bool inverse, std::size_t q, std::size_t p, const float* twiddleReal,
                                 const float* twiddleImag, const float* inReal, const float* inImag, float* outReal,
                                 float* outImag) noexcept;
    /** The real forward transform's split (RealFFT::forward) of the half transform's h-point
        split spectrum into h interleaved bins, twisted by `twistReal`, `twistImag` (h/2 + 1
        entries); with `power`, also each bin's re² + im² there. */
    void (*realUnpack)(std::size_t h, const float* spectrumReal, const float* spectrumImag, const float* twistReal,
                       const float* twistImag, float* bins, float* power) noexcept;
    /** The real inverse transform's packing of h interleaved bins into the half transform's
        split spectrum, realUnpack undone up to a factor of two. */
    void (*realPack)(std::size_t h, const float* bins, const float* twistReal, const float* twistImag,
                     float* spectrumReal, float* spectrumImag) noexcept;
    /** The prediction of `job`'s bins from 0 in whole vectors up to min(bands, `reading`
        rounded up to the lane count); returns the first bin left to the caller. Lookups and
        products take mulAdd (fused on eight lanes), so tables of other widths agree only to
        rounding. */
    std::size_t (*predict)(const PredictJob& job) noexcept;
    /** The one-channel phase pass with fixed offsets over `bands` bins, neighbours `step`
        apart, from the predictions in `out` (complex) to the results in `out`, up to bin
        `end`; from there on predictions, factors, powers and sources must be zero, and the
        results stay zero (a block of bins may run into them). Each bin is the sum of its
        neighbour terms rescaled to its predicted power, or its source rescaled where the sum
        vanishes. Its products fuse on eight lanes, as predict's do. */
    void (*phasePassSingle)(float* out, const NeighbourPairs& pairs, const float* source, int bands, int step,
                            int end) noexcept;
    /** factors[b] = env at b·move + (move − 1)/2 (zero below 0, clamped to `bands`) over
        env[b] + 1e-30, for b below `count` (≤ bands), and the rows scaled by them (see
        EnvelopeRows); env has eighteen readable zeros beyond `bands`. Positions and lookups
        take mulAdd (fused on eight lanes). */
    void (*envelopeFactors)(const float* env, int bands, int count, float move, float* factors,
                            const EnvelopeRows& rows) noexcept;
    /** phasePassSingle over two voices' rows (A, B) of the same `bands` and `step`, each up to
        its own end, with the two voices' bins alternating; each result is the one
        phasePassSingle gives. */
    void (*phasePassPair)(float* outA, const NeighbourPairs& pairsA, const float* sourceA, int endA, float* outB,
                          const NeighbourPairs& pairsB, const float* sourceB, int endB, int bands, int step) noexcept;
    /** The terms of `job` (see RandomPassJob) for whole vectors of bins from `first` while they
        end by `end`; returns the first bin left to the caller. Nothing fuses: every table gives
        the same bits. */
    std::size_t (*randomPassTerms)(const RandomPassJob& job) noexcept;
};

/** The table this machine runs best, chosen by the one probe on first use. */
const Table& active() noexcept;

/** Every table this machine can run in the order scalar, four lanes, eight lanes: the scalar
    one first and active() last. */
std::span<const Table* const> present() noexcept;

namespace scalar
{
extern const Table table;
}
namespace four
{
extern const Table table;
}
#if WYVEL_WIDE_KERNELS
namespace avx2
{
extern const Table table;
}
#endif
} // namespace wyvel::kernels

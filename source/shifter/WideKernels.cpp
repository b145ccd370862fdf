// AVX2 + FMA versions of the shifter's per-bin loops (see WideKernels.h). Every helper sits in
// the anonymous namespace and carries the target attribute itself (lambdas would not inherit
// it), and nothing from the shared headers is used inside, so the only AVX2 code that leaves
// this file is the entry points, which the shifter calls after checking the processor.
//
// Eight complex values loaded from interleaved memory are split with in-lane shuffles, which
// leaves the lanes in the order 0 1 4 5 2 3 6 7; the unpacks that store them undo exactly that,
// and float rows read or written alongside are permuted the same way.
#include "WideKernels.h"

#include "Kernels.h"

#if WYVEL_WIDE_KERNELS

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#define WYVEL_WIDE __attribute__((target("avx2,fma")))

namespace wyvel::stretch::wide
{
namespace
{
using V = __m256;

WYVEL_WIDE inline V splat(float x) noexcept
{
    return _mm256_set1_ps(x);
}

// Two floats at p into lanes 0 and 1, the others zero: one 8-byte load. Through the integer
// load, whose pointer type may be unaligned; loading them as a double that p does not align
// would be undefined behaviour (and UBSan reports it).
WYVEL_WIDE inline __m128d loadTwoFloats(const float* p) noexcept
{
    return _mm_castsi128_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
}

// The split lane order as a permutation (its own inverse).
WYVEL_WIDE inline __m256i splitOrder() noexcept
{
    return _mm256_setr_epi32(0, 1, 4, 5, 2, 3, 6, 7);
}

WYVEL_WIDE inline void loadSplit(const float* p, V& re, V& im) noexcept
{
    const V a = _mm256_loadu_ps(p), b = _mm256_loadu_ps(p + 8);
    re = _mm256_shuffle_ps(a, b, 0x88);
    im = _mm256_shuffle_ps(a, b, 0xDD);
}

WYVEL_WIDE inline void storeSplit(float* p, V re, V im) noexcept
{
    _mm256_storeu_ps(p, _mm256_unpacklo_ps(re, im));
    _mm256_storeu_ps(p + 8, _mm256_unpackhi_ps(re, im));
}

// (ar + i·ai)·(br + i·bi)
WYVEL_WIDE inline void multiply(V ar, V ai, V br, V bi, V& outR, V& outI) noexcept
{
    const V r = _mm256_fmsub_ps(ar, br, _mm256_mul_ps(ai, bi));
    outI = _mm256_fmadd_ps(ar, bi, _mm256_mul_ps(ai, br));
    outR = r;
}

// (ar + i·ai)·(br − i·bi)
WYVEL_WIDE inline void multiplyConj(V ar, V ai, V br, V bi, V& outR, V& outI) noexcept
{
    const V r = _mm256_fmadd_ps(ar, br, _mm256_mul_ps(ai, bi));
    outI = _mm256_fmsub_ps(ai, br, _mm256_mul_ps(ar, bi));
    outR = r;
}

// Where eight positions fall once clamped into the padding: ⌊p⌋ and p − ⌊p⌋.
struct Place
{
    __m256i lo;
    V f;
};

WYVEL_WIDE inline Place locate(V p, V low, V high) noexcept
{
    // max first: a NaN position becomes `low`, as in the portable lookups.
    p = _mm256_min_ps(_mm256_max_ps(p, low), high);
    const V whole = _mm256_floor_ps(p);
    return {_mm256_cvttps_epi32(whole), _mm256_sub_ps(p, whole)};
}

// Complex values at bins `twice`/2 and the bin above, as split lanes, read with one 16-byte
// load per lane: gathers are slow on processors with the gather-sampling mitigation.
WYVEL_WIDE inline void loadComplexPairs(const float* base, __m256i twice, V& ar, V& ai, V& br, V& bi) noexcept
{
    alignas(32) std::int32_t at[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(at), twice);
    const V r04 =
        _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(base + at[0])), _mm_loadu_ps(base + at[4]), 1);
    const V r15 =
        _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(base + at[1])), _mm_loadu_ps(base + at[5]), 1);
    const V r26 =
        _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(base + at[2])), _mm_loadu_ps(base + at[6]), 1);
    const V r37 =
        _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(base + at[3])), _mm_loadu_ps(base + at[7]), 1);
    const V t0 = _mm256_unpacklo_ps(r04, r15), t1 = _mm256_unpacklo_ps(r26, r37);
    const V t2 = _mm256_unpackhi_ps(r04, r15), t3 = _mm256_unpackhi_ps(r26, r37);
    ar = _mm256_shuffle_ps(t0, t1, 0x44);
    ai = _mm256_shuffle_ps(t0, t1, 0xEE);
    br = _mm256_shuffle_ps(t2, t3, 0x44);
    bi = _mm256_shuffle_ps(t2, t3, 0xEE);
}

// Floats at bins lo and lo + 1, read with one 8-byte load per lane.
WYVEL_WIDE inline void loadFloatPairs(const float* base, __m256i lo, V& a, V& b) noexcept
{
    alignas(32) std::int32_t at[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(at), lo);
    __m128 q01 = _mm_castpd_ps(loadTwoFloats(base + at[0]));
    q01 = _mm_castpd_ps(_mm_loadh_pd(_mm_castps_pd(q01), reinterpret_cast<const double*>(base + at[1])));
    __m128 q23 = _mm_castpd_ps(loadTwoFloats(base + at[2]));
    q23 = _mm_castpd_ps(_mm_loadh_pd(_mm_castps_pd(q23), reinterpret_cast<const double*>(base + at[3])));
    __m128 q45 = _mm_castpd_ps(loadTwoFloats(base + at[4]));
    q45 = _mm_castpd_ps(_mm_loadh_pd(_mm_castps_pd(q45), reinterpret_cast<const double*>(base + at[5])));
    __m128 q67 = _mm_castpd_ps(loadTwoFloats(base + at[6]));
    q67 = _mm_castpd_ps(_mm_loadh_pd(_mm_castps_pd(q67), reinterpret_cast<const double*>(base + at[7])));
    // Lanes (a0 b0 a1 b1 | a4 b4 a5 b5) and (a2 b2 a3 b3 | a6 b6 a7 b7): even floats are a, odd b.
    const V x = _mm256_insertf128_ps(_mm256_castps128_ps256(q01), q45, 1);
    const V y = _mm256_insertf128_ps(_mm256_castps128_ps256(q23), q67, 1);
    a = _mm256_shuffle_ps(x, y, 0x88);
    b = _mm256_shuffle_ps(x, y, 0xDD);
}

// Linear interpolation of complex data between bins lo and lo + 1.
WYVEL_WIDE inline void lookComplex(const float* base, __m256i twice, V f, V& re, V& im) noexcept
{
    V ar, ai, br, bi;
    loadComplexPairs(base, twice, ar, ai, br, bi);
    re = _mm256_fmadd_ps(_mm256_sub_ps(br, ar), f, ar);
    im = _mm256_fmadd_ps(_mm256_sub_ps(bi, ai), f, ai);
}

// e^(iφ) for φ = f·step·2^squarings: the series of SpectralMath's fractionalTurn.
WYVEL_WIDE inline void fractionalTurn(V f, float step, int squarings, V& cosine, V& sine) noexcept
{
    const V x = _mm256_mul_ps(f, splat(step));
    const V x2 = _mm256_mul_ps(x, x);
    const V one = splat(1.0f);
    V s = _mm256_fmadd_ps(x2, splat(1.0f / 362880.0f), splat(-1.0f / 5040.0f));
    s = _mm256_fmadd_ps(x2, s, splat(1.0f / 120.0f));
    s = _mm256_fmadd_ps(x2, s, splat(-1.0f / 6.0f));
    s = _mm256_fmadd_ps(x2, s, one);
    V c = _mm256_fmadd_ps(x2, splat(1.0f / 40320.0f), splat(-1.0f / 720.0f));
    c = _mm256_fmadd_ps(x2, c, splat(1.0f / 24.0f));
    c = _mm256_fmadd_ps(x2, c, splat(-0.5f));
    c = _mm256_fmadd_ps(x2, c, one);
    s = _mm256_mul_ps(x, s);
    // One doubling is the usual count (a hop of a quarter window or so); its test is cheaper
    // than a loop's counter.
    const auto twice = [&c, &s]() WYVEL_WIDE
    {
        const V product = _mm256_mul_ps(c, s);
        c = _mm256_fmsub_ps(c, c, _mm256_mul_ps(s, s));
        s = _mm256_add_ps(product, product);
    };
    if (squarings == 1)
        twice();
    else
        for (int i = 0; i < squarings; ++i)
            twice();
    cosine = c;
    sine = s;
}

// source·conj(current at `position`), for the phase pass's lower neighbours, as pairs.
WYVEL_WIDE inline void neighbourFactor(const float* current, V position, V low, V high, V sr, V si, float* re,
                                       float* im) noexcept
{
    const Place at = locate(position, low, high);
    V lr, li, nr, ni;
    lookComplex(current, _mm256_add_epi32(at.lo, at.lo), at.f, lr, li);
    multiplyConj(sr, si, lr, li, nr, ni);
    storeSplit(re, nr, nr);
    storeSplit(im, ni, ni);
}

// How predict() forms the phase pass's lower factors: not at all, by lookups at any offsets,
// or with one bin and a whole number of bins below the source, where the lookups keep the
// source's fraction and only move their bins (clamped into the padding, whose zeros any
// position outside the spectrum reads).
enum class Neighbours
{
    none,
    anyOffsets,
    wholeBins
};

// Where a group's eight source bins lie within eight of the first one (every whole-bin
// stretch, and the blends of an upward shift), every row is read with one contiguous load per
// eight values and a permute: one 16-byte load per lane costs several times more. Each read
// happens where its value is used, which keeps the live values within the registers.
struct WindowReads
{
    const float* power;
    const float* current;
    const float* previous;
    const float* turns;
    int base, farBins;
    __m256i complexIndex, floatIndex; // lane k's bin within the window, for split or plain lanes

    WYVEL_WIDE void pick(const float* row, int bin, V& re, V& im) const noexcept
    {
        V r, i;
        loadSplit(row + 2 * static_cast<std::ptrdiff_t>(bin), r, i);
        re = _mm256_permutevar8x32_ps(r, complexIndex);
        im = _mm256_permutevar8x32_ps(i, complexIndex);
    }
    WYVEL_WIDE void powers(V& p0, V& p1) const noexcept
    {
        p0 = _mm256_permutevar8x32_ps(_mm256_loadu_ps(power + base), floatIndex);
        p1 = _mm256_permutevar8x32_ps(_mm256_loadu_ps(power + base + 1), floatIndex);
    }
    WYVEL_WIDE void currents(V& ar, V& ai, V& br, V& bi) const noexcept
    {
        pick(current, base, ar, ai);
        pick(current, base + 1, br, bi);
    }
    WYVEL_WIDE void previousAt(V f, V& re, V& im) const noexcept
    {
        V ar, ai, br, bi;
        pick(previous, base, ar, ai);
        pick(previous, base + 1, br, bi);
        re = _mm256_fmadd_ps(_mm256_sub_ps(br, ar), f, ar);
        im = _mm256_fmadd_ps(_mm256_sub_ps(bi, ai), f, ai);
    }
    WYVEL_WIDE void turn(V& re, V& im) const noexcept { pick(turns, base, re, im); }
    WYVEL_WIDE void below(V& re, V& im) const noexcept { pick(current, base - 1, re, im); }
    WYVEL_WIDE void far(V& ar, V& ai, V& br, V& bi) const noexcept
    {
        pick(current, base - farBins, ar, ai);
        pick(current, base - farBins + 1, br, bi);
    }
};

// The same reads for any eight positions, one 16-byte (or 8-byte) load per lane.
struct PairReads
{
    const float* power;
    const float* current;
    const float* previous;
    const float* turns;
    __m256i lo, farBins, lowest;

    WYVEL_WIDE void powers(V& p0, V& p1) const noexcept { loadFloatPairs(power, lo, p0, p1); }
    WYVEL_WIDE void currents(V& ar, V& ai, V& br, V& bi) const noexcept
    {
        loadComplexPairs(current, _mm256_add_epi32(lo, lo), ar, ai, br, bi);
    }
    WYVEL_WIDE void previousAt(V f, V& re, V& im) const noexcept
    {
        lookComplex(previous, _mm256_add_epi32(lo, lo), f, re, im);
    }
    WYVEL_WIDE void turn(V& re, V& im) const noexcept
    {
        V unusedRe, unusedIm;
        loadComplexPairs(turns, _mm256_add_epi32(lo, lo), re, im, unusedRe, unusedIm);
    }
    // Clamped at the lowest padding bin, where both bins read zero.
    WYVEL_WIDE void below(V& re, V& im) const noexcept
    {
        const __m256i at = _mm256_max_epi32(_mm256_sub_epi32(lo, _mm256_set1_epi32(1)), lowest);
        V unusedRe, unusedIm;
        loadComplexPairs(current, _mm256_add_epi32(at, at), re, im, unusedRe, unusedIm);
    }
    WYVEL_WIDE void far(V& ar, V& ai, V& br, V& bi) const noexcept
    {
        const __m256i at = _mm256_max_epi32(_mm256_sub_epi32(lo, farBins), lowest);
        loadComplexPairs(current, _mm256_add_epi32(at, at), ar, ai, br, bi);
    }
};

// The loop's invariants.
struct PredictRows
{
    float* result;
    float* predictedPower;
    float* predictedSource;
    const float* turns;
    const float* current;
    NeighbourPairs pairs;
    float turnStep;
    int turnSquarings;
    float low, high, nearOffset, farOffset;
};

template <bool rotateResults, Neighbours neighbours, typename Reads>
[[gnu::always_inline]] WYVEL_WIDE inline void predictGroup(const PredictRows& rows, const Reads& reads, std::size_t m,
                                                           V source, V slope, V f) noexcept
{
    const __m256i order = splitOrder();
    V p0, p1;
    reads.powers(p0, p1);
    const V energy =
        _mm256_mul_ps(_mm256_max_ps(slope, _mm256_setzero_ps()), _mm256_fmadd_ps(_mm256_sub_ps(p1, p0), f, p0));
    const V old = _mm256_permutevar8x32_ps(_mm256_loadu_ps(rows.predictedPower + m), order);
    _mm256_storeu_ps(rows.predictedPower + m, _mm256_permutevar8x32_ps(energy, order));
    if constexpr (neighbours != Neighbours::none)
        storeSplit(rows.pairs.power + 2 * m, energy, energy);
    const V gain = _mm256_div_ps(splat(1.0f), _mm256_add_ps(_mm256_max_ps(energy, old), splat(1e-15f)));

    V ar, ai, br, bi;
    reads.currents(ar, ai, br, bi);
    const V sr = _mm256_fmadd_ps(_mm256_sub_ps(br, ar), f, ar);
    const V si = _mm256_fmadd_ps(_mm256_sub_ps(bi, ai), f, ai);
    storeSplit(rows.predictedSource + 2 * m, sr, si);
    // The previous frame advanced by its position's bin-centre rotation (see predict()).
    V vr, vi, tr, ti, cosine, sine, er, ei, qr, qi, dr, di;
    reads.previousAt(f, vr, vi);
    reads.turn(tr, ti);
    fractionalTurn(f, rows.turnStep, rows.turnSquarings, cosine, sine);
    multiply(tr, ti, cosine, sine, er, ei);
    multiply(vr, vi, er, ei, qr, qi);
    multiplyConj(sr, si, qr, qi, dr, di);
    V rr, ri;
    loadSplit(rows.result + 2 * m, rr, ri);
    if constexpr (rotateResults)
    {
        V ur, ui;
        loadSplit(rows.turns + 2 * m, ur, ui);
        multiply(rr, ri, ur, ui, rr, ri);
    }
    multiply(rr, ri, dr, di, rr, ri);
    storeSplit(rows.result + 2 * m, _mm256_mul_ps(rr, gain), _mm256_mul_ps(ri, gain));

    if constexpr (neighbours == Neighbours::anyOffsets)
    {
        const V low = splat(rows.low), high = splat(rows.high);
        neighbourFactor(rows.current, _mm256_sub_ps(source, splat(rows.nearOffset)), low, high, sr, si,
                        rows.pairs.nearRe + 2 * m, rows.pairs.nearIm + 2 * m);
        neighbourFactor(rows.current, _mm256_sub_ps(source, splat(rows.farOffset)), low, high, sr, si,
                        rows.pairs.farRe + 2 * m, rows.pairs.farIm + 2 * m);
    }
    if constexpr (neighbours == Neighbours::wholeBins)
    {
        // One bin below: the source's lower bin is this lookup's upper one.
        V cr, ci, nr, ni;
        reads.below(cr, ci);
        multiplyConj(sr, si, _mm256_fmadd_ps(_mm256_sub_ps(ar, cr), f, cr),
                     _mm256_fmadd_ps(_mm256_sub_ps(ai, ci), f, ci), nr, ni);
        storeSplit(rows.pairs.nearRe + 2 * m, nr, nr);
        storeSplit(rows.pairs.nearIm + 2 * m, ni, ni);
        V xr, xi, yr, yi;
        reads.far(xr, xi, yr, yi);
        multiplyConj(sr, si, _mm256_fmadd_ps(_mm256_sub_ps(yr, xr), f, xr),
                     _mm256_fmadd_ps(_mm256_sub_ps(yi, xi), f, xi), nr, ni);
        storeSplit(rows.pairs.farRe + 2 * m, nr, nr);
        storeSplit(rows.pairs.farIm + 2 * m, ni, ni);
    }
}

template <bool rotateResults, Neighbours neighbours>
WYVEL_WIDE std::size_t predictRows(const PredictJob& job) noexcept
{
    // Locals, not the job's fields: the stores may alias anything, which would force every
    // field to be reloaded after each of them.
    const PredictRows rows{job.result,  job.predictedPower, job.predictedSource, job.turns,
                           job.current, job.pairs,          job.turnStep,        job.turnSquarings,
                           job.low,     job.high,           job.nearOffset,      job.farOffset};
    const float* map = job.map;
    const float* power = job.power;
    const float* current = job.current;
    const float* previous = job.previous;
    const float* turns = job.turns;
    const V low = splat(job.low), high = splat(job.high);
    const int farBins = neighbours == Neighbours::wholeBins ? static_cast<int>(job.farOffset) : 0;
    // A window starting at `base` reads bins base − farBins (or base − 1) to base + 8, all
    // inside the padded rows.
    const int lowestBase = static_cast<int>(job.low) + (neighbours == Neighbours::wholeBins ? farBins : 0);
    const int highestBase = static_cast<int>(job.high) - 7;
    const auto bands = static_cast<std::size_t>(job.bands);
    std::size_t m = 0;
    for (; m + 8 <= bands; m += 8)
    {
        V source, slope;
        loadSplit(map + 2 * m, source, slope);
        const Place at = locate(source, low, high);
        const int base = _mm256_cvtsi256_si32(at.lo);
        const __m256i lane = _mm256_sub_epi32(at.lo, _mm256_set1_epi32(base));
        if (_mm256_testz_si256(lane, _mm256_set1_epi32(~7)) && base >= lowestBase && base <= highestBase)
        {
            const WindowReads reads{
                power, current, previous, turns, base, farBins, _mm256_permutevar8x32_epi32(splitOrder(), lane), lane};
            predictGroup<rotateResults, neighbours>(rows, reads, m, source, slope, at.f);
        }
        else
        {
            const PairReads reads{power,
                                  current,
                                  previous,
                                  turns,
                                  at.lo,
                                  _mm256_set1_epi32(farBins),
                                  _mm256_set1_epi32(static_cast<int>(job.low))};
            predictGroup<rotateResults, neighbours>(rows, reads, m, source, slope, at.f);
        }
    }
    return m;
}

// Products of four interleaved complex values x with factors given as pairs (re, re) and
// (im, im): x·y, and acc + x·conj(y).
WYVEL_WIDE inline V multiplyPairs(V x, const float* re, const float* im) noexcept
{
    const V t = _mm256_mul_ps(_mm256_permute_ps(x, 0xB1), _mm256_loadu_ps(im));
    return _mm256_fmaddsub_ps(x, _mm256_loadu_ps(re), t);
}

WYVEL_WIDE inline V addMultiplyConjPairs(V acc, V x, const float* re, const float* im) noexcept
{
    // even lanes: xr·re + (xi·im + acc), odd lanes: xi·re − (xr·im − acc)
    const V t = _mm256_fmsubadd_ps(_mm256_permute_ps(x, 0xB1), _mm256_loadu_ps(im), acc);
    return _mm256_fmsubadd_ps(x, _mm256_loadu_ps(re), t);
}

WYVEL_WIDE inline __m128 loadComplex(const float* p) noexcept
{
    return _mm_castpd_ps(loadTwoFloats(p));
}

// The one-channel phase pass; one complex value is held in lanes 0 and 1 of a register, and
// the pairs rows are read four floats wide (what lanes 2 and 3 compute is never used). The
// helpers take every pointer as an argument: held in a struct, they would be reloaded after
// each store, which may alias anything.

// The pass is bound by the latency of its chain from one bin to the next, so the finished bin
// is carried as the sum it was scaled from and its gain: the product with the next bin's
// factor is formed while the gain's division and square root run, and only the final
// multiply-add waits for them.
struct Carried
{
    __m128 acc, gain;
};

// below·near[j] + rest, as gain·(acc·near[j]) + rest.
WYVEL_WIDE inline __m128 lowerTerm(Carried below, const float* nearRe, const float* nearIm, __m128 rest) noexcept
{
    const __m128 t = _mm_mul_ps(_mm_permute_ps(below.acc, 0xB1), _mm_loadu_ps(nearIm));
    const __m128 cm = _mm_fmaddsub_ps(below.acc, _mm_loadu_ps(nearRe), t);
    return _mm_fmadd_ps(cm, below.gain, rest);
}

// Rescales acc to the predicted power (acc·√(power/|acc|²)), falling back to the prediction's
// source when acc vanishes, and stores it. The norm is a multiply and an add: a dot-product
// instruction is one instruction but takes three times as long on the chain.
WYVEL_WIDE inline Carried finish(__m128 acc, const float* power, const float* source, float* out) noexcept
{
    const __m128 sq = _mm_mul_ps(acc, acc);
    __m128 n = _mm_add_ps(sq, _mm_permute_ps(sq, 0xB1));
    if (_mm_cvtss_f32(n) <= 1e-15f) [[unlikely]]
    {
        acc = loadComplex(source);
        n = _mm_add_ps(_mm_dp_ps(acc, acc, 0x33), _mm_set1_ps(1e-15f));
    }
    const __m128 gain = _mm_sqrt_ps(_mm_div_ps(_mm_loadu_ps(power), n));
    _mm_storel_pi(reinterpret_cast<__m64*>(out), _mm_mul_ps(acc, gain));
    return {acc, gain};
}

// Bin i with every neighbour that exists, for the few bins the blocks leave.
WYVEL_WIDE Carried singleBin(Carried below, int i, float* out, const NeighbourPairs& pairs, const float* source,
                             int bands, int step) noexcept
{
    float re = 0.0f, im = 0.0f;
    const auto add = [&](const float* x, const float* yRe, const float* yIm, int j, bool conjugate)
    {
        const float a = x[0], b = x[1], c = yRe[2 * j], d = conjugate ? -yIm[2 * j] : yIm[2 * j];
        re += a * c - b * d;
        im += a * d + b * c;
    };
    if (i >= step)
        add(out + 2 * (i - step), pairs.farRe, pairs.farIm, i, false);
    if (i + 1 < bands)
        add(out + 2 * (i + 1), pairs.nearRe, pairs.nearIm, i + 1, true);
    if (i + step < bands)
        add(out + 2 * (i + step), pairs.farRe, pairs.farIm, i + step, true);
    const __m128 rest = _mm_setr_ps(re, im, 0.0f, 0.0f);
    const std::size_t j = 2 * static_cast<std::size_t>(i);
    return finish(i >= 1 ? lowerTerm(below, pairs.nearRe + j, pairs.nearIm + j, rest) : rest, pairs.power + j,
                  source + j, out + j);
}

// Four bins of the sequential pass from bin i: the terms that do not need the bin just below
// are formed for all four at once.
WYVEL_WIDE inline Carried fourBins(int i, Carried below, std::size_t far, float* out, const float* nearRe,
                                   const float* nearIm, const float* farRe, const float* farIm, const float* power,
                                   const float* source) noexcept
{
    const std::size_t j = 2 * static_cast<std::size_t>(i);
    V rest = multiplyPairs(_mm256_loadu_ps(out + j - far), farRe + j, farIm + j);
    rest = addMultiplyConjPairs(rest, _mm256_loadu_ps(out + j + 2), nearRe + j + 2, nearIm + j + 2);
    rest = addMultiplyConjPairs(rest, _mm256_loadu_ps(out + j + far), farRe + j + far, farIm + j + far);
    const __m128 low = _mm256_castps256_ps128(rest), high = _mm256_extractf128_ps(rest, 1);
    below = finish(lowerTerm(below, nearRe + j, nearIm + j, low), power + j, source + j, out + j);
    below = finish(lowerTerm(below, nearRe + j + 2, nearIm + j + 2, _mm_movehl_ps(low, low)), power + j + 2,
                   source + j + 2, out + j + 2);
    below = finish(lowerTerm(below, nearRe + j + 4, nearIm + j + 4, high), power + j + 4, source + j + 4, out + j + 4);
    return finish(lowerTerm(below, nearRe + j + 6, nearIm + j + 6, _mm_movehl_ps(high, high)), power + j + 6,
                  source + j + 6, out + j + 6);
}

WYVEL_WIDE void phasePassSingleImpl(float* out, const NeighbourPairs& pairs, const float* source, int bands, int step,
                                    int end) noexcept
{
    const float* nearRe = pairs.nearRe;
    const float* nearIm = pairs.nearIm;
    const float* farRe = pairs.farRe;
    const float* farIm = pairs.farIm;
    const float* power = pairs.power;
    const auto single = [&](Carried below, int i) { return singleBin(below, i, out, pairs, source, bands, step); };
    // Bin i needs bin i − 1 just finished; every other term reads bins still holding their
    // predictions (above i) or finished at least step − 3 ≥ 1 bins below a block of four, so
    // those are formed four bins at a time.
    Carried below{_mm_setzero_ps(), _mm_setzero_ps()};
    const int first = step < bands ? step : bands, inner = bands > step ? bands - step : 0;
    int i = 0;
    for (; i < first && i < end; ++i)
        below = single(below, i);
    const auto far = static_cast<std::size_t>(2 * step);
    const auto block = [&](int at, Carried in) WYVEL_WIDE
    { return fourBins(at, in, far, out, nearRe, nearIm, farRe, farIm, power, source); };
    // Two blocks a turn halve the loop's own instructions.
    for (; i + 8 <= inner && i + 4 < end; i += 8)
        below = block(i + 4, block(i, below));
    for (; i + 4 <= inner && i < end; i += 4)
        below = block(i, below);
    for (; i < bands && i < end; ++i)
        below = single(below, i);
}

WYVEL_WIDE std::size_t predictImpl(const PredictJob& job) noexcept
{
    // Whole-bin offsets (the usual u = 1) within the padding's reach of the clamp.
    const bool wholeBins = job.nearOffset == 1.0f && job.farOffset >= 1.0f && job.farOffset <= 1e6f &&
                           job.farOffset == static_cast<float>(static_cast<int>(job.farOffset));
    if (job.rotateResults)
    {
        if (!job.neighbours)
            return predictRows<true, Neighbours::none>(job);
        return wholeBins ? predictRows<true, Neighbours::wholeBins>(job)
                         : predictRows<true, Neighbours::anyOffsets>(job);
    }
    if (!job.neighbours)
        return predictRows<false, Neighbours::none>(job);
    return wholeBins ? predictRows<false, Neighbours::wholeBins>(job) : predictRows<false, Neighbours::anyOffsets>(job);
}

WYVEL_WIDE int envelopeFactorsImpl(const float* env, int bands, int count, float move, float* factors,
                                   float* power) noexcept
{
    const V slope = splat(move), offset = splat(0.5f * move - 0.5f), eight = splat(8.0f);
    const V zero = _mm256_setzero_ps(), upper = splat(static_cast<float>(bands)), tiny = splat(1e-30f);
    const __m256i seven = _mm256_set1_epi32(7);
    V index = _mm256_setr_ps(0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f);
    int b = 0;
    for (; b + 8 <= count; b += 8, index = _mm256_add_ps(index, eight))
    {
        const V position = _mm256_fmadd_ps(index, slope, offset);
        const Place at = locate(position, zero, upper);
        // The eight positions rise by `move` per bin, so unless the envelope is squeezed more
        // than twofold they fall within sixteen bins: two loads and permutes instead of gathers.
        V a, c;
        const int first = _mm256_cvtsi256_si32(at.lo);
        const __m256i lane = _mm256_sub_epi32(at.lo, _mm256_set1_epi32(first));
        if (_mm256_extract_epi32(at.lo, 7) - first < 16)
        {
            const V upperHalf = _mm256_castsi256_ps(_mm256_cmpgt_epi32(lane, seven));
            const float* p = env + first;
            a = _mm256_blendv_ps(_mm256_permutevar8x32_ps(_mm256_loadu_ps(p), lane),
                                 _mm256_permutevar8x32_ps(_mm256_loadu_ps(p + 8), lane), upperHalf);
            c = _mm256_blendv_ps(_mm256_permutevar8x32_ps(_mm256_loadu_ps(p + 1), lane),
                                 _mm256_permutevar8x32_ps(_mm256_loadu_ps(p + 9), lane), upperHalf);
        }
        else
        {
            a = _mm256_i32gather_ps(env, at.lo, 4);
            c = _mm256_i32gather_ps(env + 1, at.lo, 4);
        }
        const V below = _mm256_cmp_ps(position, zero, _CMP_LT_OQ);
        const V v = _mm256_andnot_ps(below, _mm256_fmadd_ps(_mm256_sub_ps(c, a), at.f, a));
        const V factor = _mm256_div_ps(v, _mm256_add_ps(_mm256_loadu_ps(env + b), tiny));
        _mm256_storeu_ps(factors + b, factor);
        _mm256_storeu_ps(power + b, _mm256_mul_ps(_mm256_loadu_ps(power + b), factor));
    }
    return b;
}

} // namespace

// The entry points carry no target attribute of their own (their declarations have none).
bool available() noexcept
{
    return wyvel::kernels::eightLanes();
}

std::size_t predict(const PredictJob& job) noexcept
{
    return predictImpl(job);
}

void phasePassSingle(float* out, const NeighbourPairs& pairs, const float* source, int bands, int step,
                     int end) noexcept
{
    phasePassSingleImpl(out, pairs, source, bands, step, end);
}

int envelopeFactors(const float* env, int bands, int count, float move, float* factors, float* power) noexcept
{
    return envelopeFactorsImpl(env, bands, count, move, factors, power);
}

} // namespace wyvel::stretch::wide

#else

namespace wyvel::stretch::wide
{
bool available() noexcept
{
    return false;
}
} // namespace wyvel::stretch::wide

#endif

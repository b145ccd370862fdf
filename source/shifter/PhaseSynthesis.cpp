// Output bins: magnitude from the mapped input power, phase continued in time and locked to neighbours.
#include "WyvelStretch.h"

#include "Lanes.h"
#include "SpectralMath.h"
#include "WideKernels.h"

#include <algorithm>
#include <cmath>

namespace wyvel::stretch
{
using namespace detail;

template <typename Sample, typename Tag>
int WyvelStretch<Sample, Tag>::neighbourStep() const noexcept
{
    return roundAway(static_cast<float>(stft.fftLength) / static_cast<float>(stft.hop));
}

// The wide phase pass forms its far terms four bins at a time, which needs step ≥ 4 (N ≥ 4·hop
// holds for every window the shifter is given); predict() then writes its factors as pairs.
template <typename Sample, typename Tag>
bool WyvelStretch<Sample, Tag>::widePhasePass() const noexcept
{
    return WYVEL_WIDE_KERNELS && wideKernels && neighbourStep() >= 4;
}

namespace
{
// Zeroes `count` floats four at a time: a library fill of more than a few hundred bytes
// becomes a string store, which costs more per byte here than plain vector stores.
void clearFloats(float* p, std::size_t count) noexcept
{
    using namespace linear::lanes;
    const F4 zero = splat(0.0f);
    std::size_t i = 0;
    for (; i + 4 <= count; i += 4)
        store(p + i, zero);
    for (; i < count; ++i)
        p[i] = 0.0f;
}

// Four interleaved complex values as split lanes, and back.
void loadSplit(const void* p, linear::lanes::F4& re, linear::lanes::F4& im) noexcept
{
    using namespace linear::lanes;
    const auto* x = static_cast<const float*>(p);
    deinterleave(load(x), load(x + 4), re, im);
}

void storeSplit(void* p, linear::lanes::F4 re, linear::lanes::F4 im) noexcept
{
    using namespace linear::lanes;
    F4 lo, hi;
    interleave(re, im, lo, hi);
    auto* x = static_cast<float*>(p);
    store(x, lo);
    store(x + 4, hi);
}

// A padded complex row read at four positions, clamped into its padding (see locatePadded).
struct LaneLookup
{
    const float* row;
    linear::lanes::F4 low, high;

    void operator()(linear::lanes::F4 position, linear::lanes::F4& re, linear::lanes::F4& im) const noexcept
    {
        using namespace linear::lanes;
        std::int32_t lo[4];
        const F4 f = floorParts(min(max(position, low), high), lo);
        F4 ar, ai, br, bi;
        gatherComplex(row, lo, ar, ai);
        gatherComplex(row + 2, lo, br, bi);
        re = ar + (br - ar) * f;
        im = ai + (bi - ai) * f;
    }
};

// x rescaled to `power` (x·√(power/|x|²)), or `fallback` rescaled when x all but vanishes.
Complex atPower(Complex x, Complex fallback, float power) noexcept
{
    float n = norm(x);
    if (n <= 1e-15f)
    {
        x = fallback;
        n = norm(x) + 1e-15f;
    }
    return scale(x, std::sqrt(power / n));
}

template <typename T>
void clearTail(std::vector<T>& row, std::size_t from, std::size_t to) noexcept
{
    static_assert(sizeof(T) % sizeof(float) == 0);
    constexpr std::size_t floats = sizeof(T) / sizeof(float);
    clearFloats(reinterpret_cast<float*>(row.data()) + floats * from, floats * (to - from));
}

#if WYVEL_WIDE_KERNELS
wide::NeighbourPairs pairsIn(std::vector<float>& rows, std::size_t bands) noexcept
{
    const std::size_t span = 2 * (bands + 2);
    float* p = rows.data();
    return {p, p + span, p + 2 * span, p + 3 * span, p + 4 * span};
}
#endif
} // namespace

// predict() four output bins at a time (eight with the wide kernels): the lookups become
// gathers, the arithmetic runs in lanes. Returns the first bin left for the scalar loop.
template <typename Sample, typename Tag>
std::size_t WyvelStretch<Sample, Tag>::predictBlocks(std::size_t channel, bool rotateResults, bool prepareNeighbours,
                                                     float u, float farOffset) noexcept
{
    using namespace linear::lanes;
    const auto ub = static_cast<std::size_t>(bandCount);
    const std::size_t stride = ub + 2 * lookupPad;
    const float* power = paddedPower.data() + channel * stride + lookupPad;
    const auto* cur = reinterpret_cast<const float*>(paddedCurrent.data() + channel * stride + lookupPad);
    const auto* prev = reinterpret_cast<const float*>(paddedPrevious.data() + channel * stride + lookupPad);
    const auto* turns = reinterpret_cast<const float*>(rotation.data() + lookupPad);
    auto* results = reinterpret_cast<float*>(bandState.data() + channel * ub);
    float* energies = predictedPower.data() + channel * ub;
    auto* sources = reinterpret_cast<float*>(predictedSource.data() + channel * ub);
    auto* nearFactors = reinterpret_cast<float*>(lowerNear.data());
    auto* farFactors = reinterpret_cast<float*>(lowerFar.data());
    const float lowest = -static_cast<float>(lookupPad), highest = static_cast<float>(bandCount + lookupPad - 2);
#if WYVEL_WIDE_KERNELS
    if (wideKernels && (!prepareNeighbours || widePhasePass()))
    {
        wide::PredictJob job;
        job.map = &pitchMap[0].sourceBin;
        job.power = power;
        job.current = cur;
        job.previous = prev;
        job.turns = turns;
        job.result = results;
        job.predictedPower = energies;
        job.predictedSource = sources;
        job.pairs = pairsIn(widePairs, ub);
        // Whole groups, as when every bin is computed, so each bin gets the same arithmetic.
        job.bands = std::min(bandCount, (readBands + 7) / 8 * 8);
        job.low = lowest;
        job.high = highest;
        job.nearOffset = u;
        job.farOffset = farOffset;
        job.turnStep = turnStep;
        job.turnSquarings = turnSquarings;
        job.rotateResults = rotateResults;
        job.neighbours = prepareNeighbours;
        return wide::predict(job);
    }
#endif
    const F4 low = splat(lowest), high = splat(highest);
    const F4 zero = splat(0.0f), floor = splat(1e-15f), one = splat(1.0f);
    const LaneLookup lookComplex{cur, low, high};
    const std::size_t reading = std::min(ub, (static_cast<std::size_t>(readBands) + 3) / 4 * 4);
    std::size_t m = 0;
    for (; m + 4 <= reading; m += 4)
    {
        F4 source, slope;
        loadSplit(&pitchMap[m].sourceBin, source, slope);
        std::int32_t lo[4];
        const F4 f = floorParts(min(max(source, low), high), lo);
        const F4 p0 = gather(power, lo), p1 = gather(power + 1, lo);
        const F4 energy = max(slope, zero) * (p0 + (p1 - p0) * f);
        F4 ar, ai, br, bi;
        gatherComplex(cur, lo, ar, ai);
        gatherComplex(cur + 2, lo, br, bi);
        const F4 sr = ar + (br - ar) * f, si = ai + (bi - ai) * f;
        gatherComplex(prev, lo, ar, ai);
        gatherComplex(prev + 2, lo, br, bi);
        const F4 vr = ar + (br - ar) * f, vi = ai + (bi - ai) * f;
        // The previous frame at the source position, advanced by that position's bin-centre
        // rotation: the table's entry for ⌊p⌋ turned on by the fraction f of one bin's advance.
        F4 cosine, sine, er, ei, qr, qi;
        fractionalTurn(
            f, turnStep, turnSquarings, [](float v) { return splat(v); }, cosine, sine);
        gatherComplex(turns, lo, ar, ai);
        complexMultiply(ar, ai, cosine, sine, er, ei);
        complexMultiply(vr, vi, er, ei, qr, qi);

        const F4 gain = one / (max(energy, load(energies + m)) + floor);
        F4 tr, ti, rr, ri;
        loadSplit(results + 2 * m, rr, ri);
        if (rotateResults)
        {
            // The output bins turn by their own bin-centre advance.
            loadSplit(turns + 2 * m, tr, ti);
            complexMultiply(rr, ri, tr, ti, rr, ri);
        }
        complexMultiplyConj(sr, si, qr, qi, tr, ti);
        complexMultiply(rr, ri, tr, ti, rr, ri);
        storeSplit(results + 2 * m, rr * gain, ri * gain);
        store(energies + m, energy);
        storeSplit(sources + 2 * m, sr, si);
        if (prepareNeighbours)
        {
            F4 lr, li, nr, ni;
            lookComplex(source - splat(u), lr, li);
            complexMultiplyConj(sr, si, lr, li, nr, ni);
            storeSplit(nearFactors + 2 * m, nr, ni);
            lookComplex(source - splat(farOffset), lr, li);
            complexMultiplyConj(sr, si, lr, li, nr, ni);
            storeSplit(farFactors + 2 * m, nr, ni);
        }
    }
    return m;
}

// The phase pass reads the factors of bins above those it finishes; in the bins predict()
// skips they must be zero, as computing them would make them.
template <typename Sample, typename Tag>
void WyvelStretch<Sample, Tag>::clearNeighbourFactors(std::size_t from, std::size_t to) noexcept
{
#if WYVEL_WIDE_KERNELS
    if (widePhasePass())
    {
        const wide::NeighbourPairs pairs = pairsIn(widePairs, static_cast<std::size_t>(bandCount));
        for (float* row : {pairs.nearRe, pairs.nearIm, pairs.farRe, pairs.farIm, pairs.power})
            clearFloats(row + 2 * from, 2 * (to - from));
        return;
    }
#endif
    clearTail(lowerNear, from, to);
    clearTail(lowerFar, from, to);
}

template <typename Sample, typename Tag>
void WyvelStretch<Sample, Tag>::predict() noexcept
{
    const int bands = bandCount;
    const auto ub = static_cast<std::size_t>(bands);
    // A downward shift maps the top output bins beyond the top of the spectrum, where every
    // lookup reads zero: their power, source and result come out zero (a finite result times
    // zero), and the phase pass, which finds every term of theirs zero and falls back to a
    // zero source, leaves them at zero. So they are not computed at all: the rows hold zeros
    // from `zeroFrom` up, and only what an earlier block wrote above this one's end is cleared.
    readBands = bands;
    while (skipBeyond && readBands > 0 &&
           pitchMap[static_cast<std::size_t>(readBands - 1)].sourceBin >= static_cast<float>(bands))
        --readBands;
    const auto reading = static_cast<std::size_t>(readBands);
    std::size_t written = reading;
    // With one channel and fixed offsets, the input-side factors of the phase pass depend only
    // on the map, so they are formed here, next to the same lookups.
    const float u = std::max(flags.timeRatio, 0.5f);
    const bool prepareNeighbours = channels == 1 && !(u > 2.0f);
    const float farOffset = u * static_cast<float>(neighbourStep());
    // Fresh input moves every output bin on by its own bin-centre advance over the hop.
    const bool rotateResults = flags.freshInput;
    const std::size_t stride = ub + 2 * lookupPad;
    const Complex* turns = rotation.data() + lookupPad;
    for (std::size_t c = 0; c < static_cast<std::size_t>(channels); ++c)
    {
        Band* band = bandState.data() + c * ub;
        float* energies = predictedPower.data() + c * ub;
        Complex* sources = predictedSource.data() + c * ub;
        const float* power = paddedPower.data() + c * stride + lookupPad;
        const Complex* current = paddedCurrent.data() + c * stride + lookupPad;
        const Complex* previous = paddedPrevious.data() + c * stride + lookupPad;
        std::size_t m = predictBlocks(c, rotateResults, prepareNeighbours, u, farOffset);
        written = std::max(m, reading); // the blocks cover whole groups
        if (zeroFrom > written)
        {
            clearFloats(reinterpret_cast<float*>(band + written), 2 * (zeroFrom - written));
            clearFloats(energies + written, zeroFrom - written);
            clearFloats(reinterpret_cast<float*>(sources + written), 2 * (zeroFrom - written));
        }
        for (; m < reading; ++m)
        {
            const float p = pitchMap[m].sourceBin;
            const Place place = locatePadded(p, bands);
            const float energy = std::max(pitchMap[m].slope, 0.0f) * lerp(power, place);
            const float oldEnergy = energies[m];
            const Complex source = lerp(current, place);
            float cosine = 1.0f, sine = 0.0f;
            fractionalTurn(
                place.f, turnStep, turnSquarings, [](float v) { return v; }, cosine, sine);
            const Complex prev = mul(lerp(previous, place), mul(turns[place.lo], {cosine, sine}));
            energies[m] = energy;
            sources[m] = source;
            const float gain = 1.0f / (std::max(energy, oldEnergy) + 1e-15f);
            const Complex result = rotateResults ? mul(band[m].result, turns[m]) : band[m].result;
            band[m].result = scale(mul(result, mulConj(source, prev)), gain);
            if (prepareNeighbours)
            {
                const Complex nearFactor = mulConj(source, lerp(current, locatePadded(p - u, bands)));
                const Complex farFactor = mulConj(source, lerp(current, locatePadded(p - farOffset, bands)));
                lowerNear[m] = nearFactor;
                lowerFar[m] = farFactor;
#if WYVEL_WIDE_KERNELS
                if (widePhasePass())
                {
                    const wide::NeighbourPairs pairs = pairsIn(widePairs, ub);
                    const std::size_t j = 2 * m;
                    pairs.nearRe[j] = pairs.nearRe[j + 1] = nearFactor.real();
                    pairs.nearIm[j] = pairs.nearIm[j + 1] = nearFactor.imag();
                    pairs.farRe[j] = pairs.farRe[j + 1] = farFactor.real();
                    pairs.farIm[j] = pairs.farIm[j + 1] = farFactor.imag();
                    pairs.power[j] = pairs.power[j + 1] = energy;
                }
#endif
            }
        }
    }
    zeroFrom = written;
    if (prepareNeighbours)
    {
        if (factorsZeroFrom > written)
            clearNeighbourFactors(written, factorsZeroFrom);
        factorsZeroFrom = written;
    }
}

template <typename Sample, typename Tag>
void WyvelStretch<Sample, Tag>::phasePass() noexcept
{
    const float u = std::max(flags.timeRatio, 0.5f);
    if (channels == 1 && neighbourStep() >= 1)
    {
        if (u > 2.0f)
            phasePassRandom();
        else
            phasePassSingle();
    }
    else
        phasePassGeneral();
}

// One channel with random offsets: the first block after a restart or a long silence. The
// offsets do not depend on any result, so they are all drawn first, in the order the pass
// draws them, and every lookup is made ahead of the sequential part, which is then that of
// the fixed offsets, so this block costs what an ordinary one does.
template <typename Sample, typename Tag>
void WyvelStretch<Sample, Tag>::phasePassRandom() noexcept
{
    using namespace linear::lanes;
    const int bands = bandCount;
    const auto ub = static_cast<std::size_t>(bands);
    const int step = neighbourStep(); // ≥ 1 here
    const auto farStep = static_cast<float>(step);
    const float u = std::max(flags.timeRatio, 0.5f);
    float* lowerOffsets = offsetDraws.data();
    float* upperOffsets = lowerOffsets + ub;
    for (std::size_t i = 0; i < ub; ++i)
    {
        lowerOffsets[i] = nextRandom() * (2.0f * u - 4.0f) + (4.0f - u);
        upperOffsets[i] = nextRandom() * (2.0f * u - 4.0f) + (4.0f - u);
    }
    const Complex* current = paddedCurrent.data() + lookupPad;
    const Complex* sources = predictedSource.data();
    const float* power = predictedPower.data();
    auto* out = reinterpret_cast<Complex*>(bandState.data());
    Complex* near = lowerNear.data();
    Complex* far = lowerFar.data();
    Complex* upper = upperTerms.data();

    // The factors of bin i: its lower neighbours' (near, far) and the sum of its upper terms,
    // whose bins still hold their predictions when bin i is reached.
    const auto look = [&](float position) { return lerp(current, locatePadded(position, bands)); };
    const auto factorsOf = [&](int i)
    {
        const auto ui = static_cast<std::size_t>(i);
        const float source = pitchMap[ui].sourceBin;
        near[ui] = i >= 1 ? mulConj(sources[ui], look(source - lowerOffsets[ui])) : Complex{};
        far[ui] = i >= step ? mulConj(sources[ui], look(source - lowerOffsets[ui] * farStep)) : Complex{};
        Complex acc{};
        if (i < bands - 1)
            acc = mulConj(mul(out[ui + 1], look(pitchMap[ui + 1].sourceBin - upperOffsets[ui])), sources[ui + 1]);
        const auto up = ui + static_cast<std::size_t>(step);
        if (i < bands - step)
            acc += mulConj(mul(out[up], look(pitchMap[up].sourceBin - upperOffsets[ui] * farStep)), sources[up]);
        upper[ui] = acc;
    };
    // The same four bins at a time, where every neighbour exists.
    const float lowest = -static_cast<float>(lookupPad), highest = static_cast<float>(bands + lookupPad - 2);
    const F4 low = splat(lowest), high = splat(highest), steps = splat(farStep);
    const LaneLookup lookLanes{reinterpret_cast<const float*>(current), low, high};
    // out[j]·look(map[j] − offset)·conj(source[j]) for the four bins j from `at`.
    const auto upperLanes = [&](std::size_t at, F4 offset, F4& re, F4& im)
    {
        F4 map, slope, lr, li, orr, oi, xr, xi, pr, pi;
        loadSplit(&pitchMap[at], map, slope);
        lookLanes(map - offset, lr, li);
        loadSplit(out + at, orr, oi);
        complexMultiply(orr, oi, lr, li, xr, xi);
        loadSplit(sources + at, pr, pi);
        complexMultiplyConj(xr, xi, pr, pi, re, im);
    };
    int i = 0;
    for (; i < std::min(step, bands); ++i)
        factorsOf(i);
    for (; i + 4 <= bands - step; i += 4)
    {
        const auto ui = static_cast<std::size_t>(i);
        F4 sr, si, map, slope, lr, li, xr, xi, yr, yi;
        loadSplit(sources + ui, sr, si);
        loadSplit(&pitchMap[ui], map, slope);
        const F4 lower = load(lowerOffsets + ui), higher = load(upperOffsets + ui);
        lookLanes(map - lower, lr, li);
        complexMultiplyConj(sr, si, lr, li, xr, xi);
        storeSplit(near + ui, xr, xi);
        lookLanes(map - lower * steps, lr, li);
        complexMultiplyConj(sr, si, lr, li, xr, xi);
        storeSplit(far + ui, xr, xi);
        upperLanes(ui + 1, higher, xr, xi);
        upperLanes(ui + static_cast<std::size_t>(step), higher * steps, yr, yi);
        storeSplit(upper + ui, xr + yr, xi + yi);
    }
    for (; i < bands; ++i)
        factorsOf(i);

    Complex below{};
    for (i = 0; i < bands; ++i)
    {
        const auto ui = static_cast<std::size_t>(i);
        Complex acc = upper[ui];
        if (i >= 1)
            acc += mul(below, near[ui]);
        if (i >= step)
            acc += mul(out[ui - static_cast<std::size_t>(step)], far[ui]);
        below = atPower(acc, sources[ui], power[ui]);
        out[ui] = below;
    }
    // The portable rows now hold this block's factors, above any bins the next block may skip.
    factorsZeroFrom = ub;
}

// One channel, offsets fixed at u: every neighbour term is an output bin times a factor
// prepared by predict(). The upper neighbours still hold their predictions when bin i is
// reached, so their two terms are summed beforehand, four bins at a time; the sequential
// part is then two complex products, a norm and a scale per bin.
template <typename Sample, typename Tag>
void WyvelStretch<Sample, Tag>::phasePassSingle() noexcept
{
    const int bands = bandCount;
    const int step = neighbourStep(); // ≥ 1 here
#if WYVEL_WIDE_KERNELS
    if (widePhasePass())
    {
        // The bins from readBands up are zero and stay so (see predict()).
        wide::phasePassSingle(reinterpret_cast<float*>(bandState.data()),
                              pairsIn(widePairs, static_cast<std::size_t>(bands)),
                              reinterpret_cast<const float*>(predictedSource.data()), bands, step, readBands);
        return;
    }
#endif
    const float* power = predictedPower.data();
    const Complex* sources = predictedSource.data();
    const Complex* near = lowerNear.data();
    const Complex* far = lowerFar.data();
    auto* out = reinterpret_cast<Complex*>(bandState.data());
    Complex* upper = upperTerms.data();

    // upper[i] = out[i+1]·conj(near[i+1]) + out[i+step]·conj(far[i+step]), zero beyond the spectrum.
    const int inner = std::max(bands - step, 0);
    int i = 0;
    {
        using namespace linear::lanes;
        const auto loadSplit = [](const Complex* p, F4& re, F4& im)
        {
            const auto* f = reinterpret_cast<const float*>(p);
            deinterleave(load(f), load(f + 4), re, im);
        };
        for (; i + 4 <= inner; i += 4)
        {
            F4 ar, ai, br, bi, cr, ci, dr, di, xr, xi, yr, yi;
            loadSplit(out + i + 1, ar, ai);
            loadSplit(near + i + 1, br, bi);
            loadSplit(out + i + step, cr, ci);
            loadSplit(far + i + step, dr, di);
            complexMultiplyConj(ar, ai, br, bi, xr, xi);
            complexMultiplyConj(cr, ci, dr, di, yr, yi);
            F4 lo, hi;
            interleave(xr + yr, xi + yi, lo, hi);
            store(reinterpret_cast<float*>(upper + i), lo);
            store(reinterpret_cast<float*>(upper + i) + 4, hi);
        }
    }
    for (; i < bands; ++i)
    {
        Complex acc{};
        if (i < bands - 1)
            acc = mulConj(out[i + 1], near[i + 1]);
        if (i < bands - step)
            acc += mulConj(out[i + step], far[i + step]);
        upper[i] = acc;
    }

    Complex below{};
    const auto finish = [&](int j, Complex acc)
    {
        below = atPower(acc, sources[j], power[j]);
        out[j] = below;
    };
    const int first = std::min(step, bands);
    for (i = 0; i < first; ++i)
    {
        Complex acc{};
        if (i >= 1)
            acc = mul(below, near[i]);
        finish(i, acc + upper[i]);
    }
    for (; i < bands; ++i)
        finish(i, (mul(below, near[i]) + mul(out[i - step], far[i])) + upper[i]);
}

template <typename Sample, typename Tag>
void WyvelStretch<Sample, Tag>::phasePassGeneral() noexcept
{
    const int bands = bandCount;
    const auto ub = static_cast<std::size_t>(bands);
    const int step = neighbourStep();
    const float u = std::max(flags.timeRatio, 0.5f);
    const bool randomOffsets = u > 2.0f;
    const auto channelCount = static_cast<std::size_t>(channels);

    for (int i = 0; i < bands; ++i)
    {
        const auto ui = static_cast<std::size_t>(i);
        std::size_t a = 0;
        for (std::size_t c = 1; c < channelCount; ++c)
            if (predictedPower[c * ub + ui] > predictedPower[a * ub + ui])
                a = c;
        Band* band = bandState.data() + a * ub;
        const Complex* sources = predictedSource.data() + a * ub;
        const Complex* row = paddedCurrent.data() + a * (ub + 2 * lookupPad) + lookupPad;
        const auto current = [row](int j) { return row[j]; };

        const float lowerOffset = randomOffsets ? nextRandom() * (2.0f * u - 4.0f) + (4.0f - u) : u;
        const Complex target = sources[i];
        const float source = pitchMap[ui].sourceBin;
        Complex acc{};
        if (i >= 1)
            acc = mulConj(mul(band[i - 1].result, target), at(current, locate(source - lowerOffset, bands), bands));
        if (i >= step)
            acc += mulConj(mul(band[i - step].result, target),
                           at(current, locate(source - lowerOffset * static_cast<float>(step), bands), bands));
        const float upperOffset = randomOffsets ? nextRandom() * (2.0f * u - 4.0f) + (4.0f - u) : u;
        if (i < bands - 1)
        {
            const auto up = static_cast<std::size_t>(i + 1);
            acc +=
                mulConj(mul(band[up].result, at(current, locate(pitchMap[up].sourceBin - upperOffset, bands), bands)),
                        sources[up]);
        }
        if (i < bands - step)
        {
            const auto up = static_cast<std::size_t>(i + step);
            const float position = pitchMap[up].sourceBin - upperOffset * static_cast<float>(step);
            acc += mulConj(mul(band[up].result, at(current, locate(position, bands), bands)), sources[up]);
        }
        const Complex out = atPower(acc, target, predictedPower[a * ub + ui]);
        band[i].result = out;

        for (std::size_t j = 0; j < channelCount; ++j)
        {
            if (j == a)
                continue;
            const Complex otherSource = predictedSource[j * ub + ui];
            bandState[j * ub + ui].result =
                atPower(mulConj(mul(out, otherSource), target), otherSource, predictedPower[j * ub + ui]);
        }
    }
}

template void WyvelStretch<float, void>::predict() noexcept;
template void WyvelStretch<float, void>::phasePass() noexcept;
} // namespace wyvel::stretch

// Output bins: magnitude from the mapped input power, phase continued in time and locked to neighbours.
#include "WyvelStretch.h"

#include "Kernels.h"
#include "Lanes.h"
#include "SpectralMath.h"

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
} // namespace

// predict() a vector of output bins at a time (see kernels::Table::predict). Returns the
// first bin left for the scalar loop.
template <typename Sample, typename Tag>
std::size_t WyvelStretch<Sample, Tag>::predictBlocks(std::size_t channel, bool rotateResults, bool prepareNeighbours,
                                                     float u, float farOffset) noexcept
{
    const auto ub = static_cast<std::size_t>(bandCount);
    const std::size_t stride = ub + 2 * lookupPad;
    kernels::PredictJob job;
    job.map = &pitchMap[0].sourceBin;
    job.power = powerRows + channel * stride + lookupPad;
    job.current = reinterpret_cast<const float*>(currentRows + channel * stride + lookupPad);
    job.previous = reinterpret_cast<const float*>(previousRows + channel * stride + lookupPad);
    job.turns = reinterpret_cast<const float*>(rotation.data() + lookupPad);
    job.result = reinterpret_cast<float*>(bandState.data() + channel * ub);
    job.predictedPower = predictedPower.data() + channel * ub;
    job.predictedSource = reinterpret_cast<float*>(predictedSource.data() + channel * ub);
    job.pairs = pairRows();
    job.bands = bandCount;
    job.reading = readBands;
    job.low = -static_cast<float>(lookupPad);
    job.high = static_cast<float>(bandCount + lookupPad - 2);
    job.nearOffset = u;
    job.farOffset = farOffset;
    job.turnStep = turnStep;
    job.turnSquarings = turnSquarings;
    job.rotateResults = rotateResults;
    job.neighbours = prepareNeighbours;
    return kernelTable->predict(job);
}

// The phase pass reads the factors of bins above those it finishes; in the bins predict()
// skips they must be zero, as computing them would make them.
template <typename Sample, typename Tag>
void WyvelStretch<Sample, Tag>::clearNeighbourFactors(std::size_t from, std::size_t to) noexcept
{
    const kernels::NeighbourPairs pairs = pairRows();
    for (float* row : {pairs.nearRe, pairs.nearIm, pairs.farRe, pairs.farIm, pairs.power})
        clearFloats(row + 2 * from, 2 * (to - from));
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
        const float* power = powerRows + c * stride + lookupPad;
        const Complex* current = currentRows + c * stride + lookupPad;
        const Complex* previous = previousRows + c * stride + lookupPad;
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
                const kernels::NeighbourPairs pairs = pairRows();
                const std::size_t j = 2 * m;
                pairs.nearRe[j] = pairs.nearRe[j + 1] = nearFactor.real();
                pairs.nearIm[j] = pairs.nearIm[j + 1] = nearFactor.imag();
                pairs.farRe[j] = pairs.farRe[j + 1] = farFactor.real();
                pairs.farIm[j] = pairs.farIm[j + 1] = farFactor.imag();
                pairs.power[j] = pairs.power[j + 1] = energy;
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
    const Complex* current = currentRows + lookupPad;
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
}

// One channel, offsets fixed at u: every neighbour term is an output bin times a factor
// prepared by predict() (see kernels::Table::phasePassSingle). The bins from readBands up are
// zero and stay so (see predict()).
template <typename Sample, typename Tag>
void WyvelStretch<Sample, Tag>::phasePassSingle() noexcept
{
    const int bands = bandCount;
    kernelTable->phasePassSingle(reinterpret_cast<float*>(bandState.data()), pairRows(),
                                 reinterpret_cast<const float*>(predictedSource.data()), bands, neighbourStep(),
                                 readBands);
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
        const Complex* row = currentRows + a * (ub + 2 * lookupPad) + lookupPad;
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
template int WyvelStretch<float, void>::neighbourStep() const noexcept;
} // namespace wyvel::stretch

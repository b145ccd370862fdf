// Output bins: magnitude from the mapped input power, phase continued in time and locked to neighbours.
#include "PhaseSynthesis.h"

#include "SpectralMath.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>

namespace wyvel::stretch
{
using namespace detail;

namespace
{
std::uint32_t reduceSeed(std::uint64_t value) noexcept
{
    const auto s = static_cast<std::uint32_t>(value % 2147483647u);
    return s == 0 ? 1u : s;
}

std::uint64_t deviceSeed() noexcept
{
    try
    {
        std::random_device device("/dev/urandom");
        return (static_cast<std::uint64_t>(device()) << 32) ^ device();
    }
    catch (...)
    {
        // No random device: the clock still differs between instances and runs.
        return static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    }
}
// x rescaled to `power` (x·√(power/|x|²)), or `fallback` rescaled when x all but vanishes.
Complex atPower(Complex x, Complex fallback, float power) noexcept
{
    const auto same = [](float v) { return v; };
    const float gain = linear::gainToPower(
        x, power, [](Complex z) { return norm(z); }, same,
        [fallback](Complex& z)
        {
            z = fallback;
            return norm(z);
        },
        same);
    return scale(x, gain);
}
} // namespace

PhaseSynthesis::PhaseSynthesis() : random(reduceSeed(deviceSeed())) {}

void PhaseSynthesis::seedRandom(std::uint64_t seed) noexcept
{
    random = reduceSeed(seed);
}

float PhaseSynthesis::nextRandom() noexcept
{
    // x mod (2³¹ − 1) by folding the bits above 31 back in, without a division.
    const std::uint64_t x = 48271u * static_cast<std::uint64_t>(random);
    std::uint64_t folded = (x & 2147483647u) + (x >> 31);
    if (folded >= 2147483647u)
        folded -= 2147483647u;
    random = static_cast<std::uint32_t>(folded);
    return static_cast<float>(random - 1) * (1.0f / 2147483648.0f);
}

void PhaseSynthesis::configure(int channelCount, int bands, int neighbourStep)
{
    channels = std::max(channelCount, 0);
    bandCount = bands;
    step = neighbourStep;
    const auto c = static_cast<std::size_t>(channels);
    const auto ub = static_cast<std::size_t>(bands);
    bandState.assign(c * ub, Band{});
    predictedPower.assign(c * ub, 0.0f);
    predictedSource.assign(c * ub, {});
    lowerNear.assign(ub, {});
    lowerFar.assign(ub, {});
    neighbourPairs.assign(10 * (ub + 2), 0.0f);
    upperTerms.assign(ub, {});
    offsetDraws.assign(2 * ub, 0.0f);
    // The nine rows predict() writes, for transforms of fewer bins than a vector.
    staging.assign(ub % stagedBins == 0 ? 0 : 9 * (2 * stagedBins + 4), 0.0f);
    readBands = 0;
    zeroFrom = factorsZeroFrom = 0;
}

void PhaseSynthesis::clearResults() noexcept
{
    std::fill(bandState.begin(), bandState.end(), Band{});
}

void PhaseSynthesis::forgetAll() noexcept
{
    clearResults();
    std::fill(predictedPower.begin(), predictedPower.end(), 0.0f);
    std::fill(predictedSource.begin(), predictedSource.end(), Complex{});
}

bool PhaseSynthesis::resultsFinite(const kernels::Table& loops) const noexcept
{
    const auto ub = static_cast<std::size_t>(bandCount);
    bool finite = true;
    for (std::size_t c = 0; c < static_cast<std::size_t>(channels); ++c)
        finite &= loops.allFinite(reinterpret_cast<const float*>(bandState.data() + c * ub), 2 * ub);
    return finite;
}

const std::complex<float>* PhaseSynthesis::results(std::size_t c) const noexcept
{
    static_assert(sizeof(Band) == sizeof(Complex), "the bands are read as an array of their results");
    return reinterpret_cast<const Complex*>(bandState.data() + c * static_cast<std::size_t>(bandCount));
}

kernels::NeighbourPairs PhaseSynthesis::pairRows() noexcept
{
    const std::size_t span = 2 * (static_cast<std::size_t>(bandCount) + 2);
    float* p = neighbourPairs.data();
    return {p, p + span, p + 2 * span, p + 3 * span, p + 4 * span};
}

bool PhaseSynthesis::fixedOffsets(float timeRatio) const noexcept
{
    const float u = std::max(timeRatio, 0.5f);
    return channels == 1 && step >= 1 && !(u > 2.0f);
}

std::size_t PhaseSynthesis::predictBlocks(const AnalysisRows& rows, const std::vector<PitchMapPoint>& map,
                                          std::size_t channel, bool rotateResults, bool prepareNeighbours, float u,
                                          float farOffset, const kernels::Table& loops) noexcept
{
    const auto ub = static_cast<std::size_t>(bandCount);
    const std::size_t at = channel * rows.stride + lookupPad;
    kernels::PredictJob job;
    job.map = &map[0].sourceBin;
    job.power = rows.power + at;
    job.current = reinterpret_cast<const float*>(rows.current + at);
    job.previous = reinterpret_cast<const float*>(rows.previous + at);
    job.turns = reinterpret_cast<const float*>(rows.turns);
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
    job.turnStep = rows.turnStep;
    job.turnSquarings = rows.turnSquarings;
    job.rotateResults = rotateResults;
    job.neighbours = prepareNeighbours;
    if (staging.empty())
        return loops.predict(job);

    // Fewer bins than a vector (windows of 8 samples or fewer): the kernel runs on a copy of
    // the rows it writes, one vector wide, whose extra bins read from source 0 and are dropped.
    const std::size_t floats = 2 * ub;
    float* stage = staging.data();
    const auto take = [&stage](const float* from, std::size_t count)
    {
        float* row = stage;
        std::copy(from, from + count, row);
        stage += 2 * stagedBins + 4;
        return row;
    };
    const float* result = job.result;
    const float* power = job.predictedPower;
    kernels::PredictJob staged = job;
    std::fill(staging.begin(), staging.end(), 0.0f);
    staged.map = take(job.map, floats);
    staged.result = take(result, floats);
    staged.predictedPower = take(power, ub);
    staged.predictedSource = take(job.predictedSource, 0);
    staged.pairs = {take(job.pairs.nearRe, 0), take(job.pairs.nearIm, 0), take(job.pairs.farRe, 0),
                    take(job.pairs.farIm, 0), take(job.pairs.power, 0)};
    staged.bands = static_cast<int>(stagedBins);
    loops.predict(staged);
    std::copy(staged.result, staged.result + floats, job.result);
    std::copy(staged.predictedPower, staged.predictedPower + ub, job.predictedPower);
    std::copy(staged.predictedSource, staged.predictedSource + floats, job.predictedSource);
    if (prepareNeighbours)
    {
        const kernels::NeighbourPairs& from = staged.pairs;
        const kernels::NeighbourPairs& to = job.pairs;
        for (const auto& [source, target] :
             {std::pair{from.nearRe, to.nearRe}, std::pair{from.nearIm, to.nearIm}, std::pair{from.farRe, to.farRe},
              std::pair{from.farIm, to.farIm}, std::pair{from.power, to.power}})
            std::copy(source, source + floats, target);
    }
    return ub;
}

// The phase pass reads the factors of bins above those it finishes; in the bins predict()
// skips they must be zero, as computing them would make them.
void PhaseSynthesis::clearNeighbourFactors(std::size_t from, std::size_t to, const kernels::Table& loops) noexcept
{
    const kernels::NeighbourPairs pairs = pairRows();
    for (float* row : {pairs.nearRe, pairs.nearIm, pairs.farRe, pairs.farIm, pairs.power})
        loops.fill(row + 2 * from, 2 * (to - from), 0.0f);
}

void PhaseSynthesis::predict(const AnalysisRows& rows, const std::vector<PitchMapPoint>& pitchMap, float timeRatio,
                             bool rotateResults, bool skipBeyond, const kernels::Table& loops) noexcept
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
    const float u = std::max(timeRatio, 0.5f);
    const bool prepareNeighbours = channels == 1 && !(u > 2.0f);
    const float farOffset = u * static_cast<float>(step);
    for (std::size_t c = 0; c < static_cast<std::size_t>(channels); ++c)
    {
        Band* band = bandState.data() + c * ub;
        float* energies = predictedPower.data() + c * ub;
        Complex* sources = predictedSource.data() + c * ub;
        // Whole vectors of bins from 0, the last one reaching `reading` or beyond.
        const std::size_t m = predictBlocks(rows, pitchMap, c, rotateResults, prepareNeighbours, u, farOffset, loops);
        written = std::max(m, reading);
        if (zeroFrom > written)
        {
            loops.fill(reinterpret_cast<float*>(band + written), 2 * (zeroFrom - written), 0.0f);
            loops.fill(energies + written, zeroFrom - written, 0.0f);
            loops.fill(reinterpret_cast<float*>(sources + written), 2 * (zeroFrom - written), 0.0f);
        }
    }
    zeroFrom = written;
    if (prepareNeighbours)
    {
        if (factorsZeroFrom > written)
            clearNeighbourFactors(written, factorsZeroFrom, loops);
        factorsZeroFrom = written;
    }
}

void PhaseSynthesis::phasePass(const AnalysisRows& rows, const std::vector<PitchMapPoint>& map, float timeRatio,
                               const kernels::Table& loops) noexcept
{
    const float u = std::max(timeRatio, 0.5f);
    if (channels == 1 && step >= 1)
    {
        if (u > 2.0f)
            phasePassRandom(rows, map, u, loops);
        else
            // Offsets fixed at u: every neighbour term is an output bin times a factor prepared
            // by predict() (see kernels::Table::phasePassSingle). The bins from readBands up are
            // zero and stay so (see predict()).
            loops.phasePassSingle(reinterpret_cast<float*>(bandState.data()), pairRows(),
                                  reinterpret_cast<const float*>(predictedSource.data()), bandCount, step, readBands);
    }
    else
        phasePassGeneral(rows, map, u);
}

void PhaseSynthesis::phasePassPair(PhaseSynthesis& a, PhaseSynthesis& b, const kernels::Table& loops) noexcept
{
    loops.phasePassPair(reinterpret_cast<float*>(a.bandState.data()), a.pairRows(),
                        reinterpret_cast<const float*>(a.predictedSource.data()), a.readBands,
                        reinterpret_cast<float*>(b.bandState.data()), b.pairRows(),
                        reinterpret_cast<const float*>(b.predictedSource.data()), b.readBands, a.bandCount, a.step);
}

// One channel with random offsets: the first block after a restart or a long silence. The
// offsets do not depend on any result, so they are all drawn first, in the order the pass
// draws them, and every lookup is made ahead of the sequential part, which is then that of
// the fixed offsets, so this block costs what an ordinary one does.
void PhaseSynthesis::phasePassRandom(const AnalysisRows& rows, const std::vector<PitchMapPoint>& pitchMap, float u,
                                     const kernels::Table& loops) noexcept
{
    const int bands = bandCount;
    const auto ub = static_cast<std::size_t>(bands);
    const auto farStep = static_cast<float>(step); // ≥ 1 here
    float* lowerOffsets = offsetDraws.data();
    float* upperOffsets = lowerOffsets + ub;
    for (std::size_t i = 0; i < ub; ++i)
    {
        lowerOffsets[i] = nextRandom() * (2.0f * u - 4.0f) + (4.0f - u);
        upperOffsets[i] = nextRandom() * (2.0f * u - 4.0f) + (4.0f - u);
    }
    const Complex* current = rows.current + lookupPad;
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
    // Where every neighbour exists, whole vectors of bins from the table.
    int i = 0;
    for (; i < std::min(step, bands); ++i)
        factorsOf(i);
    kernels::RandomPassJob job;
    job.map = &pitchMap[0].sourceBin;
    job.current = reinterpret_cast<const float*>(current);
    job.sources = reinterpret_cast<const float*>(sources);
    job.out = reinterpret_cast<const float*>(out);
    job.lowerOffsets = lowerOffsets;
    job.upperOffsets = upperOffsets;
    job.near = reinterpret_cast<float*>(near);
    job.far = reinterpret_cast<float*>(far);
    job.upper = reinterpret_cast<float*>(upper);
    job.step = step;
    job.first = i;
    job.end = bands - step;
    job.low = -static_cast<float>(lookupPad);
    job.high = static_cast<float>(bands + lookupPad - 2);
    i = static_cast<int>(loops.randomPassTerms(job));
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

void PhaseSynthesis::phasePassGeneral(const AnalysisRows& rows, const std::vector<PitchMapPoint>& pitchMap,
                                      float u) noexcept
{
    const int bands = bandCount;
    const auto ub = static_cast<std::size_t>(bands);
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
        const Complex* row = rows.current + a * rows.stride + lookupPad;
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

} // namespace wyvel::stretch

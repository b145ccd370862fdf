#include "WyvelStretch.h"

#include "Lanes.h"
#include "Recursions.h"

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <numbers>
#include <random>

namespace wyvel::stretch
{
namespace
{
using Complex = std::complex<float>;

// Plain complex products: std::complex's NaN-recovery path is not wanted here.
inline Complex mul(Complex a, Complex b) noexcept
{
    return {a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real()};
}

inline Complex mulConj(Complex a, Complex b) noexcept
{
    return {a.real() * b.real() + a.imag() * b.imag(), a.imag() * b.real() - a.real() * b.imag()};
}

inline float norm(Complex a) noexcept
{
    return a.real() * a.real() + a.imag() * a.imag();
}

inline Complex scale(Complex a, float s) noexcept
{
    return {a.real() * s, a.imag() * s};
}

// Rounds half away from zero the way the block timing does: add 0.49999997 with the sign, truncate.
inline int roundAway(float x) noexcept
{
    return static_cast<int>(x + std::copysign(0.49999997f, x));
}

// Clamps a bin position into [lo, hi] before converting, so huge positions cannot overflow an int.
inline int clampedBin(float x, int lo, int hi) noexcept
{
    if (!(x > static_cast<float>(lo)))
        return lo;
    if (!(x < static_cast<float>(hi)))
        return hi;
    return static_cast<int>(x);
}

inline int ceilBin(float x, int lo, int hi) noexcept
{
    return clampedBin(std::ceil(x), lo, hi);
}

// Linear interpolation between bins ⌊p⌋ and ⌊p⌋ + 1 of a field; bins outside 0..B−1 read zero.
// The same lookup split in two: where position p falls (clamped to [−1, B], which reads the
// same zeros outside the spectrum) and the interpolation of any field at that place.
struct Place
{
    int lo;
    float f;
};

inline Place locate(float p, int bands) noexcept
{
    p = std::min(std::max(-1.0f, p), static_cast<float>(bands)); // a NaN position becomes −1
    auto lo = static_cast<int>(p);
    if (static_cast<float>(lo) > p)
        --lo;
    return {lo, p - static_cast<float>(lo)};
}

template <typename Field>
inline auto at(const Field& field, Place place, int bands) noexcept -> decltype(field(0))
{
    using Value = decltype(field(0));
    const Value a = static_cast<unsigned>(place.lo) < static_cast<unsigned>(bands) ? field(place.lo) : Value{};
    const Value b = static_cast<unsigned>(place.lo + 1) < static_cast<unsigned>(bands) ? field(place.lo + 1) : Value{};
    return a + (b - a) * place.f;
}

// Branch-free lookup in a copy padded with `lookupPad` zeros on both sides: clamping the
// position into the padding reads exactly the zeros the spectrum's outside stands for.
constexpr int lookupPad = 8;

inline Place locatePadded(float p, int bands) noexcept
{
    p = std::min(std::max(-static_cast<float>(lookupPad), p), static_cast<float>(bands + lookupPad - 2));
    auto lo = static_cast<int>(p);
    lo -= static_cast<int>(static_cast<float>(lo) > p);
    return {lo, p - static_cast<float>(lo)};
}

template <typename T>
inline T lerp(const T* padded, Place place) noexcept
{
    const T a = padded[place.lo], b = padded[place.lo + 1];
    return a + (b - a) * place.f;
}

// e^(iφ) for φ = f·step·2^squarings, f in [0, 1) and step ≤ 0.7: the series of cosine and sine
// to the eighth and ninth power (error below 1e-8 there), then doubled `squarings` times.
// f = 0 gives exactly 1. Written once for plain floats and for lanes (`k` makes a constant).
template <typename T, typename Constant>
inline void fractionalTurn(T f, float step, int squarings, Constant k, T& cosine, T& sine) noexcept
{
    const T x = f * k(step);
    const T x2 = x * x;
    sine = x * (k(1.0f) + x2 * (k(-1.0f / 6.0f) +
                                x2 * (k(1.0f / 120.0f) + x2 * (k(-1.0f / 5040.0f) + x2 * k(1.0f / 362880.0f)))));
    cosine = k(1.0f) + x2 * (k(-0.5f) + x2 * (k(1.0f / 24.0f) + x2 * (k(-1.0f / 720.0f) + x2 * k(1.0f / 40320.0f))));
    for (int i = 0; i < squarings; ++i)
    {
        const T product = cosine * sine;
        cosine = cosine * cosine - sine * sine;
        sine = product + product;
    }
}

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
} // namespace

template <typename Sample, typename Tag>
WyvelStretch<Sample, Tag>::WyvelStretch()
{
    static_assert(std::is_same_v<Sample, float> && std::is_void_v<Tag>, "built for <float, void> only");
    random = reduceSeed(deviceSeed());
}

template <typename Sample, typename Tag>
void WyvelStretch<Sample, Tag>::seedRandom(std::uint64_t seed) noexcept
{
    random = reduceSeed(seed);
}

template <typename Sample, typename Tag>
void WyvelStretch<Sample, Tag>::configure(int channelCount, int windowLength, int hopLength, bool spread)
{
    spreadWork = spread;
    channels = std::max(channelCount, 0);
    const auto c = static_cast<std::size_t>(channels);
    const auto length = static_cast<std::size_t>(std::max(windowLength, 1));
    const auto hop = static_cast<std::size_t>(std::max(hopLength, 1));
    stft.setup(c, c, length, length + hop + 1);
    stft.setInterval(hop, linear::WindowShape::kaiser);
    stft.reset(0.1f);
    bandCount = static_cast<int>(stft.binCount);
    const auto bands = stft.binCount;

    bandState.assign(c * bands, Band{});
    peakList.clear();
    peakList.reserve(bands / 2);
    powerSum.assign(bands, 0.0f);
    powerSmooth.assign(bands, 0.0f);
    pitchMap.assign(bands, PitchMapPoint{});
    predictions.assign(c * bands, Prediction{});
    samplesSinceBlock = ~std::uint64_t{0};
    flags = {};
    envelope.assign(bands + 2, 0.0f);
    inputScratch.assign(length + hop, 0.0f);

    const auto n = static_cast<float>(stft.fftLength);
    const auto twoPiHop = static_cast<float>(2.0 * std::numbers::pi * static_cast<double>(hop));
    const float start = twoPiHop * 0.5f / n, step = twoPiHop / n;
    const Complex first{std::cos(start), std::sin(start)};
    const Complex w{std::cos(step), std::sin(step)};
    rotation.resize(bands + 2 * lookupPad);
    Complex* turns = rotation.data() + lookupPad;
    Complex z = first;
    for (int b = 0; b < bandCount + lookupPad; ++b)
    {
        turns[b] = z;
        z = mul(z, w);
    }
    z = first;
    for (int b = -1; b >= -lookupPad; --b)
    {
        z = mulConj(z, w);
        turns[b] = z;
    }
    turnSquarings = 0;
    double reduced = 2.0 * std::numbers::pi * static_cast<double>(hop) / static_cast<double>(stft.fftLength);
    while (reduced > 0.7)
    {
        reduced *= 0.5;
        ++turnSquarings;
    }
    turnStep = static_cast<float>(reduced);
    const std::size_t padded = c * (bands + 2 * lookupPad);
    paddedCurrent.assign(padded, {});
    paddedPrevious.assign(padded, {});
    paddedPower.assign(padded, 0.0f);
    lowerNear.assign(bands, {});
    lowerFar.assign(bands, {});
    upperTerms.assign(bands, {});
}

template <typename Sample, typename Tag>
void WyvelStretch<Sample, Tag>::restart() noexcept
{
    stft.reset(0.1f);
    lastInputIndex = -1;
    clearBands();
    samplesSinceBlock = ~std::uint64_t{0};
    flags = {};
    quietSamples = 0;
    baseSum = baseWeight = 0.0f;
}

template <typename Sample, typename Tag>
void WyvelStretch<Sample, Tag>::clearBands() noexcept
{
    std::fill(bandState.begin(), bandState.end(), Band{});
    std::fill(paddedCurrent.begin(), paddedCurrent.end(), Complex{});
    std::fill(paddedPrevious.begin(), paddedPrevious.end(), Complex{});
}

template <typename Sample, typename Tag>
float WyvelStretch<Sample, Tag>::nextRandom() noexcept
{
    random = static_cast<std::uint32_t>((48271u * static_cast<std::uint64_t>(random)) % 2147483647u);
    return static_cast<float>(random - 1) * (1.0f / 2147483648.0f);
}

template <typename Sample, typename Tag>
void WyvelStretch<Sample, Tag>::startBlock(int inputInterval) noexcept
{
    const auto hop = static_cast<int>(stft.hop);
    flags.freshInput = inputInterval > 0;
    flags.reanalyse = flags.freshInput && std::abs(hop - inputInterval) >= 2;
    flags.pitchMapping = pitchRatio != 1.0f;
    flags.formantWork = formantRatio != 1.0f || (flags.pitchMapping && keepFormants);
    flags.timeRatio = static_cast<float>(hop) / static_cast<float>(std::max(inputInterval, 1));
    runBlock();
}

template <typename Sample, typename Tag>
void WyvelStretch<Sample, Tag>::runBlock() noexcept
{
    analyse();
    if (flags.pitchMapping)
        buildPitchMap();
    else
        for (int b = 0; b < bandCount; ++b)
            pitchMap[static_cast<std::size_t>(b)] = {static_cast<float>(b), 1.0f};
    if (flags.formantWork)
        compensateFormants();
    predict();
    phasePass();
    synthesise();
}

template <typename Sample, typename Tag>
void WyvelStretch<Sample, Tag>::analyse() noexcept
{
    using namespace linear::lanes;
    const auto bands = static_cast<std::size_t>(bandCount);
    const std::size_t stride = bands + 2 * lookupPad;
    // The handover of the last fresh block (previous = current) happens here: without a
    // re-analysis the rows simply trade places, and the new spectrum overwrites the old one.
    if (flags.freshInput && !flags.reanalyse)
        paddedPrevious.swap(paddedCurrent);
    const auto* turns = reinterpret_cast<const float*>(rotation.data() + lookupPad);
    for (std::size_t c = 0; c < static_cast<std::size_t>(channels); ++c)
    {
        Complex* current = paddedCurrent.data() + c * stride + lookupPad;
        Complex* previous = paddedPrevious.data() + c * stride + lookupPad;
        float* power = paddedPower.data() + c * stride + lookupPad;
        if (!flags.freshInput)
        {
            // The same input again: the last block's handover left previous equal to current.
            std::copy(current, current + bands, previous);
            for (std::size_t b = 0; b < bands; ++b)
                power[b] = norm(current[b]);
            continue;
        }
        if (flags.reanalyse)
        {
            stft.analyseStep(c, stft.hop);
            const Complex* spectrum = stft.spectrum(c);
            std::copy(spectrum, spectrum + bands, previous);
        }
        stft.analyseStep(c, 0);
        const Complex* spectrum = stft.spectrum(c);
        std::copy(spectrum, spectrum + bands, current);
        // The previous frame stays as analysed: the prediction rotates it after interpolating,
        // by the advance of the exact position it reads. The output bins turn by their own advance.
        auto* result = reinterpret_cast<float*>(bandState.data() + c * bands);
        const auto* in = reinterpret_cast<const float*>(spectrum);
        std::size_t b = 0;
        for (; b + 4 <= bands; b += 4)
        {
            F4 sr, si, rr, ri, tr, ti, pr, pi;
            deinterleave(load(in + 2 * b), load(in + 2 * b + 4), sr, si);
            store(power + b, sr * sr + si * si);
            deinterleave(load(result + 2 * b), load(result + 2 * b + 4), rr, ri);
            deinterleave(load(turns + 2 * b), load(turns + 2 * b + 4), tr, ti);
            complexMultiply(rr, ri, tr, ti, pr, pi);
            F4 lo, hi;
            interleave(pr, pi, lo, hi);
            store(result + 2 * b, lo);
            store(result + 2 * b + 4, hi);
        }
        Band* band = bandState.data() + c * bands;
        const Complex* turn = rotation.data() + lookupPad;
        for (; b < bands; ++b)
        {
            power[b] = norm(spectrum[b]);
            band[b].result = mul(band[b].result, turn[b]);
        }
    }
}

template <typename Sample, typename Tag>
void WyvelStretch<Sample, Tag>::buildPitchMap() noexcept
{
    const auto bands = static_cast<std::size_t>(bandCount);
    const std::size_t stride = bands + 2 * lookupPad;
    const float* power = paddedPower.data() + lookupPad;
    std::copy(power, power + bands, powerSum.data());
    for (std::size_t c = 1; c < static_cast<std::size_t>(channels); ++c)
        for (std::size_t b = 0; b < bands; ++b)
            powerSum[b] += power[c * stride + b];
    std::copy(powerSum.begin(), powerSum.end(), powerSmooth.begin());
    smoothCarry = 0.0f;
    smoothPowers();
    findPeaks();
    fillPitchMap();
}

template <typename Sample, typename Tag>
void WyvelStretch<Sample, Tag>::smoothPowers() noexcept
{
    const float k = 1.0f / (0.5f * (static_cast<float>(stft.fftLength) / static_cast<float>(stft.hop)) + 1.0f);
    float carry = smoothCarry;
    float* x = powerSmooth.data();
    for (int run = 0; run < 2; ++run)
    {
        recursions::smooth(x, bandCount, k, carry, true);
        recursions::smooth(x, bandCount, k, carry, false);
    }
    smoothCarry = carry;
}

template <typename Sample, typename Tag>
void WyvelStretch<Sample, Tag>::findPeaks() noexcept
{
    peakList.clear();
    const int bands = bandCount;
    const auto n = static_cast<float>(stft.fftLength);
    int b = 0;
    while (b < bands)
    {
        if (!(powerSum[static_cast<std::size_t>(b)] > powerSmooth[static_cast<std::size_t>(b)]))
        {
            ++b;
            continue;
        }
        float weighted = 0.0f, total = 0.0f;
        while (b < bands && powerSum[static_cast<std::size_t>(b)] > powerSmooth[static_cast<std::size_t>(b)])
        {
            weighted += static_cast<float>(b) * powerSum[static_cast<std::size_t>(b)];
            total += powerSum[static_cast<std::size_t>(b)];
            ++b;
        }
        const float centre = weighted / (total + 1e-30f);
        if (peakList.size() < peakList.capacity())
            peakList.push_back({centre, n * (pitchRatio * (centre + 0.5f) / n) - 0.5f});
        ++b; // the bin that ended the region is not examined again
    }
}

template <typename Sample, typename Tag>
void WyvelStretch<Sample, Tag>::fillPitchMap() noexcept
{
    const int bands = bandCount;
    PitchMapPoint* map = pitchMap.data();
    if (peakList.empty())
    {
        for (int b = 0; b < bands; ++b)
            map[b] = {static_cast<float>(b), 1.0f};
        return;
    }
    const Peak& first = peakList.front();
    const float firstOffset = first.fromBin - first.toBin;
    for (int b = 0, end = ceilBin(first.toBin, 0, bands); b < end; ++b)
        map[b] = {static_cast<float>(b) + firstOffset, 1.0f};
    for (std::size_t j = 1; j < peakList.size(); ++j)
    {
        const Peak& p = peakList[j - 1];
        const Peak& q = peakList[j];
        const float span = q.toBin - p.toBin;
        const float inverseSpan = 1.0f / (span + 1e-30f);
        const float o0 = p.fromBin - p.toBin;
        const float delta = (q.fromBin - q.toBin) - o0;
        for (int b = ceilBin(p.toBin, 0, bands), end = ceilBin(q.toBin, 0, bands); b < end; ++b)
        {
            const float t = (static_cast<float>(b) - p.toBin) * inverseSpan;
            map[b] = {static_cast<float>(b) + o0 + delta * t * t * (3.0f - 2.0f * t),
                      1.0f + delta * 6.0f * t * (1.0f - t) * inverseSpan};
        }
    }
    const Peak& last = peakList.back();
    const float lastOffset = last.fromBin - last.toBin;
    for (int b = clampedBin(std::trunc(last.toBin), 0, bands); b < bands; ++b)
        map[b] = {static_cast<float>(b) + lastOffset, 1.0f};
}

template <typename Sample, typename Tag>
void WyvelStretch<Sample, Tag>::compensateFormants() noexcept
{
    const int bands = bandCount;
    const auto ub = static_cast<std::size_t>(bands);
    float* env = envelope.data();
    const std::size_t stride = ub + 2 * lookupPad;
    float* power = paddedPower.data() + lookupPad;
    std::fill(envelope.begin(), envelope.end(), 0.0f);
    for (std::size_t c = 0; c < static_cast<std::size_t>(channels); ++c)
        for (std::size_t b = 0; b < ub; ++b)
            env[b] += power[c * stride + b];

    // F1: the three largest local maxima give the harmonic spacing.
    int a1 = 0, a2 = 0, a3 = 0;
    for (int b = 1; b + 1 < bands; ++b)
    {
        const float v = env[b];
        if (!(env[b - 1] <= v && env[b + 1] < v) || !(v > env[a3]))
            continue;
        if (v <= env[a2])
            a3 = b;
        else if (v <= env[a1])
        {
            a3 = a2;
            a2 = b;
        }
        else
        {
            a3 = a2;
            a2 = a1;
            a1 = b;
        }
    }
    const float top = env[a1];
    int k = a1;
    const auto reduce = [&k](int other)
    {
        const int d = std::abs(other - k);
        if (d > k / 8 && d < (7 * k) / 8)
            k %= d;
    };
    if (static_cast<double>(env[a2]) > 0.1 * static_cast<double>(top))
    {
        reduce(a2);
        if (static_cast<double>(env[a3]) > 0.01 * static_cast<double>(top))
            reduce(a3);
    }
    baseSum += (static_cast<float>(k) * top - baseSum) * 0.25f;
    baseWeight += (top - baseWeight) * 0.25f;
    baseBin = baseSum / (baseWeight + 1e-30f);

    // F2: close the envelope over the gaps between harmonics, peaks first, then valleys.
    const float q = 1.0f - 1.0f / (0.5f * baseBin + 1.0f);
    const float inverseQ = 1.0f / (q + 1e-30f);
    float s = 0.0f;
    for (bool downward : {true, false, true, false})
        recursions::hold<true>(env, bands, q, s, downward);
    for (bool downward : {true, false, true, false})
        recursions::hold<false>(env, bands, inverseQ, s, downward);

    // F3: scale each bin's power by the envelope where it will sound over the envelope where it is.
    const auto n = static_cast<float>(stft.fftLength);
    const float move = (keepFormants ? pitchRatio : 1.0f) * inverseFormantRatio;
    float* factors = powerSmooth.data(); // free once the peaks are found
    int b = 0;
    {
        using namespace linear::lanes;
        const float ramp[4] = {0.0f, 1.0f, 2.0f, 3.0f};
        const F4 half = splat(0.5f), vn = splat(n), vmove = splat(move), zero = splat(0.0f);
        const F4 upper = splat(static_cast<float>(bands)), tiny = splat(1e-30f);
        F4 index = load(ramp);
        for (; b + 4 <= bands; b += 4, index = index + splat(4.0f))
        {
            const F4 pos = (index + half) / vn * vmove * vn - half;
            std::int32_t lo[4];
            const F4 f = floorParts(min(max(pos, zero), upper), lo);
            const F4 a = gather(env, lo), c = gather(env + 1, lo);
            const F4 v = select(less(pos, zero), zero, a + (c - a) * f);
            store(factors + b, v / (load(env + b) + tiny));
        }
    }
    for (; b < bands; ++b)
    {
        const float g = (static_cast<float>(b) + 0.5f) / n * move;
        const float pos = g * n - 0.5f;
        float v = 0.0f;
        if (pos >= 0.0f)
        {
            const float p = std::min(static_cast<float>(bands), pos);
            const auto lo = static_cast<int>(p);
            v = env[lo] + (env[lo + 1] - env[lo]) * (p - static_cast<float>(lo));
        }
        factors[b] = v / (env[b] + 1e-30f);
    }
    for (std::size_t c = 0; c < static_cast<std::size_t>(channels); ++c)
        for (std::size_t j = 0; j < ub; ++j)
            power[c * stride + j] *= factors[j];
}

template <typename Sample, typename Tag>
int WyvelStretch<Sample, Tag>::neighbourStep() const noexcept
{
    return roundAway(static_cast<float>(stft.fftLength) / static_cast<float>(stft.hop));
}

// predict() four output bins at a time: the lookups become gathers, the arithmetic runs in lanes.
// Returns the first bin left for the scalar loop.
template <typename Sample, typename Tag>
std::size_t WyvelStretch<Sample, Tag>::predictBlocks(Band* band, Prediction* prediction, const float* power,
                                                     const std::complex<Sample>* current,
                                                     const std::complex<Sample>* previous, bool prepareNeighbours,
                                                     float u, float farOffset) noexcept
{
    using namespace linear::lanes;
    const auto ub = static_cast<std::size_t>(bandCount);
    const F4 low = splat(-static_cast<float>(lookupPad)), high = splat(static_cast<float>(bandCount + lookupPad - 2));
    const F4 zero = splat(0.0f), floor = splat(1e-15f), one = splat(1.0f);
    const auto* cur = reinterpret_cast<const float*>(current);
    const auto* prev = reinterpret_cast<const float*>(previous);
    const auto* turns = reinterpret_cast<const float*>(rotation.data() + lookupPad);
    const auto lookComplex = [&](F4 position, F4& re, F4& im)
    {
        std::int32_t lo[4];
        const F4 f = floorParts(min(max(position, low), high), lo);
        F4 ar, ai, br, bi;
        gatherComplex(cur, lo, ar, ai);
        gatherComplex(cur + 2, lo, br, bi);
        re = ar + (br - ar) * f;
        im = ai + (bi - ai) * f;
    };
    std::size_t m = 0;
    for (; m + 4 <= ub; m += 4)
    {
        F4 source, slope;
        deinterleave(load(&pitchMap[m].sourceBin), load(&pitchMap[m + 2].sourceBin), source, slope);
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

        float old[4];
        for (int j = 0; j < 4; ++j)
            old[j] = prediction[m + static_cast<std::size_t>(j)].power;
        const F4 gain = one / (max(energy, load(old)) + floor);
        auto* result = reinterpret_cast<float*>(band + m);
        F4 tr, ti, rr, ri, lo0, hi0;
        deinterleave(load(result), load(result + 4), rr, ri);
        complexMultiplyConj(sr, si, qr, qi, tr, ti);
        complexMultiply(rr, ri, tr, ti, rr, ri);
        interleave(rr * gain, ri * gain, lo0, hi0);
        store(result, lo0);
        store(result + 4, hi0);
        float e[4], s0[4], s1[4];
        store(e, energy);
        store(s0, sr);
        store(s1, si);
        for (int j = 0; j < 4; ++j)
            prediction[m + static_cast<std::size_t>(j)] = {e[j], {s0[j], s1[j]}};
        if (prepareNeighbours)
        {
            F4 lr, li, nr, ni;
            lookComplex(source - splat(u), lr, li);
            complexMultiplyConj(sr, si, lr, li, nr, ni);
            interleave(nr, ni, lo0, hi0);
            store(reinterpret_cast<float*>(lowerNear.data() + m), lo0);
            store(reinterpret_cast<float*>(lowerNear.data() + m) + 4, hi0);
            lookComplex(source - splat(farOffset), lr, li);
            complexMultiplyConj(sr, si, lr, li, nr, ni);
            interleave(nr, ni, lo0, hi0);
            store(reinterpret_cast<float*>(lowerFar.data() + m), lo0);
            store(reinterpret_cast<float*>(lowerFar.data() + m) + 4, hi0);
        }
    }
    return m;
}

template <typename Sample, typename Tag>
void WyvelStretch<Sample, Tag>::predict() noexcept
{
    const int bands = bandCount;
    const auto ub = static_cast<std::size_t>(bands);
    // With one channel and fixed offsets, the input-side factors of the phase pass depend only
    // on the map, so they are formed here, next to the same lookups.
    const float u = std::max(flags.timeRatio, 0.5f);
    const bool prepareNeighbours = channels == 1 && !(u > 2.0f);
    const float farOffset = u * static_cast<float>(neighbourStep());
    const std::size_t stride = ub + 2 * lookupPad;
    const Complex* turns = rotation.data() + lookupPad;
    for (std::size_t c = 0; c < static_cast<std::size_t>(channels); ++c)
    {
        Band* band = bandState.data() + c * ub;
        Prediction* prediction = predictions.data() + c * ub;
        const float* power = paddedPower.data() + c * stride + lookupPad;
        const Complex* current = paddedCurrent.data() + c * stride + lookupPad;
        const Complex* previous = paddedPrevious.data() + c * stride + lookupPad;
        std::size_t m = predictBlocks(band, prediction, power, current, previous, prepareNeighbours, u, farOffset);
        for (; m < ub; ++m)
        {
            const float p = pitchMap[m].sourceBin;
            const Place place = locatePadded(p, bands);
            const float energy = std::max(pitchMap[m].slope, 0.0f) * lerp(power, place);
            const float oldEnergy = prediction[m].power;
            const Complex source = lerp(current, place);
            float cosine = 1.0f, sine = 0.0f;
            fractionalTurn(
                place.f, turnStep, turnSquarings, [](float v) { return v; }, cosine, sine);
            const Complex prev = mul(lerp(previous, place), mul(turns[place.lo], {cosine, sine}));
            prediction[m] = {energy, source};
            const float gain = 1.0f / (std::max(energy, oldEnergy) + 1e-15f);
            band[m].result = scale(mul(band[m].result, mulConj(source, prev)), gain);
            if (prepareNeighbours)
            {
                lowerNear[m] = mulConj(source, lerp(current, locatePadded(p - u, bands)));
                lowerFar[m] = mulConj(source, lerp(current, locatePadded(p - farOffset, bands)));
            }
        }
    }
}

template <typename Sample, typename Tag>
void WyvelStretch<Sample, Tag>::phasePass() noexcept
{
    const float u = std::max(flags.timeRatio, 0.5f);
    if (channels == 1 && !(u > 2.0f) && neighbourStep() >= 1)
        phasePassSingle();
    else
        phasePassGeneral();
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
    const Prediction* prediction = predictions.data();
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
        float n = norm(acc);
        if (n <= 1e-15f)
        {
            acc = prediction[j].source;
            n = norm(acc) + 1e-15f;
        }
        below = scale(acc, std::sqrt(prediction[j].power / n));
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
            if (predictions[c * ub + ui].power > predictions[a * ub + ui].power)
                a = c;
        Band* band = bandState.data() + a * ub;
        const Prediction* prediction = predictions.data() + a * ub;
        const Complex* row = paddedCurrent.data() + a * (ub + 2 * lookupPad) + lookupPad;
        const auto current = [row](int j) { return row[j]; };

        const float lowerOffset = randomOffsets ? nextRandom() * (2.0f * u - 4.0f) + (4.0f - u) : u;
        const Complex target = prediction[i].source;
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
                        prediction[up].source);
        }
        if (i < bands - step)
        {
            const auto up = static_cast<std::size_t>(i + step);
            const float position = pitchMap[up].sourceBin - upperOffset * static_cast<float>(step);
            acc += mulConj(mul(band[up].result, at(current, locate(position, bands), bands)), prediction[up].source);
        }
        float n = norm(acc);
        if (n <= 1e-15f)
        {
            acc = target;
            n = norm(target) + 1e-15f;
        }
        const Complex out = scale(acc, std::sqrt(prediction[i].power / n));
        band[i].result = out;

        for (std::size_t j = 0; j < channelCount; ++j)
        {
            if (j == a)
                continue;
            const Prediction& other = predictions[j * ub + ui];
            Complex x = mulConj(mul(out, other.source), target);
            float m = norm(x);
            if (m <= 1e-15f)
            {
                x = other.source;
                m = norm(x) + 1e-15f;
            }
            bandState[j * ub + ui].result = scale(x, std::sqrt(other.power / m));
        }
    }
}

template <typename Sample, typename Tag>
void WyvelStretch<Sample, Tag>::synthesise() noexcept
{
    const auto ub = static_cast<std::size_t>(bandCount);
    bool finite = true;
    for (std::size_t c = 0; c < static_cast<std::size_t>(channels); ++c)
    {
        const auto* band = reinterpret_cast<const float*>(bandState.data() + c * ub);
        auto* spectrum = reinterpret_cast<float*>(stft.spectrum(c));
        // x − x is 0 for every finite x and NaN for an infinity or NaN, so the sum stays 0
        // exactly while every value is finite.
        using namespace linear::lanes;
        F4 check = splat(0.0f);
        std::size_t i = 0;
        for (; i + 4 <= 2 * ub; i += 4)
        {
            const F4 r = load(band + i);
            check = check + (r - r);
            store(spectrum + i, r);
        }
        float lanesSum[4];
        store(lanesSum, check);
        for (int j = 0; j < 4; ++j)
            finite &= lanesSum[j] == 0.0f;
        for (; i < 2 * ub; ++i)
        {
            finite &= std::abs(band[i]) <= FLT_MAX;
            spectrum[i] = band[i];
        }
    }
    if (!finite)
    {
        // An overflow reached the phase memory: drop this frame and start the memory afresh.
        clearBands();
        std::fill(predictions.begin(), predictions.end(), Prediction{});
        baseSum = baseWeight = 0.0f;
        for (std::size_t c = 0; c < static_cast<std::size_t>(channels); ++c)
            std::fill(stft.spectrum(c), stft.spectrum(c) + ub, Complex{});
    }
    for (std::size_t c = 0; c < static_cast<std::size_t>(channels); ++c)
        stft.addFrame(c);
}

template class WyvelStretch<float, void>;
} // namespace wyvel::stretch

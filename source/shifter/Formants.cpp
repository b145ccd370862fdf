// Holds the spectral envelope in place (or moves it by the formant ratio) while the harmonics move.
#include "WyvelStretch.h"

#include "Lanes.h"
#include "Recursions.h"
#include "SpectralMath.h"

#include <algorithm>
#include <cmath>

namespace wyvel::stretch
{
using namespace detail;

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

template void WyvelStretch<float, void>::compensateFormants() noexcept;
} // namespace wyvel::stretch

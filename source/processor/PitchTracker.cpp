#include "processor/PitchTracker.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace lume
{
namespace
{
constexpr double silenceMeanSquare = 1e-6;
constexpr float threshold = 0.15f;
// The frame holds the search window plus the longest lag, plus one.
constexpr int frameCapacity = PitchTracker::lagLimit + PitchTracker::windowSize + 1;

// Sum over the window of (a[k] - b[k])^2: differences and squares in float,
// the sum in double, kept as four partial sums so that the additions do not
// wait on each other (two SSE2 lanes of doubles where available).
double squaredDifference(const float* a, const float* b) noexcept
{
#if defined(__SSE2__)
    __m128d low = _mm_setzero_pd(), high = _mm_setzero_pd();
    for (int k = 0; k < PitchTracker::windowSize; k += 4)
    {
        __m128 delta = _mm_sub_ps(_mm_loadu_ps(a + k), _mm_loadu_ps(b + k));
        delta = _mm_mul_ps(delta, delta);
        low = _mm_add_pd(low, _mm_cvtps_pd(delta));
        high = _mm_add_pd(high, _mm_cvtps_pd(_mm_movehl_ps(delta, delta)));
    }
    double l[2], h[2];
    _mm_storeu_pd(l, low);
    _mm_storeu_pd(h, high);
    return (l[0] + l[1]) + (h[0] + h[1]);
#else
    double partial[4] = {0.0, 0.0, 0.0, 0.0};
    for (int k = 0; k < PitchTracker::windowSize; k += 4)
        for (int j = 0; j < 4; ++j)
        {
            const float delta = a[k + j] - b[k + j];
            partial[j] += static_cast<double>(delta * delta);
        }
    return (partial[0] + partial[1]) + (partial[2] + partial[3]);
#endif
}
} // namespace

PitchTracker::PitchTracker()
{
    prepare(48000.0);
}

void PitchTracker::prepare(double hostSampleRate, int maximumBlock)
{
    filtered.assign(static_cast<size_t>(std::max(1, maximumBlock)), 0.0f);
    factor = std::max(1, static_cast<int>(std::lround(hostSampleRate / 12000.0)));
    rate = hostSampleRate / factor;
    const auto coefficients = juce::dsp::IIR::Coefficients<float>::makeLowPass(hostSampleRate, 2500.0f, 0.7071f);
    lowPass1.coefficients = coefficients;
    lowPass2.coefficients = coefficients;
    lowPass1.reset();
    lowPass2.reset();
    clear();
}

void PitchTracker::clear() noexcept
{
    decimationCounter = 0;
    hopCounter = 0;
    ring.fill(0.0f);
    writeIndex = 0;
    held = -1;
    candidate = -1;
    candidateCount = 0;
}

int PitchTracker::minLag() const noexcept
{
    return std::max(2, static_cast<int>(rate / 1000.0));
}

int PitchTracker::maxLag() const noexcept
{
    return std::min(static_cast<int>(rate / 60.0), lagLimit);
}

bool PitchTracker::process(const float* mono, int numSamples) noexcept
{
    // Filtering a whole chunk at once lets the filters run their tight loops;
    // the decimation then picks every factor-th result.
    bool analysed = false;
    const int chunk = static_cast<int>(filtered.size());
    for (int start = 0; start < numSamples; start += chunk)
    {
        const int n = std::min(chunk, numSamples - start);
        std::copy_n(mono + start, n, filtered.data());
        float* channels[1] = {filtered.data()};
        juce::dsp::AudioBlock<float> block(channels, 1, static_cast<size_t>(n));
        juce::dsp::ProcessContextReplacing<float> context(block);
        lowPass1.process(context);
        lowPass2.process(context);
        decimate(filtered.data(), n, analysed);
    }
    return analysed;
}

void PitchTracker::decimate(const float* samples, int numSamples, bool& analysed) noexcept
{
    const int hopLength = hop();
    for (int i = 0; i < numSamples; ++i)
    {
        if (++decimationCounter < factor)
            continue;
        decimationCounter = 0;
        float y = samples[i];
        if (!std::isfinite(y))
        {
            // A NaN or infinity would otherwise live in the filter state for ever.
            lowPass1.reset();
            lowPass2.reset();
            y = 0.0f;
        }
        ring[static_cast<size_t>(writeIndex)] = y;
        writeIndex = (writeIndex + 1) % ringSize;
        if (++hopCounter < hopLength)
            continue;
        hopCounter = 0;
        analyse();
        analysed = true;
    }
}

void PitchTracker::analyse() noexcept
{
    const int lags = maxLag();
    const int low = minLag();
    const int used = lags + windowSize + 1;
    float frame[frameCapacity];
    float normalised[lagLimit + 2];

    int read = writeIndex - used;
    if (read < 0)
        read += ringSize;
    for (int k = 0; k < used; ++k)
        frame[k] = ring[static_cast<size_t>((read + k) % ringSize)];

    double energy = 0.0;
    for (int k = 0; k < windowSize; ++k)
        energy += static_cast<double>(frame[k]) * frame[k];
    if (energy / windowSize < silenceMeanSquare)
    {
        held = -1;
        candidate = -1;
        candidateCount = 0;
        return;
    }

    double runningSum = 0.0;
    auto difference = [&](int tau)
    {
        const double d = squaredDifference(frame, frame + tau);
        runningSum += d;
        return static_cast<float>(d * tau / (runningSum + 1e-12));
    };

    normalised[0] = 1.0f;
    int tau = 0;
    for (int t = 1; t <= lags; ++t)
    {
        normalised[t] = difference(t);
        if (t >= low && normalised[t] < threshold)
        {
            tau = t;
            break;
        }
    }
    if (tau == 0)
    {
        confirm(-1);
        return;
    }

    while (tau < lags)
    {
        normalised[tau + 1] = difference(tau + 1);
        if (normalised[tau + 1] < normalised[tau])
            ++tau;
        else
            break;
    }

    float period = static_cast<float>(tau);
    if (tau < lags)
    {
        const float a = normalised[tau - 1], b = normalised[tau], c = normalised[tau + 1];
        const float curvature = a - 2.0f * b + c;
        if (std::abs(curvature) > 1e-9f)
            period = static_cast<float>(tau) + 0.5f * (a - c) / curvature;
    }
    confirm(noteForFrequency(static_cast<float>(rate) / period));
}

int PitchTracker::noteForFrequency(float frequency) noexcept
{
    // nearbyint rounds half to even in the default rounding mode.
    return static_cast<int>(std::nearbyint(12.0f * std::log2(frequency / 440.0f) + 69.0f));
}

void PitchTracker::confirm(int note) noexcept
{
    if (note < 0)
    {
        candidate = -1;
        candidateCount = 0;
        return;
    }
    if (note != candidate)
    {
        candidate = note;
        candidateCount = 1;
        if (held < 0)
            held = note;
        return;
    }
    const int before = candidateCount++;
    if (before >= 1 || held < 0)
        held = note;
}
} // namespace lume

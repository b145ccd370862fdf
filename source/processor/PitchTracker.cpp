#include "processor/PitchTracker.h"

#include "processor/LagDifferences.h"

#include <algorithm>
#include <cmath>

namespace lume
{
namespace
{
constexpr double silenceMeanSquare = 1e-6;
constexpr float threshold = 0.15f;
// The frame holds the search window plus the longest lag, plus one.
constexpr int frameCapacity = PitchTracker::lagLimit + PitchTracker::windowSize + 1;
static_assert((PitchTracker::ringSize & (PitchTracker::ringSize - 1)) == 0, "the ring wraps with a mask");
static_assert(PitchTracker::windowSize % 8 == 0, "the difference sums run in groups of eight");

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
    lowPass.prepare(hostSampleRate, 2500.0f, 0.7071f);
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
    // Filtering a whole chunk at once lets the filters run their tight loop;
    // the decimation then picks every factor-th result.
    bool analysed = false;
    const int chunk = static_cast<int>(filtered.size());
    for (int start = 0; start < numSamples; start += chunk)
    {
        const int n = std::min(chunk, numSamples - start);
        lowPass.process(mono + start, filtered.data(), n);
        decimate(filtered.data(), n, analysed);
    }
    // Tiny filter states are cleared only at an analysis that ends a call: callers that cut
    // their calls at the analyses then get the same filtering however else they cut them.
    if (numSamples > 0 && decimationCounter == 0 && hopCounter == 0)
        lowPass.settle();
    return analysed;
}

void PitchTracker::decimate(const float* samples, int numSamples, bool& analysed) noexcept
{
    const int hopLength = hop();
    // The first sample of this chunk that completes a decimation step.
    int i = factor - 1 - decimationCounter;
    for (; i < numSamples; i += factor)
    {
        float y = samples[i];
        if (!std::isfinite(y))
        {
            // A NaN or infinity would otherwise live in the filter state for ever.
            lowPass.reset();
            y = 0.0f;
        }
        ring[static_cast<size_t>(writeIndex)] = y;
        writeIndex = (writeIndex + 1) & (ringSize - 1);
        if (++hopCounter < hopLength)
            continue;
        hopCounter = 0;
        analyse();
        analysed = true;
    }
    // Samples after the last step count toward the next one.
    decimationCounter = numSamples - (i - factor) - 1;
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
    const int first = std::min(used, ringSize - read);
    std::copy_n(ring.data() + read, first, frame);
    std::copy_n(ring.data(), used - first, frame + first);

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

    // The scan takes one lag at a time but usually stops long before maxLag;
    // the sums are formed four lags at a time, just ahead of it.
    double differences[lagLimit + 1];
    int computed = 0;
    double runningSum = 0.0;
    auto difference = [&](int tau)
    {
        if (tau > computed)
        {
            const int count = std::min(4, lags - computed);
            lagDifferences(frame, windowSize, computed + 1, count, differences + computed + 1, *differenceLoops);
            computed += count;
        }
        const double d = differences[tau];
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

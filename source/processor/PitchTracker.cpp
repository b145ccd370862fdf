#include "processor/PitchTracker.h"

#include <cmath>

namespace lume
{
namespace
{
constexpr double silenceMeanSquare = 1e-6;
constexpr float threshold = 0.15f;
// The frame holds the search window plus the longest lag, plus one.
constexpr int frameCapacity = PitchTracker::lagLimit + PitchTracker::windowSize + 1;
} // namespace

PitchTracker::PitchTracker()
{
    prepare(48000.0);
}

void PitchTracker::prepare(double hostSampleRate)
{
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
    bool analysed = false;
    const int hopLength = hop();
    for (int i = 0; i < numSamples; ++i)
    {
        float y = lowPass2.processSample(lowPass1.processSample(mono[i]));
        if (++decimationCounter < factor)
            continue;
        decimationCounter = 0;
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
    return analysed;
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
        double d = 0.0;
        for (int k = 0; k < windowSize; ++k)
        {
            const float delta = frame[k] - frame[k + tau];
            d += delta * delta;
        }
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

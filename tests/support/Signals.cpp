/*
 * Builds test audio and measures it, so that a test can compare what went in with what came out.
 * The generators return fresh sample vectors and keep nothing between calls, so equal arguments
 * give equal signals. The vowel path runs from a glottal pulse through a differentiator and three
 * resonators to a peak normaliser. The pitch measurement takes a coarse peak from the FFT, then
 * narrows it by evaluating a single-frequency transform over the same windowed samples.
 */
#include "Signals.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace lume::test
{
namespace
{
constexpr double twoPi = 2.0 * std::numbers::pi;

// Two-pole resonator with unity gain at DC (a cascade formant section), so a
// chain of them shapes the spectrum the way a vocal tract does without
// starving the fundamental.
struct Resonator
{
    double a1 = 0, a2 = 0, gain = 1, y1 = 0, y2 = 0;

    Resonator(double frequency, double bandwidth, double sampleRate)
    {
        // The pole radius stays below 1 for a positive bandwidth, so the filter decays. For
        // example, 150 Hz at 48000 Hz gives about 0.9902.
        const double r = std::exp(-std::numbers::pi * bandwidth / sampleRate);
        a1 = 2.0 * r * std::cos(twoPi * frequency / sampleRate);
        a2 = -r * r;
        // At DC the output settles at gain / (1 - a1 - a2) times the input, so this value makes
        // that ratio exactly 1.
        gain = 1.0 - a1 - a2;
    }

    double operator()(double x)
    {
        const double y = gain * x + a1 * y1 + a2 * y2;
        y2 = y1;
        y1 = y;
        return y;
    }
};

// Magnitude of the Hann-windowed DTFT of x[start, start+length) at f.
double windowedMagnitude(const std::vector<float>& x, std::size_t start, std::size_t length, double f,
                         double sampleRate)
{
    const double w = twoPi * f / sampleRate;
    std::complex<double> acc = 0;
    const std::complex<double> step = std::polar(1.0, -w);
    std::complex<double> rot = 1;
    for (std::size_t n = 0; n < length; ++n)
    {
        const double hann = 0.5 - 0.5 * std::cos(twoPi * static_cast<double>(n) / static_cast<double>(length));
        acc += rot * (hann * x[start + n]);
        rot *= step;
        // Repeated multiplication lets the rotating phasor drift off the unit circle, so its
        // length is reset every 1024 samples.
        if ((n & 1023) == 1023)
            rot /= std::abs(rot);
    }
    return std::abs(acc);
}

} // namespace

void fftInPlace(std::vector<std::complex<double>>& a)
{
    const std::size_t n = a.size();
    // Bit-reversal reordering: j counts with its carry running from the top bit down, so for 8
    // points it goes 0, 4, 2, 6, 1, 5, 3, 7. The butterflies below need this order.
    for (std::size_t i = 1, j = 0; i < n; ++i)
    {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        // Swapping only when i is below j exchanges each pair once; a second swap would undo the
        // first.
        if (i < j)
            std::swap(a[i], a[j]);
    }
    for (std::size_t len = 2; len <= n; len <<= 1)
    {
        const auto wlen = std::polar(1.0, -twoPi / static_cast<double>(len));
        for (std::size_t i = 0; i < n; i += len)
        {
            std::complex<double> w = 1;
            for (std::size_t k = 0; k < len / 2; ++k)
            {
                const auto u = a[i + k];
                const auto v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                w *= wlen;
            }
        }
    }
}

std::vector<float> sine(double frequency, double sampleRate, std::size_t samples, double amplitude, double phase)
{
    std::vector<float> out(samples);
    for (std::size_t i = 0; i < samples; ++i)
        out[i] =
            static_cast<float>(amplitude * std::sin(twoPi * frequency * static_cast<double>(i) / sampleRate + phase));
    return out;
}

std::vector<float> vowel(double frequency, double sampleRate, std::size_t samples, const double (&formants)[3],
                         double vibratoCents, double vibratoRate, double peak)
{
    std::vector<double> source(samples);
    double phase = 0.0;
    for (std::size_t i = 0; i < samples; ++i)
    {
        const double t = static_cast<double>(i) / sampleRate;
        const double f = frequency * std::pow(2.0, vibratoCents / 1200.0 * std::sin(twoPi * vibratoRate * t));
        // The phase is summed in cycles from the momentary frequency, so vibrato bends the pitch
        // without jumps in the waveform.
        phase += f / sampleRate;
        phase -= std::floor(phase);
        // Rosenberg-like glottal pulse: rising cosine, quicker fall, closed phase.
        double g = 0.0;
        if (phase < 0.4)
            g = 0.5 * (1.0 - std::cos(std::numbers::pi * phase / 0.4));
        else if (phase < 0.6)
            g = std::cos(0.5 * std::numbers::pi * (phase - 0.4) / 0.2);
        source[i] = g;
    }
    // Differentiate (lip radiation), then the formant resonators in cascade.
    Resonator r1(formants[0], 150.0, sampleRate), r2(formants[1], 150.0, sampleRate),
        r3(formants[2], 200.0, sampleRate);
    std::vector<float> out(samples);
    // The tiny starting value keeps the normalisation from dividing by zero when every sample is
    // zero.
    double previous = 0.0, largest = 1e-12;
    std::vector<double> y(samples);
    for (std::size_t i = 0; i < samples; ++i)
    {
        const double d = source[i] - previous;
        previous = source[i];
        y[i] = r3(r2(r1(d)));
        largest = std::max(largest, std::abs(y[i]));
    }
    for (std::size_t i = 0; i < samples; ++i)
        out[i] = static_cast<float>(y[i] * peak / largest);
    return out;
}

std::vector<float> noise(std::size_t samples, double amplitude, std::uint32_t seed)
{
    std::vector<float> out(samples);
    // Seed 0 is replaced by 1, so both seeds give the same sequence.
    std::uint32_t state = seed ? seed : 1;
    for (auto& v : out)
    {
        state = state * 1664525u + 1013904223u;
        // The 32-bit state divided by 2^31 lies in [0, 2), so subtracting 1 centres it around
        // zero.
        v = static_cast<float>(amplitude * (static_cast<double>(state) / 2147483648.0 - 1.0));
    }
    return out;
}

double dominantFrequency(const std::vector<float>& x, double sampleRate, std::size_t start, std::size_t length)
{
    // The range is clipped to the samples present; a start beyond the end leaves length 0, which
    // returns 0 Hz below.
    length = std::min(length, x.size() - std::min(start, x.size()));
    if (length < 16)
        return 0.0;
    std::size_t n = 1;
    // Padding to at least four times the length makes the coarse bins finer: 4800 samples give
    // 32768 points, or about 1.46 Hz a bin at 48000 Hz.
    while (n < length * 4)
        n <<= 1;
    std::vector<std::complex<double>> a(n);
    for (std::size_t i = 0; i < length; ++i)
    {
        const double hann = 0.5 - 0.5 * std::cos(twoPi * static_cast<double>(i) / static_cast<double>(length));
        a[i] = hann * x[start + i];
    }
    fftInPlace(a);
    // Bin 0 is left out, so a DC offset cannot win outright.
    std::size_t best = 1;
    for (std::size_t k = 1; k < n / 2; ++k)
        if (std::abs(a[k]) > std::abs(a[best]))
            best = k;
    // Golden-section search of the windowed DTFT around the coarse peak.
    const double binHz = sampleRate / static_cast<double>(n);
    double lo = (static_cast<double>(best) - 1.0) * binHz, hi = (static_cast<double>(best) + 1.0) * binHz;
    const double g = (std::sqrt(5.0) - 1.0) / 2.0;
    double c = hi - g * (hi - lo), d = lo + g * (hi - lo);
    double fc = windowedMagnitude(x, start, length, c, sampleRate);
    double fd = windowedMagnitude(x, start, length, d, sampleRate);
    // Each round keeps 0.618 of the bracket and reuses one of the two magnitudes, so it costs one
    // new evaluation. Forty rounds shrink two bins by a factor of about 4e-9.
    for (int i = 0; i < 40; ++i)
    {
        if (fc > fd)
        {
            hi = d;
            d = c;
            fd = fc;
            c = hi - g * (hi - lo);
            fc = windowedMagnitude(x, start, length, c, sampleRate);
        }
        else
        {
            lo = c;
            c = d;
            fc = fd;
            d = lo + g * (hi - lo);
            fd = windowedMagnitude(x, start, length, d, sampleRate);
        }
    }
    return 0.5 * (lo + hi);
}

double rmsDb(const std::vector<float>& x, std::size_t start, std::size_t length)
{
    double sum = 0.0;
    std::size_t count = 0;
    for (std::size_t i = start; i < std::min(x.size(), start + length); ++i, ++count)
        sum += static_cast<double>(x[i]) * x[i];
    // An empty range or pure silence has no finite logarithm, so it reports a floor of -300 dB.
    if (count == 0 || sum <= 0.0)
        return -300.0;
    return 10.0 * std::log10(sum / static_cast<double>(count));
}
} // namespace lume::test

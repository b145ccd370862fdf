#pragma once

// Synthetic sung vowels with a known spectral envelope, and the measurements that judge a
// shifted copy of one against it: the level of every output harmonic against the envelope
// at its frequency, the energy left between the harmonics, and the pitch.
//
// The vowel is a glottal-pulse train (optionally with vibrato), differentiated for the lip
// radiation and filtered by three formant resonators, so its envelope at any frequency is
// the pulse's Fourier transform times the two filters' responses. The measurements resample
// the output along the pitch it should have (the input's, delayed by the shifter's latency
// and scaled by the ratio), which turns a vibrato note into a steady one whose harmonics fall
// on exact bins.

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <numbers>
#include <vector>

namespace lume::test::vowels
{
inline constexpr double twoPi = 2.0 * std::numbers::pi;

struct FormantSet
{
    const char* name;
    double frequencies[3];
    double bandwidths[3];
};

/** An open /a/ as a man and as a woman sings it. */
inline constexpr FormantSet male{"male /a/", {730.0, 1090.0, 2440.0}, {90.0, 110.0, 170.0}};
inline constexpr FormantSet female{"female /a/", {850.0, 1220.0, 2810.0}, {100.0, 120.0, 180.0}};

struct Note
{
    double frequency;
    const FormantSet* formants;
    double vibratoCents = 0.0; // depth of a 5 Hz vibrato (peak deviation)
};

/** One glottal cycle: a rising cosine over 40 % of the period, a quicker fall, then closed. */
inline double glottalPulse(double phase)
{
    if (phase < 0.4)
        return 0.5 * (1.0 - std::cos(std::numbers::pi * phase / 0.4));
    if (phase < 0.6)
        return std::cos(0.5 * std::numbers::pi * (phase - 0.4) / 0.2);
    return 0.0;
}

class Resonator
{
public:
    Resonator(double frequency, double bandwidth, double rate)
    {
        const double r = std::exp(-std::numbers::pi * bandwidth / rate);
        a1 = 2.0 * r * std::cos(twoPi * frequency / rate);
        a2 = -r * r;
        gain = 1.0 - a1 - a2; // unity at DC
    }

    double operator()(double x)
    {
        const double y = gain * x + a1 * y1 + a2 * y2;
        y2 = y1;
        y1 = y;
        return y;
    }

    [[nodiscard]] double magnitude(double f, double rate) const
    {
        const std::complex<double> z1 = std::polar(1.0, -twoPi * f / rate);
        return gain / std::abs(1.0 - a1 * z1 - a2 * z1 * z1);
    }

private:
    double a1 = 0.0, a2 = 0.0, gain = 1.0, y1 = 0.0, y2 = 0.0;
};

/** A rendered note: the samples and the source's phase in cycles at every sample. */
struct Rendered
{
    std::vector<float> samples;
    std::vector<double> phase;
};

inline Rendered render(const Note& note, double rate, std::size_t length)
{
    Rendered out;
    out.samples.resize(length);
    out.phase.resize(length);
    Resonator r[3] = {{note.formants->frequencies[0], note.formants->bandwidths[0], rate},
                      {note.formants->frequencies[1], note.formants->bandwidths[1], rate},
                      {note.formants->frequencies[2], note.formants->bandwidths[2], rate}};
    double cycles = 0.0, previous = 0.0;
    for (std::size_t i = 0; i < length; ++i)
    {
        const double t = static_cast<double>(i) / rate;
        const double f = note.frequency * std::exp2(note.vibratoCents / 1200.0 * std::sin(twoPi * 5.0 * t));
        out.phase[i] = cycles;
        const double g = glottalPulse(cycles - std::floor(cycles));
        cycles += f / rate;
        out.samples[i] = static_cast<float>(0.1 * r[2](r[1](r[0](g - previous))));
        previous = g;
    }
    return out;
}

/** The note's spectral envelope in dB (amplitude of a harmonic at f, up to a constant). */
inline double envelopeDb(const Note& note, double f, double rate)
{
    // The pulse's Fourier transform at f/f0 cycles per period.
    const double nu = f / note.frequency;
    std::complex<double> g = 0.0;
    const int steps = 2048;
    for (int j = 0; j < steps; ++j)
    {
        const double phase = (j + 0.5) / steps;
        g += glottalPulse(phase) * std::polar(1.0, -twoPi * nu * phase);
    }
    double h = std::abs(g) / steps * 2.0 * std::abs(std::sin(std::numbers::pi * f / rate));
    for (int k = 0; k < 3; ++k)
        h *= Resonator(note.formants->frequencies[k], note.formants->bandwidths[k], rate).magnitude(f, rate);
    return 20.0 * std::log10(h + 1e-30);
}

/** A stretch of signal resampled so that one period of the expected pitch is `perPeriod` samples. */
struct Steadied
{
    std::vector<double> samples;
    int perPeriod = 0;
};

/** Resamples x where its expected pitch phase (cycles; ratio × the source phase `delay` samples
    earlier) runs from `fromCycle` for `cycles` whole cycles, by cubic interpolation. */
inline Steadied steady(const std::vector<float>& x, const std::vector<double>& sourcePhase, std::size_t delay,
                       double ratio, double fromCycle, int cycles, double rate, double frequency)
{
    Steadied out;
    out.perPeriod = std::max(8, static_cast<int>(std::lround(rate / frequency)));
    out.samples.resize(static_cast<std::size_t>(cycles) * static_cast<std::size_t>(out.perPeriod));
    std::size_t i = delay + 1;
    for (std::size_t k = 0; k < out.samples.size(); ++k)
    {
        const double target = fromCycle + static_cast<double>(k) / out.perPeriod;
        // The output sample index where ratio·phase[index − delay] reaches the target.
        while (i + 1 < sourcePhase.size() + delay && ratio * sourcePhase[i + 1 - delay] <= target)
            ++i;
        const double p0 = ratio * sourcePhase[i - delay], p1 = ratio * sourcePhase[i + 1 - delay];
        const double t = static_cast<double>(i) + (target - p0) / (p1 - p0);
        const auto n = static_cast<std::size_t>(t);
        const double f = t - static_cast<double>(n);
        if (n < 1 || n + 2 >= x.size())
            continue;
        const double a = x[n - 1], b = x[n], c = x[n + 1], d = x[n + 2];
        out.samples[k] = b + 0.5 * f * (c - a + f * (2.0 * a - 5.0 * b + 4.0 * c - d + f * (3.0 * (b - c) + d - a)));
    }
    return out;
}

/** Hann-windowed DFT of a steadied stretch at `cyclesPerSample`, as an amplitude in dB. */
inline double amplitudeDb(const std::vector<double>& x, double cyclesPerSample)
{
    std::complex<double> acc = 0.0;
    double windowSum = 0.0;
    const auto n = static_cast<double>(x.size());
    for (std::size_t i = 0; i < x.size(); ++i)
    {
        const double w = 0.5 - 0.5 * std::cos(twoPi * static_cast<double>(i) / n);
        windowSum += w;
        acc += w * x[i] * std::polar(1.0, -twoPi * cyclesPerSample * static_cast<double>(i));
    }
    return 20.0 * std::log10(2.0 * std::abs(acc) / windowSum + 1e-30);
}

/** What one note's measurement found. */
struct Measurement
{
    std::vector<double> harmonicDb;     // level of output harmonic h + 1
    std::vector<double> deviationDb;    // its level minus the envelope's level at its frequency
    double worstNewDeviationDb = 0.0;   // the most negative deviation among the odd harmonics
    double residualDb = 0.0;            // energy between the harmonics over energy on them
    double centsError = 0.0;            // median pitch error over the held part
    double octaveErrors = 0.0;          // fraction of windows a pitch tracker reads an octave off
};

/** Frequency (cycles per sample) of the largest Hann-windowed DTFT value near `guess`. */
inline double refinePeak(const std::vector<double>& x, std::size_t start, std::size_t length, double guess,
                         double span)
{
    const auto magnitude = [&](double f)
    {
        std::complex<double> acc = 0.0;
        for (std::size_t i = 0; i < length; ++i)
        {
            const double w = 0.5 - 0.5 * std::cos(twoPi * static_cast<double>(i) / static_cast<double>(length));
            acc += w * x[start + i] * std::polar(1.0, -twoPi * f * static_cast<double>(i));
        }
        return std::abs(acc);
    };
    double lo = guess - span, hi = guess + span;
    const double g = (std::sqrt(5.0) - 1.0) / 2.0;
    double c = hi - g * (hi - lo), d = lo + g * (hi - lo), fc = magnitude(c), fd = magnitude(d);
    for (int i = 0; i < 40; ++i)
        if (fc > fd)
        {
            hi = d;
            d = c;
            fd = fc;
            c = hi - g * (hi - lo);
            fc = magnitude(c);
        }
        else
        {
            lo = c;
            c = d;
            fc = fd;
            d = lo + g * (hi - lo);
            fd = magnitude(d);
        }
    return 0.5 * (lo + hi);
}

/** Period in samples of x[start, start + length) by the cumulative mean normalised difference
    (the first dip below 0.15, else the deepest), searched between minLag and maxLag. */
inline double trackPeriod(const std::vector<float>& x, std::size_t start, std::size_t length, int minLag,
                          int maxLag)
{
    std::vector<double> d(static_cast<std::size_t>(maxLag) + 2, 0.0);
    double running = 0.0;
    for (int lag = 1; lag <= maxLag + 1; ++lag)
    {
        double sum = 0.0;
        for (std::size_t i = 0; i < length; ++i)
        {
            const double diff = static_cast<double>(x[start + i]) - x[start + i + static_cast<std::size_t>(lag)];
            sum += diff * diff;
        }
        running += sum;
        d[static_cast<std::size_t>(lag)] = sum * lag / (running + 1e-30);
    }
    int best = minLag;
    for (int lag = minLag; lag <= maxLag; ++lag)
        if (d[static_cast<std::size_t>(lag)] < d[static_cast<std::size_t>(best)])
            best = lag;
    for (int lag = minLag; lag <= maxLag; ++lag)
        if (d[static_cast<std::size_t>(lag)] < 0.15)
        {
            while (lag < maxLag && d[static_cast<std::size_t>(lag) + 1] < d[static_cast<std::size_t>(lag)])
                ++lag;
            best = lag;
            break;
        }
    return best;
}

/** Measures the output `y` of a shifter given `input` (rendered from `note`) at `ratio`, with
    the given latency, over output samples [from, to): harmonics up to `maxFrequency`. The
    envelope's level is placed by the input's own harmonics, measured the same way. */
inline Measurement measure(const Note& note, const Rendered& input, const std::vector<float>& y, double ratio,
                           bool keepFormants, std::size_t latency, std::size_t from, std::size_t to, double rate,
                           double maxFrequency = 4000.0)
{
    Measurement m;
    const double outFrequency = note.frequency * ratio;
    // Where the envelope is read for an output frequency: in place, or moved with the pitch.
    const auto expectedDb = [&](double f) { return envelopeDb(note, keepFormants ? f : f / ratio, rate); };
    const int harmonics = static_cast<int>(maxFrequency / outFrequency);

    // The input's harmonics place the envelope: the median offset over those within 30 dB of the loudest.
    const auto inPhase = [&](std::size_t i) { return input.phase[std::min(i, input.phase.size() - 1)]; };
    {
        const double first = std::ceil(inPhase(from - latency)) + 1.0;
        const int cycles = static_cast<int>(std::floor(inPhase(to - latency) - first)) - 1;
        const Steadied s = steady(input.samples, input.phase, 0, 1.0, first, cycles, rate, note.frequency);
        std::vector<double> inputLevels, offsets;
        for (int h = 1; h * note.frequency <= maxFrequency; ++h)
            inputLevels.push_back(amplitudeDb(s.samples, static_cast<double>(h) / s.perPeriod));
        const double loudest = *std::max_element(inputLevels.begin(), inputLevels.end());
        for (std::size_t h = 0; h < inputLevels.size(); ++h)
            if (inputLevels[h] > loudest - 30.0)
                offsets.push_back(inputLevels[h] - envelopeDb(note, static_cast<double>(h + 1) * note.frequency, rate));
        std::nth_element(offsets.begin(), offsets.begin() + static_cast<std::ptrdiff_t>(offsets.size() / 2),
                         offsets.end());
        const double offset = offsets[offsets.size() / 2];

        const double firstOut = std::ceil(ratio * inPhase(from - latency)) + 1.0;
        const int outCycles = static_cast<int>(std::floor(ratio * inPhase(to - latency) - firstOut)) - 1;
        const Steadied o = steady(y, input.phase, latency, ratio, firstOut, outCycles, rate, outFrequency);
        double onHarmonics = 0.0, total = 0.0;
        const auto n = static_cast<double>(o.samples.size());
        // Energy by DFT bin; harmonic h sits at bin h·cycles, its Hann lobe ±2 bins around it.
        const int bins = harmonics * outCycles + outCycles / 2;
        std::vector<double> w(o.samples.size());
        for (std::size_t i = 0; i < w.size(); ++i)
            w[i] = (0.5 - 0.5 * std::cos(twoPi * static_cast<double>(i) / n)) * o.samples[i];
        for (int k = 1; k < bins; ++k)
        {
            std::complex<double> acc = 0.0;
            const std::complex<double> step = std::polar(1.0, -twoPi * k / n);
            std::complex<double> rot = 1.0;
            for (std::size_t i = 0; i < w.size(); ++i)
            {
                acc += w[i] * rot;
                rot *= step;
            }
            const double e = std::norm(acc);
            const int nearest = (k + outCycles / 2) / outCycles;
            total += e;
            if (nearest >= 1 && std::abs(k - nearest * outCycles) <= 2)
                onHarmonics += e;
        }
        m.residualDb = 10.0 * std::log10((total - onHarmonics) / (onHarmonics + 1e-30) + 1e-30);
        m.worstNewDeviationDb = 1e9;
        for (int h = 1; h <= harmonics; ++h)
        {
            const double level = amplitudeDb(o.samples, static_cast<double>(h) / o.perPeriod);
            const double deviation = level - (expectedDb(h * outFrequency) + offset);
            m.harmonicDb.push_back(level);
            m.deviationDb.push_back(deviation);
        }
        // The new harmonics, those between the input's, matter where the envelope is within
        // 30 dB of its top: far down its skirts a few dB are inaudible and the model's own zeros dominate.
        double top = -1e9;
        for (int h = 1; h <= harmonics; ++h)
            top = std::max(top, expectedDb(h * outFrequency));
        for (int h = 1; h <= harmonics; ++h)
            if (expectedDb(h * outFrequency) > top - 30.0 &&
                std::abs(std::remainder(h * ratio, 1.0)) > 1e-6 && std::abs(ratio - 1.0) > 1e-6)
                m.worstNewDeviationDb = std::min(m.worstNewDeviationDb, m.deviationDb[static_cast<std::size_t>(h) - 1]);

        // Pitch: windows of eight periods, every two; each refines its strongest harmonic among the first ten.
        const std::size_t window = static_cast<std::size_t>(8 * o.perPeriod), hop = 2 * window / 8;
        std::vector<double> errors;
        for (std::size_t at = 0; at + window <= o.samples.size(); at += hop)
        {
            int best = 1;
            double bestLevel = -1e9;
            const std::vector<double> part(o.samples.begin() + static_cast<std::ptrdiff_t>(at),
                                           o.samples.begin() + static_cast<std::ptrdiff_t>(at + window));
            for (int h = 1; h <= std::min(10, harmonics); ++h)
                if (const double l = amplitudeDb(part, static_cast<double>(h) / o.perPeriod); l > bestLevel)
                {
                    bestLevel = l;
                    best = h;
                }
            const double expected = static_cast<double>(best) / o.perPeriod;
            const double found = refinePeak(o.samples, at, window, expected, 0.5 / (8.0 * o.perPeriod));
            errors.push_back(1200.0 * std::log2(found / expected));
        }
        std::nth_element(errors.begin(), errors.begin() + static_cast<std::ptrdiff_t>(errors.size() / 2),
                         errors.end());
        m.centsError = errors.empty() ? 0.0 : errors[errors.size() / 2];
    }

    // Octave check on the raw output: a tracker allowed lags from a third of the period to 1.5 periods.
    const auto period = static_cast<int>(rate / outFrequency);
    const std::size_t length = static_cast<std::size_t>(3 * period);
    int windows = 0, off = 0;
    for (std::size_t at = from; at + length + 2 * static_cast<std::size_t>(period) < to; at += length / 2, ++windows)
    {
        const double found = trackPeriod(y, at, length, period / 3, period + period / 2);
        if (std::abs(std::log2(found / (rate / outFrequency))) > 0.5)
            ++off;
    }
    m.octaveErrors = windows > 0 ? static_cast<double>(off) / windows : 0.0;
    return m;
}
} // namespace lume::test::vowels

#pragma once

// Synthetic sung vowels with a known spectral envelope, and the measurements that judge a
// shifted copy of one against it: the level of every output harmonic against the envelope
// at its frequency, the energy left between the harmonics, and the pitch.
//
// The vowel is a glottal-pulse train (optionally with vibrato), differentiated for the lip
// radiation and filtered by three formant resonators. Its envelope, as far as any shifter can
// know it, is what its harmonics show: their levels, interpolated in dB between neighbours
// (a resonance narrower than the harmonic spacing stays invisible). The measurements resample
// the output along the pitch it should have (the input's, delayed by the shifter's latency
// and scaled by the ratio), which turns a vibrato note into a steady one whose harmonics fall
// on exact bins.

#include "Signals.h"
#include "shifter/WyvelStretch.h"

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

/** A stretch of signal resampled along its expected pitch: `cycles` whole periods of a
    power-of-two number of samples each (no fewer than the rate gives). */
struct Steadied
{
    std::vector<double> samples;
    std::size_t perPeriod = 0;
};

/** Resamples x where its expected pitch phase (cycles; ratio × the source phase `delay` samples
    earlier) runs from `fromCycle` for `cycles` whole cycles, by cubic interpolation. */
inline Steadied steady(const std::vector<float>& x, const std::vector<double>& sourcePhase, std::size_t delay,
                       double ratio, double fromCycle, int cycles, double rate, double frequency)
{
    Steadied out;
    out.perPeriod = 1;
    while (static_cast<double>(out.perPeriod) < rate / frequency)
        out.perPeriod *= 2;
    out.samples.resize(static_cast<std::size_t>(cycles) * out.perPeriod);
    std::size_t i = delay + 1;
    for (std::size_t k = 0; k < out.samples.size(); ++k)
    {
        const double target = fromCycle + static_cast<double>(k) / static_cast<double>(out.perPeriod);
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

/** Per-harmonic power and the power between the harmonics of a steadied stretch, from
    Hann-windowed transforms of eight periods every four periods: harmonic h sits on bin 8h,
    its lobe on bins 8h ± 2, and whatever lies between the lobes is residual. */
struct HarmonicPowers
{
    std::vector<double> harmonics; // amplitude², averaged over the windows
    double onHarmonics = 0.0, between = 0.0;
};

inline HarmonicPowers harmonicPowers(const Steadied& s, int harmonics)
{
    HarmonicPowers out;
    out.harmonics.assign(static_cast<std::size_t>(harmonics), 0.0);
    const std::size_t length = 8 * s.perPeriod;
    std::vector<std::complex<double>> bins(length);
    double windowSum = 0.0;
    for (std::size_t i = 0; i < length; ++i)
        windowSum += 0.5 - 0.5 * std::cos(twoPi * static_cast<double>(i) / static_cast<double>(length));
    int windows = 0;
    for (std::size_t at = 0; at + length <= s.samples.size(); at += length / 2, ++windows)
    {
        for (std::size_t i = 0; i < length; ++i)
            bins[i] = (0.5 - 0.5 * std::cos(twoPi * static_cast<double>(i) / static_cast<double>(length))) *
                      s.samples[at + i];
        fftInPlace(bins);
        for (int k = 1; k < 8 * harmonics + 4 && k < static_cast<int>(length / 2); ++k)
        {
            const double e = std::norm(bins[static_cast<std::size_t>(k)]);
            const int nearest = (k + 4) / 8;
            if (nearest >= 1 && std::abs(k - 8 * nearest) <= 2)
                out.onHarmonics += e;
            else
                out.between += e;
            if (nearest >= 1 && nearest <= harmonics && k == 8 * nearest)
                out.harmonics[static_cast<std::size_t>(nearest) - 1] +=
                    std::norm(2.0 * bins[static_cast<std::size_t>(k)] / windowSum);
        }
    }
    for (double& h : out.harmonics)
        h /= std::max(windows, 1);
    return out;
}

/** What one note's measurement found. */
struct Measurement
{
    std::vector<double> harmonicDb;   // level of output harmonic h + 1
    std::vector<double> deviationDb;  // its level minus the envelope's level at its frequency
    double worstNewDeviationDb = 0.0; // the most negative deviation among the new harmonics
    double residualDb = 0.0;          // energy between the harmonics over energy on them
    double centsError = 0.0;          // median pitch error over the held part
    double octaveErrors = 0.0;        // fraction of windows a pitch tracker reads an octave off
    double inputOctaveErrors = 0.0;   // the same for the input
};

/** Fundamental (cycles per sample) near `guess` that maximises the summed Hann-windowed DTFT
    magnitudes of its first `count` harmonics in x[start, start + length): one harmonic skewed by
    its neighbours moves it little. */
inline double refineFundamental(const std::vector<double>& x, std::size_t start, std::size_t length, double guess,
                                double span, int count)
{
    const auto sum = [&](double f)
    {
        double total = 0.0;
        for (int h = 1; h <= count; ++h)
        {
            std::complex<double> acc = 0.0;
            const std::complex<double> step = std::polar(1.0, -twoPi * f * h);
            std::complex<double> turn = 1.0;
            for (std::size_t i = 0; i < length; ++i, turn *= step)
                acc += (0.5 - 0.5 * std::cos(twoPi * static_cast<double>(i) / static_cast<double>(length))) *
                       x[start + i] * turn;
            total += std::abs(acc);
        }
        return total;
    };
    double lo = guess - span, hi = guess + span;
    const double g = (std::sqrt(5.0) - 1.0) / 2.0;
    double c = hi - g * (hi - lo), d = lo + g * (hi - lo), fc = sum(c), fd = sum(d);
    for (int i = 0; i < 30; ++i)
        if (fc > fd)
        {
            hi = d;
            d = c;
            fd = fc;
            c = hi - g * (hi - lo);
            fc = sum(c);
        }
        else
        {
            lo = c;
            c = d;
            fc = fd;
            d = lo + g * (hi - lo);
            fd = sum(d);
        }
    return 0.5 * (lo + hi);
}

/** Period in samples of x[start, start + length) by the cumulative mean normalised difference
    (the first dip below 0.15, else the deepest), searched between minLag and maxLag. */
inline double trackPeriod(const std::vector<float>& x, std::size_t start, std::size_t length, int minLag, int maxLag)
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
    const int harmonics = static_cast<int>(maxFrequency / outFrequency);

    // The input's harmonics, measured the same way, give the envelope.
    const auto inPhase = [&](std::size_t i) { return input.phase[std::min(i, input.phase.size() - 1)]; };
    const double first = std::ceil(inPhase(from - latency)) + 1.0;
    const int cycles = static_cast<int>(std::floor(inPhase(to - latency) - first)) - 1;
    const Steadied s = steady(input.samples, input.phase, 0, 1.0, first, cycles, rate, note.frequency);
    const HarmonicPowers in =
        harmonicPowers(s, static_cast<int>(maxFrequency / std::min(1.0, ratio) / note.frequency) + 2);
    const auto envelopeDb = [&](double f)
    {
        const double at = std::clamp(f / note.frequency, 1.0, static_cast<double>(in.harmonics.size()));
        const auto lo = std::min(static_cast<std::size_t>(at), in.harmonics.size() - 1);
        const double a = 10.0 * std::log10(in.harmonics[lo - 1] + 1e-30);
        const double b = 10.0 * std::log10(in.harmonics[lo] + 1e-30);
        return a + (b - a) * (at - static_cast<double>(lo));
    };
    // Where the envelope is read for an output frequency: in place, or moved with the pitch.
    const auto expectedDb = [&](double f) { return envelopeDb(keepFormants ? f : f / ratio); };

    const double firstOut = std::ceil(ratio * inPhase(from - latency)) + 1.0;
    const int outCycles = static_cast<int>(std::floor(ratio * inPhase(to - latency) - firstOut)) - 1;
    const Steadied o = steady(y, input.phase, latency, ratio, firstOut, outCycles, rate, outFrequency);
    const HarmonicPowers out = harmonicPowers(o, harmonics);
    m.residualDb = 10.0 * std::log10(out.between / (out.onHarmonics + 1e-30) + 1e-30);
    m.worstNewDeviationDb = 1e9;
    double top = -1e9;
    for (int h = 1; h <= harmonics; ++h)
    {
        const double level = 10.0 * std::log10(out.harmonics[static_cast<std::size_t>(h) - 1] + 1e-30);
        m.harmonicDb.push_back(level);
        m.deviationDb.push_back(level - expectedDb(h * outFrequency));
        top = std::max(top, expectedDb(h * outFrequency));
    }
    // The new harmonics, those between the input's, count where the envelope is within 30 dB of
    // its top: further down its skirts, where the input's harmonics are barely above the
    // analysis' own floor, a few dB either way are inaudible.
    for (int h = 1; h <= harmonics; ++h)
        if (expectedDb(h * outFrequency) > top - 30.0 && std::abs(std::remainder(h * ratio, 1.0)) > 1e-6 &&
            std::abs(ratio - 1.0) > 1e-6)
            m.worstNewDeviationDb = std::min(m.worstNewDeviationDb, m.deviationDb[static_cast<std::size_t>(h) - 1]);

    // Pitch: windows of eight periods, every two, each fitting the fundamental of its first four harmonics.
    const std::size_t window = 8 * o.perPeriod, hop = window / 4;
    const auto perPeriod = static_cast<double>(o.perPeriod);
    std::vector<double> errors;
    for (std::size_t at = 0; at + window <= o.samples.size(); at += hop)
    {
        const double expected = 1.0 / perPeriod;
        const double found =
            refineFundamental(o.samples, at, window, expected, 0.02 / perPeriod, std::min(4, harmonics));
        errors.push_back(1200.0 * std::log2(found / expected));
    }
    std::nth_element(errors.begin(), errors.begin() + static_cast<std::ptrdiff_t>(errors.size() / 2), errors.end());
    m.centsError = errors.empty() ? 0.0 : errors[errors.size() / 2];

    // Octave check: a tracker allowed lags from a third of the period to 1.5 periods, on the
    // output and, for comparison, on the input over the same stretch.
    const auto offShare = [&](const std::vector<float>& x, double frequency, std::size_t start, std::size_t end)
    {
        const auto period = static_cast<int>(rate / frequency);
        const auto length = static_cast<std::size_t>(3 * period);
        int windows = 0, off = 0;
        for (std::size_t at = start; at + length + 2 * static_cast<std::size_t>(period) < end; at += length / 2)
        {
            const double found = trackPeriod(x, at, length, period / 3, period + period / 2);
            off += std::abs(std::log2(found * frequency / rate)) > 0.5 ? 1 : 0;
            ++windows;
        }
        return windows > 0 ? static_cast<double>(off) / windows : 0.0;
    };
    m.octaveErrors = offShare(y, outFrequency, from, to);
    m.inputOctaveErrors = offShare(input.samples, note.frequency, from - latency, to - latency);
    return m;
}
/** The window and hop the plug-in gives its shifters at 48 kHz. */
inline constexpr int shifterWindow = 3360, shifterHop = 840;

/** `input` through one shifter channel as the plug-in sets it up at 48 kHz, in 512-sample blocks, at pitch `ratio` with
   formants kept or moved, with the kernel table the machine runs. */
inline std::vector<float> shifted(const std::vector<float>& input, float ratio, bool keepFormants)
{
    wyvel::stretch::PitchShifter shifter;
    shifter.configure(1, shifterWindow, shifterHop, false);
    shifter.restart();
    shifter.seedRandom(1);
    std::vector<float> output(input.size());
    for (std::size_t at = 0; at < input.size(); at += 512)
    {
        const int n = static_cast<int>(std::min<std::size_t>(512, input.size() - at));
        const float* in[1] = {input.data() + at};
        float* out[1] = {output.data() + at};
        shifter.setPitchRatio(ratio);
        shifter.setFormantRatio(1.0f, keepFormants);
        shifter.process(in, n, out, n);
    }
    return output;
}

} // namespace lume::test::vowels

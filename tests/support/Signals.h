#pragma once

#include <complex>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace lume::test
{
/** A sine of the given frequency, amplitude and phase (radians). */
std::vector<float> sine(double frequency, double sampleRate, std::size_t samples, double amplitude = 0.5,
                        double phase = 0.0);

/** A sung-like vowel: a glottal-pulse train at `frequency` (with optional
    vibrato of `vibratoCents` at `vibratoRate` Hz) through three formant
    resonators (Hz), normalised to `peak`. */
std::vector<float> vowel(double frequency, double sampleRate, std::size_t samples,
                         const double (&formants)[3] = {700.0, 1220.0, 2600.0}, double vibratoCents = 0.0,
                         double vibratoRate = 5.5, double peak = 0.5);

/** Uniform white noise in [-amplitude, amplitude], reproducible from `seed`. */
std::vector<float> noise(std::size_t samples, double amplitude, std::uint32_t seed = 1);

/** Frequency of the strongest component of `x` (from index `start`, `length`
    samples), refined by a zero-padded DFT search near the peak. */
double dominantFrequency(const std::vector<float>& x, double sampleRate, std::size_t start, std::size_t length);

/** In-place radix-2 forward FFT, unscaled; the size must be a power of two. */
void fftInPlace(std::vector<std::complex<double>>& a);

/** Root-mean-square level in dBFS of `length` samples from `start`. */
double rmsDb(const std::vector<float>& x, std::size_t start, std::size_t length);
} // namespace lume::test

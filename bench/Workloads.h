#pragma once

// Workloads shared by the timing benchmarks and the instruction-count runner, so both
// measure exactly the same calls.

#include "shifter/RealFFT.h"
#include "shifter/WyvelStretch.h"

#include <fftw3.h>

#include <cmath>
#include <complex>
#include <cstddef>
#include <numbers>
#include <vector>

namespace lume::bench
{
/** The processor's settings at 48 kHz. */
inline constexpr int sampleRate = 48000;
inline constexpr int windowLength = 3360;
inline constexpr int hopLength = 840;
inline constexpr std::size_t floorLength = 4096;

/** A sung-like test tone: 220 Hz with twelve harmonics falling 3 dB each and light vibrato. */
inline std::vector<float> harmonicTone(std::size_t samples)
{
    std::vector<float> x(samples);
    double phase = 0.0;
    for (std::size_t i = 0; i < samples; ++i)
    {
        const double t = static_cast<double>(i) / sampleRate;
        phase += 220.0 * std::pow(2.0, 0.3 / 12.0 * std::sin(2.0 * std::numbers::pi * 5.5 * t)) / sampleRate;
        double v = 0.0;
        for (int h = 1; h <= 12; ++h)
            v += std::pow(10.0, -0.15 * (h - 1)) * std::sin(2.0 * std::numbers::pi * h * phase);
        x[i] = static_cast<float>(0.2 * v);
    }
    return x;
}

/** Our forward + inverse half-bin real transform pair. */
class OursPair
{
public:
    explicit OursPair(std::size_t n) : time(n), bins(n / 2)
    {
        fft.resize(n, wyvel::kernels::active());
        for (std::size_t i = 0; i < n; ++i)
            time[i] = static_cast<float>(std::sin(0.1 * static_cast<double>(i)));
    }

    void run() noexcept
    {
        fft.forward(time.data(), bins.data());
        fft.inverse(bins.data(), time.data());
        time[0] *= 1e-3f; // keeps the values bounded over many repetitions
    }

private:
    wyvel::linear::RealFFT<float, false, true> fft;
    std::vector<float> time;
    std::vector<std::complex<float>> bins;
};

/** FFTW's single-precision r2c + c2r pair, planned with FFTW_MEASURE. */
class FftwPair
{
public:
    explicit FftwPair(std::size_t n) : length(static_cast<int>(n))
    {
        time = fftwf_alloc_real(n);
        bins = fftwf_alloc_complex(n / 2 + 1);
        forwardPlan = fftwf_plan_dft_r2c_1d(length, time, bins, FFTW_MEASURE);
        inversePlan = fftwf_plan_dft_c2r_1d(length, bins, time, FFTW_MEASURE);
        for (std::size_t i = 0; i < n; ++i)
            time[i] = static_cast<float>(std::sin(0.1 * static_cast<double>(i)));
    }
    ~FftwPair()
    {
        fftwf_destroy_plan(forwardPlan);
        fftwf_destroy_plan(inversePlan);
        fftwf_free(time);
        fftwf_free(bins);
    }
    FftwPair(const FftwPair&) = delete;
    FftwPair& operator=(const FftwPair&) = delete;

    void run() noexcept
    {
        fftwf_execute(forwardPlan);
        fftwf_execute(inversePlan);
        time[0] *= 1e-3f;
    }

private:
    int length;
    float* time = nullptr;
    fftwf_complex* bins = nullptr;
    fftwf_plan forwardPlan = nullptr, inversePlan = nullptr;
};

/** One channel of the shifter at the processor's settings, fed a harmonic tone in blocks. */
class ShifterRun
{
public:
    /** `semitones` is the shift: the goal's figure is a major third up (4). */
    explicit ShifterRun(bool keepFormants, double semitones = 4.0, int blockSize = 512)
        : input(harmonicTone(static_cast<std::size_t>(sampleRate))), output(input.size()), block(blockSize),
          ratio(static_cast<float>(std::pow(2.0, semitones / 12.0))), keep(keepFormants)
    {
        shifter.configure(1, windowLength, hopLength, false);
        shifter.restart();
        shifter.seedRandom(1);
    }

    /** One second of audio. */
    void run() noexcept
    {
        const auto total = static_cast<int>(input.size());
        for (int start = 0; start < total; start += block)
        {
            const int n = std::min(block, total - start);
            const float* in[1] = {input.data() + start};
            float* out[1] = {output.data() + start};
            shifter.setPitchRatio(ratio);
            shifter.setFormantRatio(1.0f, keep);
            shifter.process(in, n, out, n);
        }
    }

private:
    wyvel::stretch::PitchShifter shifter;
    std::vector<float> input, output;
    int block;
    float ratio;
    bool keep;
};

/** Hops in one second of audio: the floor is this many FFTW pairs of floorLength. */
inline constexpr double hopsPerSecond = static_cast<double>(sampleRate) / hopLength;

} // namespace lume::bench

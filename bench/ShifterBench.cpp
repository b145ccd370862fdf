// Speed of the shifter against references measured in the same run:
//  - the FFT pair (forward + inverse half-bin real transform) against FFTW's r2c + c2r;
//  - one channel of the shifter at the processor's settings against the floor of one
//    FFTW pair of 4096 per 840-sample hop.
// Counters: `ratio` is our time over the reference's; the references are re-measured
// next to every benchmark, interleaved with ours, in thread CPU time (shared machines
// preempt us; wall-clock batches would count that too), keeping the best batch of each.

#include "Workloads.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>

namespace
{
double cpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// Seconds per call of `f`: the best of several short batches.
template <typename F>
double secondsPerCall(F&& f, int calls)
{
    double best = 1e30;
    for (int batch = 0; batch < 5; ++batch)
    {
        const double start = cpuSeconds();
        for (int i = 0; i < calls; ++i)
            f();
        best = std::min(best, (cpuSeconds() - start) / calls);
    }
    return best;
}

// Calls per batch so that one batch lasts about 20 ms.
template <typename F>
int batchSize(F&& f)
{
    const double start = cpuSeconds();
    f();
    const double once = std::max(1e-7, cpuSeconds() - start);
    return std::max(1, static_cast<int>(0.02 / once));
}

// Ours and the reference in alternating batches; returns {ours, reference} seconds per call.
template <typename A, typename B>
std::pair<double, double> interleaved(A&& ours, B&& reference)
{
    const int oursCalls = batchSize(ours), referenceCalls = batchSize(reference);
    double a = 1e30, b = 1e30;
    for (int round = 0; round < 3; ++round)
    {
        a = std::min(a, secondsPerCall(ours, oursCalls));
        b = std::min(b, secondsPerCall(reference, referenceCalls));
    }
    return {a, b};
}

void fftPair(benchmark::State& state)
{
    const auto n = static_cast<std::size_t>(state.range(0));
    lume::bench::OursPair ours(n);
    lume::bench::FftwPair fftw(n);
    for (auto _ : state)
        ours.run();
    const auto [a, b] = interleaved([&] { ours.run(); }, [&] { fftw.run(); });
    state.counters["ours_us"] = a * 1e6;
    state.counters["fftw_us"] = b * 1e6;
    state.counters["ratio"] = a / b;
}
BENCHMARK(fftPair)->Arg(2560)->Arg(4096)->Arg(8192)->Unit(benchmark::kMicrosecond);

void fftwPair(benchmark::State& state)
{
    lume::bench::FftwPair fftw(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state)
        fftw.run();
}
BENCHMARK(fftwPair)->Arg(2560)->Arg(4096)->Arg(8192)->Unit(benchmark::kMicrosecond);

// One second of 48 kHz audio, shifted up four semitones; range(0) = formants kept.
void shifterSecond(benchmark::State& state)
{
    lume::bench::ShifterRun shifter(state.range(0) != 0);
    lume::bench::FftwPair floorPair(lume::bench::floorLength);
    for (auto _ : state)
        shifter.run();
    const auto [a, b] = interleaved([&] { shifter.run(); }, [&] { floorPair.run(); });
    const double floorSecond = b * lume::bench::hopsPerSecond;
    state.counters["ms_per_audio_s"] = a * 1e3;
    state.counters["floor_ms"] = floorSecond * 1e3;
    state.counters["ratio"] = a / floorSecond;
}
BENCHMARK(shifterSecond)->ArgName("keepFormants")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();

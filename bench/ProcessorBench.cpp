// The whole processBlock (tracker, both voices, level matching, mix) against the
// two shifters alone, both measured in this run on the same input: the ratio
// shows what the harmony engine adds on top of the pitch shifting itself. Also
// how many times faster than real time one instance runs on one core, the two
// voices as the processor runs them (one analysis for both) against the same two
// shifters, and the heap one instance holds after prepareToPlay.

#include "processor/HarmonizerProcessor.h"
#include "shifter/TwinStretch.h"
#include "shifter/WyvelStretch.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <ctime>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <cstdlib>

namespace
{
constexpr double rate = 48000.0;
constexpr int samplesPerPass = 94 * 512; // about one second of audio

// The host's block size, 512 unless LUME_BENCH_BLOCK names another that divides a pass.
int blockSize()
{
    const char* text = std::getenv("LUME_BENCH_BLOCK");
    const int n = text != nullptr ? std::atoi(text) : 512;
    return n > 0 && samplesPerPass % n == 0 ? n : 512;
}
const int block = blockSize();
const int blocksPerSecond = samplesPerPass / block;

double cpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

std::vector<float> sungInput()
{
    // A harmonic tone with vibrato, so the tracker holds a note and both
    // voices shift by scale degrees.
    std::vector<float> x(static_cast<size_t>(block * blocksPerSecond));
    double phase = 0.0;
    for (size_t i = 0; i < x.size(); ++i)
    {
        const double f = 330.0 * std::pow(2.0, 0.3 / 12.0 * std::sin(2.0 * M_PI * 5.5 * static_cast<double>(i) / rate));
        phase += 2.0 * M_PI * f / rate;
        double v = 0.0;
        for (int h = 1; h <= 12; ++h)
            v += std::sin(h * phase) / h;
        x[i] = static_cast<float>(0.2 * v);
    }
    return x;
}

struct ProcessorRun
{
    HarmonizerProcessor processor;
    juce::AudioBuffer<float> buffer{2, block};
    juce::MidiBuffer midi;
    const std::vector<float>& input;

    explicit ProcessorRun(const std::vector<float>& x) : input(x)
    {
        processor.prepareToPlay(rate, block);
        run();
    }

    [[gnu::noinline]] void run()
    {
        for (int b = 0; b < blocksPerSecond; ++b)
        {
            for (int c = 0; c < 2; ++c)
                buffer.copyFrom(c, 0, input.data() + b * block, block);
            processor.processBlock(buffer, midi);
        }
    }
};

const float ratios[2] = {std::exp2(3.0f / 12.0f), std::exp2(7.0f / 12.0f)};

struct ShifterRun
{
    std::array<wyvel::stretch::WyvelStretch<float, void>, 2> shifters;
    std::vector<float> out = std::vector<float>(block);
    const std::vector<float>& input;

    explicit ShifterRun(const std::vector<float>& x) : input(x)
    {
        for (size_t v = 0; v < 2; ++v)
        {
            shifters[v].configure(1, 3360, 840, false);
            shifters[v].restart();
            shifters[v].setPitchRatio(ratios[v]);
            shifters[v].setFormantRatio(1.0f, true);
        }
        run();
    }

    [[gnu::noinline]] void run()
    {
        for (int b = 0; b < blocksPerSecond; ++b)
            for (auto& shifter : shifters)
            {
                const float* in[1] = {input.data() + b * block};
                float* o[1] = {out.data()};
                shifter.process(in, block, o, block);
            }
    }
};

// The same two voices through one TwinStretch.
struct TwinRun
{
    wyvel::stretch::TwinStretch twin;
    std::vector<float> first = std::vector<float>(block), second = std::vector<float>(block);
    const std::vector<float>& input;

    explicit TwinRun(const std::vector<float>& x) : input(x)
    {
        twin.configure(3360, 840);
        twin.restart();
        for (int v = 0; v < 2; ++v)
        {
            twin.setPitchRatio(v, ratios[v]);
            twin.setFormantRatio(v, 1.0f, true);
        }
        run();
    }

    [[gnu::noinline]] void run()
    {
        for (int b = 0; b < blocksPerSecond; ++b)
            twin.process(input.data() + b * block, first.data(), second.data(), block);
    }
};

template <typename Run>
double seconds(Run& r)
{
    const double start = cpuSeconds();
    r.run();
    return cpuSeconds() - start;
}

double median(std::vector<double> x)
{
    std::nth_element(x.begin(), x.begin() + static_cast<long>(x.size() / 2), x.end());
    return x[x.size() / 2];
}

// One round is a second of audio through each; the two alternate so that both
// see the same machine load. The median of the rounds resists the odd slow
// round a busy machine gives. Returns the medians, ours first.
template <typename Run>
std::pair<double, double> alternatingMedians(benchmark::State& state, Run& ours, ShifterRun& reference)
{
    std::vector<double> oursRounds, referenceRounds;
    for (auto _ : state)
    {
        oursRounds.push_back(seconds(ours));
        referenceRounds.push_back(seconds(reference));
    }
    return {median(oursRounds), median(referenceRounds)};
}

void processorOverShifters(benchmark::State& state)
{
    const auto input = sungInput();
    ProcessorRun processor(input);
    ShifterRun shifters(input);
    const auto [oursMedian, referenceMedian] = alternatingMedians(state, processor, shifters);
    const double audioSeconds = static_cast<double>(block * blocksPerSecond) / rate;
    state.counters["processor_cpu_per_audio_s"] = oursMedian / audioSeconds;
    state.counters["shifters_cpu_per_audio_s"] = referenceMedian / audioSeconds;
    state.counters["ratio"] = oursMedian / referenceMedian;
    state.counters["times_real_time"] = audioSeconds / oursMedian;
}

// The two voices sharing their analysis against two shifters of their own.
void twinOverShifters(benchmark::State& state)
{
    const auto input = sungInput();
    TwinRun twin(input);
    ShifterRun shifters(input);
    const auto [oursMedian, referenceMedian] = alternatingMedians(state, twin, shifters);
    state.counters["ratio"] = oursMedian / referenceMedian;
}

#if defined(__GLIBC__)
std::size_t heapInUse()
{
    return mallinfo2().uordblks;
}

// Heap held by whatever `make` returns (and keeps alive until the count is taken).
template <typename Make>
double heapOf(Make make)
{
    make(); // the first one may also set up shared things (JUCE's singletons); those are not per instance
    const std::size_t before = heapInUse();
    const auto held = make();
    return static_cast<double>(heapInUse() - before);
}

void heapAfterPrepare(benchmark::State& state)
{
    for (auto _ : state)
    {
        for (const double sampleRate : {48000.0, 192000.0})
        {
            const auto instance = [sampleRate]
            {
                auto p = std::make_unique<HarmonizerProcessor>();
                p->prepareToPlay(sampleRate, block);
                return p;
            };
            const auto shifterPair = [sampleRate]
            {
                auto pair = std::make_unique<std::array<wyvel::stretch::WyvelStretch<float, void>, 2>>();
                for (auto& shifter : *pair)
                {
                    shifter.configure(1, static_cast<int>(std::round(0.07 * sampleRate)),
                                      static_cast<int>(std::round(0.0175 * sampleRate)), false);
                    shifter.restart();
                }
                return pair;
            };
            const auto khz = std::to_string(static_cast<int>(sampleRate / 1000.0));
            state.counters["instance_bytes_" + khz + "k"] = heapOf(instance);
            state.counters["shifters_bytes_" + khz + "k"] = heapOf(shifterPair);
        }
    }
}
#endif
} // namespace

BENCHMARK(processorOverShifters)->Iterations(15)->Unit(benchmark::kMillisecond);
BENCHMARK(twinOverShifters)->Iterations(15)->Unit(benchmark::kMillisecond);
#if defined(__GLIBC__)
BENCHMARK(heapAfterPrepare)->Iterations(1)->Unit(benchmark::kMillisecond);
#endif
BENCHMARK_MAIN();

// The whole processBlock (tracker, both voices, level matching, mix) against the
// two shifters alone, both measured in this run on the same input: the ratio
// shows what the harmony engine adds on top of the pitch shifting itself.

#include "processor/HarmonizerProcessor.h"
#include "shifter/WyvelStretch.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <ctime>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 512;
constexpr int blocksPerSecond = 94; // about one second of audio per pass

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

struct ShifterRun
{
    std::array<wyvel::stretch::WyvelStretch<float, void>, 2> shifters;
    std::vector<float> out = std::vector<float>(block);
    const std::vector<float>& input;

    explicit ShifterRun(const std::vector<float>& x) : input(x)
    {
        const float ratios[2] = {std::exp2(3.0f / 12.0f), std::exp2(7.0f / 12.0f)};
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

template <typename Run>
double bestSeconds(Run& r)
{
    double best = 1e30;
    for (int i = 0; i < 3; ++i)
    {
        const double start = cpuSeconds();
        r.run();
        best = std::min(best, cpuSeconds() - start);
    }
    return best;
}

void processorOverShifters(benchmark::State& state)
{
    const auto input = sungInput();
    ProcessorRun processor(input);
    ShifterRun shifters(input);
    double ours = 1e30, reference = 1e30;
    for (auto _ : state)
    {
        ours = std::min(ours, bestSeconds(processor));
        reference = std::min(reference, bestSeconds(shifters));
    }
    const double audioSeconds = static_cast<double>(block * blocksPerSecond) / rate;
    state.counters["processor_cpu_per_audio_s"] = ours / audioSeconds;
    state.counters["shifters_cpu_per_audio_s"] = reference / audioSeconds;
    state.counters["ratio"] = ours / reference;
}
} // namespace

BENCHMARK(processorOverShifters)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();

#include "Soak.h"

#include "AllocationGuard.h"
#include "Signals.h"
#include "SungMelody.h"
#include "processor/HarmonizerProcessor.h"

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>

namespace juce::detail
{
// JUCE's own step of its message loop (juce_events), which it does not declare in a header.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce::detail

namespace lume::soak
{
namespace
{
// The process's heap in use once the message thread (this one) has handled what JUCE's timer
// thread posted to it: in a host those messages come and go, and one waiting must not count.
long long heapInUse()
{
    while (juce::detail::dispatchNextMessageOnSystemQueue(true))
    {
    }
    return static_cast<long long>(mallinfo2().uordblks);
}

double median(std::vector<double>& v)
{
    if (v.empty())
        return 0.0;
    std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
    return v[v.size() / 2];
}

double interquartileRange(std::vector<double>& v)
{
    if (v.size() < 4)
        return 0.0;
    std::sort(v.begin(), v.end());
    return v[v.size() * 3 / 4] - v[v.size() / 4];
}

enum class Input
{
    signal,
    silence,
    broken // the signal with NaN and infinities among its samples
};

/** Everything one run feeds, made before the instance is prepared so that the heap in use
    after prepareToPlay is the engine's alone. */
class Runner
{
public:
    explicit Runner(const RunSpec& s) : spec(s), rng(s.seed)
    {
        for (unsigned m = 0; m < 3; ++m)
            melodies.push_back(
                test::sungMelody({static_cast<int>((s.seed + 5 * m) % 12), 1 + static_cast<int>((s.seed + m) % 8),
                                  s.seed * 7 + m, 3, s.sampleRate}));
        const auto rate = s.sampleRate;
        loudVowel =
            test::vowel(220.0, rate, static_cast<std::size_t>(1.5 * rate), {700.0, 1220.0, 2600.0}, 30.0, 5.5, 1.0);
        loudNoise = test::noise(static_cast<std::size_t>(0.5 * rate), 1.0, s.seed);
        probeNote = test::vowel(330.0, rate, static_cast<std::size_t>(rate), {500.0, 1500.0, 2500.0}, 0.0, 5.5, 0.9);
        buffer.setSize(2, s.maximumBlock);
        const auto blocksPerProbeList = static_cast<std::size_t>(30.0 * rate / s.maximumBlock) + 16;
        for (auto* list : {&phraseTimes, &afterNoteTimes, &steadyTimes})
            list->reserve(blocksPerProbeList);
    }

    RunReport operator()()
    {
        const auto began = std::chrono::steady_clock::now();
        report.spec = spec;
        // JUCE's parameter tree stores a parameter's value on the message thread the first time
        // it moves; that is the tree's memory, not the engine's, and is made here beforehand.
        for (auto* p : processor.getParameters())
        {
            p->setValueNotifyingHost(1.0f - p->getDefaultValue());
            p->setValueNotifyingHost(p->getDefaultValue());
        }
        heapInUse();
        processor.prepareToPlay(spec.sampleRate, spec.maximumBlock);
        report.latencyAtPrepare = processor.getLatencySamples();
        report.heapAfterPrepare = heapInUse();

        report.start = probe();
        const auto samples = static_cast<std::size_t>(spec.seconds * spec.sampleRate);
        for (int segment = 0; fed < samples; ++segment)
            feedSegment(segment);
        report.end = probe();

        report.heapAtEnd = heapInUse();
        report.audioSeconds = static_cast<double>(totalFed) / spec.sampleRate;
        report.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        return report;
    }

private:
    double uniform(double low, double high) { return std::uniform_real_distribution<double>(low, high)(rng); }

    std::size_t seconds(double s) const { return static_cast<std::size_t>(s * spec.sampleRate); }

    // Sung phrases, silences long enough for every meter to fall, loud bursts and broken input.
    void feedSegment(int segment)
    {
        const auto& melody = melodies[static_cast<std::size_t>(segment) % melodies.size()];
        // A short run shortens its phrases and silences with it, so that it meets every kind.
        const double longest = std::max(2.0, std::min(40.0, 0.3 * spec.seconds));
        const auto phrase = std::min(melody.size(), seconds(std::max(2.0, 0.2 * spec.seconds)));
        switch (segment % 6)
        {
            case 0:
            case 3:
                feed(melody.data(), phrase, static_cast<float>(uniform(0.05, 0.5)), Input::signal, true);
                break;
            case 1:
            case 5:
                feed(nullptr, seconds(uniform(2.0, longest)), 0.0f, Input::silence, true);
                checkMetersAtFloor();
                break;
            case 2:
                feed(loudVowel.data(), loudVowel.size(), 1.0f, Input::signal, true);
                feed(loudNoise.data(), loudNoise.size(), 1.0f, Input::signal, true);
                break;
            case 4:
                feed(melody.data(), std::min(phrase, seconds(2.0)), 0.3f, Input::broken, true);
                break;
        }
    }

    void checkMetersAtFloor()
    {
        ++report.silences;
        const auto above = [](float db) { return !(db <= -99.9f); };
        if (above(processor.inputMeterDb.load()) || above(processor.outputMeterDb.load()) ||
            above(processor.voiceMeterDb[0].load()) || above(processor.voiceMeterDb[1].load()) ||
            processor.detectedNote.load() != -1)
            ++report.metersAboveFloorAfterSilence;
    }

    int nextBlockSize()
    {
        const int most = spec.maximumBlock;
        const auto pick = rng() % 8;
        if (pick < 4)
            return most;
        if (pick == 4)
            return 1 + static_cast<int>(rng() % 7);
        return 1 + static_cast<int>(rng() % static_cast<unsigned>(most));
    }

    // A host's automation: every block moves the next parameter to a new value. Bypass and
    // the voices' switches stay mostly on, so that the engine is mostly at work.
    void automate()
    {
        const auto& params = processor.getParameters();
        auto* p = params[static_cast<int>(automated++ % static_cast<unsigned>(params.size()))];
        float value = static_cast<float>(uniform(0.0, 1.0));
        const auto id = dynamic_cast<juce::RangedAudioParameter*>(p)->getParameterID();
        if (id == lume::parameterId(lume::Param::bypass))
            value = value < 0.1f ? 1.0f : 0.0f;
        else if (id == lume::parameterId(lume::voiceParams[0].on) || id == lume::parameterId(lume::voiceParams[1].on))
            value = value < 0.2f ? 0.0f : 1.0f;
        p->setValueNotifyingHost(value);
    }

    // A host's message thread handles what JUCE's timer thread posts while the audio runs; left
    // alone for minutes, the timer thread posts again every few hundred milliseconds and the
    // queue grows with the wall time, which is the harness's doing and not the engine's.
    void handleMessages()
    {
        const auto now = std::chrono::steady_clock::now();
        if (now - lastMessages < std::chrono::milliseconds(20))
            return;
        lastMessages = now;
        while (juce::detail::dispatchNextMessageOnSystemQueue(true))
        {
        }
    }

    // Runs `length` samples of `source` (nullptr: silence) at `gain` through the instance,
    // block after block, checking every block's output and latency.
    void feed(const float* source, std::size_t length, float gain, Input kind, bool automation,
              std::vector<double>* times = nullptr, int fixedBlock = 0)
    {
        juce::MidiBuffer midi;
        for (std::size_t at = 0; at < length;)
        {
            const int n = static_cast<int>(std::min<std::size_t>(
                static_cast<std::size_t>(fixedBlock > 0 ? fixedBlock : nextBlockSize()), length - at));
            juce::AudioBuffer<float> block(buffer.getArrayOfWritePointers(), 2, n);
            for (int c = 0; c < 2; ++c)
            {
                float* x = block.getWritePointer(c);
                for (int i = 0; i < n; ++i)
                {
                    x[i] = source != nullptr ? gain * source[at + static_cast<std::size_t>(i)] : 0.0f;
                    report.inputPeak = std::max(report.inputPeak, std::abs(x[i]));
                }
                if (kind == Input::broken)
                    for (int i = c; i < n; i += 5)
                        x[i] = i % 3 == 0   ? std::numeric_limits<float>::quiet_NaN()
                               : i % 3 == 1 ? std::numeric_limits<float>::infinity()
                                            : -std::numeric_limits<float>::infinity();
            }
            std::chrono::steady_clock::time_point before, after;
            {
                test::AllocationGuard guard;
                if (automation)
                    automate();
                before = std::chrono::steady_clock::now();
                processor.processBlock(block, midi);
                after = std::chrono::steady_clock::now();
                report.audioThreadAllocations += static_cast<long long>(guard.count());
            }
            if (times != nullptr)
                times->push_back(std::chrono::duration<double, std::micro>(after - before).count());

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < n; ++i)
                {
                    const float y = block.getSample(c, i);
                    if (!std::isfinite(y))
                        ++report.nonFiniteSamples;
                    else
                        report.outputPeak = std::max(report.outputPeak, std::abs(y));
                }
            if (processor.getLatencySamples() != report.latencyAtPrepare)
                ++report.latencyChanges;
            ++report.blocks;
            handleMessages();
            at += static_cast<std::size_t>(n);
            if (automation)
                fed += static_cast<std::size_t>(n);
            totalFed += static_cast<std::size_t>(n);
        }
    }

    // The same material at the start and the end of a run, in whole blocks at the default
    // settings: a phrase, and silence after a loud note against silence long after any sound.
    Probe probe()
    {
        for (auto* p : processor.getParameters())
            p->setValueNotifyingHost(p->getDefaultValue());
        const int block = spec.maximumBlock;
        const double scale = spec.probeScale;
        for (auto* list : {&phraseTimes, &afterNoteTimes, &steadyTimes})
            list->clear();

        feed(nullptr, seconds(2.0 * scale), 0.0f, Input::silence, false, nullptr, block);
        feed(melodies[0].data(), std::min(melodies[0].size(), seconds(10.0 * scale)), 0.3f, Input::signal, false,
             &phraseTimes, block);
        for (int round = 0, rounds = scale < 1.0 ? 1 : 3; round < rounds; ++round)
        {
            feed(probeNote.data(), probeNote.size(), 1.0f, Input::signal, false, nullptr, block);
            feed(nullptr, seconds(1.0), 0.0f, Input::silence, false, &afterNoteTimes, block);
            feed(nullptr, seconds(10.0 * scale), 0.0f, Input::silence, false, nullptr, block);
            feed(nullptr, seconds(1.0), 0.0f, Input::silence, false, &steadyTimes, block);
        }
        Probe p;
        p.phraseSpreadUs = interquartileRange(phraseTimes);
        p.phraseMedianUs = median(phraseTimes);
        p.afterNoteMedianUs = median(afterNoteTimes);
        p.steadySilenceMedianUs = median(steadyTimes);
        return p;
    }

    RunSpec spec;
    std::mt19937 rng;
    std::vector<std::vector<float>> melodies;
    std::vector<float> loudVowel, loudNoise, probeNote;
    std::vector<double> phraseTimes, afterNoteTimes, steadyTimes;
    juce::AudioBuffer<float> buffer;
    HarmonizerProcessor processor;
    RunReport report;
    std::size_t fed = 0, totalFed = 0;
    std::chrono::steady_clock::time_point lastMessages{};
    unsigned automated = 0;
};

double ratio(double a, double b)
{
    return b > 0.0 ? a / b : 0.0;
}
} // namespace

RunReport run(const RunSpec& spec)
{
    Runner runner(spec);
    return runner();
}

std::vector<RunSpec> schedule(double hours)
{
    // Common rates and a few a host may choose, each with a block size of its own, odd ones
    // among them.
    const std::pair<double, int> settings[] = {{48000.0, 512}, {44100.0, 441}, {96000.0, 1024},
                                               {22050.0, 128}, {88200.0, 997}, {192000.0, 2048}};
    std::vector<RunSpec> runs;
    unsigned seed = 1;
    for (const auto& [rate, block] : settings)
        runs.push_back({rate, block, hours * 3600.0 / std::size(settings), seed++, 1.0});
    return runs;
}

std::string describe(const std::vector<RunReport>& reports)
{
    std::string out;
    char line[512];
    std::snprintf(line, sizeof line, "%8s %5s %7s %10s %7s %8s %9s %8s %9s %10s %7s %10s %9s %12s %13s %7s\n", "rate",
                  "block", "audio_h", "blocks", "latency", "changes", "nonfinite", "out_peak", "silences", "not_floor",
                  "allocs", "heap_diff", "end/start", "noise(start)", "note/steady", "wall_s");
    out += line;
    double audio = 0.0, wall = 0.0;
    bool timeKept = true, finite = true, floor = true, noAllocation = true, heap = true;
    for (const auto& r : reports)
    {
        audio += r.audioSeconds;
        wall += r.wallSeconds;
        timeKept = timeKept && r.latencyChanges == 0;
        finite = finite && r.nonFiniteSamples == 0 && r.outputPeak <= outputBound;
        floor = floor && r.metersAboveFloorAfterSilence == 0 && r.silences > 0;
        noAllocation = noAllocation && r.audioThreadAllocations == 0;
        heap = heap && r.heapAtEnd - r.heapAfterPrepare <= heapAllowance;
        std::snprintf(
            line, sizeof line,
            "%8.0f %5d %7.3f %10lld %7d %8d %9lld %8.3f %9d %10d %7lld %10lld %9.3f %12.3f %6.2f/%-6.2f %7.1f\n",
            r.spec.sampleRate, r.spec.maximumBlock, r.audioSeconds / 3600.0, r.blocks, r.latencyAtPrepare,
            r.latencyChanges, r.nonFiniteSamples, static_cast<double>(r.outputPeak), r.silences,
            r.metersAboveFloorAfterSilence, r.audioThreadAllocations, r.heapAtEnd - r.heapAfterPrepare,
            ratio(r.end.phraseMedianUs, r.start.phraseMedianUs), ratio(r.start.phraseSpreadUs, r.start.phraseMedianUs),
            ratio(r.start.afterNoteMedianUs, r.start.steadySilenceMedianUs),
            ratio(r.end.afterNoteMedianUs, r.end.steadySilenceMedianUs), r.wallSeconds);
        out += line;
    }
    const auto verdict = [](bool ok) { return ok ? "yes" : "NO"; };
    std::snprintf(line, sizeof line,
                  "%.2f hours of audio in %.1f minutes (%.0f times real time)\n"
                  "latency constant: %s; output finite and within %.0f: %s; meters at the floor after every "
                  "silence: %s;\nno allocation on the audio thread: %s; process heap within %lld bytes of what it "
                  "held after prepareToPlay: %s\n",
                  audio / 3600.0, wall / 60.0, ratio(audio, wall), verdict(timeKept), static_cast<double>(outputBound),
                  verdict(finite), verdict(floor), verdict(noAllocation), heapAllowance, verdict(heap));
    out += line;
    return out;
}
} // namespace lume::soak

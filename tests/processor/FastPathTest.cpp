// The engine's block-wise, four-lane forms against plain per-sample forms of
// the same arithmetic: the mix with its ramps and delays, the level matcher,
// the tracker's low-pass pair against two JUCE filters, and its difference
// function against the direct sum in double.

#include "Signals.h"
#include "processor/LagDifferences.h"
#include "processor/LevelMatcher.h"
#include "processor/LowPassPair.h"
#include "processor/VoiceMixer.h"
#include "shifter/Kernels.h"

#include <gtest/gtest.h>

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

using namespace lume::test;

namespace
{
// Float rounding: the fast forms do the same operations in the same order, so
// they should agree to the last bit; this leaves room for a compiler that
// contracts a multiply and an add on one side only.
void expectWithinRounding(float fast, float reference, const char* what, int at)
{
    ASSERT_NEAR(fast, reference, 1e-6f * std::max(1.0f, std::abs(reference))) << what << " at sample " << at;
}

/** The mix sample by sample, with one juce::SmoothedValue per ramp. */
class ReferenceMixer
{
public:
    static constexpr int lineSize = 4096;

    ReferenceMixer(double sampleRate, int latency, bool dryOn)
        : dryLeft(static_cast<size_t>(std::max(1, latency))), dryRight(dryLeft.size())
    {
        const int length = static_cast<int>(std::floor(0.05 * sampleRate));
        for (auto* group : {&level, &panLeft, &panRight, &delay})
            for (auto& ramp : *group)
            {
                ramp.reset(length);
                ramp.setCurrentAndTargetValue(0.0f);
            }
        dry.reset(length);
        dry.setCurrentAndTargetValue(dryOn ? 1.0f : 0.0f);
    }

    void setTargets(const lume::VoiceMixer::Targets& t)
    {
        dry.setTargetValue(t.dryOn ? 1.0f : 0.0f);
        for (size_t v = 0; v < 2; ++v)
        {
            level[v].setTargetValue(t.level[v]);
            panLeft[v].setTargetValue(t.panLeft[v]);
            panRight[v].setTargetValue(t.panRight[v]);
            delay[v].setTargetValue(std::min(t.delay[v], static_cast<float>(lineSize - 2)));
        }
    }

    void process(float* left, float* right, const float* const* voices, int n, bool bypass, float gain,
                 std::array<float, 3>& peaks)
    {
        for (int i = 0; i < n; ++i)
        {
            const float dl = dryLeft[dryIndex], dr = dryRight[dryIndex];
            dryLeft[dryIndex] = left[i];
            dryRight[dryIndex] = right[i];
            if (++dryIndex == dryLeft.size())
                dryIndex = 0;
            const float q = dry.getNextValue();
            float l = dl * q, r = dr * q;
            for (size_t v = 0; v < 2; ++v)
            {
                lines[v][static_cast<size_t>(w)] = voices[v][i];
                const float position = static_cast<float>(w) - delay[v].getNextValue();
                const float whole = std::floor(position);
                const int j = static_cast<int>(whole);
                const float fraction = position - whole;
                const float a = lines[v][static_cast<size_t>(j & (lineSize - 1))];
                const float b = lines[v][static_cast<size_t>((j + 1) & (lineSize - 1))];
                const float x = (a + fraction * (b - a)) * level[v].getNextValue();
                peaks[v + 1] = std::max(peaks[v + 1], std::abs(x));
                l += x * panLeft[v].getNextValue();
                r += x * panRight[v].getNextValue();
            }
            l *= gain;
            r *= gain;
            if (bypass)
            {
                l = dl;
                r = dr;
            }
            left[i] = l;
            right[i] = r;
            peaks[0] = std::max({peaks[0], std::abs(l), std::abs(r)});
            w = (w + 1) & (lineSize - 1);
        }
    }

private:
    std::array<juce::SmoothedValue<float>, 2> level, panLeft, panRight, delay;
    juce::SmoothedValue<float> dry;
    std::vector<float> dryLeft, dryRight;
    size_t dryIndex = 0;
    std::array<std::array<float, lineSize>, 2> lines{};
    int w = 0;
};

/** One voice's level matcher sample by sample, with its own delay ring. */
class ReferenceMatcher
{
public:
    ReferenceMatcher(int latency, double sampleRate)
        : ring(static_cast<size_t>(std::max(1, latency))),
          coefficient(static_cast<float>(1.0 - std::exp(-1.0 / (0.5 * sampleRate))))
    {
    }

    void process(const float* mono, float* voice, int n)
    {
        for (int i = 0; i < n; ++i)
        {
            const float delayed = ring[index];
            ring[index] = mono[i];
            if (++index == ring.size())
                index = 0;
            inputEnvelope += coefficient * (delayed * delayed - inputEnvelope);
            outputEnvelope += coefficient * (voice[i] * voice[i] - outputEnvelope);
            if (inputEnvelope > 1e-7f && outputEnvelope > 1e-9f)
            {
                const float ratio = std::clamp(std::sqrt(inputEnvelope / outputEnvelope), 0.25f, 4.0f);
                gain += (ratio - gain) * 0.0002f;
            }
            voice[i] *= gain;
        }
        if (!std::isfinite(inputEnvelope) || !std::isfinite(outputEnvelope) || !std::isfinite(gain))
        {
            inputEnvelope = outputEnvelope = 0.0f;
            gain = 1.0f;
        }
    }

    float gain = 1.0f;

private:
    std::vector<float> ring;
    size_t index = 0;
    float inputEnvelope = 0.0f, outputEnvelope = 0.0f;
    float coefficient;
};

lume::VoiceMixer::Targets randomTargets(std::mt19937& rng, float maxDelay)
{
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    lume::VoiceMixer::Targets t;
    t.dryOn = unit(rng) < 0.7f;
    for (size_t v = 0; v < 2; ++v)
    {
        t.level[v] = unit(rng) < 0.2f ? 0.0f : 2.0f * unit(rng);
        const float angle = unit(rng) * juce::MathConstants<float>::halfPi;
        t.panLeft[v] = std::cos(angle) * juce::MathConstants<float>::sqrt2;
        t.panRight[v] = std::sin(angle) * juce::MathConstants<float>::sqrt2;
        // Some delays land on whole samples, where the read position is exact.
        t.delay[v] = unit(rng) < 0.3f ? std::floor(unit(rng) * maxDelay) : unit(rng) * maxDelay;
    }
    return t;
}
} // namespace

TEST(FastPath, MixMatchesThePerSampleMixThroughRampsDelaysAndBypass)
{
    struct Case
    {
        double rate;
        int latency;
        float maxDelay; // beyond the line's capacity the mixer caps it
    };
    // 48 kHz as in use; a latency shorter than a piece; delays at the line's
    // limit (the order that writes each sample just before reading it).
    const Case cases[] = {{48000.0, 3360, 1000.0f}, {44100.0, 5, 600.0f}, {384000.0, 26880, 6000.0f}};
    for (const auto& c : cases)
    {
        std::mt19937 rng(7);
        lume::VoiceMixer mixer;
        mixer.prepare(c.rate, c.latency, true);
        ReferenceMixer reference(c.rate, c.latency, true);

        const size_t total = 40000;
        const auto input = noise(total, 0.5, 11);
        const auto voice1 = sine(311.0, c.rate, total, 0.4);
        const auto voice2 = noise(total, 0.3, 12);
        std::uniform_int_distribution<int> blockSize(1, 700);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        std::array<float, 3> fastPeaks{}, referencePeaks{};
        bool bypass = false;
        float gain = 1.0f;
        for (size_t start = 0; start < total;)
        {
            const int n = std::min(blockSize(rng), static_cast<int>(total - start));
            // New targets now and then: ramps start in one block and end in the
            // middle of a later one, and restart while still moving.
            if (unit(rng) < 0.25f)
            {
                const auto targets = randomTargets(rng, c.maxDelay);
                mixer.setTargets(targets);
                reference.setTargets(targets);
                bypass = unit(rng) < 0.15f;
                gain = unit(rng) < 0.1f ? 0.0f : 4.0f * unit(rng);
            }
            std::vector<float> fastLeft(input.begin() + static_cast<long>(start),
                                        input.begin() + static_cast<long>(start) + n);
            std::vector<float> fastRight(fastLeft.size());
            for (size_t i = 0; i < fastRight.size(); ++i)
                fastRight[i] = -0.5f * fastLeft[i];
            auto refLeft = fastLeft, refRight = fastRight;
            const float* voices[2] = {voice1.data() + start, voice2.data() + start};

            mixer.process(fastLeft.data(), fastRight.data(), voices[0], voices[1], n, bypass, gain, fastPeaks);
            reference.process(refLeft.data(), refRight.data(), voices, n, bypass, gain, referencePeaks);
            for (int i = 0; i < n; ++i)
            {
                expectWithinRounding(fastLeft[static_cast<size_t>(i)], refLeft[static_cast<size_t>(i)], "left",
                                     static_cast<int>(start) + i);
                expectWithinRounding(fastRight[static_cast<size_t>(i)], refRight[static_cast<size_t>(i)], "right",
                                     static_cast<int>(start) + i);
            }
            for (size_t p = 0; p < 3; ++p)
                expectWithinRounding(fastPeaks[p], referencePeaks[p], "peak", static_cast<int>(start));
            start += static_cast<size_t>(n);
        }
    }
}

TEST(FastPath, LevelMatcherMatchesOneMatcherPerVoice)
{
    constexpr double rate = 48000.0;
    constexpr int latency = 3360;
    const size_t total = 3 * 48000;
    // The input swells and falls silent (below the envelope floor); voice 1
    // is louder than it, voice 2 quieter and silent for a stretch.
    auto mono = noise(total, 0.5, 3);
    auto voice1 = sine(440.0, rate, total, 0.9);
    auto voice2 = noise(total, 0.05, 4);
    for (size_t i = 0; i < total; ++i)
    {
        mono[i] *= static_cast<float>(0.5 + 0.5 * std::sin(static_cast<double>(i) * 1e-4));
        if (i > 60000 && i < 80000)
            mono[i] = 0.0f;
        if (i > 90000 && i < 100000)
            voice2[i] = 0.0f;
    }
    // One non-finite voice sample resets only that voice; the two voices'
    // copies of the input envelope then differ for the rest of the run.
    voice1[110000] = std::numeric_limits<float>::infinity();

    lume::LevelMatcher matcher;
    matcher.prepare(latency, rate);
    ReferenceMatcher reference1(latency, rate), reference2(latency, rate);
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> blockSize(1, 900);
    for (size_t start = 0; start < total;)
    {
        const int n = std::min(blockSize(rng), static_cast<int>(total - start));
        std::vector<float> fast1(voice1.begin() + static_cast<long>(start),
                                 voice1.begin() + static_cast<long>(start) + n);
        std::vector<float> fast2(voice2.begin() + static_cast<long>(start),
                                 voice2.begin() + static_cast<long>(start) + n);
        auto ref1 = fast1, ref2 = fast2;
        matcher.process(mono.data() + start, fast1.data(), fast2.data(), n);
        reference1.process(mono.data() + start, ref1.data(), n);
        reference2.process(mono.data() + start, ref2.data(), n);
        for (int i = 0; i < n; ++i)
        {
            const auto s = static_cast<size_t>(i);
            if (std::isfinite(ref1[s]))
                expectWithinRounding(fast1[s], ref1[s], "voice 1", static_cast<int>(start) + i);
            expectWithinRounding(fast2[s], ref2[s], "voice 2", static_cast<int>(start) + i);
        }
        expectWithinRounding(matcher.gain(0), reference1.gain, "gain 1", static_cast<int>(start));
        expectWithinRounding(matcher.gain(1), reference2.gain, "gain 2", static_cast<int>(start));
        start += static_cast<size_t>(n);
    }
    // The gains did move: the comparison above is not one of two idle matchers.
    EXPECT_LT(matcher.gain(0), 0.9f);
    EXPECT_GT(matcher.gain(1), 1.1f);
}

TEST(FastPath, DifferenceFunctionMatchesTheDirectSumInDouble)
{
    constexpr int window = 512, lags = 510;
    // A periodic frame (whose differences nearly vanish at the period, where
    // rounding matters most), a noisy one, and one with a large offset.
    auto periodic = sine(12000.0 / 37.0, 12000.0, window + lags + 1, 0.7);
    auto noisy = noise(window + lags + 1, 0.3, 9);
    auto offset = sine(12000.0 / 91.3, 12000.0, window + lags + 1, 0.01);
    for (auto& x : offset)
        x += 0.8f;
    for (const auto* frame : {&periodic, &noisy, &offset})
    {
        std::vector<double> direct(lags + 1);
        for (int tau = 1; tau <= lags; ++tau)
            for (int k = 0; k < window; ++k)
            {
                const double d =
                    static_cast<double>((*frame)[static_cast<size_t>(k)]) - (*frame)[static_cast<size_t>(k + tau)];
                direct[static_cast<size_t>(tau)] += d * d;
            }
        // Runs of every length from one lag to several groups of four, as the scan asks for them,
        // on every table: the partial sums are the same on each.
        std::vector<double> first;
        for (const wyvel::kernels::Table* table : wyvel::kernels::present())
        {
            std::vector<double> fast(lags + 1);
            for (int from = 1, count = 1; from <= lags; from += count, count = count % 7 + 1)
                lume::lagDifferences(frame->data(), window, from, std::min(count, lags - from + 1), fast.data() + from,
                                     *table);
            std::vector<double> allAtOnce(lags + 1);
            lume::lagDifferences(frame->data(), window, 1, lags, allAtOnce.data() + 1, *table);
            for (int tau = 1; tau <= lags; ++tau)
            {
                const auto t = static_cast<size_t>(tau);
                ASSERT_NEAR(fast[t], direct[t], 1e-5 * direct[t]) << "lag " << tau << ", " << table->name;
                // Four lags at a time and one at a time keep the same partial sums.
                ASSERT_EQ(fast[t], allAtOnce[t]) << "lag " << tau << ", " << table->name;
            }
            if (first.empty())
                first = fast;
            EXPECT_TRUE(fast == first) << table->name;
        }
    }
}

TEST(FastPath, LowPassPairMatchesTwoJuceFilters)
{
    for (const double rate : {44100.0, 48000.0, 96000.0})
    {
        // A tone that falls to near silence, where the flush of tiny state
        // values at the end of each call comes into play.
        const size_t total = 30000;
        auto x = vowel(220.0, rate, total);
        for (size_t i = 15000; i < total; ++i)
            x[i] *= static_cast<float>(std::pow(0.5, static_cast<double>(i - 15000) / 300.0));

        lume::LowPassPair pair;
        pair.prepare(rate, 2500.0f, 0.7071f);
        const auto coefficients = juce::dsp::IIR::Coefficients<float>::makeLowPass(rate, 2500.0f, 0.7071f);
        juce::dsp::IIR::Filter<float> first(coefficients), second(coefficients);

        std::mt19937 rng(2);
        std::uniform_int_distribution<int> blockSize(1, 600);
        for (size_t start = 0; start < total;)
        {
            const int n = std::min(blockSize(rng), static_cast<int>(total - start));
            std::vector<float> fast(x.begin() + static_cast<long>(start), x.begin() + static_cast<long>(start) + n);
            auto reference = fast;
            pair.process(fast.data(), fast.data(), n);
            float* channels[1] = {reference.data()};
            juce::dsp::AudioBlock<float> block(channels, 1, static_cast<size_t>(n));
            juce::dsp::ProcessContextReplacing<float> context(block);
            first.process(context);
            second.process(context);
            for (int i = 0; i < n; ++i)
                expectWithinRounding(fast[static_cast<size_t>(i)], reference[static_cast<size_t>(i)], "low-pass",
                                     static_cast<int>(start) + i);
            start += static_cast<size_t>(n);
        }
    }
}

// A host's buffer setting must not reach the sound: the same input, settings and seeds give
// the same samples whether the audio comes in blocks of 1, 512, 8192 or sizes that change
// every call, at any rate, from a mono or a stereo input, with formants kept or moved and
// with or without humanize.

#include "ProcessorHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace lume::test;

namespace
{
struct Config
{
    double rate;
    bool stereo;
    bool keepFormants;
    float humanize;
};

std::string configName(const testing::TestParamInfo<Config>& info)
{
    const auto& c = info.param;
    return std::to_string(static_cast<int>(c.rate)) + (c.stereo ? "_stereo" : "_mono") +
           (c.keepFormants ? "_kept" : "_moved") + "_humanize" + std::to_string(static_cast<int>(c.humanize));
}

/** A block pattern: the host's announced maximum and the size of each call in turn. */
struct Pattern
{
    std::string name;
    int maximum;
    std::function<int(std::size_t call)> size;
};

std::vector<Pattern> patterns()
{
    std::vector<Pattern> list;
    for (const int n : {1, 7, 64, 333, 480, 1000, 4096, 8192})
        list.push_back({"fixed " + std::to_string(n), n, [n](std::size_t) { return n; }});
    // Sizes drawn afresh for every call, as hosts that split at automation or loop points do.
    for (const int largest : {700, 8192})
    {
        auto sizes = std::make_shared<std::vector<int>>();
        std::mt19937 rng(static_cast<unsigned>(largest));
        std::uniform_int_distribution<int> draw(1, largest);
        for (int i = 0; i < 200000; ++i)
            sizes->push_back(draw(rng));
        list.push_back({"random up to " + std::to_string(largest), largest,
                        [sizes](std::size_t call) { return (*sizes)[call % sizes->size()]; }});
    }
    return list;
}

/** Sung notes that change (so the voices change interval), then a silence long enough for
    the shifters to bypass, then sound again, starting mid-note. */
std::vector<float> phrase(double rate)
{
    std::vector<float> x;
    const auto seconds = [rate](double s) { return static_cast<std::size_t>(s * rate); };
    for (const double f : {196.0, 220.0, 246.9, 261.6})
    {
        const auto note = vowel(f, rate, seconds(0.3));
        x.insert(x.end(), note.begin(), note.end());
    }
    x.insert(x.end(), seconds(0.3), 0.0f);
    const auto last = vowel(329.6, rate, seconds(0.5), {500.0, 1500.0, 2500.0}, 40.0);
    x.insert(x.end(), last.begin(), last.end());
    return x;
}

Stereo renderInBlocks(const Config& config, const std::vector<float>& input, const Pattern& pattern)
{
    HarmonizerProcessor p;
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add(config.stereo ? juce::AudioChannelSet::stereo() : juce::AudioChannelSet::mono());
    layout.outputBuses.add(juce::AudioChannelSet::stereo());
    EXPECT_TRUE(p.setBusesLayout(layout));
    // Without the dry signal the output is the voices alone.
    set(p, {{"formant", config.keepFormants ? 0.0f : 1.0f}, {"humanize", config.humanize}, {"dry", 0.0f}});
    p.setRandomSeeds(99);
    p.prepareToPlay(config.rate, pattern.maximum);

    const std::size_t total = input.size() + static_cast<std::size_t>(p.latencySamples());
    Stereo out{std::vector<float>(total), std::vector<float>(total)};
    juce::AudioBuffer<float> buffer(2, pattern.maximum);
    juce::MidiBuffer midi;
    std::size_t start = 0;
    for (std::size_t call = 0; start < total; ++call)
    {
        const int n =
            static_cast<int>(std::min<std::size_t>(total - start, static_cast<std::size_t>(pattern.size(call))));
        juce::AudioBuffer<float> view(buffer.getArrayOfWritePointers(), 2, n);
        for (int i = 0; i < n; ++i)
        {
            const std::size_t at = start + static_cast<std::size_t>(i);
            const float x = at < input.size() ? input[at] : 0.0f;
            view.setSample(0, i, x);
            // A stereo input that is not the same on both sides.
            view.setSample(1, i, config.stereo ? 0.6f * x : 0.0f);
        }
        p.processBlock(view, midi);
        std::copy_n(view.getReadPointer(0), n, out.left.data() + start);
        std::copy_n(view.getReadPointer(1), n, out.right.data() + start);
        start += static_cast<std::size_t>(n);
    }
    return out;
}

std::size_t firstDifference(const std::vector<float>& a, const std::vector<float>& b)
{
    return static_cast<std::size_t>(std::mismatch(a.begin(), a.end(), b.begin()).first - a.begin());
}

class BlockPattern : public testing::TestWithParam<Config>
{
};

TEST_P(BlockPattern, EveryPatternGivesTheSamplesOfBlocksOf512)
{
    const auto& config = GetParam();
    const auto input = phrase(config.rate);
    const auto reference = renderInBlocks(config, input, {"fixed 512", 512, [](std::size_t) { return 512; }});

    // The voices must really sound, or equal outputs would prove nothing.
    float peak = 0.0f;
    for (const float x : reference.left)
        peak = std::max(peak, std::abs(x));
    ASSERT_GT(peak, 0.1f);

    for (const auto& pattern : patterns())
    {
        SCOPED_TRACE(pattern.name);
        const auto out = renderInBlocks(config, input, pattern);
        const auto left = firstDifference(out.left, reference.left);
        const auto right = firstDifference(out.right, reference.right);
        EXPECT_EQ(left, out.left.size()) << "left differs from sample " << left << " of " << out.left.size();
        EXPECT_EQ(right, out.right.size()) << "right differs from sample " << right << " of " << out.right.size();
    }
}

std::vector<Config> configs()
{
    std::vector<Config> list;
    for (const double rate : {44100.0, 48000.0, 96000.0})
        for (const bool stereo : {false, true})
            for (const bool kept : {true, false})
                for (const float humanize : {0.0f, 100.0f})
                    list.push_back({rate, stereo, kept, humanize});
    return list;
}

INSTANTIATE_TEST_SUITE_P(Processor, BlockPattern, testing::ValuesIn(configs()), configName);
} // namespace

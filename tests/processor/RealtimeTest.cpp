#include "AllocationGuard.h"
#include "processor/HarmonizerProcessor.h"

#include <gtest/gtest.h>

#include <random>

namespace
{
// Where the guard test parks its pointers, so the allocations cannot be elided.
void* volatile sink = nullptr;

void fill(juce::AudioBuffer<float>& buffer, int n, std::mt19937& rng, double& phase)
{
    std::uniform_real_distribution<float> small(-0.01f, 0.01f);
    for (int i = 0; i < n; ++i)
    {
        const float s = 0.3f * static_cast<float>(std::sin(phase)) + small(rng);
        phase += 2.0 * juce::MathConstants<double>::pi * 220.0 / 48000.0;
        buffer.setSample(0, i, s);
        buffer.setSample(1, i, s * 0.8f);
    }
}
} // namespace

TEST(Realtime, ProcessBlockNeverAllocatesWithinTheAnnouncedSize)
{
    constexpr int maximum = 8192;
    HarmonizerProcessor p;
    p.prepareToPlay(48000.0, maximum);
    // Exercise every path: both voices, a scale mode and humanize all on by default.
    juce::AudioBuffer<float> buffer(2, maximum);
    juce::MidiBuffer midi;
    std::mt19937 rng(3);
    double phase = 0.0;

    std::vector<int> sizes = {1,   2,   3,   7,    31,   64,   100,  128,  250,  256, 441,
                              511, 512, 513, 1000, 1024, 2047, 4096, 4097, 8191, 8192};
    std::uniform_int_distribution<int> anySize(1, maximum);
    for (int i = 0; i < 40; ++i)
        sizes.push_back(anySize(rng));

    for (int n : sizes)
    {
        juce::AudioBuffer<float> block(buffer.getArrayOfWritePointers(), 2, n);
        fill(block, n, rng, phase);
        lume::test::AllocationGuard guard;
        p.processBlock(block, midi);
        ASSERT_EQ(guard.count(), 0u) << "block of " << n << " samples allocated " << guard.bytes() << " bytes";
    }
}

TEST(Realtime, GuardSeesAllocations)
{
    // The guard itself must work, or the test above proves nothing.
    lume::test::AllocationGuard guard;
    auto* vector = new std::vector<int>(100);
    sink = vector->data();
    delete vector;
    juce::HeapBlock<float> block(64);
    sink = block.get();
    EXPECT_GE(guard.count(), 3u);
}

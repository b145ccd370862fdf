#include "AllocationGuard.h"
#include "processor/HarmonizerProcessor.h"

#include <gtest/gtest.h>
#include <juce_audio_utils/juce_audio_utils.h>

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

// A sound card as the standalone app's player sees one: it only reports its settings.
class FakeDevice final : public juce::AudioIODevice
{
public:
    FakeDevice(int inputs, int outputs, int bufferSize)
        : AudioIODevice("fake", "fake"), inputs(inputs), outputs(outputs), bufferSize(bufferSize)
    {
    }

    juce::StringArray getOutputChannelNames() override { return {}; }
    juce::StringArray getInputChannelNames() override { return {}; }
    juce::Array<double> getAvailableSampleRates() override { return {48000.0}; }
    juce::Array<int> getAvailableBufferSizes() override { return {bufferSize}; }
    int getDefaultBufferSize() override { return bufferSize; }
    juce::String open(const juce::BigInteger&, const juce::BigInteger&, double, int) override { return {}; }
    void close() override {}
    bool isOpen() override { return true; }
    void start(juce::AudioIODeviceCallback*) override {}
    void stop() override {}
    bool isPlaying() override { return true; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return bufferSize; }
    double getCurrentSampleRate() override { return 48000.0; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return mask(outputs); }
    juce::BigInteger getActiveInputChannels() const override { return mask(inputs); }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

private:
    static juce::BigInteger mask(int channels)
    {
        juce::BigInteger bits;
        bits.setRange(0, channels, true);
        return bits;
    }
    int inputs, outputs, bufferSize;
};

// Block sizes a host may hand over in turn, up to `maximum`: the edges and some at random.
std::vector<int> changingBlockSizes(int maximum, std::mt19937& rng)
{
    std::vector<int> sizes = {1,   2,   3,   7,    31,   64,   100,  128,  250,  256, 441,
                              511, 512, 513, 1000, 1024, 2047, 4096, 4097, 8191, 8192};
    std::uniform_int_distribution<int> anySize(1, maximum);
    for (int i = 0; i < 40; ++i)
        sizes.push_back(anySize(rng));
    return sizes;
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

    for (int n : changingBlockSizes(maximum, rng))
    {
        juce::AudioBuffer<float> block(buffer.getArrayOfWritePointers(), 2, n);
        fill(block, n, rng, phase);
        lume::test::AllocationGuard guard;
        p.processBlock(block, midi);
        ASSERT_EQ(guard.count(), 0u) << "block of " << n << " samples allocated " << guard.bytes() << " bytes";
    }
}

// The standalone app plays the plug-in through JUCE's AudioProcessorPlayer, handing it the
// sound card's blocks (never longer than the card's buffer size), from a mono microphone or a
// stereo input.
TEST(Realtime, TheStandaloneAppsPlayerNeverAllocates)
{
    constexpr int maximum = 8192;
    for (const int inputs : {1, 2})
    {
        HarmonizerProcessor p;
        FakeDevice device(inputs, 2, maximum);
        juce::AudioProcessorPlayer player;
        player.setProcessor(&p);
        player.audioDeviceAboutToStart(&device);

        juce::AudioBuffer<float> in(2, maximum), out(2, maximum);
        std::mt19937 rng(5);
        double phase = 0.0;
        const juce::AudioIODeviceCallbackContext context{};
        for (int n : changingBlockSizes(maximum, rng))
        {
            fill(in, n, rng, phase);
            lume::test::AllocationGuard guard;
            player.audioDeviceIOCallbackWithContext(in.getArrayOfReadPointers(), inputs, out.getArrayOfWritePointers(),
                                                    2, n, context);
            ASSERT_EQ(guard.count(), 0u) << inputs << " inputs, block of " << n << " samples allocated "
                                         << guard.bytes() << " bytes";
        }
        EXPECT_GT(out.getMagnitude(0, 0, maximum), 0.0f); // the plug-in really played
        player.audioDeviceStopped();
        player.setProcessor(nullptr);
    }
}

TEST(Realtime, GuardSeesAllocations)
{
    // The guard itself must work, or the test above proves nothing.
    if (!lume::test::AllocationGuard::counts())
        GTEST_SKIP() << "this build's allocator cannot be watched; the main build checks allocations";
    lume::test::AllocationGuard guard;
    auto* vector = new std::vector<int>(100);
    sink = vector->data();
    delete vector;
    juce::HeapBlock<float> block(64);
    sink = block.get();
    EXPECT_GE(guard.count(), 3u);
}

/*
 * Checks the processor as a host deals with it: fixed answers, accepted channel layouts, and block
 * processing at different rates and sizes. Tests that process audio call prepareToPlay first, and
 * a layout change comes before that. Meters, shifts and the detected note are atomics read with
 * load(), and the tests check their resting values as well as how the input meter moves.
 */
#include "processor/HarmonizerProcessor.h"

#include <gtest/gtest.h>

namespace
{
using Set = juce::AudioChannelSet;

juce::AudioProcessor::BusesLayout layoutOf(Set in, Set out)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add(in);
    layout.outputBuses.add(out);
    return layout;
}
} // namespace

TEST(ProcessorFrame, HostFacingAnswers)
{
    HarmonizerProcessor p;
    EXPECT_EQ(p.getName(), "Lume Harmonizer");
    EXPECT_DOUBLE_EQ(p.getTailLengthSeconds(), 0.2);
    EXPECT_FALSE(p.acceptsMidi());
    EXPECT_FALSE(p.producesMidi());
    EXPECT_FALSE(p.isMidiEffect());
    EXPECT_TRUE(p.hasEditor());
    EXPECT_EQ(p.getNumPrograms(), 1);
    EXPECT_EQ(p.getCurrentProgram(), 0);
    // There is a single program, so selecting another index must leave the current one at 0.
    p.setCurrentProgram(3);
    EXPECT_EQ(p.getCurrentProgram(), 0);
    EXPECT_EQ(p.getProgramName(0), "");
    EXPECT_EQ(p.getBypassParameter(), p.tree.getParameter("bypass")); // hosts show ours as their switch
    EXPECT_EQ(p.getBusCount(true), 1);
    EXPECT_EQ(p.getBusCount(false), 1);
    EXPECT_EQ(p.getBus(true, 0)->getName(), "Input");
    EXPECT_EQ(p.getBus(false, 0)->getName(), "Output");
    EXPECT_EQ(p.getTotalNumInputChannels(), 2);
    EXPECT_EQ(p.getTotalNumOutputChannels(), 2);
    // Before any audio, -1 stands for no note and -100 dB is the resting level of each meter.
    EXPECT_EQ(p.detectedNote.load(), -1);
    EXPECT_FLOAT_EQ(p.inputMeterDb.load(), -100.0f);
    EXPECT_FLOAT_EQ(p.outputMeterDb.load(), -100.0f);
    for (int v = 0; v < 2; ++v)
    {
        EXPECT_FLOAT_EQ(p.voiceMeterDb[static_cast<size_t>(v)].load(), -100.0f);
        EXPECT_FLOAT_EQ(p.voiceShift[static_cast<size_t>(v)].load(), 0.0f);
    }
}

TEST(ProcessorFrame, BusLayouts)
{
    HarmonizerProcessor p;
    struct Case
    {
        Set in, out;
        bool accepted;
    };
    // The accepted rows share one rule: stereo out, with mono or stereo in. The check only asks
    // and does not apply the layout, so one processor serves every row.
    const Case cases[] = {
        {Set::stereo(), Set::stereo(), true},        {Set::mono(), Set::stereo(), true},
        {Set::stereo(), Set::mono(), false},         {Set::mono(), Set::mono(), false},
        {Set::disabled(), Set::stereo(), false},     {Set::create5point1(), Set::stereo(), false},
        {Set::stereo(), Set::quadraphonic(), false}, {Set::discreteChannels(3), Set::stereo(), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(p.checkBusesLayoutSupported(layoutOf(c.in, c.out)), c.accepted)
            << c.in.getDescription() << " -> " << c.out.getDescription();
}

TEST(ProcessorFrame, MonoInputFeedsBothChannels)
{
    HarmonizerProcessor p;
    // The layout has to be set before prepareToPlay, and the rest of the test makes sense only if
    // it was accepted, hence the assert.
    ASSERT_TRUE(p.setBusesLayout(layoutOf(Set::mono(), Set::stereo())));
    p.prepareToPlay(48000.0, 256);
    // JUCE processes in place, so the buffer needs two channels for the stereo output although the
    // input is mono. Channel 1 starts silent; its output must come from channel 0.
    juce::AudioBuffer<float> buffer(2, 256);
    buffer.clear();
    for (int i = 0; i < 256; ++i)
        buffer.setSample(0, i, std::sin(0.05f * static_cast<float>(i)));
    juce::MidiBuffer midi;
    p.processBlock(buffer, midi);
    // Output is the dry input delayed by the latency in both channels.
    const int latency = p.getLatencySamples();
    for (int i = latency; i < 256; ++i)
        ASSERT_FLOAT_EQ(buffer.getSample(0, i), buffer.getSample(1, i)) << i;
}

TEST(ProcessorFrame, PreparesAtCommonRatesAndSurvivesOddBlocks)
{
    for (double rate : {44100.0, 48000.0, 88200.0, 96000.0, 8000.0, 16000.0, 192000.0})
    {
        HarmonizerProcessor p;
        p.prepareToPlay(rate, 512);
        juce::MidiBuffer midi;
        // One processor takes all sizes in turn, so state carries over between them. 0 is an empty
        // block, while 513 and 2000 exceed the announced 512 and must still give finite output.
        for (int n : {0, 1, 7, 512, 513, 2000})
        {
            juce::AudioBuffer<float> buffer(2, n);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < n; ++i)
                    buffer.setSample(c, i, 0.25f * std::sin(0.01f * static_cast<float>(i + c)));
            p.processBlock(buffer, midi);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < n; ++i)
                    ASSERT_TRUE(std::isfinite(buffer.getSample(c, i))) << rate << " " << n;
        }
    }
}

TEST(ProcessorFrame, EmptyBlockStillLetsMetersFall)
{
    HarmonizerProcessor p;
    p.prepareToPlay(48000.0, 64);
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> loud(2, 64);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 64; ++i)
            loud.setSample(c, i, 0.5f);
    p.processBlock(loud, midi);
    const float inputBefore = p.inputMeterDb.load();
    // A constant 0.5 peaks at about -6.02 dB, and the meter gets there from -100 within this one
    // block.
    EXPECT_NEAR(inputBefore, 20.0f * std::log10(0.5f), 1e-4f);

    juce::AudioBuffer<float> empty(2, 0);
    p.processBlock(empty, midi);
    // A block without samples still lowers the meter by 1.5 dB, here from -6.02 to about -7.52, so
    // the fall is not scaled by the sample count.
    EXPECT_NEAR(p.inputMeterDb.load(), inputBefore - 1.5f, 1e-4f);
}

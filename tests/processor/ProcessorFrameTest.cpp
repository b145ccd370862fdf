/*
 * Drives the processor as a host does: first the fixed answers and starting values, then the bus
 * layouts it accepts, then blocks of audio. The audio tests call prepareToPlay, directly or
 * through the harness, before the first processBlock, which works in place: the buffer brings the
 * input in and carries the output back. Pitch and level are measured on output joined from many
 * calls, while the meters are read from the processor's atomics after a call.
 */
#include "ProcessorHarness.h"
#include "processor/HarmonizerProcessor.h"

#include <gtest/gtest.h>

namespace
{
using Set = juce::AudioChannelSet;

// Builds a layout with one bus each way, the same bus count the processor reports.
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
    // Program 3 lies outside the single program there is; the call must leave the current one at
    // 0.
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
    // Nothing has been prepared or played yet, so these are the values a window opened early would
    // show: no MIDI note has the number -1, and the meters rest at -100 dB.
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
    // The output has to be stereo and the input mono or stereo. Most refused rows keep one side
    // acceptable, so that the other side alone must cause the refusal.
    const Case cases[] = {
        {Set::stereo(), Set::stereo(), true},        {Set::mono(), Set::stereo(), true},
        {Set::stereo(), Set::mono(), false},         {Set::mono(), Set::mono(), false},
        {Set::disabled(), Set::stereo(), false},     {Set::create5point1(), Set::stereo(), false},
        {Set::stereo(), Set::quadraphonic(), false}, {Set::discreteChannels(3), Set::stereo(), false},
    };
    // Only asks whether a layout would do and does not apply it, so the cases do not affect one
    // another.
    for (const auto& c : cases)
        EXPECT_EQ(p.checkBusesLayoutSupported(layoutOf(c.in, c.out)), c.accepted)
            << c.in.getDescription() << " -> " << c.out.getDescription();
}

TEST(ProcessorFrame, MonoInputFeedsBothChannels)
{
    HarmonizerProcessor p;
    // Set before prepareToPlay, since the layout decides the channel counts that the processor is
    // prepared with.
    ASSERT_TRUE(p.setBusesLayout(layoutOf(Set::mono(), Set::stereo())));
    p.prepareToPlay(48000.0, 256);
    // Two channels although the input has one: JUCE passes a single buffer wide enough for the
    // larger side. The input goes into channel 0, and channel 1 starts silent.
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

// At every common rate, and in blocks of odd sizes (empty ones and ones longer than the
// prepared size among them), the voices sing their intervals at their levels: voice 1 alone
// on the left a major third up at -6 dB, voice 2 alone on the right a fifth up at -12 dB.
TEST(ProcessorFrame, VoicesKeepPitchAndLevelAtCommonRatesAndOddBlocks)
{
    // One round of six calls takes 3033 samples. The sizes 513 and 2000 exceed the 512 prepared
    // for, and the empty call does not advance the position.
    const int sizes[] = {0, 1, 7, 512, 513, 2000};
    for (double rate : {44100.0, 48000.0, 88200.0, 96000.0, 8000.0, 16000.0, 192000.0})
    {
        SCOPED_TRACE(rate);
        // Scale 0 is Chromatic, where the voices are expected at int1 and int2 in semitones. With
        // the dry signal off and the pans at their ends, each output channel holds one voice and
        // can be measured alone.
        lume::test::Prepared h(rate, 512,
                               {{"scale", 0},
                                {"int1", 4},
                                {"int2", 7},
                                {"lvl1", -6},
                                {"lvl2", -12},
                                {"pan1", -100},
                                {"pan2", 100},
                                {"dry", 0},
                                {"humanize", 0}});
        const auto input = lume::test::sine(220.0, rate, static_cast<size_t>(2.5 * rate), 0.3);
        std::vector<float> left(input.size()), right(input.size());
        juce::AudioBuffer<float> buffer(2, 2000);
        juce::MidiBuffer midi;
        for (size_t start = 0, call = 0; start < input.size(); ++call)
        {
            // Cuts the last call to what is left. At 48 kHz the input has 120000 samples: 39
            // rounds and five more calls leave 680 for a call of 2000.
            const auto n = std::min(input.size() - start, static_cast<size_t>(sizes[call % std::size(sizes)]));
            // The view borrows the first n samples of the buffer's memory without copying, so the
            // block's length can change on each call. Both channels are refilled each time because
            // processing overwrites them.
            juce::AudioBuffer<float> view(buffer.getArrayOfWritePointers(), 2, static_cast<int>(n));
            for (int c = 0; c < 2; ++c)
                std::copy_n(input.data() + start, n, view.getWritePointer(c));
            h.processor.processBlock(view, midi);
            std::copy_n(view.getReadPointer(0), n, left.data() + start);
            std::copy_n(view.getReadPointer(1), n, right.data() + start);
            start += n;
        }
        // Checked first and fatally, as a single NaN or infinity would make the pitch and level
        // figures below meaningless.
        ASSERT_TRUE(std::all_of(left.begin(), left.end(), [](float x) { return std::isfinite(x); }));
        ASSERT_TRUE(std::all_of(right.begin(), right.end(), [](float x) { return std::isfinite(x); }));

        // Leaves out the first 0.6 s, where latency and start-up still show, and measures the
        // remaining 1.9 s.
        const auto from = static_cast<size_t>(0.6 * rate), length = input.size() - from;
        // 0.15 s, capped at 8192 samples and rounded down to an even number: 6614 at 44.1 kHz,
        // 7200 at 48 kHz, 8192 at 192 kHz.
        const auto window = static_cast<size_t>(std::min(8192.0, 0.15 * rate)) & ~size_t{1};
        // Four semitones above 220 Hz is about 277.18 Hz, and 2 cents there is about 0.32 Hz.
        EXPECT_NEAR(lume::test::cents(lume::test::medianFrequency(left, rate, from, input.size(), window),
                                      220.0 * std::pow(2.0, 4.0 / 12.0)),
                    0.0, 2.0);
        EXPECT_NEAR(lume::test::cents(lume::test::medianFrequency(right, rate, from, input.size(), window),
                                      220.0 * std::pow(2.0, 7.0 / 12.0)),
                    0.0, 2.0);
        // A voice panned hard to one side sounds there at sqrt(2) times its level (constant
        // power), and it shifts the input's mono sum, which is the input here.
        const double in = lume::test::rmsDb(input, from, length), hardPan = 20.0 * std::log10(std::sqrt(2.0));
        // Hard panning adds about 3.01 dB, so the left should sit near -2.99 dB and the right near
        // -8.99 dB relative to the input.
        EXPECT_NEAR(lume::test::rmsDb(left, from, length) - in, -6.0 + hardPan, 0.5);
        EXPECT_NEAR(lume::test::rmsDb(right, from, length) - in, -12.0 + hardPan, 0.5);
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
    // A constant 0.5 has equal peak and RMS, about -6.02 dB. The meter has to reach it within one
    // block, with no slow rise from -100.
    EXPECT_NEAR(inputBefore, 20.0f * std::log10(0.5f), 1e-4f);

    juce::AudioBuffer<float> empty(2, 0);
    p.processBlock(empty, midi);
    // The fall is 1.5 dB for the call itself, here to about -7.52 dB. A fall reckoned from the
    // number of samples would be zero for an empty block and leave the meter hanging.
    EXPECT_NEAR(p.inputMeterDb.load(), inputBefore - 1.5f, 1e-4f);
}

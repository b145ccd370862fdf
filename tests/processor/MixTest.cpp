/*
 * Renders test signals through a prepared processor and compares the output with values worked out
 * in the tests, covering bypass and dry signal, pan, output gain, voice fade, level matching,
 * meters, latency and recovery from non-finite input. A test isolates the path it measures by
 * switching the others off through parameters such as dry, on1 and on2. Since the output lags the
 * input by the latency, tests either compare against shifted input or render long enough to get
 * past the delay before measuring.
 */
#include "ProcessorHarness.h"
#include "TableRows.h"

#include <gtest/gtest.h>

using namespace lume::test;

namespace
{
constexpr double rate = 48000.0;

// Expects out[i] == in[i - latency] exactly (zeros before the latency).
void expectDelayedCopy(const std::vector<float>& out, const std::vector<float>& in, int latency, const char* what)
{
    for (size_t i = 0; i < out.size(); ++i)
    {
        // The comparison comes before the subtraction because both operands are unsigned: for i
        // below the latency, the index would wrap round to a huge value.
        const float expected = i >= static_cast<size_t>(latency) ? in[i - static_cast<size_t>(latency)] : 0.0f;
        ASSERT_EQ(out[i], expected) << what << " at sample " << i;
    }
}

// Counts only those processor notifications that are flagged as a latency change; other kinds of
// change and parameter moves are ignored.
struct LatencyCounter : juce::AudioProcessorListener
{
    int latencyChanges = 0;
    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails& details) override
    {
        latencyChanges += details.latencyChanged ? 1 : 0;
    }
};
} // namespace

TEST(Mix, BypassAndDryOnlyAreTheInputDelayedByTheLatency)
{
    const auto input = noise(static_cast<size_t>(0.5 * rate), 0.5, 4);
    // Bypass has to ignore both the dry switch and the 12 dB output gain. In the last row nothing
    // is bypassed, but with both voices off the mix holds only the dry signal, which must come
    // through bit for bit.
    const Settings cases[] = {
        {{"bypass", 1}},
        {{"bypass", 1}, {"dry", 0}, {"out", 12}},
        {{"on1", 0}, {"on2", 0}},
    };
    for (const auto& settings : cases)
    {
        SCOPED_TRACE(lume::test::rowName(cases, settings));
        [&] // an ASSERT stops only this row
        {
            // Blocks of 333 samples do not divide the latency of 3360, so the delay has to carry
            // across block boundaries at uneven positions.
            Prepared h(rate, 333, settings);
            const auto out = render(h.processor, input, 333);
            ASSERT_EQ(h.processor.getLatencySamples(), 3360);
            expectDelayedCopy(out.left, input, 3360, "left");
            expectDelayedCopy(out.right, input, 3360, "right");
        }();
    }
}

TEST(Mix, PanGainsAreConstantPower)
{
    struct Case
    {
        float pan;
        float left, right;
    };
    // The pan range maps onto a quarter circle: -50 lies a quarter of the way, at pi / 8, giving
    // about 1.307 left and 0.541 right. The squares of the two gains add up to 2 in each row, and
    // the centre gives 1 on both sides.
    const Case cases[] = {{-100, std::sqrt(2.0f), 0.0f},
                          {0, 1.0f, 1.0f},
                          {100, 0.0f, std::sqrt(2.0f)},
                          {-50, std::sqrt(2.0f) * std::cos(juce::MathConstants<float>::pi / 8),
                           std::sqrt(2.0f) * std::sin(juce::MathConstants<float>::pi / 8)}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(lume::test::rowName(cases, c));
        // Unison, no dry, no humanize: the voice is level 0 dB, so each channel
        // carries the voice times its pan gain.
        Prepared h(rate, 512,
                   {{"dry", 0}, {"on2", 0}, {"scale", 0}, {"int1", 0}, {"humanize", 0}, {"lvl1", 0}, {"pan1", c.pan}});
        const auto out = render(h.processor, sine(330.0, rate, static_cast<size_t>(1.0 * rate), 0.3));
        // Only the second half second is measured, well past the 3360 samples of latency and the
        // start of the voice.
        const size_t from = static_cast<size_t>(0.5 * rate), count = static_cast<size_t>(0.5 * rate);
        const double l = std::pow(10.0, rmsDb(out.left, from, count) / 20.0);
        const double r = std::pow(10.0, rmsDb(out.right, from, count) / 20.0);
        // As the squared gains add up to 2, the voice's own level follows from the two channels.
        // Dividing by it checks the gains alone, whatever level the voice was rendered at.
        const double voice = std::sqrt(l * l + r * r) / std::sqrt(2.0); // constant power
        EXPECT_NEAR(l / voice, c.left, 1e-3) << c.pan;
        EXPECT_NEAR(r / voice, c.right, 1e-3) << c.pan;
    }
}

TEST(Mix, OutputGainScalesTheMixButNotTheBypass)
{
    const auto input = sine(330.0, rate, static_cast<size_t>(0.4 * rate), 0.1);
    Prepared plain(rate, 512, {{"humanize", 0}});
    Prepared loud(rate, 512, {{"humanize", 0}, {"out", 12}});
    // Both processors get the same seeds, so that anything random in the voices is equal and the
    // output gain is the only difference left.
    plain.processor.setRandomSeeds(5);
    loud.processor.setRandomSeeds(5);
    const auto a = render(plain.processor, input);
    const auto b = render(loud.processor, input);
    const float gain = std::pow(10.0f, 12.0f / 20.0f);
    for (size_t i = 0; i < a.left.size(); i += 7)
        ASSERT_NEAR(b.left[i], a.left[i] * gain, 1e-5f + 1e-5f * std::abs(b.left[i])) << i;
    EXPECT_NEAR(gain, 3.98f, 0.01f);
}

TEST(Mix, SwitchingAVoiceOffFadesItOutIn50ms)
{
    Prepared h(rate, 480, {{"dry", 0}, {"on2", 0}, {"scale", 0}, {"int1", 5}, {"humanize", 0}, {"pan1", 0}});
    const auto tone = sine(330.0, rate, static_cast<size_t>(0.6 * rate), 0.3);
    // Brings the voice to a steady sound before it is switched off. Blocks of 480 samples are 10
    // ms, so the fade spans five of them.
    render(h.processor, tone, 480);
    set(h.processor, {{"on1", 0}});
    const auto out = render(h.processor, sine(330.0, rate, static_cast<size_t>(0.1 * rate), 0.3), 480);
    // Still sounding early in the fade, gone from 2400 samples (50 ms) on.
    EXPECT_GT(rmsDb(out.left, 0, 480), -40.0);
    EXPECT_LT(rmsDb(out.left, 1200, 480), rmsDb(out.left, 0, 480));
    // Exact zero is required, not just a low level: dry is off too, so nothing else may reach the
    // output once the fade is over.
    for (size_t i = 2400; i < out.left.size(); ++i)
        ASSERT_EQ(out.left[i], 0.0f) << i;
}

TEST(Mix, LevelMatchingBringsAVoiceToTheInputLevel)
{
    // Shift an octave down with formants moving: the raw voice's level differs
    // from the input's; after a few seconds the matcher has closed the gap.
    Prepared h(rate, 512,
               {{"dry", 0},
                {"on2", 0},
                {"scale", 0},
                {"int1", -12},
                {"humanize", 0},
                {"pan1", 0},
                {"lvl1", 0},
                {"formant", 1}});
    const auto input = vowel(220.0, rate, static_cast<size_t>(8.0 * rate), {700, 1220, 2600}, 0.0, 5.5, 0.2);
    const auto out = render(h.processor, input);
    // Both levels are taken over the last of the 8 seconds, which leaves the matcher 7 seconds to
    // settle.
    const size_t count = static_cast<size_t>(1.0 * rate);
    const double inputDb = rmsDb(input, input.size() - count, count);
    const double voiceDb = rmsDb(out.left, out.left.size() - count, count);
    std::printf("[ mix      ] level matching: input %.2f dB, voice %.2f dB\n", inputDb, voiceDb);
    EXPECT_NEAR(voiceDb, inputDb, 1.0);
}

TEST(Mix, MetersHoldAndFall)
{
    Prepared h(rate, 256, {{"on1", 0}, {"on2", 0}});
    // Twenty blocks are 5120 samples, more than the latency of 3360, so the output meter has seen
    // the delayed signal as well.
    const std::vector<float> loud(256 * 20, 0.5f);
    render(h.processor, loud, 256);
    EXPECT_NEAR(h.processor.inputMeterDb.load(), 20.0f * std::log10(0.5f), 1e-3f);
    // The delayed dry signal has reached the output; the silent voices sit at the floor.
    EXPECT_NEAR(h.processor.outputMeterDb.load(), 20.0f * std::log10(0.5f), 1e-3f);
    EXPECT_FLOAT_EQ(h.processor.voiceMeterDb[0].load(), -100.0f);
    EXPECT_FLOAT_EQ(h.processor.voiceMeterDb[1].load(), -100.0f);

    const std::vector<float> silence(256 * 3, 0.0f);
    render(h.processor, silence, 256);
    // Three silent blocks lower the meter by 4.5 dB, or 1.5 dB a block, from -6.02 to -10.52. Only
    // the input meter is checked, because the delay is still playing the loud samples at the
    // output.
    EXPECT_NEAR(h.processor.inputMeterDb.load(), 20.0f * std::log10(0.5f) - 4.5f, 1e-3f);

    juce::AudioBuffer<float> empty(2, 0);
    juce::MidiBuffer midi;
    h.processor.processBlock(empty, midi);
    // A block of no samples still counts as one step of the fall: another 1.5 dB, 6 dB in total.
    // The fall thus goes by calls to processBlock, not by samples.
    EXPECT_NEAR(h.processor.inputMeterDb.load(), 20.0f * std::log10(0.5f) - 6.0f, 1e-3f);
}

TEST(Mix, LatencyPerRateAndHostNotifications)
{
    struct Case
    {
        double rate;
        int latency;
    };
    // The latency is 70 ms at each rate, for example 0.07 * 44100 = 3087 samples.
    const Case cases[] = {{44100, 3087}, {48000, 3360}, {88200, 6174}, {96000, 6720}, {32000, 2240}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(lume::test::rowName(cases, c));
        HarmonizerProcessor p;
        p.prepareToPlay(c.rate, 512);
        EXPECT_EQ(p.getLatencySamples(), c.latency) << c.rate;
        EXPECT_EQ(p.latencySamples(), c.latency) << c.rate;
    }

    HarmonizerProcessor p;
    LatencyCounter counter;
    p.addListener(&counter);
    p.prepareToPlay(44100.0, 512);
    EXPECT_EQ(counter.latencyChanges, 1);
    p.prepareToPlay(44100.0, 1024);
    EXPECT_EQ(counter.latencyChanges, 1) << "same rate: no new notification";
    p.prepareToPlay(48000.0, 1024);
    EXPECT_EQ(counter.latencyChanges, 2) << "rate change: one notification";
    EXPECT_EQ(p.getLatencySamples(), 3360);
    // The counter is destroyed before the processor, being declared after it, so it must be
    // unregistered first or the processor would keep a dangling pointer.
    p.removeListener(&counter);
}

TEST(Mix, NonFiniteInputDoesNotPoisonTheEngine)
{
    Prepared h(rate, 512);
    render(h.processor, vowel(330.0, rate, static_cast<size_t>(0.5 * rate)));
    std::vector<float> poison(2048, std::numeric_limits<float>::quiet_NaN());
    poison[100] = std::numeric_limits<float>::infinity();
    poison[200] = -std::numeric_limits<float>::infinity();
    render(h.processor, poison);
    // With 3360 samples of latency, the start of this output still stems from earlier input: 1312
    // samples of the first vowel, then the 2048 poisoned ones. Checking from sample 0 therefore
    // covers the moment the bad input comes out of the delay.
    const auto out = render(h.processor, vowel(330.0, rate, static_cast<size_t>(1.0 * rate)));
    for (size_t i = 0; i < out.left.size(); ++i)
    {
        ASSERT_TRUE(std::isfinite(out.left[i])) << i;
        ASSERT_TRUE(std::isfinite(out.right[i])) << i;
    }
    // Finite samples could also be plain silence, so the second half must be audible to show that
    // the engine works again.
    EXPECT_GT(rmsDb(out.left, out.left.size() / 2, out.left.size() / 2), -40.0);
    EXPECT_TRUE(std::isfinite(h.processor.outputMeterDb.load()));
}

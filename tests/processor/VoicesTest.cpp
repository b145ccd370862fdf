#include "ProcessorHarness.h"
#include "TableRows.h"

#include <gtest/gtest.h>

using namespace lume::test;

namespace
{
constexpr double rate = 48000.0;

double hz(double note)
{
    return 440.0 * std::pow(2.0, (note - 69.0) / 12.0);
}

// Voice 1 alone on the left, voice 2 alone on the right: no dry, hard pans, no drift.
Settings isolated()
{
    return {{"dry", 0}, {"pan1", -100}, {"pan2", 100}, {"humanize", 0}, {"lvl1", 0}, {"lvl2", 0}};
}
} // namespace

TEST(Voices, ChromaticIntervalIsExact)
{
    // Every interval lands within a cent of equal temperament, an octave down included.
    for (const int interval : {7, 3, 12, -5, -12})
    {
        Prepared h(rate, 512, isolated());
        set(h.processor, {{"scale", 0}, {"int1", static_cast<float>(interval)}, {"on2", 0}});
        const auto input = sine(220.0, rate, static_cast<size_t>(2.5 * rate), 0.3);
        const auto out = render(h.processor, input);
        const double expected = 220.0 * std::pow(2.0, interval / 12.0);
        const double measured = medianFrequency(out.left, rate, static_cast<size_t>(0.6 * rate), out.left.size());
        std::printf("[ voices   ] chromatic %+d: %.3f Hz, %+.3f cents\n", interval, measured,
                    cents(measured, expected));
        EXPECT_NEAR(cents(measured, expected), 0.0, 1.0) << interval;
        EXPECT_FLOAT_EQ(h.processor.voiceShift[0].load(), static_cast<float>(interval));
    }
}

TEST(Voices, DegreesFollowTheSungNoteInKey)
{
    struct Case
    {
        const char* what;
        int key, scale, deg1, deg2, sung;
        double target1, target2; // MIDI notes the voices must sound
    };
    const Case cases[] = {
        {"C major E4: +3rd G4, +5th B4", 0, 1, 9, 11, 64, 67, 71},
        {"A minor A4: +3rd C5, -3rd F4", 9, 2, 9, 5, 69, 72, 65},
        {"C major C#4 snaps to C: +3rd sounds F4", 0, 1, 9, 7, 61, 65, 61},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(lume::test::rowName(cases, c));
        Prepared h(rate, 512, isolated());
        // Formants moving with the pitch keep every partial's level, so the strongest partial
        // of a voice is the same partial as the input's (with formants kept, a neighbour of it
        // may be as strong).
        set(h.processor, {{"key", static_cast<float>(c.key)},
                          {"scale", static_cast<float>(c.scale)},
                          {"deg1", static_cast<float>(c.deg1)},
                          {"deg2", static_cast<float>(c.deg2)},
                          {"formant", 1}});
        const auto input = vowel(hz(c.sung), rate, static_cast<size_t>(2.5 * rate));
        const auto out = render(h.processor, input);
        const auto from = static_cast<size_t>(0.6 * rate);
        // The voices are harmonic; measure their fundamental through the
        // strongest partial's ratio to the input's.
        const double in = medianFrequency(input, rate, from, input.size());
        const double v1 = medianFrequency(out.left, rate, from, out.left.size());
        const double v2 = medianFrequency(out.right, rate, from, out.right.size());
        const double e1 = cents(v1 / in, std::pow(2.0, (c.target1 - c.sung) / 12.0));
        const double e2 = cents(v2 / in, std::pow(2.0, (c.target2 - c.sung) / 12.0));
        std::printf("[ voices   ] %s: errors %+.2f / %+.2f cents\n", c.what, e1, e2);
        EXPECT_NEAR(e1, 0.0, 1.5) << c.what;
        EXPECT_NEAR(e2, 0.0, 1.5) << c.what;
        EXPECT_EQ(h.processor.detectedNote.load(), c.sung) << c.what;
        EXPECT_FLOAT_EQ(h.processor.voiceShift[0].load(), static_cast<float>(c.target1 - c.sung)) << c.what;
        EXPECT_FLOAT_EQ(h.processor.voiceShift[1].load(), static_cast<float>(c.target2 - c.sung)) << c.what;
    }
}

TEST(Voices, DegreeModeKeepsTheLastShiftWithoutANote)
{
    Prepared h(rate, 512, isolated());
    // Before any note: unshifted.
    render(h.processor, std::vector<float>(static_cast<size_t>(0.2 * rate), 0.0f));
    EXPECT_EQ(h.processor.detectedNote.load(), -1);
    EXPECT_FLOAT_EQ(h.processor.voiceShift[0].load(), 0.0f);

    // A sung E4 in C major sets +3 and +7; silence loses the note but keeps them.
    render(h.processor, vowel(hz(64), rate, static_cast<size_t>(0.5 * rate)));
    EXPECT_FLOAT_EQ(h.processor.voiceShift[0].load(), 3.0f);
    render(h.processor, std::vector<float>(static_cast<size_t>(0.3 * rate), 0.0f));
    EXPECT_EQ(h.processor.detectedNote.load(), -1);
    EXPECT_FLOAT_EQ(h.processor.voiceShift[0].load(), 3.0f);
    EXPECT_FLOAT_EQ(h.processor.voiceShift[1].load(), 7.0f);
}

TEST(Voices, HumanizeDelaysOnlyWhenAsked)
{
    // A short tone burst: its energy centroid arrives after the latency, plus
    // 11 ms (voice 1) or 19 ms (voice 2) at full humanize, and not at all later
    // without humanize.
    const size_t length = static_cast<size_t>(1.5 * rate);
    std::vector<float> burst(length, 0.0f);
    const auto tone = sine(440.0, rate, static_cast<size_t>(0.04 * rate), 0.5);
    for (size_t i = 0; i < tone.size(); ++i)
    {
        const double w = 0.5 - 0.5 * std::cos(2.0 * juce::MathConstants<double>::pi * static_cast<double>(i) /
                                              static_cast<double>(tone.size()));
        burst[static_cast<size_t>(0.8 * rate) + i] = static_cast<float>(tone[i] * w);
    }
    const double inputCentroid = energyCentroid(burst);

    for (float humanize : {0.0f, 100.0f})
    {
        Prepared h(rate, 512, isolated());
        set(h.processor, {{"scale", 0}, {"int1", 0}, {"int2", 0}, {"humanize", humanize}});
        // Let the level matchers and ramps settle on a quiet tone first.
        auto input = burst;
        const auto bed = sine(440.0, rate, static_cast<size_t>(0.6 * rate), 0.05);
        std::copy(bed.begin(), bed.end(), input.begin());
        const auto out = render(h.processor, input);
        const auto tail = [&](const std::vector<float>& x)
        { return std::vector<float>(x.begin() + static_cast<long>(0.7 * rate), x.end()); };
        const double offset = 0.7 * rate;
        const double latency = h.processor.getLatencySamples();
        const double delay1 = energyCentroid(tail(out.left)) + offset - inputCentroid - latency;
        const double delay2 = energyCentroid(tail(out.right)) + offset - inputCentroid - latency;
        std::printf("[ voices   ] humanize %.0f %%: voice delays %.1f and %.1f samples beyond the latency\n", humanize,
                    delay1, delay2);
        EXPECT_NEAR(delay1, humanize * 0.01 * 0.011 * rate, 24.0);
        EXPECT_NEAR(delay2, humanize * 0.01 * 0.019 * rate, 24.0);
    }
}

/*
 * Tests the pitch tracker from its derived analysis sizes up to whole sung phrases. Audio goes in
 * through process(), which tells whether an analysis ran, and the result is read from heldNote(),
 * where -1 means no note. The tracker keeps its state between calls, so tests that need a clean
 * start build and prepare a new one. confirm() and noteForFrequency() are also called directly, to
 * check note changes and rounding without audio.
 */
#include "processor/PitchTracker.h"
#include "Signals.h"
#include "TableRows.h"

#include <gtest/gtest.h>

#include <cmath>

using lume::PitchTracker;

namespace
{
// Feeds the signal in blocks, the last one shortened to fit, and returns the note held at the end.
// The tracker is not reset, so successive calls act as one continuous stream.
int trackedNote(PitchTracker& tracker, const std::vector<float>& signal, int block = 480)
{
    for (size_t i = 0; i < signal.size(); i += static_cast<size_t>(block))
        tracker.process(signal.data() + i,
                        static_cast<int>(std::min<size_t>(static_cast<size_t>(block), signal.size() - i)));
    return tracker.heldNote();
}

double midiToHz(double note)
{
    return 440.0 * std::pow(2.0, (note - 69.0) / 12.0);
}
} // namespace

TEST(PitchTracker, DecimationAndLagsPerRate)
{
    struct Case
    {
        double rate;
        int factor;
        double decimated;
        int hop, minLag, maxLag;
    };
    // The rows fit a factor of rate / 12000 rounded to the nearest whole number, at least 1: 88200
    // gives 7.35, so 7, and a decimated rate of 12600. From that, the hop is 10 ms (126), and the
    // lags are the periods of 1000 Hz and 60 Hz rounded down (12 and 210).
    const Case cases[] = {
        {48000, 4, 12000, 120, 12, 200}, {44100, 4, 11025, 110, 11, 183}, {88200, 7, 12600, 126, 12, 210},
        {96000, 8, 12000, 120, 12, 200}, {16000, 1, 16000, 160, 16, 266}, {192000, 16, 12000, 120, 12, 200},
        {8000, 1, 8000, 80, 8, 133},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(lume::test::rowName(cases, c));
        PitchTracker t;
        t.prepare(c.rate);
        EXPECT_EQ(t.decimationFactor(), c.factor) << c.rate;
        EXPECT_DOUBLE_EQ(t.decimatedRate(), c.decimated) << c.rate;
        EXPECT_EQ(t.hop(), c.hop) << c.rate;
        EXPECT_EQ(t.minLag(), c.minLag) << c.rate;
        EXPECT_EQ(t.maxLag(), c.maxLag) << c.rate;
    }
}

TEST(PitchTracker, SineGivesItsNoteAndSilenceClearsIt)
{
    PitchTracker t;
    t.prepare(48000.0);
    EXPECT_EQ(t.heldNote(), -1);
    EXPECT_EQ(trackedNote(t, lume::test::sine(220.0, 48000.0, 48000 / 4)), 57);

    // Digital silence clears the note at the first analysis whose window is quiet.
    std::vector<float> silence(48000 / 4, 0.0f);
    EXPECT_EQ(trackedNote(t, silence), -1);

    // The first note after silence is taken at once: a single analysis of a
    // new note suffices.
    const auto a4 = lume::test::sine(440.0, 48000.0, 48000 / 4);
    int firstHeld = -1, analyses = 0;
    // 480 input samples are one hop of 120 after decimation by 4. Stopping at the first held note
    // means a wrong early guess would fail the check.
    for (size_t i = 0; i < a4.size() && firstHeld < 0; i += 120 * 4)
    {
        if (t.process(a4.data() + i, 480))
            ++analyses;
        firstHeld = t.heldNote();
    }
    EXPECT_EQ(firstHeld, 69);
}

TEST(PitchTracker, ConfirmationNeedsTwoAgreeingAnalyses)
{
    PitchTracker t;
    t.confirm(60);
    EXPECT_EQ(t.heldNote(), 60) << "first note is taken at once";
    for (int i = 0; i < 6; ++i)
    {
        // The 60 that follows agrees with the held note and drops the pending 61, so 61 never gets
        // two analyses in a row.
        t.confirm(61);
        t.confirm(60);
    }
    EXPECT_EQ(t.heldNote(), 60) << "alternation never confirms 61";

    t.confirm(62);
    EXPECT_EQ(t.heldNote(), 60);
    t.confirm(62);
    EXPECT_EQ(t.heldNote(), 62);

    t.confirm(-1); // no clear period: the note is held
    EXPECT_EQ(t.heldNote(), 62);
    // A single 64 is only a candidate, so 62 stays until a second analysis agrees.
    t.confirm(64);
    EXPECT_EQ(t.heldNote(), 62);
}

TEST(PitchTracker, NoteRoundingTiesToEven)
{
    EXPECT_EQ(PitchTracker::noteForFrequency(440.0f), 69);
    EXPECT_EQ(PitchTracker::noteForFrequency(static_cast<float>(midiToHz(60.49))), 60);
    EXPECT_EQ(PitchTracker::noteForFrequency(static_cast<float>(midiToHz(60.51))), 61);
    // Exact half-way points: walk the frequency an ulp at a time until the
    // note value is exactly n + 0.5, then expect the even neighbour.
    for (const auto& [half, even] : {std::pair{60.5f, 60}, std::pair{61.5f, 62}})
    {
        // Float rounding usually leaves this start slightly off the half-way point, so the loop
        // below steps towards it, at most 1000 times.
        float f = 440.0f * std::exp2((half - 69.0f) / 12.0f);
        const float m = 12.0f * std::log2(f / 440.0f) + 69.0f;
        const float direction = m < half ? 1e9f : -1e9f;
        for (int step = 0; step < 1000 && 12.0f * std::log2(f / 440.0f) + 69.0f != half; ++step)
            f = std::nextafter(f, direction);
        ASSERT_EQ(12.0f * std::log2(f / 440.0f) + 69.0f, half);
        // 60.5 is the telling case: rounding halves up would give 61, whereas 61.5 gives 62 either
        // way.
        EXPECT_EQ(PitchTracker::noteForFrequency(f), even) << half;
    }
}

TEST(PitchTracker, SungNoteTrackedAtEveryRate)
{
    for (double rate : {44100.0, 48000.0, 88200.0, 96000.0, 16000.0, 192000.0, 22050.0, 17000.0})
    {
        for (int note : {45, 57, 64, 72})
        {
            PitchTracker t;
            t.prepare(rate);
            const auto signal = lume::test::vowel(midiToHz(note), rate, static_cast<size_t>(rate * 0.3));
            // Blocks of 256 do not line up with the hop at rates such as 48000, where it spans 480
            // input samples, so hops also end inside a block.
            EXPECT_EQ(trackedNote(t, signal, 256), note) << rate << " Hz, note " << note;
        }
    }
}

TEST(PitchTracker, VibratoPhraseAndQuietNoise)
{
    // A phrase of sung notes with vibrato: from 80 ms after each change, at least
    // 98 % of analyses must hold the sung note.
    const double rate = 48000.0;
    const int notes[] = {60, 64, 67, 72, 69, 65, 62, 55, 48, 59};
    const size_t noteLength = static_cast<size_t>(0.5 * rate);
    PitchTracker t;
    t.prepare(rate);
    int counted = 0, right = 0;
    // Sung vowels: ah, eh, ee, oo, oh (average adult formants).
    const double vowels[5][3] = {
        {730, 1090, 2440}, {530, 1840, 2480}, {270, 2290, 3010}, {300, 870, 2240}, {570, 840, 2410}};
    int index = 0;
    for (int note : notes)
    {
        const auto& formants = vowels[index++ % 5];
        const auto signal = lume::test::vowel(midiToHz(note), rate, noteLength, formants, 30.0, 5.5);
        size_t position = 0;
        while (position < signal.size())
        {
            // Blocks of 120 are a quarter of a hop, so the position after an analysis is known to
            // within 120 samples.
            const int n = static_cast<int>(std::min<size_t>(120, signal.size() - position));
            const bool analysed = t.process(signal.data() + position, n);
            position += static_cast<size_t>(n);
            // Skips the first 3840 samples of each note. The tracker runs on from the previous
            // note and needs two agreeing analyses to change.
            if (analysed && position >= static_cast<size_t>(0.08 * rate))
            {
                ++counted;
                right += t.heldNote() == note ? 1 : 0;
            }
        }
    }
    const double share = 100.0 * right / counted;
    std::printf("[ tracker  ] vibrato phrase: %d of %d voiced analyses right (%.2f %%)\n", right, counted, share);
    EXPECT_GE(share, 98.0);

    // Unvoiced noise at -60 dBFS gets no note.
    PitchTracker quiet;
    quiet.prepare(rate);
    // Uniform noise peaks at sqrt(3) times its RMS, so -60 dB, or 0.001 RMS, needs a peak of about
    // 0.00173.
    const auto hiss = lume::test::noise(static_cast<size_t>(rate), std::pow(10.0, -60.0 / 20.0) * std::sqrt(3.0));
    EXPECT_EQ(trackedNote(quiet, hiss), -1);
}

TEST(PitchTracker, RecoversFromNonFiniteInput)
{
    PitchTracker t;
    t.prepare(48000.0);
    // One hop of NaN with an infinity in it. NaN spreads through any sum it enters, so a tracker
    // that kept it in its state could not find the sine afterwards.
    std::vector<float> poison(480, std::numeric_limits<float>::quiet_NaN());
    poison[7] = std::numeric_limits<float>::infinity();
    trackedNote(t, poison);
    EXPECT_EQ(trackedNote(t, lume::test::sine(220.0, 48000.0, 48000 / 4)), 57);
}

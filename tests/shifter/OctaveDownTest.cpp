#include "VowelFixtures.h"

#include "shifter/WyvelStretch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

namespace
{
using namespace lume::test::vowels;

constexpr double rate = 48000.0;
constexpr int window = shifterWindow, hop = shifterHop;

// An octave down with formants kept: every output harmonic comes from the input harmonic of
// the same number, and the odd ones (new frequencies, halfway between the input's harmonics)
// take their level from the envelope read there. Where the harmonic-spacing estimate fell
// far below the true spacing (neighbouring harmonics as the strongest maxima), the closed
// envelope kept its valleys there and the odd harmonics came out 10 to 60 dB low: the voice
// sounded at the input's pitch with a comb on it, and a pitch tracker read it an octave high.
// Checked on the odd harmonics below 500 Hz, under the rising side of the first formant.
// The formant correction raises the first formant's harmonics by 20 dB and more there (they
// come from far above it); while the time prediction ignored that factor, the continuation
// of those bins shrank by it and their lobes smeared into the gaps: the energy between the
// harmonics came within 10 to 15 dB of them on the low notes. On steady notes it stays 25 dB
// below (a vibrato's own block-wise pitch steps leave more, as they do with formants moving).
TEST(OctaveDown, KeptFormantsGiveTheNewHarmonicsTheEnvelopesLevelAndThePitchAnOctaveBelow)
{
    const Note notes[] = {{110.0, &male}, {110.0, &female}, {147.0, &male},       {147.0, &female},
                          {220.0, &male}, {330.0, &female}, {147.0, &male, 30.0}, {220.0, &male, 30.0}};
    const auto length = static_cast<std::size_t>(1.0 * rate);
    // The output follows the input a window and half a hop later (a vibrato lines up best there).
    const std::size_t latency = window + hop / 2, from = static_cast<std::size_t>(0.4 * rate) + latency;
    for (const Note& note : notes)
    {
        const Rendered input = render(note, rate, length);
        const auto output = shifted(input.samples, 0.5f, true);
        const Measurement m = measure(note, input, output, 0.5, true, latency, from, length, rate);
        const double outFrequency = 0.5 * note.frequency;
        std::printf("  %-10s %3.0f Hz vibrato %2.0f cents: pitch %+5.2f cents, residual %5.1f dB, odd harmonics "
                    "(dB against the envelope):",
                    note.formants->name, note.frequency, note.vibratoCents, m.centsError, m.residualDb);
        for (int h = 1; h * outFrequency < 500.0; h += 2)
        {
            const double deviation = m.deviationDb[static_cast<std::size_t>(h) - 1];
            std::printf(" %+5.1f", deviation);
            EXPECT_GT(deviation, -6.0) << note.formants->name << " " << note.frequency << " Hz, harmonic " << h;
            EXPECT_LT(deviation, 6.0) << note.formants->name << " " << note.frequency << " Hz, harmonic " << h;
        }
        std::printf("\n");
        EXPECT_LT(std::abs(m.centsError), 2.0) << note.formants->name << " " << note.frequency << " Hz";
        EXPECT_EQ(m.octaveErrors, 0.0) << note.formants->name << " " << note.frequency << " Hz";
        if (note.vibratoCents == 0.0)
        {
            EXPECT_LT(m.residualDb, -25.0) << note.formants->name << " " << note.frequency << " Hz";
        }
    }
}

// A lone strong maximum (the first formant on the second harmonic, the others more than 10 dB
// down) gave its own position as the spacing, twice the true one; the closed envelope then
// carried the formant's skirt over the weaker harmonics beside it. The spacing estimate
// settles on the harmonic spacing for each note.
TEST(OctaveDown, TheHarmonicSpacingFollowsTheVoice)
{
    const Note notes[] = {{110.0, &male}, {147.0, &female}, {262.0, &male}, {330.0, &female}, {440.0, &female}};
    for (const Note& note : notes)
    {
        const Rendered input = render(note, rate, static_cast<std::size_t>(0.5 * rate));
        wyvel::stretch::PitchShifter shifter;
        shifter.configure(1, window, hop, false);
        shifter.restart();
        std::vector<float> output(input.samples.size());
        const float* in[1] = {input.samples.data()};
        float* out[1] = {output.data()};
        shifter.setPitchRatio(0.5f);
        shifter.setFormantRatio(1.0f, true);
        shifter.process(in, static_cast<int>(output.size()), out, static_cast<int>(output.size()));
        const double spacing = note.frequency * static_cast<double>(shifter.transform().fftLength) / rate;
        EXPECT_NEAR(shifter.harmonicSpacing(), spacing, 1.0) << note.formants->name << " " << note.frequency << " Hz";
    }
}
} // namespace

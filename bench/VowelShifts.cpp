// Prints how faithfully the shifter moves sung vowels: for each shift, with formants kept and
// moved, the worst figures over a set of notes (110 to 440 Hz, a male and a female /a/,
// steady and with a 5 Hz vibrato). Usage: shifter_vowels [--notes] [--shift=<semitones>]
//   new dB    the lowest level of a harmonic that lies between the input's (an octave down:
//             the odd ones) against the envelope at its frequency (moved: at its source)
//   resid dB  energy between the harmonics over the energy on them (the highest)
//   cents     median pitch error over the held part (the largest magnitude)
//   octave    notes a pitch tracker reads an octave off in more than a tenth of its windows,
//             of those whose input it reads right (it misreads a female /a/ at 440 Hz itself)

#include "VowelFixtures.h"
#include "shifter/WyvelStretch.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
using namespace lume::test::vowels;
constexpr double rate = 48000.0;
constexpr int windowLength = shifterWindow, hopLength = shifterHop;

} // namespace

int main(int argc, char** argv)
{
    bool notes = false;
    double only = 0.0;
    for (int i = 1; i < argc; ++i)
    {
        notes = notes || std::strcmp(argv[i], "--notes") == 0;
        if (std::strncmp(argv[i], "--shift=", 8) == 0)
            only = std::atof(argv[i] + 8);
    }
    const auto length = static_cast<std::size_t>(1.2 * rate);
    const std::size_t latency = windowLength + hopLength / 2, from = static_cast<std::size_t>(0.4 * rate) + latency;
    const std::size_t to = length;
    std::printf("%-6s %-6s %8s %9s %8s %7s\n", "shift", "form.", "new dB", "resid dB", "cents", "octave");
    for (const double semitones : {-12.0, -5.0, -3.0, 3.0, 4.0, 7.0, 12.0})
        for (const bool keep : {true, false})
        {
            if (only != 0.0 && only != semitones)
                continue;
            const double ratio = std::exp2(semitones / 12.0);
            double worstNew = 1e9, worstResidual = -1e9, worstCents = 0.0;
            int octaveNotes = 0;
            for (const FormantSet* set : {&male, &female})
                for (const double vibrato : {0.0, 30.0})
                    for (const double f0 : {110.0, 147.0, 220.0, 330.0, 440.0})
                    {
                        const Note note{f0, set, vibrato};
                        const Rendered input = render(note, rate, length);
                        const auto output = shifted(input.samples, static_cast<float>(ratio), keep);
                        const Measurement m = measure(note, input, output, ratio, keep, latency, from, to, rate);
                        worstNew = std::min(worstNew, m.worstNewDeviationDb);
                        worstResidual = std::max(worstResidual, m.residualDb);
                        if (std::abs(m.centsError) > std::abs(worstCents))
                            worstCents = m.centsError;
                        octaveNotes += m.octaveErrors > 0.1 && m.inputOctaveErrors <= 0.1 ? 1 : 0;
                        if (notes)
                        {
                            std::printf("  %+3.0f %-4s %-10s %5.0f Hz vib %2.0f: new %6.1f resid %6.1f cents %+6.2f "
                                        "oct %.2f (input %.2f) |",
                                        semitones, keep ? "kept" : "moved", set->name, f0, vibrato,
                                        m.worstNewDeviationDb > 1e8 ? 0.0 : m.worstNewDeviationDb, m.residualDb,
                                        m.centsError, m.octaveErrors, m.inputOctaveErrors);
                            for (std::size_t h = 0; h < std::min<std::size_t>(12, m.deviationDb.size()); ++h)
                                std::printf(" %+5.1f", m.deviationDb[h]);
                            std::printf("\n");
                        }
                    }
            char newText[16];
            if (worstNew > 1e8)
                std::snprintf(newText, sizeof newText, "-");
            else
                std::snprintf(newText, sizeof newText, "%.1f", worstNew);
            std::printf("%+-6.0f %-6s %8s %9.1f %+8.2f %4d/20\n", semitones, keep ? "kept" : "moved", newText,
                        worstResidual, worstCents, octaveNotes);
        }
    return 0;
}

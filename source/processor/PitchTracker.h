#pragma once

#include "processor/LowPassPair.h"
#include "shifter/Kernels.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <vector>

namespace lume
{
/** Follows the note a singer holds: a fourth-order low-pass, decimation to
    about 12 kHz and, every 10 ms, a cumulative-mean-normalised difference
    period search (YIN) with a two-analysis confirmation.

    All storage is fixed; process() never allocates. A non-finite input
    resets the filters, so the tracker recovers as soon as the input does.
*/
class PitchTracker
{
public:
    static constexpr int ringSize = 2048;
    static constexpr int windowSize = 512;
    /** Longest lag ever searched; the difference storage holds maxLag + 2. */
    static constexpr int lagLimit = 510;

    PitchTracker();

    /** Sets filters and decimation for a host rate and forgets all signal.
        Blocks of any length work; up to `maximumBlock` they go in one pass. */
    void prepare(double hostSampleRate, int maximumBlock = 512);

    /** The tables the difference function and the low-pass filter run from (the scalar ones
        until told); every table gives the same values. */
    void useKernels(const wyvel::kernels::Table& kernels, const engine::Table& engineTable) noexcept
    {
        differenceLoops = &kernels;
        lowPass.useKernels(engineTable);
    }

    /** Feeds mono samples; returns true when at least one analysis ran. */
    bool process(const float* mono, int numSamples) noexcept;

    /** Host samples until the next analysis, counting the sample it runs on: a block of
        exactly this many ends with one. Analyses fall every decimationFactor() x hop()
        samples from prepare(), wherever the blocks start. */
    int samplesUntilAnalysis() const noexcept { return factor - decimationCounter + (hop() - 1 - hopCounter) * factor; }

    /** Host samples from one analysis to the next. */
    int analysisPeriod() const noexcept { return factor * hop(); }

    /** The held note (MIDI), -1 when none. */
    int heldNote() const noexcept { return held; }

    int decimationFactor() const noexcept { return factor; }
    double decimatedRate() const noexcept { return rate; }
    int hop() const noexcept { return static_cast<int>(rate * 0.01); }
    int minLag() const noexcept;
    int maxLag() const noexcept;

    /** Rounds a detected frequency to a MIDI note, ties to even. */
    static int noteForFrequency(float frequency) noexcept;

    /** Applies one analysis result (a note, or -1 for "no clear period") to
        the confirmation state; silence is handled separately. */
    void confirm(int note) noexcept;

private:
    void analyse() noexcept;
    void clear() noexcept;
    void decimate(const float* filtered, int numSamples, bool& analysed) noexcept;

    LowPassPair lowPass;
    const wyvel::kernels::Table* differenceLoops = &wyvel::kernels::scalar::table;
    int factor = 4;
    int decimationCounter = 0;
    double rate = 12000.0;
    std::array<float, ringSize> ring{};
    int writeIndex = 0;
    int hopCounter = 0;
    int held = -1;
    int candidate = -1;
    int candidateCount = 0;
    std::vector<float> filtered;
};
} // namespace lume

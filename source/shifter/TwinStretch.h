#pragma once

#include "Analysis.h"
#include "BlockTiming.h"
#include "Kernels.h"
#include "Voice.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace wyvel::stretch
{
/** Two voices shifting one mono input, each by its own pitch ratio, formant settings and
    random seed: one Analysis driving two Voices by one block timing. Each voice's output is,
    sample for sample, what a PitchShifter of its own configured alike and fed the same input
    gives; what depends on the input alone is computed once per hop for both: the analysis
    (window, transform, powers), the smoothed power and its peaks' centres, and the spectral
    envelope (while both voices' spacing histories agree, which they do unless one voice
    skipped formant work the other did).

    Only `configure` allocates; it holds no more memory than two shifters. Not thread-safe. */
class TwinStretch
{
public:
    /** Sizes both voices for a window of `windowLength` samples and a hop of `hopLength`. */
    void configure(int windowLength, int hopLength);

    /** Clears all signal history of both voices; allocates nothing. */
    void restart() noexcept;

    /** Voice `voice`'s (0 or 1) settings, as PitchShifter's setters take them. */
    void setPitchRatio(int voice, float ratio) noexcept { voices[index(voice)].setPitchRatio(ratio); }
    void setFormantRatio(int voice, float ratio, bool keep) noexcept
    {
        voices[index(voice)].setFormantRatio(ratio, keep);
    }
    void seedRandom(int voice, std::uint64_t seed) noexcept { voices[index(voice)].seedRandom(seed); }

    /** As PitchShifter's, for both voices (tests). */
    void useKernels(const wyvel::kernels::Table& table) noexcept;
    /** The table every loop of the pair runs from, for the owner's loops to run from too. */
    [[nodiscard]] const wyvel::kernels::Table& kernels() const noexcept { return analysis.kernels(); }
    void allowSkippingBeyondTheSpectrum(bool allowed) noexcept;

    [[nodiscard]] int inputDelay() const noexcept
    {
        const auto& stft = analysis.transform();
        return static_cast<int>(stft.windowLength) - static_cast<int>(stft.inputWindowPeak);
    }
    [[nodiscard]] int outputDelay() const noexcept { return static_cast<int>(analysis.transform().outputWindowPeak); }

    /** Read-only view of one voice, for tests and diagnostics. */
    [[nodiscard]] const Voice& voice(int v) const noexcept { return voices[index(v)]; }

    /** Shifts `samples` samples of `input` into `first` (voice 0) and `second` (voice 1),
        with the timing and silence handling of PitchShifter::process at equal counts.
        Never allocates, locks or blocks. */
    void process(const float* input, float* first, float* second, int samples) noexcept;

private:
    struct Blocks;

    static std::size_t index(int voice) noexcept { return voice == 0 ? 0 : 1; }
    void runBlock(int inputInterval) noexcept;
    /** The envelope each voice corrects by: the shared one while their spacing histories agree. */
    void closeEnvelopes(const float*& first, const float*& second) noexcept;
    void enterBypass() noexcept;

    Analysis analysis;
    std::array<Voice, 2> voices;
    BlockTiming timing;
};
} // namespace wyvel::stretch

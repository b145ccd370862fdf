#pragma once

#include "Analysis.h"
#include "DynamicSTFT.h"
#include "FormantCompensation.h"
#include "Kernels.h"
#include "PhaseSynthesis.h"
#include "PitchMap.h"
#include "ShiftRecords.h"

#include <cstddef>
#include <cstdint>

namespace wyvel::stretch
{
/** The side of a hop that depends on one voice's pitch and formant settings: its pitch map, its
    formant correction, its prediction and phase pass, and its resynthesis through a transform of
    its own. It reads an Analysis's rows and writes only its own state, so any number of voices
    can follow one analysis. A driver runs a block's stages in order: beginBlock, the map (from
    the analysis's peak centres, or the identity), the formant work if the flags ask for it,
    predict, the phase pass and synthesise. Only `configure` allocates. */
class Voice
{
public:
    /** Sizes the voice for `analysis` (configured first): its channels, window and hop. */
    void configure(const Analysis& analysis);

    /** Clears the voice's phase memory, spacing history and output ring; allocates nothing. */
    void restart() noexcept;

    void setPitchRatio(float ratio) noexcept { pitchRatio = ratio; }
    void setFormantRatio(float ratio, bool keep) noexcept
    {
        formantRatio = ratio;
        inverseFormantRatio = 1.0f / (ratio + 1e-30f);
        keepFormants = keep;
    }
    void allowSkippingBeyondTheSpectrum(bool allowed) noexcept { skipBeyond = allowed; }
    void seedRandom(std::uint64_t seed) noexcept { phases.seedRandom(seed); }
    /** The table the voice's loops and transform run from (the analysis's). */
    void useKernels(const kernels::Table& table) noexcept;

    /** Sets the block flags for a block whose input advanced by `inputInterval` samples. */
    void setBlockFlags(int inputInterval) noexcept;
    /** Takes the rows of the block `analysis` just analysed. */
    void beginBlock(const Analysis& analysis) noexcept;
    /** Where the peak search may end for this voice (see PitchMap::searchStop). */
    [[nodiscard]] int peakSearchStop() const noexcept { return map.searchStop(pitchRatio, skipBeyond); }
    /** The pitch map from `count` peak centres, or the identity without pitch mapping. */
    void mapPitches(const float* centres, std::size_t count) noexcept;
    void identityMap() noexcept { map.identity(); }
    /** The voice's spacing estimate, which the analysis updates when it closes the envelope. */
    [[nodiscard]] SpectralEnvelope& spacing() noexcept { return formants.spacing(); }
    [[nodiscard]] float* ownEnvelope() noexcept { return formants.ownEnvelope(); }
    /** Corrects the powers the voice reads by the closed envelope `env`. */
    void compensateFormants(const float* env) noexcept;
    void predict() noexcept;
    void phasePass() noexcept;
    /** The two voices' phase passes, side by side where both take the fixed offsets. */
    static void phasePasses(Voice& a, Voice& b) noexcept;
    /** Adds the block's frame to the output ring. Returns false when an overflow reached the
        phase memory: the frame is dropped, and the voice forgets its history. */
    bool synthesise() noexcept;

    /** Forgets the blocks before a long silence. */
    void forgetBlocks() noexcept;

    /** Reads `count` output samples of every channel into outputs[c] from `index`. */
    template <typename Outputs>
    void takeOutputs(const Outputs& outputs, int index, std::size_t count) noexcept
    {
        stft.takeOutputs(outputs, index, count);
    }

    [[nodiscard]] const BlockFlags& lastBlock() const noexcept { return flags; }
    [[nodiscard]] const PitchMap& pitchMap() const noexcept { return map; }
    [[nodiscard]] const PhaseSynthesis& synthesis() const noexcept { return phases; }
    [[nodiscard]] const FormantCompensation& formantWork() const noexcept { return formants; }

private:
    float pitchRatio = 1.0f;
    bool keepFormants = false;
    float formantRatio = 1.0f;
    float inverseFormantRatio = 1.0f;
    bool skipBeyond = true;
    int hop = 0;
    BlockFlags flags;
    /** The rows this block reads: the analysis's, or the voice's own where it corrected them. */
    AnalysisRows reading;
    /** An overflow cleared the phase memory: the next block that continues from the last one
        finds a previous frame of zeros. */
    bool historyLost = false;
    PitchMap map;
    FormantCompensation formants;
    PhaseSynthesis phases;
    /** The voice's resynthesis: the output side of a transform like the analysis's. */
    linear::DynamicSTFT<float, false, 1> stft;
    const kernels::Table* loops = nullptr;
};
} // namespace wyvel::stretch

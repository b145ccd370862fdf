#pragma once

#include "Kernels.h"

namespace wyvel::stretch
{
/** The spectral envelope a voice holds its formants by: a running estimate of the harmonic
    spacing, updated from each block's power, and the envelope closed over the gaps between
    the harmonics that far apart. The estimate is a voice's own history; two voices whose
    estimates agree close the same envelope from the same power. */
class SpectralEnvelope
{
public:
    /** Updates the spacing from `sum` (the power summed over the channels, `bands` bins) and
        closes the envelope over it into `env` (which may be `sum`). */
    void close(const float* sum, int bands, float* env, const kernels::Table& loops) noexcept;

    /** Forgets the spacing history (the estimate in bins stays until the next update). */
    void forget() noexcept { baseSum = baseWeight = 0.0f; }

    /** Whether the two histories agree bit for bit, so that they close the same envelope. */
    [[nodiscard]] bool agreesWith(const SpectralEnvelope& other) const noexcept;

    /** The spacing in bins, as last estimated. */
    [[nodiscard]] float spacing() const noexcept { return baseBin; }

private:
    /** The three largest local maxima of `env` among bins 1 … bands − 2, largest first. */
    static void findLargestMaxima(const float* env, int bands, int& a1, int& a2, int& a3,
                                  const kernels::Table& loops) noexcept;

    float baseSum = 0.0f, baseWeight = 0.0f, baseBin = 0.0f;
};
} // namespace wyvel::stretch

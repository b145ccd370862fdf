// Holds the spectral envelope in place (or moves it by the formant ratio) while the harmonics move.
#include "FormantCompensation.h"

#include "SpectralMath.h"

#include <algorithm>

namespace wyvel::stretch
{
using namespace detail;

void FormantCompensation::configure(int channelCount, int bands)
{
    channels = std::max(channelCount, 0);
    bandCount = bands;
    const auto ub = static_cast<std::size_t>(bands);
    const std::size_t padded = static_cast<std::size_t>(channels) * (ub + 2 * lookupPad);
    envelope.assign(ub + 2 + 16, 0.0f); // zeros above the spectrum; the wide kernels read 16 at once
    paddedPrevious.assign(padded, {});
    paddedPower.assign(padded, 0.0f);
    factors.assign(ub, 0.0f);
}

void FormantCompensation::forgetPrevious(AnalysisRows& rows) noexcept
{
    std::fill(paddedPrevious.begin(), paddedPrevious.end(), Complex{});
    rows.previous = paddedPrevious.data();
}

void FormantCompensation::scale(const float* env, float move, float mapTop, bool all, AnalysisRows& rows,
                                const kernels::Table& loops) noexcept
{
    const int bands = bandCount;
    const std::size_t stride = rows.stride;
    // Whole groups of eight, so that every bin gets the arithmetic it gets when all are scaled.
    int count = bands;
    if (!all && mapTop < static_cast<float>(bands) - 2.0f)
        count = std::min(bands, (std::max(0, static_cast<int>(mapTop) + 2) + 7) / 8 * 8);
    // The prediction continues each output bin by the phase advance current·conj(previous),
    // divided by the corrected power; the product's size is the uncorrected power. Scaling the
    // previous frame by the same factor makes the two agree, so the continuation keeps the
    // output bin's size wherever the factor is far from 1 (an octave down reads the first
    // formant's level from far above it, a factor of 20 dB or more). Without this the
    // continuation shrinks there by the factor, the frequency neighbours alone set the phases,
    // and the lobes smear into the gaps between the harmonics. The next block takes its own
    // previous frame from the analysis's uncorrected spectrum.
    for (std::size_t c = 0; c < static_cast<std::size_t>(channels); ++c)
    {
        const std::size_t at = c * stride + lookupPad;
        const kernels::EnvelopeRows scaled{rows.power + at, paddedPower.data() + at,
                                           reinterpret_cast<const float*>(rows.previous + at),
                                           reinterpret_cast<float*>(paddedPrevious.data() + at)};
        loops.envelopeFactors(env, bands, count, move, factors.data(), scaled);
    }
    // Bins from `count` up are never read (see above), so the copies need not hold them.
    rows.power = paddedPower.data();
    rows.previous = paddedPrevious.data();
}
} // namespace wyvel::stretch

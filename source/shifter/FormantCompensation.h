#pragma once

#include "Analysis.h"
#include "Kernels.h"
#include "SpectralEnvelope.h"

#include <complex>
#include <vector>

namespace wyvel::stretch
{
/** A voice's formant work: its own spectral envelope history, and its own copies of the rows it
    corrects (the power, and the previous frame the prediction continues from), which the
    analysis's rows stay untouched by. */
class FormantCompensation
{
public:
    /** Sizes the rows for `channels` channels of `bands` bins (laid out as the analysis's). */
    void configure(int channels, int bands);

    [[nodiscard]] SpectralEnvelope& spacing() noexcept { return tracker; }
    [[nodiscard]] const SpectralEnvelope& spacing() const noexcept { return tracker; }

    /** An envelope row of the voice's own, for when its spacing differs from the shared one. */
    [[nodiscard]] float* ownEnvelope() noexcept { return envelope.data(); }

    /** Points `rows` at a previous frame of zeros: a voice whose phase memory was cleared
        continues as if the frame before had been silent. */
    void forgetPrevious(AnalysisRows& rows) noexcept;

    /** Scales each bin's power and previous frame by the envelope where the bin will sound
        (bin b read at b·`move`) over the envelope where it is, into the voice's own rows, and
        points `rows` at them. Only the bins below the map's top source position `mapTop` and the
        one above it are needed (unless `all`): those are the ones the prediction reads. */
    void scale(const float* env, float move, float mapTop, bool all, AnalysisRows& rows,
               const kernels::Table& loops) noexcept;

private:
    int channels = 0;
    int bandCount = 0;
    SpectralEnvelope tracker;
    std::vector<float> envelope;
    std::vector<std::complex<float>> paddedPrevious;
    std::vector<float> paddedPower;
    std::vector<float> factors;
};
} // namespace wyvel::stretch

#pragma once

#include "Analysis.h"
#include "Kernels.h"
#include "ShiftRecords.h"

#include <complex>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace wyvel::stretch
{
/** A voice's output bins: each one predicted in time from its last value by the phase the
    input advanced at the bin's source position, then given its phase by its neighbours in
    frequency and its magnitude by the mapped input power. Holds the voice's phase memory
    (the results), last block's predicted powers and the generator of the random offsets. */
class PhaseSynthesis
{
public:
    /** Seeds the generator from the platform's random device. */
    PhaseSynthesis();

    /** Sizes every row for `channels` channels of `bands` bins; neighbours in frequency are
        `step` bins apart. */
    void configure(int channels, int bands, int step);

    /** Zeroes the results (the phase memory). */
    void clearResults() noexcept;
    /** Zeroes the results and the predictions, after an overflow reached them. */
    void forgetAll() noexcept;

    /** Each output bin predicted from the map's source position in `rows`; with `rotate` (fresh
        input) the last results first advance by their bin-centre turn. `skipBeyond` skips the
        bins a downward shift fills from beyond the top of the spectrum, which are zero. */
    void predict(const AnalysisRows& rows, const std::vector<PitchMapPoint>& map, float timeRatio, bool rotate,
                 bool skipBeyond, const kernels::Table& loops) noexcept;

    /** The upward pass that gives each bin its final value. */
    void phasePass(const AnalysisRows& rows, const std::vector<PitchMapPoint>& map, float timeRatio,
                   const kernels::Table& loops) noexcept;

    /** Whether a block of this time ratio takes the fixed-offset pass of one channel, which
        two voices can run side by side. */
    [[nodiscard]] bool fixedOffsets(float timeRatio) const noexcept;
    /** Two voices' fixed-offset passes at once, each bin as phasePass gives it. */
    static void phasePassPair(PhaseSynthesis& a, PhaseSynthesis& b, const kernels::Table& loops) noexcept;

    /** Whether every result is finite. */
    [[nodiscard]] bool resultsFinite(const kernels::Table& loops) const noexcept;

    [[nodiscard]] const std::vector<Band>& bands() const noexcept { return bandState; }
    /** Channel `c`'s results, as the synthesis transform reads them. */
    [[nodiscard]] const std::complex<float>* results(std::size_t c) const noexcept;

    /** Replaces the generator state (reduced mod 2³¹ − 1, 0 becomes 1). */
    void seedRandom(std::uint64_t seed) noexcept;
    [[nodiscard]] std::uint32_t randomState() const noexcept { return random; }

private:
    /** predict() a vector of output bins at a time (see kernels::Table::predict), up to where
        the last vector reaches `readBands` or beyond; returns that bin. */
    std::size_t predictBlocks(const AnalysisRows& rows, const std::vector<PitchMapPoint>& map, std::size_t channel,
                              bool rotate, bool prepareNeighbours, float u, float farOffset,
                              const kernels::Table& loops) noexcept;
    void clearNeighbourFactors(std::size_t from, std::size_t to, const kernels::Table& loops) noexcept;
    void phasePassRandom(const AnalysisRows& rows, const std::vector<PitchMapPoint>& map, float u,
                         const kernels::Table& loops) noexcept;
    void phasePassGeneral(const AnalysisRows& rows, const std::vector<PitchMapPoint>& map, float u) noexcept;
    /** The rows of `neighbourPairs`, as the phase kernels take them. */
    [[nodiscard]] kernels::NeighbourPairs pairRows() noexcept;
    float nextRandom() noexcept;

    int channels = 0;
    int bandCount = 0;
    int step = 0;
    std::vector<Band> bandState;
    /** Per channel and output bin: the predicted power and the input spectrum at the map's source. */
    std::vector<float> predictedPower;
    std::vector<std::complex<float>> predictedSource;
    std::uint32_t random = 1;
    /** Output bins below this may read input; those above read beyond the spectrum, so
        their predictions and results are zero (set by predict() for the block). */
    int readBands = 0;
    /** From these bins up, the results, predictions and (for the kernels in use) the phase
        pass's factors hold zeros: blocks clear only what an earlier one wrote above that. */
    std::size_t zeroFrom = 0, factorsZeroFrom = 0;
    /** The random-offset phase pass's terms that do not depend on bins already finished. */
    std::vector<std::complex<float>> lowerNear, lowerFar, upperTerms;
    std::vector<float> offsetDraws; // the random pass's offsets, lower then upper
    /** The fixed-offset pass's lower terms and the predicted power, as kernels::NeighbourPairs. */
    std::vector<float> neighbourPairs;
    /** The widest table's vector, and room for predict()'s rows that wide where a transform has
        fewer bins than that (none otherwise). */
    static constexpr std::size_t stagedBins = 8;
    std::vector<float> staging;
};
} // namespace wyvel::stretch

#pragma once

#include "Kernels.h"
#include "ShiftRecords.h"

#include <cstddef>
#include <vector>

namespace wyvel::stretch
{
/** A voice's pitch map: the analysis's peak centres given their targets for the voice's ratio,
    and for every output bin the fractional input position it reads, which moves each peak to its
    target and blends the offsets between neighbouring peaks along a smoothstep. */
class PitchMap
{
public:
    /** Sizes the map for `bands` bins of a transform of `fftLength`. */
    void configure(int bands, std::size_t fftLength);

    /** Where the peak search may end for `ratio`: an upward shift moves the top input bins beyond
        the spectrum, and with `skipBeyond` their peaks are not looked for. */
    [[nodiscard]] int searchStop(float ratio, bool skipBeyond) const noexcept;

    /** The map from the `count` centres (as the first values of pairs at `centres`) moved by
        `ratio`. With `skipBeyond`, the peaks after the first at or beyond the top are left out. */
    void build(const float* centres, std::size_t count, float ratio, bool skipBeyond,
               const kernels::Table& loops) noexcept;

    /** Every bin reads itself (the peak list is left as it is). */
    void identity() noexcept;

    [[nodiscard]] const std::vector<PitchMapPoint>& points() const noexcept { return pitchMap; }
    [[nodiscard]] const std::vector<Peak>& peaks() const noexcept { return peakList; }
    /** The map's largest source position, or infinity when the last block did not find it. */
    [[nodiscard]] float top() const noexcept { return mapTop; }

private:
    /** Gives the `count` centres at `pairs` their targets and makes them the peak list. */
    void placePeaks(float* pairs, std::size_t count, float ratio, bool skipBeyond,
                    const kernels::Table& loops) noexcept;
    void fill(const kernels::Table& loops) noexcept;
    [[nodiscard]] std::size_t stretchRow() const noexcept { return static_cast<std::size_t>(bandCount) / 2 + 2; }

    int bandCount = 0;
    float fftLength = 0.0f;
    std::vector<Peak> peakList;
    std::vector<PitchMapPoint> pitchMap;
    float mapTop = 0.0f;
    /** For the fill, how many map stretches begin at each bin (whole numbers, as floats the fill
        sums in lanes) and five rows of per-stretch constants, which hold the peaks until then. */
    std::vector<float> stretchStarts;
    std::vector<float> stretchConstants;
};
} // namespace wyvel::stretch

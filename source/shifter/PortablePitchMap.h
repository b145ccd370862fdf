#pragma once

// The pitch map's steps in portable code, as free functions: the shifter runs them when the
// eight-lane versions (WidePitchMap.h) are unavailable, and those must match them bit for bit,
// which tests check by holding the two against each other on the same input.

#include <cstddef>
#include <cstdint>
#include <limits>

namespace wyvel::stretch::portable
{
/** The centre of a peak whose strongest bin is `top`: the log-parabola's vertex through it and
    its neighbours, or `centroid` where no such parabola peaks. */
float peakCentre(const float* power, int bands, int top, float centroid) noexcept;

/** The peaks of the regions marked in `bits` (maximal runs of set bits): writes each one's
    fromBin, the power centroid of `sum` over the region refined by peakCentre where the
    region's strongest bin reaches `audible`, to pairs[2j] (the toBin slots are left alone).
    At most `room` peaks, the lowest regions first, and none after the first region starting
    at or above `stop`; returns how many. */
std::size_t findPeaks(const float* sum, const std::uint64_t* bits, int bands, float audible, float* pairs,
                      std::size_t room, int stop = std::numeric_limits<int>::max()) noexcept;

/** The wide map fill's constants of stretches j = first … count − 1 (between peaks j − 1 and j,
    first ≥ 1) into the five rows of `row` floats at `constants` (offset, delta, from, tScale,
    slopeScale), and ++starts[ceilingBin(toBin of peak j, bands)] for each. */
void stretchConstants(const float* pairs, int first, int count, int bands, float heldBins, float* constants,
                      std::size_t row, std::int32_t* starts) noexcept;

/** ⌈x⌉ clamped to [0, bands], NaN giving 0. */
int ceilingBin(float x, int bands) noexcept;
} // namespace wyvel::stretch::portable

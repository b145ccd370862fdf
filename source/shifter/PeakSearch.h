#pragma once

// The pitch map's search for spectral peaks, as free functions the tests call on frames of
// their own. (The loops over every bin, before and after it, are kernel-table entries.)

#include <cstddef>
#include <cstdint>
#include <limits>

namespace wyvel::stretch::search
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

/** ⌈x⌉ clamped to [0, bands], NaN giving 0. */
int ceilingBin(float x, int bands) noexcept;
} // namespace wyvel::stretch::search

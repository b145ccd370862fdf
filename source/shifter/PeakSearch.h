#pragma once

// The search for spectral peaks, as free functions the tests call on frames of their own.
// (The loops over every bin, before and after it, are kernel-table entries.)

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace wyvel::stretch::search
{
/** The vertex of the parabola through log(power + 1e-30) of bins b − 1, b and b + 1, by the
    logarithm `log`, as an offset from b clamped to [−½, ½]: returns false, leaving `offset`
    alone, where the parabola does not peak (its curvature is not negative). A window's lobe is
    close to a Gaussian in power, so this finds its centre within a few thousandths of a bin. */
template <typename Log>
bool logParabolaVertex(const float* power, int b, Log log, float& offset) noexcept
{
    const float below = log(power[b - 1] + 1e-30f), at = log(power[b] + 1e-30f);
    const float above = log(power[b + 1] + 1e-30f);
    const float tilt = below - above, curvature = below - 2.0f * at + above;
    if (!(curvature < 0.0f))
        return false;
    offset = std::clamp(0.5f * tilt / curvature, -0.5f, 0.5f);
    return true;
}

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

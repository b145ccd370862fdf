#pragma once

#include <algorithm>
#include <cstddef>

namespace wyvel::linear
{
/** FFT length for a window of `windowLength` samples: N = 4·d·m with d a power of
    two and m ≤ 8 (7 rounded up to 8), so N ≥ L and N/2 has an odd factor of 1, 3 or 5. */
constexpr std::size_t fftLengthFor(std::size_t windowLength) noexcept
{
    const std::size_t c = (((windowLength + 1) >> 1) + 1) >> 1;
    std::size_t d = 1;
    while (d < std::min<std::size_t>(c, 16))
        d <<= 1;
    while (8 * d < c)
        d <<= 1;
    std::size_t m = (c + d - 1) / d;
    if (m == 7)
        m = 8;
    return 4 * d * std::max<std::size_t>(m, 1);
}
} // namespace wyvel::linear

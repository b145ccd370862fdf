// Where the spectral peaks of a frame are.
#include "PeakSearch.h"

#include <bit>
#include <cstring>

namespace wyvel::stretch
{
namespace
{
// Natural logarithm of a positive finite float to about 1e-7, without a library call: the
// exponent comes from the bits, the mantissa m in [√½, √2) from 2·atanh((m − 1)/(m + 1)).
inline float quickLog(float x) noexcept
{
    std::uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    // Shifting by the bits of √½ puts the mantissa in [√½, √2) and the exponent beside it.
    const std::uint32_t shifted = bits - 0x3f3504f3u;
    const auto exponent = static_cast<float>(static_cast<std::int32_t>(shifted) >> 23);
    bits = (shifted & 0x007fffffu) + 0x3f3504f3u;
    float m;
    std::memcpy(&m, &bits, sizeof m);
    const float z = (m - 1.0f) / (m + 1.0f), z2 = z * z;
    const float series = z * (2.0f + z2 * (2.0f / 3.0f + z2 * (2.0f / 5.0f + z2 * (2.0f / 7.0f))));
    return exponent * 0.69314718f + series;
}
} // namespace

namespace search
{
// Where a peak's lobe is centred. A region's power centroid is biased by up to a tenth of
// a bin, because the region's ends fall on whole bins and cut the lobe unevenly; the error
// is scaled by (1 − ratio) when the peak moves, and leaves octave-down voices several
// cents flat. The analysis window's lobe is close to a Gaussian in power, so a parabola
// through the logarithms of the strongest bin and its two neighbours finds its centre
// within a few thousandths of a bin. Where no such parabola peaks (a region at the edge
// of the spectrum or without a proper maximum), the centroid stands.
float peakCentre(const float* power, int bands, int top, float centroid) noexcept
{
    float offset = 0.0f;
    if (top < 1 || top + 1 >= bands || !logParabolaVertex(power, top, quickLog, offset))
        return centroid;
    return static_cast<float>(top) + offset;
}

// Without a library call.
int ceilingBin(float x, int bands) noexcept
{
    if (!(x > 0.0f))
        return 0;
    if (!(x < static_cast<float>(bands)))
        return bands;
    const auto whole = static_cast<int>(x);
    return whole + static_cast<int>(static_cast<float>(whole) < x);
}

std::size_t findPeaks(const float* sum, const std::uint64_t* bits, int bands, float audible, float* pairs,
                      std::size_t room, int stop) noexcept
{
    std::size_t count = 0;
    // Most regions are a few bins of noise floor, so the per-region overhead is what counts.
    const auto region = [&](int first, int end)
    {
        // The sums start from zero, as the first bin's terms are added to it.
        float index = static_cast<float>(first), strongest = sum[first];
        float weighted = 0.0f + index * strongest, total = 0.0f + strongest;
        for (int b = first + 1; b < end; ++b)
        {
            index += 1.0f;
            const float s = sum[b];
            weighted += index * s;
            total += s;
            strongest = s > strongest ? s : strongest;
        }
        float centre = weighted / (total + 1e-30f);
        if (strongest >= audible)
        {
            // The strongest bin is the first to reach the maximum; none before it equals it.
            int top = first;
            while (!(sum[top] == strongest))
                ++top;
            centre = peakCentre(sum, bands, top, centre);
        }
        if (count < room)
            pairs[2 * count++] = centre;
    };
    // A region starts where a bit is set above a clear one and ends at the next clear bit
    // above a set one (which is not examined again), so both are the set bits of
    // w ^ (w << 1), alternately starts and ends; the top bit of the word below carries in.
    const int words = (bands + 63) / 64;
    std::uint64_t below = 0;
    int first = 0;
    bool open = false;
    for (int word = 0; word < words; ++word)
    {
        const std::uint64_t w = bits[word];
        std::uint64_t edges = w ^ ((w << 1) | below);
        below = w >> 63;
        const int base = word * 64;
        if (open)
        {
            if (edges == 0)
                continue;
            region(first, base + std::countr_zero(edges));
            if (first >= stop)
                return count;
            edges &= edges - 1;
            open = false;
        }
        while (edges != 0)
        {
            first = base + std::countr_zero(edges);
            edges &= edges - 1;
            if (edges == 0)
            {
                open = true;
                break;
            }
            region(first, base + std::countr_zero(edges));
            if (first >= stop)
                return count;
            edges &= edges - 1;
        }
    }
    if (open)
        region(first, bands);
    return count;
}

} // namespace search
} // namespace wyvel::stretch

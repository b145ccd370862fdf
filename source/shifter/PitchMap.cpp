// Where each output bin of a voice reads its input.
#include "PitchMap.h"

#include "PeakSearch.h"
#include "SpectralMath.h"

#include <cstring>
#include <limits>

namespace wyvel::stretch
{
using namespace detail;

namespace
{
// Output bins within this distance of a peak's target keep that peak's own offset before
// the blend towards the next peak begins (less where two targets are closer than twice
// this). The core of a moved lobe then keeps one phase advance, which is what sets its
// pitch; a blend starting right at the target tilted the lobe and pulled its pitch.
constexpr float heldBins = 2.0f;
} // namespace

void PitchMap::configure(int bands, std::size_t length)
{
    bandCount = bands;
    fftLength = static_cast<float>(length);
    const auto ub = static_cast<std::size_t>(bands);
    peakList.clear();
    peakList.reserve(ub / 2);
    pitchMap.assign(ub, PitchMapPoint{});
    stretchStarts.assign(ub + 1, 0.0f);
    stretchConstants.assign(5 * stretchRow() + 8, 0.0f); // the fill reads up to 8 constants at once
    mapTop = std::numeric_limits<float>::infinity();
}

void PitchMap::identity() noexcept
{
    for (int b = 0; b < bandCount; ++b)
        pitchMap[static_cast<std::size_t>(b)] = {static_cast<float>(b), 1.0f};
    mapTop = std::numeric_limits<float>::infinity(); // not looked for
}

int PitchMap::searchStop(float ratio, bool skipBeyond) const noexcept
{
    // An upward shift moves the top input bins beyond the spectrum. The map ends at the first
    // peak whose target lies at or beyond the top (those above would start no stretch, and it
    // has no stretch above it), so the search ends after the first region starting where any
    // centre's target is surely beyond the top, and the list after that first peak.
    if (!(skipBeyond && ratio > 1.0f))
        return std::numeric_limits<int>::max();
    const int bands = bandCount;
    const float edge = (static_cast<float>(bands) + 1.5f) / ratio + 1.0f;
    return edge < static_cast<float>(bands) ? static_cast<int>(edge) + 1 : bands;
}

void PitchMap::build(const float* centres, std::size_t count, float ratio, bool skipBeyond,
                     const kernels::Table& loops) noexcept
{
    // The peaks go to the fill's constant rows first, which are free until the fill and hold
    // more than the ⌈bands / 2⌉ regions a frame can have, and are then copied into the list in
    // one go: a list written in place would need resizing to its full room, which clears it,
    // every frame.
    float* pairs = stretchConstants.data();
    std::copy(centres, centres + 2 * count, pairs);
    placePeaks(pairs, count, ratio, skipBeyond, loops);
    fill(loops);
}

void PitchMap::placePeaks(float* pairs, std::size_t count, float ratio, bool skipBeyond,
                          const kernels::Table& loops) noexcept
{
    loops.peakTargets(pairs, count, ratio, fftLength);
    // Targets rise with the centres, which rise from region to region. A search that went on
    // past this ratio's stop found only peaks beyond the first one beyond the top.
    while (skipBeyond && count > 1 && pairs[2 * (count - 2) + 1] >= static_cast<float>(bandCount))
        --count;
    static_assert(sizeof(Peak) == 2 * sizeof(float));
    peakList.resize(count);
    std::memcpy(static_cast<void*>(peakList.data()), pairs, count * sizeof(Peak));
}

// The map in one pass over all bins: each stretch's constants go into a table, a count of the
// stretches beginning at every bin gives each bin its stretch by a running sum, and the bins
// then look their constants up a vector at a time. Stretch 0 lies below the first peak,
// stretch j (0 < j < peaks) between peaks j − 1 and j, and the last one above the last peak.
void PitchMap::fill(const kernels::Table& loops) noexcept
{
    const int bands = bandCount;
    const auto peaks = static_cast<int>(peakList.size());
    const std::size_t row = stretchRow();
    float* constants = stretchConstants.data();
    // All zero between blocks: the fill consumes the counts as it reads them.
    float* starts = stretchStarts.data();
    const auto flat = [constants, row](int s, float offset)
    {
        const auto at = static_cast<std::size_t>(s);
        constants[at] = offset;
        for (std::size_t r = 1; r < 5; ++r)
            constants[r * row + at] = 0.0f;
    };
    // Without peaks every bin reads itself: one flat stretch of offset 0.
    flat(0, peaks == 0 ? 0.0f : peakList.front().fromBin - peakList.front().toBin);
    if (peaks > 0)
    {
        starts[search::ceilingBin(peakList.front().toBin, bands)] += 1.0f;
        loops.stretchConstants(reinterpret_cast<const float*>(peakList.data()), peaks, bands, heldBins, constants, row,
                               starts);
        flat(peaks, peakList.back().fromBin - peakList.back().toBin);
    }
    mapTop = loops.fillStretches(reinterpret_cast<float*>(pitchMap.data()), bands, starts, constants, row);
    starts[bands] = 0.0f; // peaks at or beyond the top of the spectrum start no stretch
    if (peaks == 0)
        return;
    // The last stretch begins at the truncated target, one bin before the rounded-up one.
    const float lastTarget = peakList.back().toBin;
    const int lastStart = clampedBin(lastTarget, 0, bands);
    if (lastStart < search::ceilingBin(lastTarget, bands))
    {
        const float source = static_cast<float>(lastStart) + constants[peaks];
        pitchMap[static_cast<std::size_t>(lastStart)] = {source, 1.0f};
        mapTop = source > mapTop ? source : mapTop;
    }
}
} // namespace wyvel::stretch

#include "SameBits.h"
#include "Signals.h"

#include "shifter/Kernels.h"
#include "shifter/PeakSearch.h"
#include "shifter/WyvelStretch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace
{
namespace search = wyvel::stretch::search;

// The smoothing, marking and peak targets the other steps start from (the tables agree on the
// marking and targets bit for bit, KernelsTest).
const wyvel::kernels::Table& scalarTable()
{
    return wyvel::kernels::scalar::table;
}

// One frame's summed channel powers and their smoothed copy, as the shifter makes them: lobes
// of the analysis window (close to Gaussian in power) at the given bins over a noise floor
// whose level varies from bin to bin.
struct Frame
{
    std::vector<float> sum, smooth;
};

Frame frame(int bands, const std::vector<double>& lobes, double floor, std::uint32_t seed)
{
    std::mt19937 random(seed);
    std::exponential_distribution<double> noise(1.0);
    Frame f{std::vector<float>(static_cast<std::size_t>(bands)), {}};
    for (int b = 0; b < bands; ++b)
    {
        double p = floor * noise(random);
        for (std::size_t h = 0; h < lobes.size(); ++h)
        {
            const double d = b - lobes[h];
            p += std::exp(-0.8 * d * d) / static_cast<double>(h + 1);
        }
        f.sum[static_cast<std::size_t>(b)] = static_cast<float>(p);
    }
    f.smooth = f.sum;
    float carry = 0.0f;
    for (int run = 0; run < 2; ++run)
        for (const bool downward : {true, false})
            scalarTable().smooth(f.smooth.data(), f.smooth.data(), bands, 0.29f, carry, downward);
    return f;
}

std::vector<double> harmonics(double spacing, int bands)
{
    std::vector<double> bins;
    for (double f = spacing; f < bands + 2; f += spacing)
        bins.push_back(f);
    return bins;
}

using lume::test::sameBits;

// The portable peak search as it is defined, bin by bin: each maximal run of bins above
// their smoothed power is a region, its centre the power centroid, refined where its first
// strongest bin is audible; the list keeps the lowest `room` regions.
std::vector<float> definedPeaks(const Frame& f, int bands, float audible, float ratio, float length, std::size_t room)
{
    const float* sum = f.sum.data();
    std::vector<float> pairs;
    for (int b = 0; b < bands;)
    {
        if (!(sum[b] > f.smooth[static_cast<std::size_t>(b)]))
        {
            ++b;
            continue;
        }
        float weighted = 0.0f, total = 0.0f;
        int top = b;
        for (; b < bands && sum[b] > f.smooth[static_cast<std::size_t>(b)]; ++b)
        {
            weighted += static_cast<float>(b) * sum[b];
            total += sum[b];
            if (sum[b] > sum[top])
                top = b;
        }
        const float centroid = weighted / (total + 1e-30f);
        const float centre = sum[top] >= audible ? search::peakCentre(sum, bands, top, centroid) : centroid;
        if (pairs.size() < 2 * room)
        {
            pairs.push_back(centre);
            pairs.push_back(length * (ratio * (centre + 0.5f) / length) - 0.5f);
        }
    }
    return pairs;
}

// Noise-only frames, tones (whose loud regions take the log-parabola and span words),
// ratios below and above 1, regions running into the last bin, spectra of several lengths
// modulo 64, and a list too short for all regions; three noise seeds each.
struct Case
{
    const char* name;
    int bands;
    std::vector<double> lobes;
    double floor;
    float ratio;
    std::size_t room; // 0: room for every region
};

// The transform length of `bands` bins: a power of two for some cases, and not for the others,
// where a multiply fused with the subtraction after it would round the targets differently.
float length(const Case& c)
{
    return 2.0f * static_cast<float>(c.bands - 1);
}

const std::vector<Case>& cases()
{
    static const std::vector<Case> table = {
        {"harmonic tone over noise, third up", 2049, harmonics(11.3, 2049), 1e-4, 1.26f, 0},
        {"low tone over loud noise, octave down", 2049, harmonics(3.7, 2049), 1e-2, 0.5f, 0},
        {"tone at the top of the spectrum, octave up", 1024, {1022.6, 1023.0, 990.2, 63.5, 127.5}, 1e-5, 2.0f, 0},
        {"lobe on the last bin, fifth down", 2049, {2048.0, 2047.3, 1000.0}, 1e-6, 0.667f, 0},
        {"noise only, ninth up", 1537, {}, 1.0, 1.5f, 0},
        {"noise only, shorter than a word", 13, {}, 1.0, 0.8f, 0},
        {"noise only, one word and a bit", 71, {}, 1.0, 1.1f, 0},
        {"wide lobes across words", 700, {31.5, 64.0, 191.9, 256.2, 447.5}, 1e-3, 0.75f, 0},
        {"list shorter than the regions", 2049, harmonics(5.1, 2049), 1e-3, 1.2f, 150},
    };
    return table;
}

// The word-at-a-time region search gives the defined peaks bit for bit, and cuts the list at
// its room. A region lost or split at a word's edge, or a wrong strongest bin, shows here.
TEST(PitchMap, PeakSearchFindsTheDefinedPeaksBitForBit)
{
    for (const Case& c : cases())
        for (std::uint32_t seed = 1; seed <= 3; ++seed)
        {
            SCOPED_TRACE(testing::Message() << c.name << ", seed " << seed);
            const Frame f = frame(c.bands, c.lobes, c.floor, seed);
            const auto bands = static_cast<std::size_t>(c.bands);
            std::vector<std::uint64_t> bits(bands / 64 + 1, 0);
            const float audible = scalarTable().markAbove(f.sum.data(), f.smooth.data(), c.bands, bits.data()) * 1e-6f;
            const std::size_t room = c.room != 0 ? c.room : bands / 2 + 1;
            const auto expected = definedPeaks(f, c.bands, audible, c.ratio, length(c), room);
            std::vector<float> pairs(2 * room, -1.0f);
            const std::size_t count =
                search::findPeaks(f.sum.data(), bits.data(), c.bands, audible, pairs.data(), room);
            scalarTable().peakTargets(pairs.data(), count, c.ratio, length(c));
            ASSERT_EQ(2 * count, expected.size());
            ASSERT_GT(count, 1u);
            for (std::size_t j = 0; j < count; ++j)
                ASSERT_TRUE(sameBits(&pairs[2 * j], &expected[2 * j], 2))
                    << "peak " << j << ": (" << pairs[2 * j] << ", " << pairs[2 * j + 1] << ") against ("
                    << expected[2 * j] << ", " << expected[2 * j + 1] << ")";
        }
}

// ⌈x⌉ clamped to [0, bands], NaN giving 0; and the truncated position clamped alike.
int ceiling(double x, int bands)
{
    return !(x > 0.0) ? 0 : !(x < bands) ? bands : static_cast<int>(std::ceil(x));
}
int truncated(double x, int bands)
{
    return !(x > 0.0) ? 0 : !(x < bands) ? bands : static_cast<int>(x);
}

// The map as it is defined, in double, bin by bin: below the first peak's rounded-up target and
// from the last one's truncated target up, the peak's own offset; between two peaks the
// offsets blend along a smoothstep that begins and ends the held distance (two bins, or half
// the gap) from the targets, or jumps at their midpoint where they lie closer; the slope is
// the position's derivative.
std::vector<std::array<double, 2>> definedMap(const std::vector<wyvel::stretch::PitchShifter::Peak>& peaks, int bands)
{
    std::vector<std::array<double, 2>> map(static_cast<std::size_t>(bands));
    const auto offsetOf = [&](std::size_t j) { return double{peaks[j].fromBin} - peaks[j].toBin; };
    for (int b = 0; b < bands; ++b)
    {
        std::size_t stretch = 0;
        while (stretch < peaks.size() && ceiling(peaks[stretch].toBin, bands) <= b)
            ++stretch;
        auto& point = map[static_cast<std::size_t>(b)];
        if (peaks.empty())
            point = {double(b), 1.0};
        else if (stretch == 0)
            point = {b + offsetOf(0), 1.0};
        else if (stretch == peaks.size() || b >= truncated(peaks.back().toBin, bands))
            point = {b + offsetOf(peaks.size() - 1), 1.0};
        else
        {
            // Where the blend begins, in float as the shifter places it: a jump at a whole bin
            // must fall on the same side of it.
            const float p = peaks[stretch - 1].toBin, q = peaks[stretch].toBin;
            const float held = std::min(2.0f, 0.5f * (q - p)), from = p + held, span = q - held - from;
            const double o = offsetOf(stretch - 1), delta = offsetOf(stretch) - o;
            const double t = span > 1e-3 ? std::clamp((b - double{from}) / span, 0.0, 1.0) : (b > from ? 1.0 : 0.0);
            point = {b + o + delta * t * t * (3.0 - 2.0 * t),
                     span > 1e-3 ? 1.0 + 6.0 * delta * t * (1.0 - t) / span : 1.0};
        }
    }
    return map;
}

// Every table's map, built by the shifter from the peaks of a sung vowel over noise, follows the
// definition to rounding: upwards, where the top peaks leave the spectrum, and downwards, and
// with the harmonics' targets closer together than the held distance. A bin given the wrong
// stretch, a lost start or a slip in the last bins before the top is off by bins.
TEST(PitchMap, EveryTableFillsTheDefinedMapFromThePeaks)
{
    constexpr double rate = 48000.0;
    constexpr int window = 3360, hop = 840;
    const auto voice = lume::test::vowel(233.0, rate, 6 * hop), hiss = lume::test::noise(voice.size(), 1e-3, 7);
    std::vector<float> input(voice.size()), output(voice.size());
    for (std::size_t i = 0; i < input.size(); ++i)
        input[i] = voice[i] + hiss[i];
    for (const wyvel::kernels::Table* table : wyvel::kernels::present())
        for (const float ratio : {1.26f, 1.9f, 0.75f, 0.5f, 0.2f})
        {
            SCOPED_TRACE(testing::Message() << table->name << ", ratio " << ratio);
            wyvel::stretch::PitchShifter shifter;
            shifter.configure(1, window, hop, false);
            shifter.useKernels(*table);
            shifter.seedRandom(1);
            shifter.setPitchRatio(ratio);
            const float* in[1] = {input.data()};
            float* out[1] = {output.data()};
            shifter.process(in, static_cast<int>(input.size()), out, static_cast<int>(output.size()));
            ASSERT_GT(shifter.peaks().size(), 20u);
            const auto expected = definedMap(shifter.peaks(), static_cast<int>(shifter.map().size()));
            for (std::size_t b = 0; b < expected.size(); ++b)
            {
                const auto& point = shifter.map()[b];
                ASSERT_NEAR(point.sourceBin, expected[b][0], 4e-4 + 1e-6 * std::abs(expected[b][0])) << "bin " << b;
                ASSERT_NEAR(point.slope, expected[b][1], 1e-4 * std::max(1.0, std::abs(expected[b][1]))) << "bin " << b;
            }
        }
}
} // namespace

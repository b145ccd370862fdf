#include "KeyFinder.h"

#include "processor/HarmonizerProcessor.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace lume::cli
{
namespace
{
using Profile = std::array<double, 12>;

// Krumhansl and Kessler's probe-tone ratings (1982), tonic first.
constexpr Profile majorProfile{6.35, 2.23, 3.48, 2.33, 4.38, 4.09, 2.52, 5.19, 2.39, 3.66, 2.29, 2.88};
constexpr Profile minorProfile{6.33, 2.68, 3.52, 5.38, 2.60, 3.53, 2.54, 4.75, 3.98, 2.69, 3.34, 3.17};

constexpr double mean(const Profile& p, std::initializer_list<int> degrees)
{
    double sum = 0.0;
    for (int d : degrees)
        sum += p[static_cast<size_t>(d)];
    return sum / static_cast<double>(degrees.size());
}

// The other scales have no published ratings. Each borrows the ratings of the
// major or minor scale it alters: a raised or lowered degree swaps ratings
// with the degree it replaces, a degree a pentatonic scale leaves out gets the
// mean rating of the notes outside the scale, and the blue note the rating of
// the degree pentatonic minor dropped.
Profile profileFor(int scale)
{
    auto p = scale == 1 || scale == 5 || scale == 6 ? majorProfile : minorProfile;
    const double majorOutside = mean(majorProfile, {1, 3, 6, 8, 10});
    const double minorOutside = mean(minorProfile, {1, 4, 6, 9, 11});
    switch (scale)
    {
        case 3: // harmonic minor: the leading tone replaces the flat seventh
            std::swap(p[10], p[11]);
            break;
        case 4: // Dorian: the major sixth replaces the minor sixth
            std::swap(p[8], p[9]);
            break;
        case 5: // Mixolydian: the flat seventh replaces the leading tone
            std::swap(p[10], p[11]);
            break;
        case 6: // major pentatonic: no fourth, no seventh
            p[5] = p[11] = majorOutside;
            break;
        case 7: // minor pentatonic: no second, no sixth
            p[2] = p[8] = minorOutside;
            break;
        case 8: // blues: minor pentatonic and the flat fifth
            p[6] = p[2];
            p[2] = p[8] = minorOutside;
            break;
        default:
            break;
    }
    return p;
}

double correlation(const PitchClassHistogram& h, const Profile& profile, int key)
{
    const double hMean = std::accumulate(h.begin(), h.end(), 0.0) / 12.0;
    const double pMean = std::accumulate(profile.begin(), profile.end(), 0.0) / 12.0;
    double cross = 0.0, hh = 0.0, pp = 0.0;
    for (int pc = 0; pc < 12; ++pc)
    {
        const double x = h[static_cast<size_t>(pc)] - hMean;
        const double y = profile[static_cast<size_t>((pc - key + 12) % 12)] - pMean;
        cross += x * y;
        hh += x * x;
        pp += y * y;
    }
    return hh > 0.0 && pp > 0.0 ? cross / std::sqrt(hh * pp) : 0.0;
}

double outsideShare(const PitchClassHistogram& h, int key, int scale)
{
    const auto& row = HarmonizerProcessor::scaleNotes(scale);
    double outside = 0.0, all = 0.0;
    for (int pc = 0; pc < 12; ++pc)
    {
        all += h[static_cast<size_t>(pc)];
        if (std::find(row.begin(), row.end(), (pc - key + 12) % 12) == row.end())
            outside += h[static_cast<size_t>(pc)];
    }
    return all > 0.0 ? outside / all : 0.0;
}

double scaleFit(const PitchClassHistogram& h, int key, int scale)
{
    return keyFit(h, key, scale) - outsidePenalty * outsideShare(h, key, scale);
}

constexpr int major = 1, minor = 2, dorian = 4, mixolydian = 5;

// Dorian is the major scale from its second degree, Mixolydian from its fifth.
KeyEstimate majorOrMinorOfTheSameNotes(const PitchClassHistogram& h, const KeyEstimate& mode, int restsOn)
{
    const int majorKey = (mode.key + (mode.scale == dorian ? 10 : 5)) % 12;
    const int minorKey = (majorKey + 9) % 12;
    if (restsOn == majorKey || restsOn == minorKey)
        return {restsOn, restsOn == majorKey ? major : minor, 0.0};
    const double majorFit = scaleFit(h, majorKey, major), minorFit = scaleFit(h, minorKey, minor);
    return majorFit >= minorFit ? KeyEstimate{majorKey, major, 0.0} : KeyEstimate{minorKey, minor, 0.0};
}

template <typename Score>
KeyEstimate bestOf(const PitchClassHistogram& h, std::initializer_list<int> scales, Score score)
{
    KeyEstimate best{0, *scales.begin(), -1.0e9};
    for (int scale : scales)
        for (int key = 0; key < 12; ++key)
            if (const double r = score(h, key, scale); r > best.confidence)
                best = {key, scale, r};
    return best;
}
} // namespace

double keyFit(const PitchClassHistogram& histogram, int key, int scale)
{
    return correlation(histogram, profileFor(scale), key);
}

KeyFinding findKey(const PitchClassHistogram& histogram, std::optional<int> restingPitchClass)
{
    const double held = std::accumulate(histogram.begin(), histogram.end(), 0.0);
    if (!(held >= minimumHeldSeconds))
        return {std::nullopt, "only " + juce::String(held, 1) + " s of held notes, at least " +
                                  juce::String(minimumHeldSeconds, 0) + " s are needed"};

    // A pitch class counts when it holds at least a twentieth of the time.
    int distinct = 0;
    for (double seconds : histogram)
        distinct += seconds >= 0.05 * held ? 1 : 0;
    if (distinct < 3)
        return {std::nullopt, "only " + juce::String(distinct) + " distinct note" + (distinct == 1 ? "" : "s") +
                                  " held, at least 3 are needed"};

    auto best = bestOf(histogram, {major, minor}, scaleFit);
    const auto other = bestOf(histogram, {3, dorian, mixolydian, 6, 7, 8}, scaleFit);
    if (other.confidence >= best.confidence + modalMargin)
        best = other;
    if (best.scale == dorian || best.scale == mixolydian)
        if (restingPitchClass.has_value() && *restingPitchClass != best.key)
            if (const auto plain = majorOrMinorOfTheSameNotes(histogram, best, *restingPitchClass);
                keyFit(histogram, plain.key, plain.scale) >= weakestFit)
                best = plain;
    // A major key and its relative minor share their notes too; a melody that
    // comes to rest on the other's tonic is named by it when that fits nearly as well.
    if ((best.scale == major || best.scale == minor) && restingPitchClass.has_value())
    {
        const KeyEstimate relative = best.scale == major ? KeyEstimate{(best.key + 9) % 12, minor, 0.0}
                                                         : KeyEstimate{(best.key + 3) % 12, major, 0.0};
        if (*restingPitchClass == relative.key &&
            scaleFit(histogram, relative.key, relative.scale) >= best.confidence - relativeMargin)
            best = relative;
    }
    // Reported as the plain correlation with the winner's profile.
    best.confidence = keyFit(histogram, best.key, best.scale);
    if (best.confidence < weakestFit)
        return {std::nullopt, "no key fits the notes (best " + keyText(best.key, best.scale) + " at " +
                                  juce::String(best.confidence, 2) + ")"};
    return {best, {}};
}

juce::String keyText(int key, int scale)
{
    const auto& keys = HarmonizerProcessor::keyNames();
    const auto scales = HarmonizerProcessor::scaleNames();
    return keys[juce::jlimit(0, 11, key)] + " " + scales[juce::jlimit(0, scales.size() - 1, scale)].toLowerCase();
}
} // namespace lume::cli

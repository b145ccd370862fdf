// How often the key finder names the key of generated melodies, and what it
// takes instead when it misses. Not a test: a measurement to run by hand,
//   build/tests/tools/key_finder_survey [melodies-per-key]
// It prints the shares for the 24 major and minor keys, then for the other
// scales.

#include "HeldNotes.h"
#include "KeyFinder.h"
#include "SungMelody.h"

#include <cstdio>
#include <cstdlib>
#include <map>

namespace
{
using lume::cli::KeyFinding;

// What a found key is to the one sung.
std::string relation(int key, int scale, const KeyFinding& found)
{
    if (!found.estimate)
        return "none";
    const int k = found.estimate->key, s = found.estimate->scale;
    const bool major = scale == 1 || scale == 5 || scale == 6;
    if (k == key && s == scale)
        return "exact";
    if (k == key)
        return s <= 2 && scale <= 2 ? "parallel" : "same tonic, other scale";
    const int relative = major ? (key + 9) % 12 : (key + 3) % 12;
    if (k == relative && (s == 1 || s == 2))
        return "relative";
    if (k == (key + 7) % 12 && s == scale)
        return "dominant";
    if (k == (key + 5) % 12 && s == scale)
        return "subdominant";
    return "other";
}

void survey(const char* title, std::initializer_list<int> scales, int perKey)
{
    std::map<std::string, int> counts;
    juce::StringArray misses;
    double confidence = 0.0;
    int total = 0;
    for (int scale : scales)
        for (int key = 0; key < 12; ++key)
            for (int seed = 1; seed <= perKey; ++seed)
            {
                const auto melody = lume::test::sungMelody({key, scale, static_cast<unsigned>(seed), 2, 48000.0});
                auto reader = lume::test::readerOver(melody, 48000.0);
                auto notes = lume::cli::trackHeldNotes(*reader);
                const auto histogram = lume::cli::pitchClassHistogram(*notes);
                const auto found = lume::cli::findKey(histogram);
                const auto r = relation(key, scale, found);
                ++counts[r];
                ++total;
                if (found.estimate)
                    confidence += found.estimate->confidence;
                if (r == "exact")
                    continue;
                juce::String miss;
                miss << "    " << lume::cli::keyText(key, scale) << " #" << seed << " -> "
                     << (found.estimate ? lume::cli::keyText(found.estimate->key, found.estimate->scale)
                                        : found.problem)
                     << "; seconds per degree from the tonic:";
                for (int degree = 0; degree < 12; ++degree)
                    miss << " " << juce::String(histogram[static_cast<size_t>((key + degree) % 12)], 1);
                misses.add(miss);
            }
    std::printf("%s: %d melodies, mean confidence %.2f\n", title, total, confidence / total);
    for (const auto& [name, count] : counts)
        std::printf("  %-24s %4d  %5.1f %%\n", name.c_str(), count, 100.0 * count / total);
    for (const auto& miss : misses)
        std::printf("%s\n", miss.toRawUTF8());
}
} // namespace

int main(int argc, char* argv[])
{
    const int perKey = argc > 1 ? std::max(1, std::atoi(argv[1])) : 4;
    survey("major and minor keys", {1, 2}, perKey);
    survey("other scales", {3, 4, 5, 6, 7, 8}, perKey);
    return 0;
}

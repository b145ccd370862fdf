// How often the key finder names the key of generated melodies, and what it
// takes instead when it misses. Not a test: a measurement to run by hand,
//   build/tests/tools/key_finder_survey [melodies-per-key] [first-seed]
// It prints the shares for the 24 major and minor keys, then for the other
// scales, for melodies whose every phrase ends on the tonic and again for
// melodies of three phrases where only the last does. Seeds from 1 are the ones the finder was tuned on; a later first
// seed (say 101) measures it on melodies it has never seen.

#include "HeldNotes.h"
#include "KeyFinder.h"
#include "SungMelody.h"
#include "processor/HarmonizerProcessor.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>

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
    const auto notesOf = [](int tonic, int sc)
    {
        std::set<int> notes;
        for (int offset : HarmonizerProcessor::scaleNotes(sc))
            notes.insert((tonic + offset) % 12);
        return notes;
    };
    if (notesOf(k, s) == notesOf(key, scale))
        return "other tonic, same notes";
    const int relative = major ? (key + 9) % 12 : (key + 3) % 12;
    if (k == relative && (s == 1 || s == 2))
        return "relative";
    if (k == (key + 7) % 12 && s == scale)
        return "dominant";
    if (k == (key + 5) % 12 && s == scale)
        return "subdominant";
    return "other";
}

void survey(const char* title, std::initializer_list<int> scales, int perKey, int firstSeed, bool everyPhraseEndsHome)
{
    std::map<std::string, int> counts;
    juce::StringArray misses;
    double confidence = 0.0;
    int total = 0;
    for (int scale : scales)
        for (int key = 0; key < 12; ++key)
            for (int seed = firstSeed; seed < firstSeed + perKey; ++seed)
            {
                const auto melody = lume::test::sungMelody({key, scale, static_cast<unsigned>(seed),
                                                            everyPhraseEndsHome ? 2 : 3, 48000.0, everyPhraseEndsHome});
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
    const int firstSeed = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1;
    survey("major and minor keys", {1, 2}, perKey, firstSeed, true);
    survey("other scales", {3, 4, 5, 6, 7, 8}, perKey, firstSeed, true);
    // Three phrases, only the last ending on the tonic: melodies that rest less on it.
    survey("major and minor keys, open phrase ends", {1, 2}, perKey, firstSeed, false);
    survey("other scales, open phrase ends", {3, 4, 5, 6, 7, 8}, perKey, firstSeed, false);
    return 0;
}

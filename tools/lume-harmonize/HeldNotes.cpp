/*
 * Turns a recording into a list of held notes and condenses that list into the evidence for a key.
 * The reader is analysed chunk by chunk, and neighbouring chunks with the same note merge into one
 * stretch. The key search then gets two views of the list: seconds per pitch class, and the pitch
 * class of the last long note.
 */
#include "HeldNotes.h"

#include "processor/PitchTracker.h"

#include <algorithm>
#include <cmath>

namespace lume::cli
{
Expected<std::vector<HeldNote>> trackHeldNotes(juce::AudioFormatReader& reader)
{
    lume::PitchTracker tracker;
    tracker.prepare(reader.sampleRate);
    // One analysis per chunk, so the held note is read after each of them.
    const int chunk = tracker.hop() * tracker.decimationFactor();
    const double chunkSeconds = chunk / reader.sampleRate;
    const int channels = static_cast<int>(reader.numChannels);

    juce::AudioBuffer<float> buffer(std::max(2, channels), chunk);
    std::vector<HeldNote> notes;
    int previous = -1;
    for (juce::int64 position = 0; position < reader.lengthInSamples; position += chunk)
    {
        const int n = static_cast<int>(std::min<juce::int64>(chunk, reader.lengthInSamples - position));
        buffer.clear();
        if (!reader.read(buffer.getArrayOfWritePointers(), channels, position, n))
            return runtimeFailure("the input could not be read");
        auto* mono = buffer.getWritePointer(0);
        if (channels == 2)
        {
            const auto* right = buffer.getReadPointer(1);
            for (int i = 0; i < n; ++i)
                mono[i] = (mono[i] + right[i]) * 0.5f;
        }
        // When this is false the chunk adds no time and leaves `previous` alone, so a note can
        // carry on across it.
        if (!tracker.process(mono, n))
            continue;
        const int note = tracker.heldNote();
        const double at = static_cast<double>(position + n) / reader.sampleRate;
        // A `previous` of 0 or more means a stretch was already pushed, so back() exists. A
        // negative note resets it, so the same note after a gap starts a new stretch.
        if (note >= 0 && note == previous)
            notes.back().seconds += chunkSeconds;
        else if (note >= 0)
            notes.push_back({note, at - chunkSeconds, chunkSeconds});
        previous = note;
    }
    return notes;
}

PitchClassHistogram pitchClassHistogram(const std::vector<HeldNote>& notes, double shortest)
{
    PitchClassHistogram histogram{};
    for (const auto& held : notes)
        if (held.seconds >= shortest - 1.0e-9)
            histogram[static_cast<size_t>(held.note % 12)] += held.seconds;
    return histogram;
}

std::optional<int> restingPitchClass(const std::vector<HeldNote>& notes, double shortest)
{
    // Searches from the end: 67 held 1 s, then 60 held 0.1 s, gives 7 at the default limit.
    for (auto held = notes.rbegin(); held != notes.rend(); ++held)
        if (held->seconds >= shortest - 1.0e-9)
            return held->note % 12;
    return std::nullopt;
}

KeyFinding findKeyOf(const std::vector<HeldNote>& notes)
{
    return findKey(pitchClassHistogram(notes), restingPitchClass(notes));
}
} // namespace lume::cli

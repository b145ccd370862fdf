#pragma once

#include "Failure.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <functional>
#include <vector>

namespace lume::cli
{
/** One pitch analysis: when it ran, in seconds of the input, the held note
    it left (MIDI, -1 = none) and, when asked for, the voices' shifts in
    semitones of the block that ended there. */
struct NoteRow
{
    double seconds;
    int note;
    std::array<float, 2> shifts{};
};

struct RenderSettings
{
    int blockSize = 512;
    /** Called with the finished fraction of the work, 0..1. */
    std::function<void(double)> progress;

    /** When `notes` is set, each block also ends at every multiple of
        `analysisHop` input samples within the input, the points where the
        processor's pitch analysis runs, and `detectedNote` read there gives
        one row. */
    std::vector<NoteRow>* notes = nullptr;
    int analysisHop = 0;
    const std::atomic<int>* detectedNote = nullptr;
    const std::array<std::atomic<float>, 2>* voiceShift = nullptr;

    /** When set, receives the largest absolute sample written. */
    float* outputPeak = nullptr;
};

/** Runs `processor` over all of `reader` as a host would: sets the bus layout
    (mono or stereo in, stereo out), prepares it at the file's rate, feeds
    blocks, then silence to flush its latency and tail. Writes the output
    shifted back by the reported latency, so it lines up with the input, and
    as long as the input plus the tail. */
Outcome render(juce::AudioProcessor& processor, juce::AudioFormatReader& reader, juce::AudioFormatWriter& writer,
               const RenderSettings& settings);

/** The CSV text of --notes-csv: a header, then one line per row. */
juce::String notesCsv(const std::vector<NoteRow>& rows);
} // namespace lume::cli

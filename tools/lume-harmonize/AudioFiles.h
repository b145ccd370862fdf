#pragma once

#include "Failure.h"
#include "Files.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace lume::cli
{
/** Opens a mono or stereo WAV, AIFF, FLAC, Ogg Vorbis or MP3 file, told by its
    first bytes, not its name. Anything else, including a file that only
    carries such a name, and a compressed file whose data does not decode to
    the length its headers promise, is a runtime failure naming the problem. */
Expected<std::unique_ptr<juce::AudioFormatReader>> openInput(const Path& input);

/** What an output file holds, chosen by its name. */
enum class OutputType
{
    wav, // 24-bit integer or 32-bit float
    flac // 24-bit integer
};

/** The type a file name asks for: .flac is FLAC, anything else WAV. */
OutputType outputTypeOf(const juce::String& fileName);

/** A stereo writer into a pending file: 24-bit integer, or 32-bit float when
    `floatSamples` (WAV only). The writer must be destroyed before the file. */
Expected<std::unique_ptr<juce::AudioFormatWriter>>
createOutputWriter(PendingFile& file, double sampleRate, bool floatSamples, OutputType type = OutputType::wav);
} // namespace lume::cli

#pragma once

#include "Failure.h"
#include "Files.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace lume::cli
{
/** Opens a mono or stereo WAV or AIFF file. Anything else, including a file
    that only carries such a name, is a runtime failure naming the problem. */
Expected<std::unique_ptr<juce::AudioFormatReader>> openInput(const Path& input);

/** A stereo WAV writer into a pending file: 24-bit integer, or 32-bit float
    when `floatSamples`. The writer must be destroyed before the file. */
Expected<std::unique_ptr<juce::AudioFormatWriter>> createOutputWriter(PendingFile& file, double sampleRate,
                                                                      bool floatSamples);
} // namespace lume::cli

#pragma once

#include "Failure.h"
#include "Files.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace lume::cli
{
/** Loads a preset file (a plug-in state block, bare or in a .vstpreset) into the processor. The
    processor ignores a malformed block silently, as a host expects, so the
    block is checked first: it must parse as JUCE's binary XML and carry the
    root element `rootTag`; anything else is an error and nothing changes. */
Outcome loadPreset(juce::AudioProcessor& processor, const Path& preset, const juce::String& rootTag);

/** The processor's state block, byte for byte what a host would store. */
juce::MemoryBlock presetBytes(juce::AudioProcessor& processor);
} // namespace lume::cli

#pragma once

#include "Failure.h"

#include <juce_audio_processors/juce_audio_processors.h>

class HarmonizerProcessor;

namespace lume::cli
{
/** --key auto: sets the key and the scale from the notes sung in `reader` and
    says what it found and what the render uses. With too few notes it warns
    and keeps what is set, since the render can still go on. `input` is the
    file's name as typed, for messages. */
Outcome applyDetectedKey(HarmonizerProcessor& processor, const juce::String& input, juce::AudioFormatReader& reader);

/** --detect-key IN: only says the key of IN, writes nothing; exit status 3
    when there is none to tell. */
Outcome detectKeyOnly(const juce::String& input);
} // namespace lume::cli

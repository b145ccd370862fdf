#pragma once

#include "Failure.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace lume::cli
{
/** Reads a value for a parameter as a user types it: the parameter's own
    text ("Minor", "E", "+3rd", "On", "-6.0 dB") or a number in its units (a
    choice's index, an integer, or a float with or without its unit label).
    Returns the value in the parameter's units, or a usage error that names
    the valid choices or the range. Floats are later snapped to the step. */
Expected<float> parseParameterValue(const juce::RangedAudioParameter& parameter, const juce::String& text);

/** Finds a parameter by its ID; the error lists the valid IDs. */
Expected<juce::RangedAudioParameter*> findParameter(juce::AudioProcessor& processor, const juce::String& id);

/** Sets a parameter to a value in its own units, as a host would. */
void setParameter(juce::RangedAudioParameter& parameter, float value);

/** "-24.0 .. 6.0 dB, step 0.1" or "Off, On": what --list-params shows. */
juce::String describeValues(const juce::RangedAudioParameter& parameter);

/** The parameter's default as its own text with the unit label. */
juce::String defaultText(const juce::RangedAudioParameter& parameter);

/** The table --list-params prints: ID, name, default, values. */
juce::String parameterTable(juce::AudioProcessor& processor);
} // namespace lume::cli

#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

namespace lume
{
/** The harmonizer's parameters, in the order hosts list them. */
enum class Param
{
    bypass,
    on1,
    int1,
    deg1,
    lvl1,
    pan1,
    on2,
    int2,
    deg2,
    lvl2,
    pan2,
    key,
    scale,
    formant,
    humanize,
    dry,
    out
};

constexpr int parameterCount = static_cast<int>(Param::out) + 1;

/** What one parameter is: everything the layout, the audio thread, the window and the tools need to know of it.
    Choices run from 0 to the last item in steps of 1; integers show with a sign ("+4", "0", "-5"). */
struct ParameterInfo
{
    enum class Kind
    {
        choice,
        integer,
        real
    };

    const char* id;
    const char* name;
    Kind kind;
    float low, high, step;
    float defaultValue; // in the parameter's own units: a choice's index, semitones, dB or %
    const char* label;  // the unit of a real parameter
    juce::StringArray choices;
};

/** Every parameter, indexed by `Param`. Built on first use; the processor's constructor makes that use. */
const std::array<ParameterInfo, parameterCount>& parameterTable();

inline const ParameterInfo& parameterInfo(Param p)
{
    return parameterTable()[static_cast<size_t>(p)];
}

inline const char* parameterId(Param p)
{
    return parameterInfo(p).id;
}

/** The five parameters of one voice. */
struct VoiceParams
{
    Param on, interval, degree, level, pan;
};

constexpr std::array<VoiceParams, 2> voiceParams{{
    {Param::on1, Param::int1, Param::deg1, Param::lvl1, Param::pan1},
    {Param::on2, Param::int2, Param::deg2, Param::lvl2, Param::pan2},
}};

/** The parameter's raw value in `tree`, as the audio thread reads it. */
inline std::atomic<float>* rawValue(const juce::AudioProcessorValueTreeState& tree, Param p)
{
    return tree.getRawParameterValue(parameterId(p));
}

/** The parameter itself, to set it as a host would or to read its text. */
inline juce::RangedAudioParameter* parameterOf(const juce::AudioProcessorValueTreeState& tree, Param p)
{
    return tree.getParameter(parameterId(p));
}
} // namespace lume

/*
 * Turns each row of the parameter table into the JUCE parameter of its kind and collects them, in
 * table order, into the layout for the processor's value tree.
 */
#include "processor/HarmonizerProcessor.h"
#include "processor/ParameterTable.h"

namespace
{
// Intervals read "+4", "0", "-5": the sign tells the direction at a glance.
juce::String intervalText(int value, int)
{
    // A negative number brings its own minus, so only the plus is added. The unnamed argument is
    // JUCE's maximum text length, ignored here.
    return value > 0 ? "+" + juce::String(value) : juce::String(value);
}

std::unique_ptr<juce::RangedAudioParameter> makeParameter(const lume::ParameterInfo& info)
{
    // The 1 is JUCE's version hint for the parameter.
    const juce::ParameterID id{info.id, 1};
    switch (info.kind)
    {
        case lume::ParameterInfo::Kind::choice:
            return std::make_unique<juce::AudioParameterChoice>(id, info.name, info.choices,
                                                                static_cast<int>(info.defaultValue));
        case lume::ParameterInfo::Kind::integer:
            return std::make_unique<juce::AudioParameterInt>(
                id, info.name, static_cast<int>(info.low), static_cast<int>(info.high),
                static_cast<int>(info.defaultValue),
                juce::AudioParameterIntAttributes().withStringFromValueFunction(intervalText));
        // Leaves the switch for the return below, so every path returns a parameter.
        case lume::ParameterInfo::Kind::real:
            break;
    }
    return std::make_unique<juce::AudioParameterFloat>(
        id, info.name, juce::NormalisableRange<float>(info.low, info.high, info.step), info.defaultValue,
        juce::AudioParameterFloatAttributes().withLabel(info.label));
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout HarmonizerProcessor::layout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    // The layout takes ownership of each parameter.
    for (const auto& info : lume::parameterTable())
        layout.add(makeParameter(info));
    return layout;
}
